// LV2Codes: the four-character codes and texts an LV2 plug-in's URI and metadata give it.
#pragma once

// Codes depend on the URI alone, so a plug-in keeps its codes in every
// process and across runs and upgrades: the manufacturer is four characters
// of [A-Za-z0-9] from the 64-bit FNV-1a hash of the URI's authority (a URN's
// namespace), the subtype the same of the whole URI. A code that falls on a
// reserved one is hashed again with a salt ("#1", "#2", ...).

#include "platform/AudioToolbox/AudioComponent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::audiotoolbox::lv2 {

uint64_t fnv1a64(std::string_view text);
// Four characters of [A-Za-z0-9], the lowest base-62 digit first.
OSType base62Code(uint64_t hash);
// "http://example.org/plugins/x" gives "example.org"; "urn:vendor:x" gives
// "vendor"; text without either gives itself.
std::string uriAuthority(std::string_view uri);

// The first salted code of `text` that `reserved` accepts not; salt 0 hashes the text alone.
OSType derivedCode(std::string_view text, const std::function<bool(OSType)>& reserved);

// A name part as the "vendor: name" convention needs it: trimmed, an inner ":" turned into "-".
std::string componentNamePart(std::string_view text);

// (minor << 16) | min(micro, 0xFFFF): newer versions compare greater.
UInt32 packedVersion(int minor, int micro);

} // namespace platform::audiotoolbox::lv2
