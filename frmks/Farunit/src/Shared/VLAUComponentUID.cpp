// VLAUComponentUID: uids to descriptions and back, through Mac OS Roman.
#include "VLAUComponentUID.h"

#include <array>
#include <optional>
#include <vector>

namespace {

// The code points of Mac OS Roman's bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::optional<uint8_t> macRomanByte(char32_t codePoint)
{
    if (codePoint < 0x80)
        return uint8_t(codePoint);
    for (size_t i = 0; i < kMacRomanHigh.size(); ++i) {
        if (kMacRomanHigh[i] == codePoint)
            return uint8_t(0x80 + i);
    }
    return std::nullopt;
}

// The code points of UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> codePoints(std::string_view text)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = uint8_t(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        char32_t point = length == 1 ? lead : char32_t(lead & (0x7F >> length));
        for (size_t k = 1; k < length; ++k) {
            uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

void appendUTF8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out.push_back(char(point));
    } else if (point < 0x800) {
        out.push_back(char(0xC0 | (point >> 6)));
        out.push_back(char(0x80 | (point & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (point >> 12)));
        out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (point & 0x3F)));
    }
}

std::optional<OSType> codeOf(std::string_view part)
{
    auto points = codePoints(part);
    if (!points || points->size() != 4)
        return std::nullopt;
    OSType code = 0;
    for (char32_t point : *points) {
        auto byte = macRomanByte(point);
        if (!byte)
            return std::nullopt;
        code = (code << 8) | *byte;
    }
    return code;
}

void appendCode(std::string& out, OSType code)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t byte = uint8_t(code >> shift);
        if (byte == 0)
            return;
        appendUTF8(out, byte < 0x80 ? char32_t(byte) : kMacRomanHigh[byte - 0x80]);
    }
}

} // namespace

bool VLAUComponentDescriptionFromUID(std::string_view uid, AudioComponentDescription* outDescription)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = uid.find('.', start);
        parts.push_back(uid.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() != 3)
        return false;
    auto type = codeOf(parts[0]);
    auto manufacturer = codeOf(parts[1]);
    auto subtype = codeOf(parts[2]);
    if (!type || !manufacturer || !subtype)
        return false;
    if (outDescription)
        *outDescription = {*type, *subtype, *manufacturer, 0, 0};
    return true;
}

OSType VLAUOSTypeFromFourCharString(std::string_view text)
{
    return codeOf(text).value_or(0);
}

std::string VLAUUIDFromComponentDescription(const AudioComponentDescription& description)
{
    std::string uid;
    appendCode(uid, description.componentType);
    uid.push_back('.');
    appendCode(uid, description.componentManufacturer);
    uid.push_back('.');
    appendCode(uid, description.componentSubType);
    return uid;
}
