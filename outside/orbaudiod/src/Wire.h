// Wire: the daemon's own reading of requests and writing of replies, from the protocol's byte layouts.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Written apart from the client library's codec on purpose: the two meet only
// on the wire, so each checks the other. Requests come from other processes:
// every size, count and descriptor is checked before it is used.
namespace orbaudiod {

// Request shapes: header only; data; data and a port made send; data and a port
// made send-once; one 32-bit value.
enum class RequestLayout { Header, Data, DataAndSendRight, DataAndSendOnceRight, Value };
// Reply shapes, named by what they carry.
enum class ReplyLayout { Status, Data, ValueAndData, Value, DataThenPort, PortThenData, Port };

struct Routine {
    int32_t id;
    RequestLayout request;
    ReplyLayout reply;
};

// The routine served under `id` on the bootstrap port (4600) or a client's
// server port (4800-4896); nullptr for identifiers without one.
const Routine* bootstrapRoutine(int32_t id);
const Routine* serverRoutine(int32_t id);

// Return codes of a served request.
inline constexpr int32_t kBadType = -300;
inline constexpr int32_t kBadID = -303;
inline constexpr int32_t kBadArguments = -304;

// A request that passed the checks of its routine.
struct Request {
    int32_t id = 0;
    platform::mach::PortName replyRight = platform::mach::MACH_PORT_NULL; // send-once, or none
    std::span<const uint8_t> data; // the request's memory, read-only
    uint64_t dataAddress = 0;
    platform::mach::PortName port = platform::mach::MACH_PORT_NULL; // a received right, the daemon's now
    uint32_t value = 0;
    // The connection (the client's server port) the request came on.
    uint64_t connection = 0;
};

// Checks `message` (as received, without trailer) against `routine`: -304 for a
// wrong complex bit, descriptor count or size, -300 for a wrong descriptor type
// or disposition or a count that differs from its descriptor; 0 and `request`
// filled otherwise, its `connection` kept as the caller set it.
[[nodiscard]] int32_t readRequest(std::span<const uint8_t> message, const Routine& routine, Request& request);

// What a routine answers: a non-zero code makes a 36-byte error reply; else
// the reply layout's fields.
struct Answer {
    int32_t code = 0;
    std::vector<uint8_t> data;
    int32_t value = 0;
    platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
    platform::mach::Disposition portDisposition = platform::mach::MACH_MSG_TYPE_MAKE_SEND;
    // A message of its own to send once the reply is out (the later answer to 4802).
    std::vector<uint8_t> followingMessage;
};

// The reply message to `request` in `layout`, ready to send to its reply right.
// The out-of-line data points into `answer`, which must outlive the send.
[[nodiscard]] std::vector<uint8_t> writeReply(
    int32_t requestID, platform::mach::PortName replyRight, ReplyLayout layout, const Answer& answer);

} // namespace orbaudiod
