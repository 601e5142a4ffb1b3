// RemoteWire: the packets that carry one Mach message, its rights and its memory between processes.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/detail/CarriedMemory.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One message is one SOCK_SEQPACKET packet: a frame header, for an answer its
// number, a record for the reply right, one record per descriptor, the
// message's own bytes (header, body and inline data exactly as sent, names
// blanked), then the bytes of small out-of-line regions, in record order. Rights travel as
// descriptors in SCM_RIGHTS: a send or send-once right is a connected socket
// whose far end the port's receiver reads, out-of-line memory is a memfd
// unless it is small enough to ride in the packet. The
// records say which passed descriptor belongs where. A request's reply right to
// the sender's own port needs no socket of its own: it travels as a number, and
// the receiver answers it on the connection the request came by (an answer
// frame names the number), once. A send right to a port whose socket the
// connection lent the receiver before travels as that socket's number (see
// RemoteRelease below). Everything in a packet comes
// from another process, so decoding checks every count, size, index and
// descriptor type before it uses them, and any fault drops the whole packet.
namespace platform::mach {

// Identity of a port across processes, so that rights to one port coalesce
// under one name wherever they arrive.
struct PortKey {
    uint64_t high = 0;
    uint64_t low = 0;

    bool operator==(const PortKey&) const = default;
    auto operator<=>(const PortKey&) const = default;
    bool isNull() const { return high == 0 && low == 0; }
    static PortKey random();
};

// MemoryEntry is a send right to a memory entry: its descriptor is the entry's sealed memfd.
enum class RemoteItemKind : uint8_t {
    None = 0,
    Send = 1,
    SendOnce = 2,
    DeadName = 3,
    Memory = 4,
    MemoryEntry = 5,
    // The reply right only: a send-once right answered on the request's own
    // connection; the record's `size` holds its number.
    ReplyOnConnection = 6,
    // Out-of-line memory whose `size` bytes follow the message in the packet.
    MemoryInPacket = 7,
    // A send right the connection lent its receiver a socket for before (a
    // Send record with a nonzero `size`): `size` holds the number it was lent under.
    SendLent = 8
};

#pragma pack(push, 4)
struct RemoteFrameHeader {
    uint32_t magic = 0;
    uint32_t messageSize = 0;
    uint32_t itemCount = 0;
    uint32_t flags = 0;
};
struct RemoteFrameRecord {
    uint8_t kind = 0;
    uint8_t pad[3] = {};
    int32_t fdIndex = -1;
    int32_t controlIndex = -1; // a send right's control block (RemoteControlBlock), or -1
    uint32_t reserved = 0;
    // Bytes of out-of-line memory or of a memory entry; a ReplyOnConnection's
    // number; for a Send, the number the connection lends its socket under (0: not lent).
    uint64_t size = 0;
    PortKey key;
};
#pragma pack(pop)
static_assert(sizeof(RemoteFrameHeader) == 16);
static_assert(sizeof(RemoteFrameRecord) == 40);

// The sender counted the message in on the destination's control block; the
// receiver counts it out when the message leaves the queue.
inline constexpr uint32_t kRemoteFrameCounted = 1;
// The frame answers a ReplyOnConnection: its number (never 0) follows the header.
inline constexpr uint32_t kRemoteFrameAnswer = 2;
// The frame's number on its connection (never 0) follows the header, after an answer's number: a
// connection whose messages also go through a ring (RemoteRing.h) is read in the order of these numbers.
inline constexpr uint32_t kRemoteFrameSequenced = 4;

inline constexpr uint32_t kRemoteFrameMagic = 0x4D524E54; // "TNRM"
inline constexpr uint32_t kRemoteHelloMagic = 0x4C484E54; // "TNHL": a looked-up port introduces itself
inline constexpr uint32_t kRemoteReleaseMagic = 0x4C524E54; // "TNRL": a lent socket asked back or given up
inline constexpr uint32_t kRemoteRingMagic = 0x47524E54; // "TNRG": the sender offers a ring (RemoteRing.h)
inline constexpr uint32_t kRemoteWakeMagic = 0x4B574E54; // "TNWK": the ring has entries for a reader that slept
inline constexpr uint32_t kRemoteMaximumItems = 64;
inline constexpr uint32_t kRemoteMaximumInline = 64 * 1024;
inline constexpr uint64_t kRemoteMaximumMemory = 64ull * 1024 * 1024;
// The most bytes of out-of-line memory one packet carries itself; more go in
// a sealed file of their own. Sixteen pages, the longest run the receiver's
// page pool hands out: a file made, mapped and unmapped for every message cost
// a graph buffer of 4,096 stereo frames four to seven times what the packet does.
inline constexpr size_t kRemoteMaximumMemoryInPacket = 64 * 1024;
inline constexpr size_t kRemoteMaximumPacket = sizeof(RemoteFrameHeader) + sizeof(uint64_t)
    + (kRemoteMaximumItems + 1) * sizeof(RemoteFrameRecord) + kRemoteMaximumInline + kRemoteMaximumMemoryInPacket;

// Error domain of refused packets; the code is a MachTypes status.
inline constexpr const char* kRemoteWireErrorDomain = "platform.mach.remote";

// One right or region of a decoded packet. Socket descriptors have been checked
// to be SOCK_SEQPACKET sockets; memory has been read out of its memfd or its
// packet (either way it is a Memory item).
struct RemoteItem {
    RemoteItemKind kind = RemoteItemKind::None;
    DescriptorView view; // where the item's descriptor lies in the message
    RemoteFd fd;
    RemoteFd control; // checked to be a sealed one-page memfd
    PortKey key;
    uint64_t size = 0; // a memory entry's length, a ReplyOnConnection's or a lent right's number
    detail::CarriedMemory memory;
    // Not on the wire: a send right's socket that no other process holds (this process connected it).
    bool soleWriter = false;
};

struct RemoteFrame {
    uint32_t flags = 0;
    uint64_t answers = 0; // with kRemoteFrameAnswer, the number of the reply right it uses
    uint64_t sequence = 0; // with kRemoteFrameSequenced, its number on the connection
    // Inside the decoded packet, and valid only as long as its bytes are: the
    // reader copies it into the message it queues, so that a packet costs no
    // allocation for its bytes.
    std::span<const std::byte> message;
    RemoteItem reply;
    boost::container::small_vector<RemoteItem, 1> items; // one per descriptor, in order
};

// Decodes one received packet and the descriptors that came with it into
// `frame`, a fresh one (a reader keeps it on its stack: a frame is too big to
// be moved about). The descriptors are consumed: those the frame uses move
// into it, any other is closed, and on failure all are closed.
[[nodiscard]] Result<void> decodeRemoteFrame(
    std::span<const std::byte> packet, std::vector<RemoteFd>& fds, RemoteFrame& frame);
// The same, the frame returned.
[[nodiscard]] Result<RemoteFrame> decodeRemoteFrame(
    std::span<const std::byte> packet, std::vector<RemoteFd>& fds);

// The number of the reply right a message packet carries on its connection,
// read from its reply record alone, for a packet that did not decode: its
// reader lets the right go as a dropped message's would be. 0 where the
// packet is no message packet, too short to say, or carries none. Nothing
// else in the packet is trusted or looked at.
[[nodiscard]] uint64_t remoteReplyNumberOf(std::span<const std::byte> packet);

// What a sender hands the encoder: kinds, keys and borrowed descriptors.
struct RemoteOutItem {
    RemoteItemKind kind = RemoteItemKind::None;
    int fd = -1;
    PortKey key;
    uint64_t size = 0;
    int control = -1;
    std::span<const std::byte> bytes; // MemoryInPacket: borrowed, `size` of them
};

// The packet bytes for `message` (whose descriptors match `items`), and in
// `fds` the descriptors to pass, in the order the records index them. A
// nonzero `answers` makes it the answer to that ReplyOnConnection; a nonzero
// `sequence` numbers it on its connection.
[[nodiscard]] std::vector<std::byte> encodeRemoteFrame(std::span<const std::byte> message,
    const RemoteOutItem& reply, std::span<const RemoteOutItem> items, std::vector<int>& fds,
    uint32_t flags = 0, uint64_t answers = 0, uint64_t sequence = 0);
// The same into `packet`, whose earlier contents are replaced and whose
// capacity is kept: a sender that keeps one buffer encodes without allocating.
void encodeRemoteFrame(std::vector<std::byte>& packet, std::span<const std::byte> message,
    const RemoteOutItem& reply, std::span<const RemoteOutItem> items, std::vector<int>& fds,
    uint32_t flags = 0, uint64_t answers = 0, uint64_t sequence = 0);
// The packet up to the bytes of its MemoryInPacket items, which follow it
// on the wire in item order: a sender gathers them from where they are.
void encodeRemoteFrameHead(std::vector<std::byte>& packet, std::span<const std::byte> message,
    const RemoteOutItem& reply, std::span<const RemoteOutItem> items, std::vector<int>& fds,
    uint32_t flags = 0, uint64_t answers = 0, uint64_t sequence = 0);

// A memory file holding `bytes` for a message too large for its packet,
// sealed against writing, shrinking and growing before it leaves, so that
// the receiver reads what was sent however long it takes and the sender
// cannot change it afterwards. Invalid when it cannot be made.
[[nodiscard]] RemoteFd sealedMemoryFile(std::span<const std::byte> bytes);

// The hello a bootstrap server sends first on every accepted connection; the
// port's control block travels with it as the packet's one descriptor.
[[nodiscard]] std::vector<std::byte> encodeRemoteHello(PortKey key);
struct RemoteHello {
    PortKey key;
    RemoteFd control;
};
// Consumes `fds` as decodeRemoteFrame does.
[[nodiscard]] Result<RemoteHello> decodeRemoteHello(
    std::span<const std::byte> packet, std::vector<RemoteFd>& fds);

// A connection's sender may lend the far end a send right's socket: the
// first right to a port travels as a socket (a Send record with a number),
// and while the far end keeps that socket, later rights to the same port
// travel as the number alone (SendLent), counted by both ends. The far end
// closes a lent socket only once the lender agrees: it asks with the count
// it received, and the lender gives the socket up only when it sent no more
// (a number still in flight would otherwise find no socket), forgetting the
// number before it answers, on the same connection, so that the answer comes
// after every number it sent.
enum class RemoteReleaseKind : uint32_t {
    // The far end to the lender: may it close the socket lent under `number`, having received `count`.
    Ask = 1,
    Granted = 2, // the lender: no number follows; the far end may close it
    Refused = 3, // the lender sent more since: keep it
};
struct RemoteRelease {
    RemoteReleaseKind kind = RemoteReleaseKind::Ask;
    uint64_t number = 0;
    uint64_t count = 0;
};
[[nodiscard]] std::vector<std::byte> encodeRemoteRelease(const RemoteRelease& release);
// Whether a packet read where messages come is a release instead.
[[nodiscard]] bool isRemoteRelease(std::span<const std::byte> packet);
// Consumes `fds` as decodeRemoteFrame does (a release passes none).
[[nodiscard]] Result<RemoteRelease> decodeRemoteRelease(
    std::span<const std::byte> packet, std::vector<RemoteFd>& fds);

// A sender that is its connection's only writer offers its receiver a ring
// (RemoteRing.h), whose memory file the packet passes; from then on its
// packets on the connection are numbered (kRemoteFrameSequenced) until it
// passes the connection on, and a reader asleep is woken by a wake packet.
[[nodiscard]] std::span<const std::byte> remoteRingOffer();
[[nodiscard]] bool isRemoteRingOffer(std::span<const std::byte> packet);
// The memory file; consumes `fds` as decodeRemoteFrame does. The ring checks the file itself.
[[nodiscard]] Result<RemoteFd> decodeRemoteRingOffer(std::span<const std::byte> packet, std::vector<RemoteFd>& fds);
[[nodiscard]] std::span<const std::byte> remoteWake();
[[nodiscard]] bool isRemoteWake(std::span<const std::byte> packet);

} // namespace platform::mach
