// HALWire: the messages between the audio-system server and its clients.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreAudio/RecordedCycle.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::coreaudio {

// Every message is a Mach header followed by little-endian 32-bit fields and
// two byte runs, each padded to 4 bytes. A client connects by sending
// kConnect to the server's bootstrap port with a send right to its event port;
// the reply carries a send right to its session port, where every other
// request goes and from whose death (no senders) the server learns that the
// client has gone. What comes off the wire is outside input: decoding checks
// every count and size against the message before anything is read.
namespace halwire {

enum : mach::MessageId {
    kConnect = 0x48410001,
    kHasProperty,
    kIsSettable,
    kGetSize,
    kGetData,
    kSetData,
    kTranslate,
    // A client's listener registration, mirrored in the server's world; `value` is the client's token.
    kAddListener,
    kObjectExists,
    kAddDriverDevice,
    kRemoveDriverDevice,
    kSetDriverProperty,
    // The reply to kCreateIOProc carries the procedure's region, a memory entry,
    // before its fields (a port message, then the reply's fields).
    kCreateIOProc,
    kDestroyIOProc,
    kStartIO,
    kStopIO,
    kSetRecording,
    kTakeRecording,
    kCreateTap,
    kDestroyTap,
    kCreateAggregate,
    kDestroyAggregate,
    kRemoveListener,
    // Answered once a mark (`value`) follows every notification sent to the client so far.
    kSync,
    // A piece of a request's payload too large for one message, kept in the
    // session until the request that carries kStagedPayload takes it; `value`
    // 0 begins a new payload, 1 adds to it.
    kStagePayload,
    // The next piece of a reply's payload that was too large for one message
    // (a reply with kPieces); `value` names the payload.
    kTakePiece,
    // A test's control: a simulated process starts or stops playing and
    // recording; `value` bit 0 input, bit 1 output.
    kSetProcessRunning,
    // What processes play, rendered in the server's world (PlaybackRender);
    // `objectID` is the device, `size` the frames. The reply's payload is the
    // samples, one channel.
    kRenderPlayback,
    kLastRequest = kRenderPlayback,
    // A reply's id is its request's plus kReplyOffset.
    kReplyOffset = 0x100,
    // Server to client, on the event port.
    kNotification = 0x48410200,
};

// Flags of requests and replies.
enum : uint32_t {
    kObjectPayload = 1u << 0,  // The payload is a keyed archive of one value.
    kNullData = 1u << 1,       // The caller passed no buffer.
    kSettable = 1u << 2,       // A driver property writes can change.
    kNullInput = 1u << 3,      // A translation without input or output buffer.
    kNullOutput = 1u << 4,
    kMore = 1u << 5,           // kTakeRecording: the recording's bytes go on in the next reply.
    kStagedPayload = 1u << 6,  // A request: its payload is the one staged in the session before it.
    kPieces = 1u << 7,         // A reply: its payload goes on in pieces, kTakePiece with `value`.
    kLeavingOutMuted = 1u << 8, // kRenderPlayback: what a muting tap captures is left out.
};

// Not a HAL status: the property takes an object, so the write has to carry it.
inline constexpr OSStatus kNeedsObject = OSStatus(0x48410000);

// A message between processes carries at most 64 KiB inline: the largest
// request, header and fields and qualifier and payload, stays below it.
inline constexpr uint32_t kMaxQualifier = 4096;
inline constexpr uint32_t kMaxPayload = 56 * 1024;
inline constexpr uint32_t kMaxAddresses = 1024;
// A recording taken in pieces stops being joined beyond this many bytes.
inline constexpr uint64_t kMaxRecording = uint64_t(256) << 20;
// A property value, or any other payload, that crosses in pieces is at most
// this large; a session keeps at most kMaxPendingPieces replies not yet fetched.
inline constexpr uint32_t kMaxValue = uint32_t(16) << 20;
inline constexpr size_t kMaxPendingPieces = 8;
inline constexpr uint32_t kRequestFields = 9 * 4;
inline constexpr uint32_t kReplyFields = 5 * 4;
// Room for the largest message either side sends, and the trailer.
inline constexpr uint32_t kMaxMessage = sizeof(mach::MessageHeader) + 12 + kRequestFields + kMaxQualifier + kMaxPayload
    + mach::kMaximumTrailerSize;

struct Request {
    mach::MessageId id = 0;
    AudioObjectID objectID = 0;
    AudioObjectPropertyAddress address;
    // kGetData: the caller's capacity; kSetData: the size of its data;
    // kTranslate: the output's size.
    UInt32 size = 0;
    UInt32 flags = 0;
    // kSetDriverProperty: the write status; kTranslate: the input's size.
    SInt32 value = 0;
    std::vector<uint8_t> qualifier;
    std::vector<uint8_t> payload;
};

struct Reply {
    mach::MessageId id = 0;
    OSStatus status = 0;
    UInt32 size = 0;
    UInt32 flags = 0;
    // kHasProperty, kIsSettable, kObjectExists, kRemoveDriverDevice: 0 or 1; kAddDriverDevice: the device.
    UInt32 value = 0;
    std::vector<uint8_t> payload;
};

// A change, for the one client registration `token` names. Token 0 names none:
// it is the mark a kSync asked for, `objectID` holding the mark's number.
struct Notification {
    AudioObjectID objectID = 0;
    uint32_t token = 0;
    std::vector<AudioObjectPropertyAddress> addresses;
};

// Messages with the header's bits, ports and size to be filled in by the sender
// (encode gives the full size; the header's fields other than id are left 0).
std::vector<uint8_t> encode(const Request& request);
std::vector<uint8_t> encode(const Reply& reply);
std::vector<uint8_t> encode(const Notification& notification);

// `message` is one whole received message, header first, header.size long.
[[nodiscard]] Result<Request> decodeRequest(std::span<const uint8_t> message);
[[nodiscard]] Result<Reply> decodeReply(std::span<const uint8_t> message);
[[nodiscard]] Result<Notification> decodeNotification(std::span<const uint8_t> message);

// Recorded cycles as a payload: per cycle its sample time (8 bytes), the device
// whose run it was (4 bytes), its stream count, and per stream its sample count and
// samples; decoding is bounded by the payload and refuses what does not add up.
void appendCycle(std::vector<uint8_t>& payload, const RecordedCycle& cycle);
[[nodiscard]] Result<std::vector<RecordedCycle>> decodeCycles(std::span<const uint8_t> payload);

// kRenderPlayback's payload: the first frame (8 bytes), the sample rate (a
// double, 8 bytes), then the processes, 4 bytes each, at most kMaxRenderedProcesses.
inline constexpr uint32_t kMaxRenderedProcesses = 4096;
struct PlaybackRender {
    uint64_t firstFrame = 0;
    Float64 sampleRate = 0;
    std::vector<AudioObjectID> processes;
};
std::vector<uint8_t> encode(const PlaybackRender& render);
[[nodiscard]] Result<PlaybackRender> decodePlaybackRender(std::span<const uint8_t> payload);

// A value as a payload, and back; the archive admits property-list classes and URLs.
[[nodiscard]] Result<std::vector<uint8_t>> archive(const foundation::Value& value);
[[nodiscard]] Result<foundation::Value> unarchive(std::span<const uint8_t> payload);

} // namespace halwire

} // namespace platform::coreaudio
