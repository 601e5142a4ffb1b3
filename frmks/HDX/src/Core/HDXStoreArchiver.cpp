// HDXStoreArchiver: writing and bounded reading of store archives.
#include "HDXStoreArchiver.h"

#include "HDXError.h"
#include "HDXLEB128.h"
#include "ZLDebug.h"

#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <cstring>

using platform::Error;
using platform::Result;
using namespace platform::foundation;

namespace {

// The first kind a value holds anywhere that the format cannot carry, or nothing.
const char* unarchivableKind(const Value& value, size_t depth)
{
    // Only these four kinds recurse, so only they count towards the limit; a string inside the
    // deepest allowed container still passes. read() makes the same test, which keeps both
    // directions at one limit.
    const bool isContainer = value.isArray() || value.isSet() || value.isDictionary() || value.isError();
    // encodeObject() compares this word as text to choose its message, so the two spellings must
    // change together.
    if (isContainer && depth > HDXStoreArchiver::kMaxNestingDepth)
        return "nesting";
    switch (value.kind()) {
    case ValueKind::Date:
        return "date";
    case ValueKind::OrderedSet:
        return "ordered set";
    case ValueKind::Object:
        return "object";
    case ValueKind::Array:
        for (const Value& element : *value.array())
            if (const char* kind = unarchivableKind(element, depth + 1))
                return kind;
        return nullptr;
    case ValueKind::Set:
        for (const Value& member : *value.set())
            if (const char* kind = unarchivableKind(member, depth + 1))
                return kind;
        return nullptr;
    case ValueKind::Dictionary:
        // Keys are walked as well as objects, since write() encodes a key like any other value and
        // it may be a container too.
        for (const Dictionary::Entry& entry : *value.dictionary()) {
            if (const char* kind = unarchivableKind(entry.key, depth + 1))
                return kind;
            if (const char* kind = unarchivableKind(entry.value, depth + 1))
                return kind;
        }
        return nullptr;
    case ValueKind::Error:
        // The user info counts as one level below its error, the same step read() takes when it
        // decodes one.
        return unarchivableKind(value.error()->userInfoValue(), depth + 1);
    // A kind without a case of its own passes as archivable, so a newly added kind that the format
    // cannot carry needs a case here as well as in write().
    default:
        return nullptr;
    }
}

} // namespace

bool HDXStoreArchiver::isStoreArchive(std::span<const uint8_t> data)
{
    // The size test must come first, or memcmp() would read past the end of a shorter input. The
    // magic alone, exactly 8 bytes, passes here and fails later in read() for want of a tag byte.
    return data.size() > 7 && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

Result<Data> HDXStoreArchiver::archivedDataWithObject(const Value& object)
{
    HDXStoreArchiver writer;
    if (auto written = writer.encodeObject(object); !written)
        return written.error();
    // The buffer can be given away because the writer is a local that nothing uses again.
    return Data(std::move(writer.m_buffer));
}

std::optional<Value> HDXStoreArchiver::unarchiveObjectWithData(std::span<const uint8_t> data)
{
    // The error text is dropped here; callers that need the reason use unarchiveObject().
    auto object = unarchiveObject(data);
    if (!object)
        return std::nullopt;
    return std::move(object).value();
}

Result<Value> HDXStoreArchiver::unarchiveObject(std::span<const uint8_t> data)
{
    HDXStoreArchiver reader(data);
    return reader.decodeArchive();
}

// The magic is written once, at construction, so a second encodeObject() on the same writer
// appends its value directly behind the first.
HDXStoreArchiver::HDXStoreArchiver() : m_buffer(std::begin(kMagic), std::end(kMagic)) { }

HDXStoreArchiver::HDXStoreArchiver(std::span<const uint8_t> data) : m_bytes(data.data()), m_remaining(data.size()) { }

// Writing.

Result<void> HDXStoreArchiver::encodeObject(const Value& object)
{
    // Checked before writing, so that a count is never followed by fewer values.
    if (const char* kind = unarchivableKind(object, 1)) {
        // Wrapping the pointer in a string_view compares the characters; comparing the pointers
        // themselves would depend on how literals are stored.
        if (std::string_view(kind) == "nesting")
            return hdx_errorWithFormat("store archive: nesting deeper than %zu levels", kMaxNestingDepth);
        return hdx_errorWithFormat("store archive cannot hold a %s", kind);
    }
    // write() has no way to report failure, so each refusal has to happen above, while the buffer
    // is still untouched.
    write(object);
    return {};
}

void HDXStoreArchiver::writeUntaggedString(std::string_view text)
{
    // The length counts bytes, not characters, and no terminator follows: "abc" becomes 03 61 62
    // 63. The caller writes the tag first where the layout has one.
    HDXAppendULEB128(m_buffer, text.size());
    m_buffer.insert(m_buffer.end(), text.begin(), text.end());
}

void HDXStoreArchiver::write(const Value& object)
{
    // Recursion here has no depth check of its own and relies on the walk encodeObject() made.
    // There is no default case, so a compiler can warn when a new kind is left out.
    switch (object.kind()) {
    case ValueKind::Array:
        m_buffer.push_back(TagArray);
        // The reader takes exactly this many values, so the count must match the loop below. An
        // array holding just true becomes 01 01 02 01: array tag, count 1, boolean tag, 1.
        HDXAppendULEB128(m_buffer, object.array()->size());
        for (const Value& element : *object.array())
            write(element);
        return;
    case ValueKind::Boolean:
        m_buffer.push_back(TagBoolean);
        m_buffer.push_back(*object.boolean() ? 1 : 0);
        return;
    case ValueKind::Data: {
        m_buffer.push_back(TagData);
        const auto bytes = object.data()->bytes();
        HDXAppendULEB128(m_buffer, bytes.size());
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        return;
    }
    case ValueKind::Dictionary:
        m_buffer.push_back(TagDictionary);
        // The count is of pairs, not of values: two entries write 2, followed by four values, each
        // key directly before its object.
        HDXAppendULEB128(m_buffer, object.dictionary()->size());
        for (const Dictionary::Entry& entry : *object.dictionary()) {
            write(entry.key);
            write(entry.value);
        }
        return;
    case ValueKind::Error: {
        const ErrorValue& error = *object.error();
        m_buffer.push_back(TagError);
        // The domain carries no string tag because its place right after the error tag is fixed;
        // read() fetches it with readString().
        writeUntaggedString(error.domain());
        // The signed form keeps negative codes short: -1 takes the single byte 7F.
        HDXAppendSLEB128(m_buffer, error.code());
        // Missing user info still takes one null tag. read() always decodes a value at this place,
        // and without the tag it would take the next value of the archive for the user info.
        if (error.userInfo())
            write(error.userInfoValue());
        else
            m_buffer.push_back(TagNull);
        return;
    }
    case ValueKind::Null:
        m_buffer.push_back(TagNull);
        return;
    case ValueKind::Number: {
        const Number& number = *object.number();
        m_buffer.push_back(TagNumber);
        m_buffer.push_back(static_cast<uint8_t>(number.type()));
        m_buffer.push_back(static_cast<uint8_t>(number.byteSize()));
        const auto bytes = number.littleEndianBytes();
        // Exactly byteSize() bytes are copied, whatever the length of the array they come from,
        // because the reader moves on by the size byte written just before.
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + number.byteSize());
        return;
    }
    case ValueKind::Set:
        m_buffer.push_back(TagSet);
        HDXAppendULEB128(m_buffer, object.set()->size());
        for (const Value& member : *object.set())
            write(member);
        return;
    case ValueKind::String:
        m_buffer.push_back(TagString);
        writeUntaggedString(*object.string());
        return;
    case ValueKind::URL:
        m_buffer.push_back(TagURL);
        // A URL is stored as text only, and read() parses it again, so the string must be one that
        // URL::fromString() accepts.
        writeUntaggedString(object.url()->absoluteString());
        return;
    case ValueKind::Date:
    case ValueKind::OrderedSet:
    case ValueKind::Object:
        // encodeObject() refused these before anything was written.
        platform::fail("store archive writer reached a kind it cannot hold");
    }
}

// Reading.

Result<Value> HDXStoreArchiver::decodeArchive()
{
    // Passing this test proves that at least 8 bytes are left, which the unchecked advance() below
    // depends on.
    if (!isStoreArchive(std::span<const uint8_t>(m_bytes, m_remaining)))
        return hdx_errorWithString("not a store archive: the magic \"bstore00\" is missing");
    advance(sizeof kMagic);
    return decodeObject();
}

Result<Value> HDXStoreArchiver::decodeObject()
{
    // The top level is depth 1, the same start encodeObject() gives its check, so nesting the
    // writer accepts is never too deep for the reader.
    return read(1);
}

void HDXStoreArchiver::advance(size_t count)
{
    // No bounds are checked here: the caller must have shown that `count` does not exceed
    // m_remaining, or the subtraction wraps. Both fields move together, so position plus remainder
    // stays the end of the input.
    m_bytes += count;
    m_remaining -= count;
}

Result<uint8_t> HDXStoreArchiver::readByte(const char* what)
{
    if (m_remaining == 0)
        return hdx_errorWithFormat("store archive ends before %s", what);
    const uint8_t byte = *m_bytes;
    advance(1);
    return byte;
}

// A count of items each taking at least `bytesPerItem` bytes: a count the
// remaining input cannot hold fails here, before anything is sized from it.
Result<uint64_t> HDXStoreArchiver::readCount(const char* what, uint64_t bytesPerItem)
{
    // The decoder shortens this local span, and the difference in size tells how many bytes the
    // number took: with 10 bytes left before and 8 after, the reader advances by 2. When decoding
    // fails, the reader has not moved.
    std::span<const uint8_t> input(m_bytes, m_remaining);
    auto count = HDXReadULEB128(input);
    if (!count)
        return hdx_errorWithFormat("store archive: %s: %@", what, count.error().message);
    advance(m_remaining - input.size());
    // Dividing the remainder avoids the overflow that multiplying a huge count could cause. With 9
    // bytes left and 2 per item, 4 items pass and 5 fail. `bytesPerItem` must not be zero.
    if (*count > m_remaining / bytesPerItem)
        return hdx_errorWithFormat("store archive: %s %llu is larger than the %llu bytes that remain can hold", what,
            static_cast<unsigned long long>(*count), static_cast<unsigned long long>(m_remaining));
    return *count;
}

Result<std::span<const uint8_t>> HDXStoreArchiver::readBytes(const char* what)
{
    // At one byte per item the count is a byte length already known to fit, so the span and the
    // advance() below stay inside the input.
    auto length = readCount(what, 1);
    if (!length)
        return length.error();
    // The span points into the caller's input and copies nothing, so it is valid only as long as
    // that input.
    std::span<const uint8_t> bytes(m_bytes, static_cast<size_t>(*length));
    advance(bytes.size());
    return bytes;
}

Result<std::string> HDXStoreArchiver::readString(const char* what)
{
    auto bytes = readBytes(what);
    if (!bytes)
        return bytes.error();
    // The text is copied out, so it outlives the input. Strings, URLs and error domains all pass
    // through here and share the check below.
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!isValidUTF8(text))
        return hdx_errorWithFormat("store archive: %s is not valid UTF-8", what);
    return text;
}

Result<Value> HDXStoreArchiver::read(size_t depth)
{
    auto tag = readByte("a tag byte");
    if (!tag)
        return tag.error();

    switch (*tag) {
    case TagArray:
    case TagSet: {
        // The limit is tested before any child is read, so the recursion, and with it the stack it
        // uses, stays bounded whatever the input holds.
        if (depth > kMaxNestingDepth)
            return hdx_errorWithFormat("store archive: nesting deeper than %zu levels", kMaxNestingDepth);
        const bool isArray = *tag == TagArray;
        // One byte per element is the true minimum, since a null consists of its tag alone.
        auto count = readCount(isArray ? "array count" : "set count", 1);
        if (!count)
            return count.error();
        // The count is bounded by the input, yet each element takes more room
        // than its one tag byte: reserve modestly and let the vector grow.
        constexpr uint64_t kMaxReserved = 4096;
        std::vector<Value> elements;
        // A count of 1,000,000 that the input could hold still reserves only 4096 elements at
        // first.
        elements.reserve(static_cast<size_t>(std::min(*count, kMaxReserved)));
        for (uint64_t i = 0; i < *count; ++i) {
            auto element = read(depth + 1);
            if (!element)
                return element.error();
            elements.push_back(std::move(element).value());
        }
        if (isArray)
            return Value(Array(std::move(elements)));
        return Value(Set(elements));
    }
    case TagBoolean: {
        auto flag = readByte("a boolean's byte");
        if (!flag)
            return flag.error();
        // Any nonzero byte reads as true although write() produces only 0 and 1, so encoding a
        // decoded archive again need not give identical bytes.
        return Value(*flag != 0);
    }
    case TagData: {
        auto bytes = readBytes("data length");
        if (!bytes)
            return bytes.error();
        return Value(Data(*bytes));
    }
    case TagDictionary: {
        if (depth > kMaxNestingDepth)
            return hdx_errorWithFormat("store archive: nesting deeper than %zu levels", kMaxNestingDepth);
        // A pair is at least a key's tag and an object's tag.
        auto count = readCount("dictionary count", 2);
        if (!count)
            return count.error();
        Dictionary dictionary;
        for (uint64_t i = 0; i < *count; ++i) {
            // The key must be read before the object, in the order write() puts them. A failure in
            // either gives up the whole dictionary.
            auto key = read(depth + 1);
            if (!key)
                return key.error();
            auto object = read(depth + 1);
            if (!object)
                return object.error();
            // A repeated key keeps its first place and takes the last object.
            dictionary.set(std::move(key).value(), std::move(object).value());
        }
        return Value(std::move(dictionary));
    }
    case TagError: {
        if (depth > kMaxNestingDepth)
            return hdx_errorWithFormat("store archive: nesting deeper than %zu levels", kMaxNestingDepth);
        auto domain = readString("error domain length");
        if (!domain)
            return domain.error();
        // The code is signed, so readCount() does not fit; the same local span shows how far to
        // advance.
        std::span<const uint8_t> input(m_bytes, m_remaining);
        auto code = HDXReadSLEB128(input);
        if (!code)
            return hdx_errorWithFormat("store archive: error code: %@", code.error().message);
        advance(m_remaining - input.size());
        auto userInfo = read(depth + 1);
        if (!userInfo)
            return userInfo.error();
        // The value is decoded first and judged by kind afterwards, so an array in this place is
        // read in full and then refused.
        if (!userInfo->isNull() && !userInfo->isDictionary())
            return hdx_errorWithString("store archive: error user info is neither a dictionary nor null");
        return Value(ErrorValue(std::move(domain).value(), *code, std::move(userInfo).value()));
    }
    case TagNull:
        return Value();
    case TagNumber: {
        auto type = readByte("a number's type");
        if (!type)
            return type.error();
        auto size = readByte("a number's size");
        if (!size)
            return size.error();
        // This must precede the cast: the calls below that take a NumberType then see only known
        // types.
        if (!isValidNumberType(*type))
            return hdx_errorWithFormat("store archive: number type %u is not known", unsigned(*type));
        const auto numberType = static_cast<NumberType>(*type);
        // A span does not check its own length, so the size byte is compared with the remainder
        // before one is formed.
        if (*size > m_remaining)
            return hdx_errorWithFormat("store archive: number of %u bytes with %llu bytes left", unsigned(*size),
                static_cast<unsigned long long>(m_remaining));
        // A size below the type's width would have us read bytes that belong
        // to the next value; such a number is refused rather than guessed.
        auto number = Number::fromLittleEndian(numberType, std::span<const uint8_t>(m_bytes, *size));
        if (!number)
            return hdx_errorWithFormat("store archive: number of type %u has %u bytes, fewer than its %zu",
                unsigned(*type), unsigned(*size), byteSizeOfType(numberType));
        // The step is the size stated in the archive, not the width of the type, so the next tag
        // is looked for after all the stated bytes.
        advance(*size);
        return Value(*number);
    }
    case TagString: {
        auto text = readString("string length");
        if (!text)
            return text.error();
        return Value(std::move(text).value());
    }
    case TagURL: {
        auto text = readString("URL length");
        if (!text)
            return text.error();
        auto url = URL::fromString(*text);
        if (!url)
            return hdx_errorWithFormat("store archive: \"%@\" is not a valid URL", *text);
        return Value(std::move(*url));
    }
    // An unknown tag, 0 or anything above 10, gives no length to skip by, so decoding cannot go on
    // past it.
    default:
        ZLLogf(ZLLogLevelError, "Undecodable type: %u\n", unsigned(*tag));
        return hdx_errorWithFormat("store archive: undecodable type %u", unsigned(*tag));
    }
}
