// HDXUTF8: a strict UTF-8 decoder, enough to validate and to count UTF-16 units.
#include "HDXUTF8.h"

#include <cstdint>
#include <optional>

namespace {

// Decodes the scalar value at `text[index]` and moves `index` past it; nothing
// (and `index` one byte on) for an ill-formed sequence.
std::optional<char32_t> decode(std::string_view text, size_t& index)
{
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    // `index` must be below text.size(); the loops of both callers ensure it.
    const uint8_t lead = byte(index);
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++index;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out above because they could only start overlong forms. `minimum` is
        // the smallest value that needs this length.
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++index;
        return std::nullopt;
    }
    // Checked before the loop, which reads length - 1 further bytes.
    if (text.size() - index < length) {
        ++index;
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(index + i);
        if ((next & 0xC0) != 0x80) {
            ++index;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 gives 0, below its minimum of 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80
    // 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++index;
        return std::nullopt;
    }
    index += length;
    return value;
}

} // namespace

bool HDXIsValidUTF8(std::string_view text)
{
    for (size_t index = 0; index < text.size();)
        if (!decode(text, index))
            return false;
    return true;
}

std::u16string HDXUTF16FromUTF8(std::string_view text)
{
    std::u16string units;
    // No input byte yields more than one unit, so this is enough for the whole text.
    units.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        const char32_t value = decode(text, index).value_or(U'\uFFFD');
        if (value >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(value));
        }
    }
    return units;
}
