// netreceiver: a receiver's entry in the world's list of receivers (name, service type, TXT record, ports), as the file it writes.
#pragma once

// A receiver process writes its entry into a folder the test names; the test
// process reads the folder and announces what it finds on its simulated
// network, where the service browser sees it as any other receiver. An entry
// is read from a file another process wrote, so it is checked whole: JSON
// {"name", "type", "txt": {key: text}, "controlPort", "audioPort"}, at most
// kMaxEntrySize bytes, a name of 1 to 63 bytes, a DNS-SD service type
// ("_x._tcp."), TXT keys that DNS-SD allows and pairs of at most 255 bytes,
// ports 1 to 65535.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netreceiver {

inline constexpr size_t kMaxEntrySize = 16 * 1024;
inline constexpr size_t kMaxTXTPairs = 64;
inline constexpr const char* kEntryExtension = ".receiver";

struct ReceiverEntry {
    std::string name;
    std::string type = "_airplay._tcp.";
    std::map<std::string, std::string> txt;
    uint16_t controlPort = 0;
    uint16_t audioPort = 0;

    bool operator==(const ReceiverEntry&) const = default;
};

// Empty when the entry breaks a rule above.
std::string encodeEntry(const ReceiverEntry& entry);
std::optional<ReceiverEntry> decodeEntry(std::string_view text);

// Every entry in `folder` that reads whole, by file name; others are left out.
std::vector<ReceiverEntry> readEntries(const std::filesystem::path& folder);

} // namespace netreceiver
