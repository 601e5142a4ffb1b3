// NSDictionary+HDX: dictionary reads and archive forms.
#include "NSDictionary+HDX.h"

#include "HDXStoreArchiver.h"
#include "NSObject+HDX.h"

#include "platform/Foundation/KeyedArchiver.h"

#include <cstring>
#include <limits>
#include <sys/mman.h>

using namespace platform::foundation;

namespace {

// The value under `key` as `read` converts it, or `defaultValue` when the key is
// missing or its value does not convert.
template<typename T>
T convertedForKey(const Dictionary& dictionary, const Value& key, std::optional<T> (Value::*read)() const, T defaultValue)
{
    const Value* value = dictionary.find(key);
    // `read` is one of Value's converting accessors, so what counts as usable is decided by
    // conversion and not by the kind test hdx_objectForKey() makes.
    return value ? (value->*read)().value_or(defaultValue) : defaultValue;
}

} // namespace

const Value* hdx_objectForKey(const Dictionary& dictionary, const Value& key, std::optional<ValueKind> kind)
{
    const Value* value = dictionary.find(key);
    // Without a `kind` any present value is accepted. A value of the wrong kind is reported just
    // like a missing key, and the typed readers below build on that.
    if (!value || (kind && !hdx_isKindOf(value, *kind)))
        return nullptr;
    return value;
}

const Array* hdx_arrayForKey(const Dictionary& dictionary, const Value& key)
{
    const Value* value = hdx_objectForKey(dictionary, key, ValueKind::Array);
    // The result is borrowed, not copied, so the caller must not keep it beyond the dictionary.
    return value ? value->array() : nullptr;
}

const Data* hdx_dataForKey(const Dictionary& dictionary, const Value& key)
{
    const Value* value = hdx_objectForKey(dictionary, key, ValueKind::Data);
    return value ? value->data() : nullptr;
}

const Dictionary* hdx_dictionaryForKey(const Dictionary& dictionary, const Value& key)
{
    const Value* value = hdx_objectForKey(dictionary, key, ValueKind::Dictionary);
    return value ? value->dictionary() : nullptr;
}

const Value* hdx_numberForKey(const Dictionary& dictionary, const Value& key)
{
    return hdx_objectForKey(dictionary, key, ValueKind::Number);
}

const std::string* hdx_stringForKey(const Dictionary& dictionary, const Value& key)
{
    const Value* value = hdx_objectForKey(dictionary, key, ValueKind::String);
    return value ? value->string() : nullptr;
}

const Value* hdx_safeObjectForKey(const Dictionary& dictionary, const Value& key)
{
    return dictionary.find(key);
}

bool hdx_boolForKey(const Dictionary& dictionary, const Value& key, bool defaultValue)
{
    return convertedForKey(dictionary, key, &Value::boolValue, defaultValue);
}

int32_t hdx_intForKey(const Dictionary& dictionary, const Value& key, int32_t defaultValue)
{
    // The template deduces its type from both the accessor and the default, so the two must agree
    // exactly; a default of another integer type would not compile.
    return convertedForKey(dictionary, key, &Value::intValue, defaultValue);
}

float hdx_floatForKey(const Dictionary& dictionary, const Value& key, float defaultValue)
{
    return convertedForKey(dictionary, key, &Value::floatValue, defaultValue);
}

double hdx_doubleForKey(const Dictionary& dictionary, const Value& key, double defaultValue)
{
    return convertedForKey(dictionary, key, &Value::doubleValue, defaultValue);
}

std::string hdx_stringForKey(const Dictionary& dictionary, const Value& key, std::string defaultValue)
{
    // Two arguments select the overload that returns a pointer. Its text is copied into the
    // result, which therefore stays valid after the dictionary is gone.
    const std::string* text = hdx_stringForKey(dictionary, key);
    return text ? *text : std::move(defaultValue);
}

Data hdx_dataForKey(const Dictionary& dictionary, const Value& key, Data defaultValue)
{
    const Data* data = hdx_dataForKey(dictionary, key);
    return data ? *data : std::move(defaultValue);
}

void hdx_safeSetObject(Dictionary& dictionary, const Value* object, const Value* key)
{
    // With either pointer missing the dictionary stays unchanged. The object comes first in this
    // signature but second in set().
    if (object && key)
        dictionary.set(*key, *object);
}

platform::Result<Data> hdx_archiveData(const Dictionary& dictionary)
{
    return KeyedArchiver::archivedData(Value(dictionary));
}

void* hdx_archiveDataMIG(const Dictionary& dictionary, uint32_t& length)
{
    // Cleared before anything can fail, so a null result always comes with a length of 0.
    length = 0;
    auto archive = hdx_archiveData(dictionary);
    if (!archive)
        return nullptr;
    return HDXCopyToPages(archive->bytes(), length);
}

platform::Result<Data> hdx_storeArchiveData(const Dictionary& dictionary)
{
    // Fails when a date, an ordered set or an object occurs anywhere inside, or when nesting is
    // too deep; the dictionary itself already counts as depth 1.
    return HDXStoreArchiver::archivedDataWithObject(Value(dictionary));
}

void* HDXCopyToPages(std::span<const uint8_t> bytes, uint32_t& length)
{
    length = 0;
    // mmap() rejects a length of zero, and a size above 32 bits would not fit in `length`, so both
    // end here with null and 0.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // The mapping covers whole pages while `length` keeps the exact size: with 4096-byte pages,
    // 5000 bytes occupy two pages and the rest stays zero. Nothing here keeps the address, so the
    // caller has to unmap it.
    void* pages = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    std::memcpy(pages, bytes.data(), bytes.size());
    // Set only once the copy is complete; the limit tested above means the cast loses nothing.
    length = static_cast<uint32_t>(bytes.size());
    return pages;
}

void* hdx_storeArchiveDataMIG(const Dictionary& dictionary, uint32_t& length)
{
    length = 0;
    auto archive = hdx_storeArchiveData(dictionary);
    if (!archive)
        return nullptr;
    // The archive is a local, so its bytes must be copied to pages before returning. A null result
    // can mean that encoding failed or that the mapping did.
    return HDXCopyToPages(archive->bytes(), length);
}
