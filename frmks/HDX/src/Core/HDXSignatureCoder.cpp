// HDXSignatureCoder: feeding values into the SHA-1 state.
#include "HDXSignatureCoder.h"

#include "NSString+HDX.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace platform::foundation;

// Feeds typed values into one running SHA-1 digest and returns it as hexadecimal text. Scalars are
// copied byte for byte from memory, which is why a little-endian machine is required. Containers
// go through encodeObject(), which picks the encoder by kind and recurses into nested values. Sets
// and dictionaries are put in a sorted order first, so that enumeration order does not affect the
// signature. finalize() ends the sequence.
static_assert(std::endian::native == std::endian::little, "signatures feed little-endian bytes as they lie in memory");

HDXSignatureCoder::HDXSignatureCoder() = default;

template<typename T>
void HDXSignatureCoder::encodeScalar(T value)
{
    // The width of T decides how many bytes are fed: 1 as an int32_t gives 01 00 00 00, and as an
    // int64_t four more zero bytes. Changing an argument's type therefore changes the signature.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    m_ctx.update(bytes);
}

void HDXSignatureCoder::encodeBOOL(bool flag)
{
    encodeScalar<uint8_t>(flag ? 1 : 0);
}

void HDXSignatureCoder::encodeInt32(int32_t value)
{
    encodeScalar(value);
}

void HDXSignatureCoder::encodeUInt32(uint32_t value)
{
    encodeScalar(value);
}

void HDXSignatureCoder::encodeInteger(int64_t value)
{
    encodeScalar(value);
}

void HDXSignatureCoder::encodeUInteger(uint64_t value)
{
    encodeScalar(value);
}

void HDXSignatureCoder::encodeFloat(float value)
{
    encodeScalar(value);
}

// The bit pattern is fed, so 0.0 and -0.0 sign differently although they compare equal.
void HDXSignatureCoder::encodeDouble(double value)
{
    encodeScalar(value);
}

void HDXSignatureCoder::encodeString(std::string_view text)
{
    // Without a zero byte, find() returns npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    m_ctx.update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void HDXSignatureCoder::encodeURL(const URL& url)
{
    encodeString(url.absoluteString());
}

void HDXSignatureCoder::encodeData(std::span<const uint8_t> bytes)
{
    m_ctx.update(bytes);
}

void HDXSignatureCoder::encodeNumber(const Number& number)
{
    const auto bytes = number.littleEndianBytes();
    // The span covers just the number's own width, not the whole buffer, and points into the local
    // `bytes`, which must outlive the call.
    m_ctx.update(std::span<const uint8_t>(bytes.data(), number.byteSize()));
}

// Elements are fed flat, so [[1], 2] and [1, 2] sign alike when the numbers have the same types.
void HDXSignatureCoder::encodeArray(const Array& array)
{
    for (const Value& element : array)
        encodeObject(element);
}

void HDXSignatureCoder::encodeSet(const Set& set)
{
    for (const Value& member : set.sortedMembers())
        encodeObject(member);
}

void HDXSignatureCoder::encodeDictionary(const Dictionary& dictionary)
{
    std::vector<const Dictionary::Entry*> entries;
    entries.reserve(dictionary.size());
    for (const Dictionary::Entry& entry : dictionary)
        entries.push_back(&entry);
    // Sorts pointers, so no entry is copied. {"b": x, "a": y} feeds y and then x; renaming a key
    // changes the signature only if it changes this order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const Dictionary::Entry* a, const Dictionary::Entry* b) { return a->key.compare(b->key) < 0; });
    for (const Dictionary::Entry* entry : entries)
        encodeObject(entry->value);
}

void HDXSignatureCoder::encodeError(const ErrorValue& error)
{
    encodeString(error.domain());
    encodeInteger(error.code());
    // Missing and empty user info both feed nothing and sign alike.
    if (const Dictionary* userInfo = error.userInfo())
        encodeDictionary(*userInfo);
}

void HDXSignatureCoder::encodeObject(const Value& object)
{
    switch (object.kind()) {
    case ValueKind::Boolean:
        encodeBOOL(*object.boolean());
        return;
    case ValueKind::Number:
        encodeNumber(*object.number());
        return;
    case ValueKind::String:
        encodeString(*object.string());
        return;
    case ValueKind::Data:
        encodeData(object.data()->bytes());
        return;
    case ValueKind::URL:
        encodeURL(*object.url());
        return;
    case ValueKind::Error:
        encodeError(*object.error());
        return;
    case ValueKind::Array:
        encodeArray(*object.array());
        return;
    case ValueKind::Set:
        encodeSet(*object.set());
        return;
    case ValueKind::Dictionary:
        encodeDictionary(*object.dictionary());
        return;
    // These kinds leave the digest untouched, so an array holding a null signs like the same array
    // without it.
    case ValueKind::Null:
    case ValueKind::Date:
    case ValueKind::OrderedSet:
    case ValueKind::Object:
        return;
    }
}

std::string HDXSignatureCoder::finalize()
{
    // Finishing marks the digest as finished, so a later encode call that reaches update(), or a
    // second finalize(), fails its check.
    return initWithHexBytes(m_ctx.finish());
}

std::string HDXSignatureCoder::signatureForDictionary(const Dictionary& dictionary)
{
    HDXSignatureCoder coder;
    coder.encodeDictionary(dictionary);
    return coder.finalize();
}
