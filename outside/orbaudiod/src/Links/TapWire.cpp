// TapWire: the byte layouts of the tap family as the daemon writes and reads them.
#include "TapWire.h"

#include "platform/Foundation/Format.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstring>

using namespace platform::mach;

namespace orbaudiod::tapwire {

namespace {

// The low byte covers the destination, whose send right is copied, so the daemon keeps its own.
// The next byte has the kernel make a send-once right from the reply port, which needs the receive
// right to it.
constexpr uint32_t kReplyBits = MACH_MSG_TYPE_COPY_SEND | (MACH_MSG_TYPE_MAKE_SEND_ONCE << 8);
constexpr uint8_t kNDR[8] = {0, 0, 0, 0, 1, 0, 0, 0};
// Header 24, count 4, two port descriptors of 12, an out-of-line descriptor of 16, NDR 8 and data
// count 4 make 80.
constexpr uint32_t kCreateReplySize = 80;
constexpr uint32_t kStatusReplySize = 36;

// Copied bytewise because wire offsets need not suit T's alignment: the 64-bit address of a
// descriptor at 28 is not on a multiple of 8. Nothing is bounds-checked, so offset plus the size
// of T must fit the buffer.
template<typename T> void put(std::vector<uint8_t>& bytes, size_t offset, const T& value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Unchecked like put: callers compare the reply's length with the fixed layout before reading a
// field.
template<typename T> T get(std::span<const uint8_t> bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The vector starts zeroed, so bytes a caller leaves unwritten go out as zero and not as stray
// memory.
std::vector<uint8_t> request(uint32_t size, bool complex, PortName destination, PortName replyPort, int32_t id)
{
    std::vector<uint8_t> bytes(size);
    MessageHeader header;
    header.bits = kReplyBits | (complex ? MACH_MSGH_BITS_COMPLEX : 0);
    header.size = size;
    header.remotePort = destination;
    header.localPort = replyPort;
    header.id = id;
    put(bytes, 0, header);
    return bytes;
}

} // namespace

std::vector<uint8_t> createIOContextRequest(PortName tapPort, PortName replyPort, std::span<const uint8_t> archive)
{
    // count 24, OOL 28-43, NDR 44, data count 52.
    std::vector<uint8_t> bytes = request(56, true, tapPort, replyPort, kCreateIOContext);
    put(bytes, 24, uint32_t(1));
    OOLDescriptor data;
    data.address = reinterpret_cast<uintptr_t>(archive.data());
    data.size = uint32_t(archive.size());
    put(bytes, 28, data);
    std::memcpy(bytes.data() + 44, kNDR, sizeof kNDR);
    // The length travels twice, here and in the descriptor, and both must agree.
    put(bytes, 52, uint32_t(archive.size()));
    return bytes;
}

std::vector<uint8_t> startRequest(PortName serverPort, PortName replyPort, PortName memoryEntry, uint64_t size)
{
    // count 24, port 28-39, NDR 40, size 48.
    std::vector<uint8_t> bytes = request(56, true, serverPort, replyPort, kStart);
    put(bytes, 24, uint32_t(1));
    PortDescriptor entry;
    entry.name = memoryEntry;
    entry.disposition = MACH_MSG_TYPE_COPY_SEND;
    put(bytes, 28, entry);
    std::memcpy(bytes.data() + 40, kNDR, sizeof kNDR);
    put(bytes, 48, size);
    return bytes;
}

std::vector<uint8_t> stopRequest(PortName serverPort, PortName replyPort)
{
    return request(sizeof(MessageHeader), false, serverPort, replyPort, kStop);
}

// The receiver gets no reply right, as only the remote bits are set. Sequence numbers up to 2^31 -
// 1 stay positive as an id.
MessageHeader signal(PortName signalPort, uint32_t sequenceNumber)
{
    MessageHeader header;
    header.bits = MACH_MSG_TYPE_COPY_SEND;
    header.size = sizeof header;
    header.remotePort = signalPort;
    header.id = int32_t(sequenceNumber);
    return header;
}

std::optional<platform::foundation::Dictionary> readReplyArchive(std::span<const uint8_t> archive)
{
    // Never destroyed: the serving thread may still read it while the process exits.
    static const auto* allowed = [] {
        auto* classes = new std::vector<std::string>(platform::foundation::KeyedUnarchiver::propertyListClasses());
        classes->push_back("NSError");
        return classes;
    }();
    // Only property-list classes and NSError may be decoded, since a client process wrote these
    // bytes.
    auto value = platform::foundation::KeyedUnarchiver::unarchivedValue(archive, *allowed);
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

// A reply's id is its request's plus 100, so 5200 is answered by 5300. The length test comes first
// because the reads below are unchecked.
std::optional<int32_t> readStatusReply(std::span<const uint8_t> reply, int32_t requestID)
{
    if (reply.size() != kStatusReplySize)
        return std::nullopt;
    const auto header = get<MessageHeader>(reply, 0);
    if (header.size != kStatusReplySize || (header.bits & MACH_MSGH_BITS_COMPLEX) || header.id != requestID + 100)
        return std::nullopt;
    return get<int32_t>(reply, 32);
}

CreateReply readCreateReply(std::span<const uint8_t> reply)
{
    CreateReply result;
    // Any well-formed status reply counts as a refusal, even with code 0, because it carries no
    // ports. A malformed one falls through to the length test.
    if (std::optional<int32_t> code = readStatusReply(reply, kCreateIOContext)) {
        result.failure = platform::foundation::format("IO context refused (%d)", *code);
        return result;
    }
    if (reply.size() != kCreateReplySize) {
        result.failure = "reply not valid";
        return result;
    }
    const auto header = get<MessageHeader>(reply, 0);
    const auto server = get<PortDescriptor>(reply, 28);
    const auto signal = get<PortDescriptor>(reply, 40);
    const auto data = get<OOLDescriptor>(reply, 52);
    // Without the complex bit the kernel has translated no descriptors, and the names and address
    // would be mere numbers from the sender. An empty archive may have a null address; a non-empty
    // one may not.
    if (header.size != kCreateReplySize || !(header.bits & MACH_MSGH_BITS_COMPLEX)
        || header.id != kCreateIOContext + 100 || get<uint32_t>(reply, 24) != 3
        || server.type != MACH_MSG_PORT_DESCRIPTOR || signal.type != MACH_MSG_PORT_DESCRIPTOR
        || data.type != MACH_MSG_OOL_DESCRIPTOR || data.size != get<uint32_t>(reply, 76) || (data.size && !data.address)) {
        result.failure = "reply not valid";
        return result;
    }
    // The span views the received mapping without copying, so that memory must stay mapped until
    // the archive has been read.
    result.created = CreatedIOContext {server.name, signal.name,
        std::span(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data.address)), data.size)};
    return result;
}

} // namespace orbaudiod::tapwire
