// platform::foundation string functions: UTF-8 checks, UTF-16 lengths and the platform's comparisons.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Strings are kept as UTF-8; lengths, indices and orderings that callers see
// are in UTF-16 code units, as the platform counts them.
bool isValidUTF8(std::string_view text);
size_t utf16Length(std::string_view utf8);
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);
// The text with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD, one for each such byte; valid sequences are kept as they are.
std::string replacingInvalidUTF8(std::string_view bytes);

enum class StringCompareOptions : unsigned {
    Literal = 0,
    // Case folded, so "a" and "A" are equivalent.
    CaseInsensitive = 1,
    // Runs of decimal digits compare by their numeric value ("item9" before "item10").
    Numeric = 2,
};
constexpr StringCompareOptions operator|(StringCompareOptions a, StringCompareOptions b)
{
    return static_cast<StringCompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(StringCompareOptions set, StringCompareOptions option)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

// Orders by UTF-16 code units (the platform's default, case-sensitive compare),
// adjusted by the options.
std::weak_ordering compareStrings(std::string_view a, std::string_view b,
    StringCompareOptions options = StringCompareOptions::Literal);

// Whether `text` holds `part` anywhere, letters compared case folded (the
// platform's case-insensitive containment); an empty part is held by no text.
bool containsCaseInsensitive(std::string_view text, std::string_view part);

// The platform's string-to-scalar conversions: leading white space is
// skipped and the longest numeric prefix is read; no number reads as 0.
bool stringBoolValue(std::string_view text);
int32_t stringIntValue(std::string_view text);     // Saturates at INT32_MIN and INT32_MAX.
int64_t stringIntegerValue(std::string_view text); // Saturates at INT64_MIN and INT64_MAX.
double stringDoubleValue(std::string_view text);

} // namespace platform::foundation
