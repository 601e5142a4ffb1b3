// MachTypes: port names, statuses, rights, dispositions and the wire layout of messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// Statuses, dispositions, right kinds and byte layouts keep the numbers the
// system code was written against, so that logged codes, message dumps and
// byte-exact wire records mean the same here. All integers in messages are
// little-endian, as the host writes them.
namespace platform::mach {

using PortName = uint32_t;
using KernReturn = int32_t;
using MessageId = int32_t;

inline constexpr PortName MACH_PORT_NULL = 0;
inline constexpr PortName MACH_PORT_DEAD = 0xFFFFFFFFu;

inline constexpr bool isValidName(PortName name)
{
    return name != MACH_PORT_NULL && name != MACH_PORT_DEAD;
}

// Status codes.
inline constexpr KernReturn KERN_SUCCESS = 0;
inline constexpr KernReturn KERN_INVALID_ADDRESS = 1;
inline constexpr KernReturn KERN_NO_SPACE = 3;
inline constexpr KernReturn KERN_INVALID_ARGUMENT = 4;
inline constexpr KernReturn KERN_FAILURE = 5;
inline constexpr KernReturn KERN_RESOURCE_SHORTAGE = 6;
inline constexpr KernReturn KERN_NOT_RECEIVER = 7;
inline constexpr KernReturn KERN_ALREADY_IN_SET = 11;
inline constexpr KernReturn KERN_NOT_IN_SET = 12;
inline constexpr KernReturn KERN_NAME_EXISTS = 13;
inline constexpr KernReturn KERN_ABORTED = 14;
inline constexpr KernReturn KERN_INVALID_NAME = 15;
inline constexpr KernReturn KERN_INVALID_TASK = 16;
inline constexpr KernReturn KERN_INVALID_RIGHT = 17;
inline constexpr KernReturn KERN_INVALID_VALUE = 18;
inline constexpr KernReturn KERN_UREFS_OVERFLOW = 19;
inline constexpr KernReturn KERN_INVALID_CAPABILITY = 20;
inline constexpr KernReturn KERN_RIGHT_EXISTS = 21;
inline constexpr KernReturn KERN_TERMINATED = 37;
inline constexpr KernReturn KERN_OPERATION_TIMED_OUT = 49;

inline constexpr KernReturn MACH_MSG_SUCCESS = 0;
inline constexpr KernReturn MACH_SEND_INVALID_DATA = 0x10000002;
inline constexpr KernReturn MACH_SEND_INVALID_DEST = 0x10000003;
inline constexpr KernReturn MACH_SEND_TIMED_OUT = 0x10000004;
inline constexpr KernReturn MACH_SEND_INTERRUPTED = 0x10000007;
inline constexpr KernReturn MACH_SEND_MSG_TOO_SMALL = 0x10000008;
inline constexpr KernReturn MACH_SEND_INVALID_REPLY = 0x10000009;
inline constexpr KernReturn MACH_SEND_INVALID_RIGHT = 0x1000000a;
inline constexpr KernReturn MACH_SEND_INVALID_NOTIFY = 0x1000000b;
inline constexpr KernReturn MACH_SEND_INVALID_MEMORY = 0x1000000c;
inline constexpr KernReturn MACH_SEND_TOO_LARGE = 0x1000000e;
inline constexpr KernReturn MACH_SEND_INVALID_TYPE = 0x1000000f;
inline constexpr KernReturn MACH_SEND_INVALID_HEADER = 0x10000010;
inline constexpr KernReturn MACH_RCV_INVALID_NAME = 0x10004002;
inline constexpr KernReturn MACH_RCV_TIMED_OUT = 0x10004003;
inline constexpr KernReturn MACH_RCV_TOO_LARGE = 0x10004004;
inline constexpr KernReturn MACH_RCV_INTERRUPTED = 0x10004005;
inline constexpr KernReturn MACH_RCV_PORT_DIED = 0x10004009;
inline constexpr KernReturn MACH_RCV_INVALID_DATA = 0x10004008;

// Right kinds, as mach port reference queries name them.
enum class Right : uint32_t {
    Send = 0,
    Receive = 1,
    SendOnce = 2,
    PortSet = 3,
    DeadName = 4,
};

// Bits of a name's type (typeOf): one bit per right kind the name denotes.
inline constexpr uint32_t MACH_PORT_TYPE_SEND = 1u << 16;
inline constexpr uint32_t MACH_PORT_TYPE_RECEIVE = 1u << 17;
inline constexpr uint32_t MACH_PORT_TYPE_SEND_ONCE = 1u << 18;
inline constexpr uint32_t MACH_PORT_TYPE_PORT_SET = 1u << 19;
inline constexpr uint32_t MACH_PORT_TYPE_DEAD_NAME = 1u << 20;

// Dispositions of rights in a message. After a message is received the
// header and port descriptors carry the received kind: PORT_RECEIVE (16),
// PORT_SEND (17) or PORT_SEND_ONCE (18).
using Disposition = uint32_t;
inline constexpr Disposition MACH_MSG_TYPE_NONE = 0;
inline constexpr Disposition MACH_MSG_TYPE_MOVE_RECEIVE = 16;
inline constexpr Disposition MACH_MSG_TYPE_MOVE_SEND = 17;
inline constexpr Disposition MACH_MSG_TYPE_MOVE_SEND_ONCE = 18;
inline constexpr Disposition MACH_MSG_TYPE_COPY_SEND = 19;
inline constexpr Disposition MACH_MSG_TYPE_MAKE_SEND = 20;
inline constexpr Disposition MACH_MSG_TYPE_MAKE_SEND_ONCE = 21;
inline constexpr Disposition MACH_MSG_TYPE_COPY_RECEIVE = 22;
inline constexpr Disposition MACH_MSG_TYPE_PORT_RECEIVE = MACH_MSG_TYPE_MOVE_RECEIVE;
inline constexpr Disposition MACH_MSG_TYPE_PORT_SEND = MACH_MSG_TYPE_MOVE_SEND;
inline constexpr Disposition MACH_MSG_TYPE_PORT_SEND_ONCE = MACH_MSG_TYPE_MOVE_SEND_ONCE;

// Header bits: remote disposition in bits 0..4, local in bits 8..12,
// voucher in bits 16..20, and the complex flag (a body with descriptors follows).
inline constexpr uint32_t MACH_MSGH_BITS_REMOTE_MASK = 0x1Fu;
inline constexpr uint32_t MACH_MSGH_BITS_LOCAL_MASK = 0x1F00u;
inline constexpr uint32_t MACH_MSGH_BITS_COMPLEX = 0x80000000u;

inline constexpr uint32_t machMsghBits(Disposition remote, Disposition local)
{
    return (remote & 0x1Fu) | ((local & 0x1Fu) << 8);
}
inline constexpr Disposition machMsghBitsRemote(uint32_t bits) { return bits & 0x1Fu; }
inline constexpr Disposition machMsghBitsLocal(uint32_t bits) { return (bits >> 8) & 0x1Fu; }

// The message header every message starts with.
struct MessageHeader {
    uint32_t bits = 0;
    uint32_t size = 0;              // Bytes of header, body and inline data, without the trailer.
    PortName remotePort = MACH_PORT_NULL; // Destination when sending; the reply right when received.
    PortName localPort = MACH_PORT_NULL;  // Reply right when sending; the receiving name when received.
    PortName voucherPort = MACH_PORT_NULL;
    MessageId id = 0;
};
static_assert(sizeof(MessageHeader) == 24);

// Follows the header of a complex message: the number of descriptors after it.
struct MessageBody {
    uint32_t descriptorCount = 0;
};
static_assert(sizeof(MessageBody) == 4);

// Descriptor kinds (the last byte of every descriptor).
inline constexpr uint8_t MACH_MSG_PORT_DESCRIPTOR = 0;
inline constexpr uint8_t MACH_MSG_OOL_DESCRIPTOR = 1;
inline constexpr uint8_t MACH_MSG_OOL_PORTS_DESCRIPTOR = 2;
inline constexpr uint8_t MACH_MSG_OOL_VOLATILE_DESCRIPTOR = 3;
inline constexpr uint8_t MACH_MSG_GUARDED_PORT_DESCRIPTOR = 4;

// Copy options of out-of-line memory.
inline constexpr uint8_t MACH_MSG_PHYSICAL_COPY = 0;
inline constexpr uint8_t MACH_MSG_VIRTUAL_COPY = 1;
inline constexpr uint8_t MACH_MSG_ALLOCATE = 2;
inline constexpr uint8_t MACH_MSG_OVERWRITE = 3;

#pragma pack(push, 4)
// Carries one port right.
struct PortDescriptor {
    PortName name = MACH_PORT_NULL;
    uint32_t pad1 = 0;
    uint16_t pad2 = 0;
    uint8_t disposition = 0;
    uint8_t type = MACH_MSG_PORT_DESCRIPTOR;
};
static_assert(sizeof(PortDescriptor) == 12);

// Carries a region of memory; the receiver gets a fresh mapping of its own,
// to be released with vmDeallocate.
struct OOLDescriptor {
    uint64_t address = 0;
    uint8_t deallocate = 0;
    uint8_t copy = MACH_MSG_VIRTUAL_COPY;
    uint8_t pad1 = 0;
    uint8_t type = MACH_MSG_OOL_DESCRIPTOR;
    uint32_t size = 0;
};
static_assert(sizeof(OOLDescriptor) == 16);

// Carries an array of port names out of line; same shape as OOLDescriptor
// with the names' disposition in place of pad1 and a count in place of size.
struct OOLPortsDescriptor {
    uint64_t address = 0;
    uint8_t deallocate = 0;
    uint8_t copy = MACH_MSG_VIRTUAL_COPY;
    uint8_t disposition = 0;
    uint8_t type = MACH_MSG_OOL_PORTS_DESCRIPTOR;
    uint32_t count = 0;
};
static_assert(sizeof(OOLPortsDescriptor) == 16);
#pragma pack(pop)

// Appended after every received message (the minimal trailer). A receive
// buffer needs room for the message and this trailer.
struct MessageTrailer {
    uint32_t type = 0;
    uint32_t size = 8;
};
static_assert(sizeof(MessageTrailer) == 8);
inline constexpr uint32_t kMinimumTrailerSize = sizeof(MessageTrailer);
// The largest trailer a receiver may ask for; buffers that grow after a
// "too large" report add this to the reported size.
inline constexpr uint32_t kMaximumTrailerSize = 68;

// Notification ids and their message bodies.
inline constexpr MessageId MACH_NOTIFY_NO_SENDERS = 70;
inline constexpr MessageId MACH_NOTIFY_SEND_ONCE = 71;
inline constexpr MessageId MACH_NOTIFY_DEAD_NAME = 72;

// The 8-byte representation record notifications carry after the header.
struct NDRRecord {
    uint8_t migVersion = 0;
    uint8_t interfaceVersion = 0;
    uint8_t reserved1 = 0;
    uint8_t migEncoding = 0;
    uint8_t intRep = 1;
    uint8_t charRep = 0;
    uint8_t floatRep = 0;
    uint8_t reserved2 = 0;
};
static_assert(sizeof(NDRRecord) == 8);

#pragma pack(push, 4)
struct NoSendersNotification {
    MessageHeader header;
    NDRRecord ndr;
    uint32_t makeSendCount = 0;
};
static_assert(sizeof(NoSendersNotification) == 36);

// The name in the body is a dead name whose extra user reference the
// receiver of the notification owns and must deallocate.
struct DeadNameNotification {
    MessageHeader header;
    NDRRecord ndr;
    PortName name = MACH_PORT_NULL;
};
static_assert(sizeof(DeadNameNotification) == 36);

struct SendOnceNotification {
    MessageHeader header;
};
static_assert(sizeof(SendOnceNotification) == 24);
#pragma pack(pop)

// How long a send or receive may wait: std::nullopt waits for ever, zero
// does not wait at all. Time is read through platform/Dispatch's clock.
using Timeout = std::optional<std::chrono::nanoseconds>;
inline constexpr Timeout kWaitForever = std::nullopt;
inline constexpr Timeout kNoWait = std::chrono::nanoseconds(0);

inline constexpr uint32_t MACH_PORT_QLIMIT_DEFAULT = 5;
inline constexpr uint32_t MACH_PORT_QLIMIT_MAX = 1024;

// The largest message the stand-in accepts (header, body and inline data).
inline constexpr uint32_t kMaximumMessageSize = 64 * 1024 * 1024;

} // namespace platform::mach
