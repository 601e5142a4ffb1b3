// HDXDevice+TNDeviceFormatTexts: rate and format texts, the four-character code as text, the two device keys.
#include "HDXDevice+TNDeviceFormatTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "HDXBasicStream.h"
#include "HDXDevice.h"

namespace {

// Turns a device's sample rate and a stream's format into short display texts and into strings
// that tell choices apart. The stream texts build on each other: the identity joins the format
// description and the kilohertz text, and the description spells a code that is not linear PCM
// through the Mac OS Roman table and the UTF-8 writer. Nothing is cached, so each call reads the
// device or stream anew. Registration publishes the two device texts as observable keys.
constexpr UInt32 kLinearPCMFormatID = 0x6C70636D;   // 'lpcm'
// Tested only after the format is known to be linear PCM, since the flag bits mean something else
// in other formats.
constexpr UInt32 kFloatFormatFlag = 1;

// The code points of Mac OS Roman's bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Writes one to three bytes, enough for the table, whose largest point is 0xFB02. 0x20AC becomes
// E2 82 AC. A point of 0x10000 or more adds nothing.
void appendUTF8(std::string& text, char32_t point)
{
    if (point < 0x80) {
        text += char(point);
    } else if (point < 0x800) {
        text += char(0xC0 | (point >> 6));
        text += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += char(0xE0 | (point >> 12));
        text += char(0x80 | ((point >> 6) & 0x3F));
        text += char(0x80 | (point & 0x3F));
    }
}

// A code whose bytes include a control character would put invisible or line-breaking characters into a menu.
std::string fourCharCodeText(UInt32 code)
{
    std::string text;
    // Highest byte first, so 0x61632D33 reads "ac-3".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        // One control byte drops the characters gathered so far and gives the whole code in
        // hexadecimal: 1 becomes "00000001".
        if (byte < 0x20 || byte == 0x7F) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08X", code);
            return hex;
        }
        appendUTF8(text, byte < 0x80 ? char32_t(byte) : kMacRomanHigh[byte - 0x80]);
    }
    return text;
}

} // namespace

std::string sampleRateDisplayString(const HDXDevice& device)
{
    const double rate = device.sampleRate();
    // Converting NaN or infinity to an integer is undefined, so both show as "0 Hz".
    const long long whole = std::isfinite(rate) ? static_cast<long long>(std::trunc(rate)) : 0;
    return std::to_string(whole) + " Hz";
}

bool sampleRateControlDisabled(const HDXDevice& device)
{
    return !device.isConnected();
}

std::string sampleRateIdentity(double rate)
{
    std::array<char, 64> buffer {};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
    // A text with a point or an exponent stays as it is: 100000 comes out as "1e+05". The finite
    // test keeps "inf" and "nan" from gaining ".0".
    if (std::isfinite(rate) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string streamFormatDescription(const HDXBasicStream& stream)
{
    if (!stream.isValid())
        return "(none)";
    const AudioStreamBasicDescription& desc = stream.desc();
    const std::string channels = std::to_string(desc.mChannelsPerFrame) + " ch ";
    if (desc.mFormatID == kLinearPCMFormatID)
        return channels + std::to_string(desc.mBitsPerChannel) + "-bit " + ((desc.mFormatFlags & kFloatFormatFlag) ? "Float" : "Integer");
    return channels + "'" + fourCharCodeText(desc.mFormatID) + "'";
}

std::string kilohertzText(double rate)
{
    char text[64];
    // Rounds rather than truncates to one digit: 11025 gives "11.0".
    std::snprintf(text, sizeof text, "%.1f", rate / 1000);
    return std::string(text) + " kHz";
}

std::string streamIdentity(const HDXBasicStream& stream)
{
    // Tested here as well, or the description's "(none)" would be followed by a rate.
    if (!stream.isValid())
        return "(none)";
    return streamFormatDescription(stream) + " " + kilohertzText(stream.sampleRate());
}

void registerFormatTextKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using platform::observation::AnyValue;
        // The null sits in the setter's place, so the key can be read but offers no way to write
        // it.
        HDXDevice::addExtensionKey("sampleRateDisplayString",
            {[](const std::shared_ptr<HDXDevice>& device) { return AnyValue(sampleRateDisplayString(*device)); }, nullptr, {"sampleRate"}});
        HDXDevice::addExtensionKey("sampleRateControlDisabled",
            {[](const std::shared_ptr<HDXDevice>& device) { return AnyValue(sampleRateControlDisabled(*device)); }, nullptr,
                {"isConnected"}});
    });
}
