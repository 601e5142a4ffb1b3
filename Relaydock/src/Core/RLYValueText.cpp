// RLYValueText: shortest round-trip doubles and the optional and Boolean forms.
#include "RLYValueText.h"

#include <charconv>
#include <cmath>

// Formats doubles, optional doubles and Booleans as text, the optional form wrapping the plain
// one.
std::string RLYValueText(double value)
{
    // Handled before to_chars, which may put a sign on a NaN.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // The shortest form of a double needs at most 24 characters, so 64 cannot overflow.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string RLYValueText(const std::optional<double>& value)
{
    return value ? "Optional(" + RLYValueText(*value) + ")" : "nil";
}

std::string RLYValueText(bool value)
{
    return value ? "true" : "false";
}
