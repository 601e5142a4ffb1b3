// NSString+HDX: renderings and text tests on strings.
#include "NSString+HDX.h"

#include "KSVersionStringCompare.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/Strings.h"

#include <array>
#include <cctype>
#include <climits>
#include <fstream>
#include <string>

using platform::foundation::format;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Scans a hexadecimal number the way the platform scanner does: leading white
// space skipped, an optional "0x" or "0X", then the digits; saturates at the
// largest 32-bit value and gives 0 when no digit follows.
uint32_t scanHex(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHexDigit(text[i + 2]))
        i += 2;
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && isHexDigit(text[i]); ++i) {
        any = true;
        value = (value << 4) | hexValue(text[i]);
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return any ? static_cast<uint32_t>(value) : 0;
}

// The leading decimal integer of `text` (0 when none), taken as 8 bits.
} // namespace

std::string initWithFourCharCode(uint32_t code)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
        static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    bool printable = true;
    for (unsigned char byte : bytes)
        printable = printable && byte < 0x80 && std::isprint(byte);
    if (printable)
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    return format("%08lX", static_cast<unsigned long>(code));
}

uint32_t hdx_uint32FromFourCharCode(std::string_view text)
{
    const std::u16string units = platform::foundation::toUTF16(text);
    if (units.size() == 8)
        return scanHex(text);
    if (units.size() != 4)
        return 0;
    uint32_t code = 0;
    for (char16_t unit : units)
        code = (code << 8) | (static_cast<uint32_t>(unit) & 0xFF);
    return code;
}

std::string initWithAudioObjectPropertyAddress(uint32_t selector, uint32_t scope, uint32_t element)
{
    return format("%@:%@:%u", initWithFourCharCode(selector), initWithFourCharCode(scope), element);
}

std::string initWithStartingChannelNumber(uint32_t startingChannelNumber, uint32_t channelCount)
{
    if (channelCount == 1)
        return format("%u", startingChannelNumber);
    if (channelCount == 0)
        return format("%u(0)", startingChannelNumber);
    return format("%u-%u", startingChannelNumber, startingChannelNumber + channelCount - 1);
}

std::string initWithHexBytes(std::span<const uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

std::string initWithHexBytes(const void* bytes, size_t length)
{
    if (!bytes || length == 0)
        return {};
    return initWithHexBytes(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), length));
}

std::optional<std::string> initWithNameForPID(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name))
        return std::nullopt;
    if (!platform::foundation::isValidUTF8(name))
        return std::nullopt;
    return name;
}

std::string initWithLabelForPID(pid_t pid)
{
    if (auto name = initWithNameForPID(pid))
        return format("%@[%d]", *name, pid);
    return format("PID %d", pid);
}

bool hdx_isValidReferenceContainer(std::string_view text)
{
    return text.size() >= 2 && text.front() == '{' && text.back() == '}';
}

std::string hdx_rejoin(std::string_view text, std::string_view separator)
{
    std::string joined;
    joined.reserve(text.size());
    for (;;) {
        const size_t lineBreak = text.find('\n');
        joined.append(text.substr(0, lineBreak));
        if (lineBreak == std::string_view::npos)
            return joined;
        joined.append(separator);
        text.remove_prefix(lineBreak + 1);
    }
}

int hdx_versionStringCompare(std::string_view version, std::string_view other)
{
    return KSVersionStringCompare(version, other);
}

bool hdx_isComposedOfCharactersInSet(std::string_view text, bool (*isMember)(char16_t unit))
{
    const std::u16string units = platform::foundation::toUTF16(text);
    return hdx_isComposedOfCharactersInSet(std::u16string_view(units), isMember);
}
