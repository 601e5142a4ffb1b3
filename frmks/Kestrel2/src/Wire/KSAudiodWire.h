// KSAudiodWire: byte layouts of the daemon protocol's messages, and the checks every reply passes.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Every message is little-endian and starts with the 24-byte header. The records
// below are the messages exactly as they travel; their layouts are pinned by the
// static_asserts beside them. Received bytes are copied into a record only after
// their length has been checked, so a short message is never read past its end.
#pragma pack(push, 4)

using KSMessageHeader = platform::mach::MessageHeader;
// Out-of-line memory: the address is the sender's before sending and a fresh
// mapping of the receiver's after receiving.
using KSOOLDescriptor = platform::mach::OOLDescriptor;
using KSPortDescriptor = platform::mach::PortDescriptor;
using KSNDRRecord = platform::mach::NDRRecord;

// Request layouts.
struct KSRequestQ0 {
    KSMessageHeader header;
};
struct KSRequestQ1 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSOOLDescriptor data;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSRequestQ2 {
    KSMessageHeader header;
    uint32_t descriptorCount = 2;
    KSOOLDescriptor data;
    KSPortDescriptor port;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSRequestQ3 {
    KSMessageHeader header;
    KSNDRRecord ndr;
    uint32_t value = 0;
};

// Reply layouts.
struct KSReplyP0 {
    KSMessageHeader header;
    KSNDRRecord ndr;
    int32_t returnCode = 0;
};
struct KSReplyP1 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSOOLDescriptor data;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSReplyP2 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSOOLDescriptor data;
    KSNDRRecord ndr;
    int32_t value = 0;
    uint32_t dataCount = 0;
};
struct KSReplyP3 {
    KSMessageHeader header;
    KSNDRRecord ndr;
    int32_t returnCode = 0;
    uint32_t value = 0;
};
struct KSReplyP4 {
    KSMessageHeader header;
    uint32_t descriptorCount = 2;
    KSOOLDescriptor data;
    KSPortDescriptor port;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSReplyP5 {
    KSMessageHeader header;
    uint32_t descriptorCount = 2;
    KSPortDescriptor port;
    KSOOLDescriptor data;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSReplyP6 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSPortDescriptor port;
};

// The tap family, sent by the daemon and served here.
struct KSTapReply5100 {
    KSMessageHeader header;
    uint32_t descriptorCount = 3;
    KSPortDescriptor server;
    KSPortDescriptor signal;
    KSOOLDescriptor data;
    KSNDRRecord ndr;
    uint32_t dataCount = 0;
};
struct KSTapIOContextStart5200 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSPortDescriptor memory;
    KSNDRRecord ndr;
    uint64_t size = 0;
};

// One buffer of a graph sender, one-way. It names no sender: a receiver fed by
// several tells those of other processes apart by the audit trailer.
struct KSGraphReceiverBuffer6001 {
    KSMessageHeader header;
    uint32_t descriptorCount = 1;
    KSOOLDescriptor samples;
    KSNDRRecord ndr;
    uint64_t absoluteTime = 0;
    int64_t sampleTime = 0;
    uint32_t channelCount = 0;
    uint32_t frameCount = 0;
    double sampleRate = 0;
    uint32_t sampleCount = 0;
};

#pragma pack(pop)

static_assert(sizeof(KSMessageHeader) == 24);
static_assert(sizeof(KSOOLDescriptor) == 16 && offsetof(KSOOLDescriptor, type) == 11);
static_assert(sizeof(KSPortDescriptor) == 12 && offsetof(KSPortDescriptor, disposition) == 10);
static_assert(sizeof(KSRequestQ0) == 24);
static_assert(sizeof(KSRequestQ1) == 56 && offsetof(KSRequestQ1, data) == 28
    && offsetof(KSRequestQ1, ndr) == 44 && offsetof(KSRequestQ1, dataCount) == 52);
static_assert(sizeof(KSRequestQ2) == 68 && offsetof(KSRequestQ2, port) == 44
    && offsetof(KSRequestQ2, ndr) == 56 && offsetof(KSRequestQ2, dataCount) == 64);
static_assert(sizeof(KSRequestQ3) == 36 && offsetof(KSRequestQ3, value) == 32);
static_assert(sizeof(KSReplyP0) == 36 && offsetof(KSReplyP0, returnCode) == 32);
static_assert(sizeof(KSReplyP1) == 56 && offsetof(KSReplyP1, dataCount) == 52);
static_assert(
    sizeof(KSReplyP2) == 60 && offsetof(KSReplyP2, value) == 52 && offsetof(KSReplyP2, dataCount) == 56);
static_assert(sizeof(KSReplyP3) == 40 && offsetof(KSReplyP3, value) == 36);
static_assert(
    sizeof(KSReplyP4) == 68 && offsetof(KSReplyP4, port) == 44 && offsetof(KSReplyP4, dataCount) == 64);
static_assert(
    sizeof(KSReplyP5) == 68 && offsetof(KSReplyP5, data) == 40 && offsetof(KSReplyP5, dataCount) == 64);
static_assert(sizeof(KSReplyP6) == 40 && offsetof(KSReplyP6, port) == 28);
static_assert(sizeof(KSTapReply5100) == 80 && offsetof(KSTapReply5100, data) == 52
    && offsetof(KSTapReply5100, dataCount) == 76);
static_assert(sizeof(KSTapIOContextStart5200) == 56 && offsetof(KSTapIOContextStart5200, size) == 48);
static_assert(sizeof(KSGraphReceiverBuffer6001) == 88
    && offsetof(KSGraphReceiverBuffer6001, absoluteTime) == 52
    && offsetof(KSGraphReceiverBuffer6001, sampleTime) == 60
    && offsetof(KSGraphReceiverBuffer6001, channelCount) == 68
    && offsetof(KSGraphReceiverBuffer6001, frameCount) == 72
    && offsetof(KSGraphReceiverBuffer6001, sampleRate) == 76
    && offsetof(KSGraphReceiverBuffer6001, sampleCount) == 84);

// Header bits and descriptor values.
inline constexpr uint32_t kKSMessageComplex = 0x80000000;
inline constexpr uint32_t kKSRequestBits = 0x1513; // remote copy-send, local make-send-once
inline constexpr uint32_t kKSOneWayBits = 0x13; // remote copy-send only
inline constexpr uint8_t kKSDispositionMoveSend = 17;
inline constexpr uint8_t kKSDispositionMoveSendOnce = 18;
inline constexpr uint8_t kKSDispositionCopySend = 19;
inline constexpr uint8_t kKSDispositionMakeSend = 20;
inline constexpr uint8_t kKSDispositionMakeSendOnce = 21;
inline constexpr uint8_t kKSDescriptorPort = 0;
inline constexpr uint8_t kKSDescriptorOOL = 1;
inline constexpr uint8_t kKSCopyVirtual = 1;
inline constexpr int32_t kKSSendOnceNotificationID = 71; // the server died holding our reply right
inline constexpr uint32_t kKSTrailerSize = 8;

// Return codes of the protocol's stubs and servers.
inline constexpr int32_t kKSReplyTypeError = -300; // reply of the wrong type or shape
inline constexpr int32_t kKSReplyMismatch = -301; // reply identifier is not request + 100
inline constexpr int32_t kKSBadRoutine = -303; // no routine for the identifier
inline constexpr int32_t kKSBadArguments = -304; // request of the wrong shape
inline constexpr int32_t kKSNoReply = -305; // the handler answers later, or never
inline constexpr int32_t kKSServerDied = -308;

// The reply layouts a routine may expect.
enum class KSReplyLayout { Status, Data, IntegerAndData, Integer, DataThenPort, PortThenData, Port };

// What a reply that passed its checks delivers; fields a layout lacks stay 0.
struct KSReplyValues {
    int32_t value = 0; // P2's signed value, P3's unsigned value
    uint32_t port = 0; // the received send right
    uint64_t dataAddress = 0; // the received out-of-line memory
    uint32_t dataSize = 0;

    bool operator==(const KSReplyValues&) const = default;
};

// Checks a received reply to request `requestID` against `layout`: identifier
// (71 is -308, anything but request + 100 is -301), then shape, descriptor types,
// dispositions and counts (-300). `reply` is the message as received, without its
// trailer. Returns 0 and fills `values`, or the failure's code and leaves `values`
// as it was. A P0 reply's own return code is the result; so is the code of an
// error reply to any other routine. The caller destroys a reply that delivered nothing.
[[nodiscard]] int32_t KSAudiodCheckReply(
    std::span<const uint8_t> reply, int32_t requestID, KSReplyLayout layout, KSReplyValues& values);

// The reply a routine of a served family answers with when its result is not 0:
// the header prepared from the request (reply right, identifier + 100), 36 bytes.
[[nodiscard]] KSReplyP0 KSAudiodStatusReply(const KSMessageHeader& request, int32_t returnCode);

// The header of a request that expects a reply.
[[nodiscard]] KSMessageHeader KSAudiodRequestHeader(
    uint32_t size, uint32_t destination, uint32_t replyPort, int32_t id, bool complex);

// An out-of-line descriptor as the client sends it: no deallocation, virtual copy.
[[nodiscard]] KSOOLDescriptor KSAudiodOOL(const void* address, uint32_t size);

// A port descriptor carrying `name` with `disposition`.
[[nodiscard]] KSPortDescriptor KSAudiodPort(uint32_t name, uint8_t disposition);
