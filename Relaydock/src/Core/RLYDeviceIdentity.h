// RLYDeviceIdentity: the UIDs of network receivers' devices, MAC texts, TXT integers and text pieces.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A decoded TXT record: text keys to text values.
using RLYTxtRecord = std::map<std::string, std::string>;

inline constexpr std::string_view RLYDeviceUIDPrefix = "com.velmora.Relaydock::";

// The UID of the device of a receiver: the prefix, then, when the record has
// "gid", its "tsid" or else its "psgid"; otherwise (or when it has neither)
// the normalised "deviceid", or else `macAddress`.
std::string RLYDeviceUID(const RLYTxtRecord& txtRecord, std::string_view macAddress);

// A text with ":" upper-cased; any other cut into two-character pieces joined
// with ":" and upper-cased ("aabbcc" gives "AA:BB:CC"). Letters are ASCII.
std::string RLYCompatibleMacAddressString(std::string_view text);

// Pieces of `size` bytes from the start; the last may be shorter. `size` is at least 1.
std::vector<std::string> chunked(std::string_view text, size_t size);

// A TXT value as a decimal integer: an optional sign and one or more digits,
// nothing else, within 64 bits; none otherwise (an empty value included).
std::optional<int64_t> RLYParseTxtInteger(std::string_view value);

// ASCII letters in lower or upper case; other bytes as they are.
std::string RLYLowerCased(std::string_view text);
std::string RLYUpperCased(std::string_view text);

// The value of `key` in `record`, or none.
std::optional<std::string> RLYTxtValue(const RLYTxtRecord& record, const std::string& key);
