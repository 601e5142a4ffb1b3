// platform::network TXT records: the key/value strings of a DNS-SD TXT record, decoded and encoded.
#pragma once

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace platform::network {

using TXTValue = std::vector<uint8_t>;
using TXTDictionary = std::map<std::string, TXTValue>;

// Any thread. The record arrives from the network, so nothing in it is
// trusted: each string is a length byte and that many bytes; a string whose
// length runs past the end ends the decoding (the pairs before it are kept).
// A string is "key=value" or a bare "key" (a present key with an empty value).
// Keys are printable ASCII without "=", 1 to 255 bytes; a string whose key is
// empty or holds other bytes is skipped. A key that comes again in any letter
// case is ignored after its first occurrence, as DNS-SD asks of readers.
// Keys are returned as they arrived; values are raw bytes.
TXTDictionary dictionaryFromTXTRecordData(std::span<const uint8_t> data);

// The error domain and code of a dictionary that cannot be written as a record
// (DNS-SD's own "bad parameter").
inline constexpr const char* kTXTRecordErrorDomain = "DNSServiceErrorDomain";
inline constexpr int64_t kTXTRecordBadParameter = -65540;

// Any thread. The record of `dictionary`, pairs in key order, each as one
// string that decodes back to it: "key=value", and a key with an empty value
// as the bare "key" (so a 255-byte key, which has no room for "=", survives
// the round trip). A dictionary holding an invalid key, or a pair too long for
// one 255-byte string, is refused as a whole with an error naming that key,
// never written with the pair left out. An empty dictionary gives the one
// empty string DNS-SD uses for "no data".
[[nodiscard]] platform::Result<std::vector<uint8_t>> dataFromTXTRecordDictionary(const TXTDictionary& dictionary);

} // namespace platform::network
