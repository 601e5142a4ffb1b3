// VLAUAudioMessages: the byte layouts of the audio channel's messages, and the checks a received one must pass.
#pragma once

// All fields little-endian, as the host writes them; the layouts are what
// the two processes agree on, so they never change. A received message is
// used only after its check: a peer names the port by a well-known name, so
// anything may arrive.

#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr platform::mach::MessageId kVLAURequestIdBase = 0x52000000;
inline constexpr uint32_t kVLAUSequenceMask = 0xFFFFFF;
inline constexpr platform::mach::MessageId kVLAUOneWayId = 0x766C6175;   // vlau
inline constexpr platform::mach::MessageId kVLAUWorkgroupId = 0x766C7767; // vlwg
inline constexpr platform::mach::MessageId kVLAUSharedSetupId = 0x766C7368; // vlsh

inline constexpr uint32_t kVLAUAudioMessageBits = 0x80001413;
inline constexpr uint32_t kVLAUWorkgroupBits = 0x80000013;
inline constexpr uint32_t kVLAUSharedSetupBits = 0x80000013;

// Receive buffers: at most this much of a message is kept.
inline constexpr uint32_t kVLAUReceiveBufferSize = 160;
inline constexpr uint32_t kVLAUReplyBufferSize = 136;

// The shared area: a 64-byte header and room for this many floats.
inline constexpr uint32_t kVLAUSharedCapacity = 0x40000;
inline constexpr uint64_t kVLAUSharedAreaSize = 0x100040;

// The most channels a host's unit takes from a client: one block of the wrapper
// unit's largest render (4,096 frames) of this many fills the shared area. A
// client's count is another process's word, and the host splits its channels
// over sub-units, so a count past this is refused rather than built.
inline constexpr uint32_t kVLAUMaximumHostedChannels = kVLAUSharedCapacity / 4096;

#pragma pack(push, 4)
struct VLAUAudioMessage {
    platform::mach::MessageHeader header;
    platform::mach::MessageBody body;
    platform::mach::OOLDescriptor region;
    int32_t channels = 0;
    int32_t frames = 0;
    uint32_t reserved1 = 0;
    double rate = 0;
    uint32_t reserved2 = 0;
};
static_assert(sizeof(VLAUAudioMessage) == 68);

struct VLAUWorkgroupMessage {
    platform::mach::MessageHeader header;
    platform::mach::MessageBody body;
    platform::mach::PortDescriptor workgroup;
};
static_assert(sizeof(VLAUWorkgroupMessage) == 40);

struct VLAUSharedRenderSetupMessage {
    platform::mach::MessageHeader header;
    platform::mach::MessageBody body;
    platform::mach::PortDescriptor memoryEntry;
    platform::mach::PortDescriptor toReceiver;
    platform::mach::PortDescriptor toSender;
    platform::mach::PortDescriptor controlPort;
    uint32_t reserved = 0;
    uint64_t areaSize = 0;
    uint32_t capacity = 0;
};
static_assert(sizeof(VLAUSharedRenderSetupMessage) == 92);
#pragma pack(pop)

// The header at the start of the shared area.
struct VLAUSharedRenderHeader {
    uint64_t sequence;
    uint64_t acknowledged;
    int32_t receiverReady;
    int32_t workgroupPending;
    int32_t channels;
    int32_t frames;
    double rate;
    // Where each side last ran (a processor's number plus one; 0 before it
    // first did): a side whose peer runs on another processor looks at the
    // area briefly before it sleeps (VLAUSharedWakeup.h).
    uint32_t senderProcessor;
    uint32_t receiverProcessor;
    uint8_t reserved[16];
};
static_assert(sizeof(VLAUSharedRenderHeader) == 64);

// A request (a reply port given, the id of `sequence`) or a one-way message
// of the caller's samples.
VLAUAudioMessage VLAUMakeAudioMessage(platform::mach::PortName remote, platform::mach::PortName reply,
    uint32_t sequence, const float* samples, int32_t channels, int32_t frames, double rate);
VLAUWorkgroupMessage VLAUMakeWorkgroupMessage(platform::mach::PortName destination, platform::mach::PortName workgroup);
VLAUSharedRenderSetupMessage VLAUMakeSharedRenderSetupMessage(platform::mach::PortName remote,
    platform::mach::PortName memoryEntry, platform::mach::PortName toReceiver, platform::mach::PortName toSender,
    platform::mach::PortName controlPort, uint64_t areaSize);

// The message's id, or nothing for fewer bytes than a header.
std::optional<platform::mach::MessageId> VLAUMessageId(std::span<const std::byte> received);

// A received audio message, only when it is complex, of its exact size, with
// one out-of-line region that holds channels × frames floats (channels above
// 0, frames 0 or more).
std::optional<VLAUAudioMessage> VLAUCheckedAudioMessage(std::span<const std::byte> received);
// A received reply to a request of `channels` × `frames`: as above, with the same shape.
std::optional<VLAUAudioMessage> VLAUCheckedAudioReply(std::span<const std::byte> received, int32_t channels, int32_t frames);
// A received workgroup message: complex, 40 bytes, one port descriptor.
std::optional<VLAUWorkgroupMessage> VLAUCheckedWorkgroupMessage(std::span<const std::byte> received);
// A received set-up message: complex, 92 bytes, three send rights and a
// receive right in that order (or no control port at all).
std::optional<VLAUSharedRenderSetupMessage> VLAUCheckedSharedRenderSetupMessage(std::span<const std::byte> received);

// Releases every right and region a received message carries (its reply
// right, its port descriptors of any kind, its out-of-line regions).
void VLAUDestroyReceivedMessage(std::span<const std::byte> received);
