// MWSanitizeFileName: one pass over the text's characters.
#include "MWFileName.h"

#include <cstdint>

namespace {

constexpr size_t kMaxNameBytes = 255;  // NAME_MAX on the file systems this runs on.

// The length of the UTF-8 sequence at `text[i]` and its code point, or 0 for a malformed one.
size_t decode(std::string_view text, size_t i, uint32_t& codePoint)
{
    // Reads without a bounds check, so the length test below has to come before any k above 0 is
    // used.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        // minimum is the smallest code point that needs this many bytes. It exposes overlong
        // forms: C0 AF decodes to 0x2F, a "/", but 0x2F is below 0x80, so it is refused instead of
        // passing as a slash.
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    // Refuses overlong forms, values past the end of Unicode and the surrogate range.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool isControl(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

} // namespace

std::optional<std::string> MWSanitizeFileName(std::string_view text)
{
    std::string name;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        size_t length = decode(text, i, codePoint);
        std::string_view character;
        if (length == 0) {
            character = "\xEF\xBF\xBD";
            // Only one byte is skipped, so decoding resumes at the very next one; a three-byte
            // sequence cut after two bytes yields two replacement characters.
            length = 1;
        } else if (codePoint == '/') {
            character = "-";
        } else if (isControl(codePoint) || (codePoint == '.' && name.empty())) {
            // Dots are dropped while nothing has been kept yet, so "..a.b" gives "a.b", and a
            // control character before a dot does not shield it. A leading "/" does count as kept:
            // "/.a" gives "-.a".
            character = {};
        } else {
            character = text.substr(i, length);
        }
        i += length;
        // Stops at the first character that does not fit instead of skipping it, so the result
        // never has a gap filled by later, shorter characters.
        if (name.size() + character.size() > kMaxNameBytes)
            break;
        name += character;
    }
    if (name.empty())
        return std::nullopt;
    return name;
}
