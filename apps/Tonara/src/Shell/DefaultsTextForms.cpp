/*
 * Turns arrays, dictionaries and rectangles into strings and back, and devices and product lists
 * into strings only. The container pairs go through JSON: a failed write becomes the empty
 * container's text, and a failed read, or JSON with another kind of value at its top, becomes
 * nullopt. The rectangle pair has its own format, whose reader takes the first four numbers it
 * meets and ignores the punctuation between them. No function keeps state between calls.
 */
#include "DefaultsTextForms.h"

#include <charconv>
#include <cstdlib>

#include "platform/Foundation/JSON.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

std::string arrayRawValue(const Array& array)
{
    auto written = JSON::write(Value(array));
    return written ? std::move(written.value()) : std::string("[]");
}

std::optional<Array> arrayFromRawValue(std::string_view text)
{
    auto read = JSON::read(text);
    if (!read || !read->array())
        return std::nullopt;
    return *read->array();
}

std::string dictionaryRawValue(const Dictionary& dictionary)
{
    auto written = JSON::write(Value(dictionary));
    return written ? std::move(written.value()) : std::string("{}");
}

std::optional<Dictionary> dictionaryFromRawValue(std::string_view text)
{
    auto read = JSON::read(text);
    if (!read || !read->dictionary())
        return std::nullopt;
    return *read->dictionary();
}

std::string rectRawValue(CGRect rect)
{
    const auto number = [](CGFloat value) {
        char buffer[32];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // value, at most 24 characters for a double, so 32 are enough.
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
        return std::string(buffer, written.ptr);
    };
    return "{{" + number(rect.origin.x) + ", " + number(rect.origin.y) + "}, {" + number(rect.size.width) + ", "
        + number(rect.size.height) + "}}";
}

CGRect rectFromRawValue(std::string_view text)
{
    // strtod stops at a terminating null, which a string_view need not have.
    const std::string copy(text);
    double numbers[4] = {0, 0, 0, 0};
    const char* cursor = copy.c_str();
    size_t found = 0;
    // "{{10, 20}, {300, 40.5}}" fills 10, 20, 300 and 40.5; "{{10, 20}}" leaves the size at 0 by
    // 0.
    while (*cursor && found < 4) {
        if (*cursor == '-' || *cursor == '+' || *cursor == '.' || (*cursor >= '0' && *cursor <= '9')) {
            char* end = nullptr;
            const double number = std::strtod(cursor, &end);
            if (end != cursor) {
                numbers[found++] = number;
                // Going on from the end of the number keeps "300" from being read again as 0 and
                // 0.
                cursor = end;
                continue;
            }
        }
        // Neither a number nor the start of one, as a sign or point on its own.
        ++cursor;
    }
    return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
}

namespace {

// The name as the language's debug description of a string shows it: quoted, its quotes and controls escaped.
std::string debugQuoted(std::string_view name)
{
    std::string text = "\"";
    for (char c : name) {
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default: text += c;
        }
    }
    return text + "\"";
}

} // namespace

std::string deviceRawValue(const HDXDevice& device)
{
    return device.reference().string();
}

std::string productListDescription(const std::vector<std::pair<std::string, uint32_t>>& products)
{
    std::string text;
    for (const auto& [name, identifier] : products) {
        // The break goes before each entry but the first, so the text never ends in one and an
        // empty list gives an empty text.
        if (!text.empty())
            text += '\n';
        text += "(" + debugQuoted(name) + ", " + std::to_string(identifier) + ")";
    }
    return text;
}
