// LV2Codes: hashing a plug-in's URI into codes, and the texts of its names.
#include "platform/AudioToolbox/LV2Codes.h"

#include <algorithm>

namespace platform::audiotoolbox::lv2 {

uint64_t fnv1a64(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    // Unsigned, so bytes above 127 are not sign-extended into the high bits of the hash, which
    // would give other codes where char is signed.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

OSType base62Code(uint64_t hash)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    OSType code = 0;
    for (int i = 0; i < 4; ++i) {
        // The first digit ends up in the top byte. Hash 63 gives 1, 1, 0, 0 and so "BBAA".
        // Reordering kDigits would change the codes of existing plug-ins.
        code = (code << 8) | OSType(uint8_t(kDigits[hash % 62]));
        hash /= 62;
    }
    return code;
}

std::string uriAuthority(std::string_view uri)
{
    if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
        std::string_view rest = uri.substr(scheme + 3);
        // With no delimiter the search gives npos and substr takes the whole rest; a port number
        // stays in.
        return std::string(rest.substr(0, rest.find_first_of("/?#")));
    }
    if (uri.starts_with("urn:")) {
        std::string_view rest = uri.substr(4);
        return std::string(rest.substr(0, rest.find(':')));
    }
    return std::string(uri);
}

OSType derivedCode(std::string_view text, const std::function<bool(OSType)>& reserved)
{
    // Ends only when a code is not reserved, so the predicate must leave some free; an empty
    // function takes the first.
    for (unsigned salt = 0;; ++salt) {
        std::string input(text);
        if (salt)
            input += "#" + std::to_string(salt);
        OSType code = base62Code(fnv1a64(input));
        if (!reserved || !reserved(code))
            return code;
    }
}

std::string componentNamePart(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string part(text);
    // " A: B " becomes "A- B".
    std::replace(part.begin(), part.end(), ':', '-');
    return part;
}

UInt32 packedVersion(int minor, int micro)
{
    // Clamped so that neither half spills into the other: 2 and 4 give 0x00020004, and negative
    // numbers count as 0.
    UInt32 high = UInt32(std::clamp(minor, 0, 0xFFFF));
    UInt32 low = UInt32(std::clamp(micro, 0, 0xFFFF));
    return (high << 16) | low;
}

} // namespace platform::audiotoolbox::lv2
