// TapWire: the daemon's side of the tap family's messages: 5000 out, 5100 back, 5200 and 5201 out, their replies.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The daemon's own codec, apart from the client library's (the two meet only
// on the wire). Replies come from client processes: every size, count and
// descriptor is checked before it is used.
namespace orbaudiod::tapwire {

inline constexpr int32_t kCreateIOContext = 5000;
inline constexpr int32_t kStart = 5200;
inline constexpr int32_t kStop = 5201;

// 5000 with `archive` out of line (borrowed until sent); the reply to `replyPort`.
std::vector<uint8_t> createIOContextRequest(
    platform::mach::PortName tapPort, platform::mach::PortName replyPort, std::span<const uint8_t> archive);
// 5200 with a copy of the daemon's right to `memoryEntry` and the area's size.
std::vector<uint8_t> startRequest(platform::mach::PortName serverPort, platform::mach::PortName replyPort,
    platform::mach::PortName memoryEntry, uint64_t size);
// 5201, the bare header.
std::vector<uint8_t> stopRequest(platform::mach::PortName serverPort, platform::mach::PortName replyPort);
// The per-cycle signal: a bare header whose id is the sequence number, without a reply.
platform::mach::MessageHeader signal(platform::mach::PortName signalPort, uint32_t sequenceNumber);

// What a 5100 holds: the context's two ports (the daemon's send rights now),
// and the reply archive, a mapping of this process to release.
struct CreatedIOContext {
    platform::mach::PortName serverPort = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName signalPort = platform::mach::MACH_PORT_NULL;
    std::span<const uint8_t> archive;
};

// A received reply to 5000 (its bytes without the trailer): the full 80-byte
// reply, or the client's status reply as a failure text. Rights and memory of
// a reply that is refused are left to the caller to destroy.
struct CreateReply {
    std::optional<CreatedIOContext> created;
    std::string failure;
};
CreateReply readCreateReply(std::span<const uint8_t> reply);

// The 5100 reply's archive: a dictionary of property-list values, and the
// client's error in "error"; nothing for any other bytes.
std::optional<platform::foundation::Dictionary> readReplyArchive(std::span<const uint8_t> archive);

// The return code of a 36-byte status reply to `requestID`, or nothing for any other bytes.
std::optional<int32_t> readStatusReply(std::span<const uint8_t> reply, int32_t requestID);

} // namespace orbaudiod::tapwire
