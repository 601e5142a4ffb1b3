// platform::foundation::JSON: our own writer (the platform's texts) and a reader over nlohmann's SAX parser.
#include "platform/Foundation/JSON.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/Strings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace platform::foundation {
namespace {

Error writeError(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListWriteInvalidError, "Invalid value in JSON write: " + message};
}

// Texts are UTF-8; one that is not (an unpaired surrogate among them) has
// no JSON form. The line and paragraph separators are escaped as well: JSON
// allows them raw, but our texts also become script source, where an ES5
// string literal must not hold them.
Result<void> writeString(std::string& out, std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    if (!isValidUTF8(text))
        return writeError("string is not valid UTF-8");
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kDigits[(c >> 4) & 0xF];
                out += kDigits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return {};
}

Result<void> writeNumber(std::string& out, const Number& number)
{
    if (!number.isFloatingPoint()) {
        out += number.description();
        return {};
    }
    double value = number.doubleValue();
    if (!std::isfinite(value))
        return writeError("number is not finite");
    char text[64];
    // A negative zero keeps its fraction: "-0" reads back as the integer 0.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return {};
    }
    if (value == std::trunc(value) && std::fabs(value) < 9223372036854775808.0) {
        auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value));
        out.append(text, end);
        return {};
    }
    // The shortest text that reads back as the same number; single-precision
    // values are shortest as floats ("0.1", not "0.100000001").
    auto [end, error] = number.byteSize() == 4 ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                                               : std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
    return {};
}

bool keyLess(const std::string* a, const std::string* b)
{
    auto order = compareStrings(*a, *b, StringCompareOptions::Numeric | StringCompareOptions::CaseInsensitive);
    if (order != 0)
        return order < 0;
    return compareStrings(*a, *b) < 0;
}

Result<void> writeValue(std::string& out, const Value& value, JSONWriteOptions options, size_t depth)
{
    if (depth > kMaxNestingDepth)
        return writeError("nesting too deep");
    switch (value.kind()) {
    case ValueKind::Null:
        out += "null";
        return {};
    case ValueKind::Boolean:
        out += *value.boolean() ? "true" : "false";
        return {};
    case ValueKind::Number:
        return writeNumber(out, *value.number());
    case ValueKind::String:
        return writeString(out, *value.string());
    case ValueKind::Array: {
        out += '[';
        bool first = true;
        for (const Value& element : *value.array()) {
            if (!first)
                out += ',';
            first = false;
            if (auto written = writeValue(out, element, options, depth + 1); !written)
                return written;
        }
        out += ']';
        return {};
    }
    case ValueKind::Dictionary: {
        std::vector<std::pair<const std::string*, const Value*>> entries;
        for (const auto& entry : *value.dictionary()) {
            const std::string* key = entry.key.string();
            if (!key)
                return writeError("dictionary key " + entry.key.description() + " is not a string");
            entries.emplace_back(key, &entry.value);
        }
        if (static_cast<unsigned>(options) & static_cast<unsigned>(JSONWriteOptions::SortedKeys))
            std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return keyLess(a.first, b.first); });
        out += '{';
        bool first = true;
        for (auto& [key, element] : entries) {
            if (!first)
                out += ',';
            first = false;
            if (auto written = writeString(out, *key); !written)
                return written;
            out += ':';
            if (auto written = writeValue(out, *element, options, depth + 1); !written)
                return written;
        }
        out += '}';
        return {};
    }
    default:
        return writeError("a value of this kind has no JSON form: " + value.description());
    }
}

// What nlohmann's message says of the text, without its own exception names,
// line and column (the offset is given) and grammar states:
// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error while parsing value - invalid literal; last read: 'x'" becomes
// "invalid literal; last read: 'x'".
std::string plainMessage(std::string message)
{
    if (message.starts_with("[json.exception.")) {
        if (size_t end = message.find("] "); end != std::string::npos)
            message.erase(0, end + 2);
    }
    if (message.starts_with("parse error")) {
        if (size_t end = message.find(": "); end != std::string::npos)
            message.erase(0, end + 2);
    }
    if (message.starts_with("syntax error")) {
        if (size_t end = message.find(" - "); end != std::string::npos)
            message.erase(0, end + 3);
    }
    if (message.starts_with("number overflow parsing "))
        message = "the number " + message.substr(24) + " is beyond the double range";
    return message;
}

// Builds Values as nlohmann's parser reports them, refusing to go deeper
// than kMaxNestingDepth, so neither the parser nor we recurse without bound.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(Value()); }
    bool boolean(bool flag) override { return add(Value(flag)); }
    bool number_integer(number_integer_t n) override { return add(Value(Number(NumberType::SInt64, int64_t(n)))); }
    bool number_unsigned(number_unsigned_t n) override { return add(Value(Number::unsignedInteger(n))); }
    bool number_float(number_float_t n, const string_t&) override { return add(Value(Number(NumberType::Float64, n))); }
    bool string(string_t& text) override
    {
        if (!isValidUTF8(text))
            return fail("invalid UTF-8 in a string");
        return add(Value(std::move(text)));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Frame {Dictionary(), {}, {}, true}); }
    bool key(string_t& text) override
    {
        if (!isValidUTF8(text))
            return fail("invalid UTF-8 in a key");
        m_stack.back().pendingKey = std::move(text);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Frame {{}, Array(), {}, false}); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_message = "JSON text is malformed at offset " + std::to_string(position > 0 ? position - 1 : 0) + ": "
            + plainMessage(error.what());
        return false;
    }

    std::optional<Value>& result() { return m_result; }
    const std::string& message() const { return m_message; }

private:
    struct Frame {
        Dictionary dictionary;
        Array array;
        std::string pendingKey;
        bool isObject;
    };

    bool fail(std::string message)
    {
        m_message = std::move(message);
        return false;
    }

    bool open(Frame frame)
    {
        if (m_stack.size() >= kMaxNestingDepth)
            return fail("JSON nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        return frame.isObject ? add(Value(std::move(frame.dictionary))) : add(Value(std::move(frame.array)));
    }

    bool add(Value value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.isObject)
            top.dictionary.set(Value(std::move(top.pendingKey)), std::move(value));
        else
            top.array.append(std::move(value));
        return true;
    }

    std::vector<Frame> m_stack;
    std::optional<Value> m_result;
    std::string m_message;
};

} // namespace

Result<std::string> JSON::write(const Value& value, JSONWriteOptions options)
{
    if (auto object = firstObject(value))
        return writeError(objectRefusal(*object, "JSON"));
    std::string out;
    if (auto written = writeValue(out, value, options, 0); !written)
        return written.error();
    return out;
}

Result<Value> JSON::read(std::string_view text)
{
    // nlohmann's parser takes a NUL for the end of the text and would drop
    // what follows it; a raw NUL is never JSON, wherever it stands.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos)
        return Error {kCocoaErrorDomain, kPropertyListReadCorruptError,
            "JSON text is malformed at offset " + std::to_string(nul) + ": a NUL byte (inside a string it is \\u0000)"};
    ValueBuilder builder;
    bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
        /*strict=*/true);
    if (!parsed || !builder.result()) {
        std::string message = builder.message().empty() ? "JSON text is malformed" : builder.message();
        return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, message};
    }
    return std::move(*builder.result());
}

} // namespace platform::foundation
