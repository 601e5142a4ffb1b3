// TNAudioDescription: shortest round-trip text for floating-point numbers, with ".0" for whole ones.
#include "TNAudioDescription.h"

#include <charconv>
#include <cmath>

namespace {

template<typename Real>
std::string describeReal(Real value)
{
    // NaN and infinity leave here first, because their text has neither a point nor an e and would
    // gain ".0" below.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // A whole number such as 42 comes out as "42" and becomes "42.0"; 1e+20 has an exponent and
    // stays.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string TNAudioDescription(double value)
{
    return describeReal(value);
}

std::string TNAudioDescription(float value)
{
    return describeReal(value);
}

std::string TNAudioDescription(bool value)
{
    return value ? "true" : "false";
}
