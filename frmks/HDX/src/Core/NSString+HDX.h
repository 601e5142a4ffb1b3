// NSString+HDX: string renderings of codes, channel ranges, bytes and processes, and small text tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

// A code whose four bytes, most significant first, are all printable (the C
// library's test, C locale) as its four characters; any other as "%08lX".
std::string initWithFourCharCode(uint32_t code);

// The reverse of initWithFourCharCode(): 8 characters are scanned as hexadecimal
// (0 when no hexadecimal number starts the text); 4 characters give the low 8
// bits of each UTF-16 unit, the first in the most significant byte; any other
// length (in UTF-16 units) gives 0.
uint32_t hdx_uint32FromFourCharCode(std::string_view text);

// "selector:scope:element" with selector and scope as four-character codes;
// an absent address renders as all zeros. `Address` is any record with the
// fields mSelector, mScope and mElement.
template<typename Address>
std::string initWithAudioObjectPropertyAddress(const Address* address);
std::string initWithAudioObjectPropertyAddress(uint32_t selector, uint32_t scope, uint32_t element);

// "3" for one channel from 3, "3(0)" for none, "3-6" for four.
std::string initWithStartingChannelNumber(uint32_t startingChannelNumber, uint32_t channelCount);

// Two upper-case hexadecimal digits per byte, high nibble first; "" for no bytes.
std::string initWithHexBytes(std::span<const uint8_t> bytes);
std::string initWithHexBytes(const void* bytes, size_t length);

// The kernel's short command name of the process (at most 15 bytes on Linux),
// read from /proc; nothing when there is no such process or the name is not UTF-8.
std::optional<std::string> initWithNameForPID(pid_t pid);

// "name[pid]" when the name is known, otherwise "PID pid".
std::string initWithLabelForPID(pid_t pid);

// True when every UTF-16 unit of `text` passes `isMember`; true for "".
template<typename Predicate>
bool hdx_isComposedOfCharactersInSet(std::u16string_view text, Predicate isMember)
{
    for (char16_t unit : text)
        if (!isMember(unit))
            return false;
    return true;
}

// The quick test that a reference text holds a JSON object: at least two
// characters, "{" first and "}" last.
bool hdx_isValidReferenceContainer(std::string_view text);

// `text` split at every "\n" and joined again with `separator`.
std::string hdx_rejoin(std::string_view text, std::string_view separator);

// -1, 0 or 1 as `version` is below, equal to or above `other`, in the order
// of KSVersionStringCompare: "12.5.0d1" < "12.5.0a1" < "12.5.0".
int hdx_versionStringCompare(std::string_view version, std::string_view other);

template<typename Address>
std::string initWithAudioObjectPropertyAddress(const Address* address)
{
    if (!address)
        return initWithAudioObjectPropertyAddress(0, 0, 0);
    return initWithAudioObjectPropertyAddress(address->mSelector, address->mScope, address->mElement);
}

// The same test on UTF-8 text, counted in its UTF-16 units.
bool hdx_isComposedOfCharactersInSet(std::string_view text, bool (*isMember)(char16_t unit));
