// VLAURemoteAccessibilityRequest: the request and reply records, written and read within their bounds.
#include "VLAURemoteAccessibilityRequest.h"

#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

using platform::foundation::Data;
using platform::foundation::Value;

namespace {

// Turns accessibility queries and answers into flat byte records and back. One side encodes a
// request, the other decodes it and encodes a reply, and the first side decodes that reply against
// the number of queries it asked. Writer appends fields at the exact width of their C++ type and
// Reader takes them off in the same order, so each encoder and its decoder must change together.
// The encoders hold values to the bounds that the decoders check, and a decoder gives up the whole
// record at the first field that breaks a rule.
constexpr uint32_t kRequestMagic = 0x31515841; // "AXQ1"
// Stored lowest byte first, 0x31525841 becomes 41 58 52 31, which reads as the text in the record.
constexpr uint32_t kReplyMagic = 0x31525841;   // "AXR1"
constexpr size_t kTokenSize = platform::appkit::RemoteAccessibilityToken::kSize;

// These numbers are written into the record, so renumbering one changes the format for both sides.
enum class ValueKind : uint8_t { None = 0, Bool = 1, Integer = 2, Double = 3, String = 4 };

// Decoding errors share one domain and code; only the message tells them apart.
platform::Error malformed(std::string message)
{
    return {std::string(VLAURemoteAccessibilityErrorDomain), 1, std::move(message)};
}

// Numbers are copied in the machine's own byte order, so the little-endian format relies on a
// little-endian host.
class Writer {
public:
    // The argument's type sets the field's width, which is why callers cast: a bare size_t count
    // would take eight bytes on a 64-bit host where the record has two.
    template<typename T>
    void put(T value)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof value);
        std::memcpy(m_bytes.data() + at, &value, sizeof value);
    }
    void put(std::span<const uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    Data take() { return Data(std::move(m_bytes)); }

private:
    std::vector<uint8_t> m_bytes;
};

// Walks over bytes it does not own, so they must outlive it and the spans it returns. m_at never
// passes the end, and a take that fails leaves it where it was.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    template<typename T>
    std::optional<T> take()
    {
        // Compares with what is left instead of adding to m_at: the subtraction cannot wrap
        // because m_at is at most the size, while a sum with a huge size could.
        if (m_bytes.size() - m_at < sizeof(T))
            return std::nullopt;
        T value;
        // Copied, not cast, because a field can start at an unaligned offset.
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::optional<std::span<const uint8_t>> take(size_t size)
    {
        if (m_bytes.size() - m_at < size)
            return std::nullopt;
        auto bytes = m_bytes.subspan(m_at, size);
        m_at += size;
        return bytes;
    }
    size_t left() const { return m_bytes.size() - m_at; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// A range test, so it holds only while the kinds are consecutive: 1 to 3 pass, 0 and 4 do not.
bool knownKind(uint8_t kind)
{
    return kind >= uint8_t(VLAURemoteAccessibilityQueryKind::Role) && kind <= uint8_t(VLAURemoteAccessibilityQueryKind::Press);
}

// The value's kind and bytes, or nothing when the record cannot carry it.
std::optional<std::pair<ValueKind, std::vector<uint8_t>>> valueBytes(const Value& value)
{
    auto bytesOf = [](const auto& scalar) {
        std::vector<uint8_t> bytes(sizeof scalar);
        std::memcpy(bytes.data(), &scalar, sizeof scalar);
        return bytes;
    };
    if (value.isNull())
        return std::pair {ValueKind::None, std::vector<uint8_t> {}};
    if (value.isBoolean())
        return std::pair {ValueKind::Bool, std::vector<uint8_t> {uint8_t(*value.boolValue() ? 1 : 0)}};
    if (const auto* number = value.number()) {
        if (number->isFloatingPoint()) {
            const double real = number->doubleValue();
            // readValue refuses infinities and NaN, so sending one would cost the reader the whole
            // reply.
            if (!std::isfinite(real))
                return std::nullopt;
            return std::pair {ValueKind::Double, bytesOf(real)};
        }
        // Past INT64_MAX the signed copy would turn negative: 9223372036854775808 would arrive as
        // -9223372036854775808.
        if (number->isUnsigned() && number->uint64Value() > uint64_t(INT64_MAX))
            return std::nullopt;
        return std::pair {ValueKind::Integer, bytesOf(number->int64Value())};
    }
    if (const auto* text = value.string()) {
        // The bound counts bytes, not characters: 1,024 pass and 1,025 do not. It also keeps the
        // length within the record's 16 bits.
        if (text->size() > VLAURemoteAccessibilityMaxText)
            return std::nullopt;
        return std::pair {ValueKind::String, std::vector<uint8_t>(text->begin(), text->end())};
    }
    // Arrays, dictionaries and other kinds end here, and the reply encoder sends them as TooLarge.
    return std::nullopt;
}

platform::Result<Value> readValue(uint8_t kind, std::span<const uint8_t> bytes)
{
    // The cast is defined for any byte since the enum has a fixed underlying type; a number
    // without a case falls out of the switch to the error below.
    switch (ValueKind(kind)) {
    case ValueKind::None:
        if (!bytes.empty())
            return malformed("an empty value carries bytes");
        return Value();
    case ValueKind::Bool:
        if (bytes.size() != 1 || bytes[0] > 1)
            return malformed("a flag is not one byte of 0 or 1");
        return Value(bytes[0] == 1);
    case ValueKind::Integer: {
        int64_t integer = 0;
        if (bytes.size() != sizeof integer)
            return malformed("an integer is not eight bytes");
        std::memcpy(&integer, bytes.data(), sizeof integer);
        return Value(integer);
    }
    case ValueKind::Double: {
        double real = 0;
        if (bytes.size() != sizeof real)
            return malformed("a number is not eight bytes");
        std::memcpy(&real, bytes.data(), sizeof real);
        if (!std::isfinite(real))
            return malformed("a number is not finite");
        return Value(real);
    }
    case ValueKind::String: {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (text.size() > VLAURemoteAccessibilityMaxText)
            return malformed("a text is longer than " + std::to_string(VLAURemoteAccessibilityMaxText) + " bytes");
        if (!platform::foundation::isValidUTF8(text))
            return malformed("a text is not UTF-8");
        return Value(std::string(text));
    }
    }
    return malformed("unknown value kind " + std::to_string(kind));
}

} // namespace

Data VLAURemoteAccessibilityEncodeRequest(const std::vector<VLAURemoteAccessibilityQuery>& queries)
{
    // Checked before the count is narrowed to 16 bits, so the cast below loses nothing.
    if (queries.empty() || queries.size() > VLAURemoteAccessibilityMaxQueries)
        return {};
    Writer writer;
    writer.put(kRequestMagic);
    writer.put(uint16_t(queries.size()));
    for (const auto& query : queries) {
        // One bad query voids the request: what was written so far is dropped and empty data
        // returned. A fixed token size makes each query 25 bytes, so two queries give 4 + 2 + 50 =
        // 56.
        if (!knownKind(uint8_t(query.kind)) || query.token.size() != kTokenSize)
            return {};
        writer.put(uint8_t(query.kind));
        writer.put(query.token.bytes());
    }
    return writer.take();
}

platform::Result<std::vector<VLAURemoteAccessibilityQuery>> VLAURemoteAccessibilityDecodeRequest(const Data& bytes)
{
    Reader reader(bytes.bytes());
    // Too few bytes give an empty optional, which compares unequal to the magic, so short input is
    // refused here too.
    if (reader.take<uint32_t>() != kRequestMagic)
        return malformed("not an accessibility request");
    const auto count = reader.take<uint16_t>();
    if (!count || *count == 0 || *count > VLAURemoteAccessibilityMaxQueries)
        return malformed("a request asks between 1 and " + std::to_string(VLAURemoteAccessibilityMaxQueries)
            + " questions");
    // The exact size rules out both a cut record and trailing bytes. With count 2, 50 bytes must
    // be left; the unchecked dereferences in the loop depend on this.
    if (reader.left() != size_t(*count) * (1 + kTokenSize))
        return malformed("a request's size does not match its count");
    std::vector<VLAURemoteAccessibilityQuery> queries;
    queries.reserve(*count);
    for (uint16_t index = 0; index < *count; ++index) {
        const uint8_t kind = *reader.take<uint8_t>();
        if (!knownKind(kind))
            return malformed("unknown question kind " + std::to_string(kind));
        const auto tokenBytes = *reader.take(kTokenSize);
        Data token(std::vector<uint8_t>(tokenBytes.begin(), tokenBytes.end()));
        // Decoded only to check its form; the query keeps the raw bytes.
        if (!platform::appkit::RemoteAccessibilityToken::decode(token))
            return malformed("a question names no element token");
        queries.push_back({VLAURemoteAccessibilityQueryKind(kind), std::move(token)});
    }
    return queries;
}

Data VLAURemoteAccessibilityEncodeReply(const VLAURemoteAccessibilityReply& reply)
{
    Writer writer;
    writer.put(kReplyMagic);
    writer.put(uint8_t(reply.refusal));
    const bool refused = reply.refusal != VLAURemoteAccessibilityRefusal::None;
    // A refusal drops whatever answers the reply holds, since the decoder rejects a refusal with a
    // count other than 0.
    const size_t count = refused ? 0 : std::min(reply.answers.size(), VLAURemoteAccessibilityMaxQueries);
    writer.put(uint16_t(count));
    for (size_t index = 0; index < count; ++index) {
        const auto& answer = reply.answers[index];
        auto status = answer.status;
        // Stays None unless the status is Answered, so a value left in any other answer is not
        // sent.
        std::optional<std::pair<ValueKind, std::vector<uint8_t>>> value {{ValueKind::None, {}}};
        if (status == VLAURemoteAccessibilityStatus::Answered) {
            value = valueBytes(answer.value);
            if (!value) {
                // Only this answer is downgraded; the others keep their place, so the count still
                // matches the request.
                status = VLAURemoteAccessibilityStatus::TooLarge;
                value = {{ValueKind::None, {}}};
            }
        }
        writer.put(uint8_t(status));
        writer.put(uint8_t(value->first));
        writer.put(uint16_t(value->second.size()));
        // The explicit span picks the overload that appends elements. A plain vector would match
        // the template and copy the vector object itself.
        writer.put(std::span<const uint8_t>(value->second));
    }
    return writer.take();
}

platform::Result<VLAURemoteAccessibilityReply> VLAURemoteAccessibilityDecodeReply(const Data& bytes, size_t expected)
{
    Reader reader(bytes.bytes());
    if (reader.take<uint32_t>() != kReplyMagic)
        return malformed("not an accessibility reply");
    const auto refusal = reader.take<uint8_t>();
    const auto count = reader.take<uint16_t>();
    // A header cut short before the count gets the same error as an unknown refusal.
    if (!refusal || *refusal > uint8_t(VLAURemoteAccessibilityRefusal::Unavailable) || !count)
        return malformed("a reply's refusal is unknown");
    VLAURemoteAccessibilityReply reply;
    reply.refusal = VLAURemoteAccessibilityRefusal(*refusal);
    const bool refused = reply.refusal != VLAURemoteAccessibilityRefusal::None;
    if (refused && *count != 0)
        return malformed("a refusal carries answers");
    // Answers carry no identifier and are matched to queries by position, so the counts must
    // agree.
    if (!refused && *count != expected)
        return malformed("a reply answers " + std::to_string(*count) + " of " + std::to_string(expected)
            + " questions");
    for (uint16_t index = 0; index < *count; ++index) {
        const auto status = reader.take<uint8_t>();
        const auto kind = reader.take<uint8_t>();
        const auto length = reader.take<uint16_t>();
        if (!status || !kind || !length)
            return malformed("a reply ends inside an answer");
        if (*status > uint8_t(VLAURemoteAccessibilityStatus::TooLarge))
            return malformed("unknown answer status " + std::to_string(*status));
        // readValue in turn refuses bytes under None, so such an answer ends up with a null value.
        // An Answered status may also carry None.
        if (*status != uint8_t(VLAURemoteAccessibilityStatus::Answered) && *kind != uint8_t(ValueKind::None))
            return malformed("an answer that is none carries a value");
        const auto payload = reader.take(*length);
        if (!payload)
            return malformed("a reply ends inside a value");
        auto value = readValue(*kind, *payload);
        if (!value)
            return value.error();
        reply.answers.push_back({VLAURemoteAccessibilityStatus(*status), std::move(*value)});
    }
    // Also reached after a refusal, whose record must end right after its zero count.
    if (reader.left() != 0)
        return malformed("a reply has bytes after its answers");
    return reply;
}
