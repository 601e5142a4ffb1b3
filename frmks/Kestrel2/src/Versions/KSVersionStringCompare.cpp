// KSVersionStringCompare: version keys and their order.
#include "KSVersionStringCompare.h"

#include <array>

namespace {

constexpr uint16_t kReleaseStage = 0x8000;

// The value of the leading decimal digits, cut to 8 bits. Accumulating modulo 256
// keeps arbitrarily long digit runs defined, and the low byte is what survives anyway.
uint8_t leadingInteger(std::string_view text)
{
    uint8_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = static_cast<uint8_t>(value * 10 + (c - '0'));
    }
    return value;
}

uint16_t stageBase(char letter)
{
    switch (letter) {
    case 'd':
        return 0x2000;
    case 'a':
        return 0x4000;
    case 'b':
        return 0x6000;
    case 'f':
        return 0x7000;
    default:
        return 0;
    }
}

// The stage of the last component: split at the first stage letter; the letter
// gives the stage and the integer after it orders versions within the stage.
uint16_t stageOf(std::string_view component)
{
    size_t split = component.find_first_of("dabf");
    if (split == std::string_view::npos)
        return kReleaseStage;
    return static_cast<uint16_t>(stageBase(component[split]) + leadingInteger(component.substr(split + 1)));
}

} // namespace

uint64_t KSVersionKey(std::optional<std::string_view> version)
{
    if (!version)
        return kReleaseStage;
    std::array<uint8_t, 3> numbers {};
    std::string_view last;
    std::string_view rest = *version;
    for (size_t index = 0; index < numbers.size(); ++index) {
        size_t dot = rest.find('.');
        std::string_view component = rest.substr(0, dot);
        numbers[index] = leadingInteger(component);
        last = component;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    uint64_t packed = uint64_t(numbers[0]) << 16 | uint64_t(numbers[1]) << 8 | numbers[2];
    return packed << 16 | stageOf(last);
}

int KSVersionStringCompare(std::optional<std::string_view> first, std::optional<std::string_view> second)
{
    uint64_t a = KSVersionKey(first);
    uint64_t b = KSVersionKey(second);
    return a > b ? 1 : a < b ? -1 : 0;
}
