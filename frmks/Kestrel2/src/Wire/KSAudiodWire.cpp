// KSAudiodWire: the reply checks of the daemon protocol's client stubs.
#include "KSAudiodWire.h"

#include <cstring>
#include <type_traits>

namespace {

// Copies a record out of received bytes; false when they are too short to hold it.
template<typename Record> bool readRecord(std::span<const uint8_t> bytes, Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    if (bytes.size() < sizeof(Record))
        return false;
    std::memcpy(&record, bytes.data(), sizeof(Record));
    return true;
}

bool isOOL(const KSOOLDescriptor& descriptor, uint32_t count)
{
    return descriptor.type == kKSDescriptorOOL && descriptor.size == count;
}

// A received send right: disposition move-send, type port, as one 16-bit word.
bool isReceivedSendRight(const KSPortDescriptor& descriptor)
{
    return (uint16_t(descriptor.disposition) | uint16_t(descriptor.type) << 8) == 0x0011;
}

// The shape every complex reply shares: complex bit, exact size, no remote port,
// the descriptor count of its layout.
template<typename Reply>
bool readComplexReply(std::span<const uint8_t> bytes, Reply& reply, uint32_t descriptorCount)
{
    if (bytes.size() != sizeof(Reply) || !readRecord(bytes, reply))
        return false;
    return (reply.header.bits & kKSMessageComplex) && reply.header.size == sizeof(Reply)
        && reply.header.remotePort == 0 && reply.descriptorCount == descriptorCount;
}

int32_t checkComplex(std::span<const uint8_t> bytes, KSReplyLayout layout, KSReplyValues& values)
{
    switch (layout) {
    case KSReplyLayout::Data: {
        KSReplyP1 reply;
        if (!readComplexReply(bytes, reply, 1) || !isOOL(reply.data, reply.dataCount))
            return kKSReplyTypeError;
        values = {0, 0, reply.data.address, reply.data.size};
        return 0;
    }
    case KSReplyLayout::IntegerAndData: {
        KSReplyP2 reply;
        if (!readComplexReply(bytes, reply, 1) || !isOOL(reply.data, reply.dataCount))
            return kKSReplyTypeError;
        values = {reply.value, 0, reply.data.address, reply.data.size};
        return 0;
    }
    case KSReplyLayout::DataThenPort: {
        KSReplyP4 reply;
        if (!readComplexReply(bytes, reply, 2) || !isOOL(reply.data, reply.dataCount)
            || !isReceivedSendRight(reply.port))
            return kKSReplyTypeError;
        values = {0, reply.port.name, reply.data.address, reply.data.size};
        return 0;
    }
    case KSReplyLayout::PortThenData: {
        KSReplyP5 reply;
        if (!readComplexReply(bytes, reply, 2) || !isOOL(reply.data, reply.dataCount)
            || !isReceivedSendRight(reply.port))
            return kKSReplyTypeError;
        values = {0, reply.port.name, reply.data.address, reply.data.size};
        return 0;
    }
    case KSReplyLayout::Port: {
        KSReplyP6 reply;
        if (!readComplexReply(bytes, reply, 1) || !isReceivedSendRight(reply.port))
            return kKSReplyTypeError;
        values = {0, reply.port.name, 0, 0};
        return 0;
    }
    case KSReplyLayout::Status:
    case KSReplyLayout::Integer:
        return kKSReplyTypeError;
    }
    return kKSReplyTypeError;
}

} // namespace

int32_t KSAudiodCheckReply(
    std::span<const uint8_t> bytes, int32_t requestID, KSReplyLayout layout, KSReplyValues& values)
{
    KSMessageHeader header;
    if (!readRecord(bytes, header))
        return kKSReplyTypeError;
    if (header.id == kKSSendOnceNotificationID)
        return kKSServerDied;
    if (uint32_t(header.id) != uint32_t(requestID) + 100u)
        return kKSReplyMismatch;

    bool complex = header.bits & kKSMessageComplex;
    if (complex) {
        if (layout == KSReplyLayout::Status || layout == KSReplyLayout::Integer)
            return kKSReplyTypeError;
        return checkComplex(bytes, layout, values);
    }

    // A simple reply. The header's size must be the size that arrived; a reply
    // for a routine without inline results carries only its return code.
    if (header.remotePort != 0 || header.size != bytes.size())
        return kKSReplyTypeError;
    if (bytes.size() == sizeof(KSReplyP0)) {
        KSReplyP0 reply;
        (void)readRecord(bytes, reply);
        if (layout == KSReplyLayout::Status)
            return reply.returnCode;
        // For a routine that expects results, a status reply must report a failure.
        return reply.returnCode != 0 ? reply.returnCode : kKSReplyTypeError;
    }
    if (layout == KSReplyLayout::Integer && bytes.size() == sizeof(KSReplyP3)) {
        KSReplyP3 reply;
        (void)readRecord(bytes, reply);
        if (reply.returnCode != 0)
            return reply.returnCode;
        values = {static_cast<int32_t>(reply.value), 0, 0, 0};
        return 0;
    }
    return kKSReplyTypeError;
}

KSReplyP0 KSAudiodStatusReply(const KSMessageHeader& request, int32_t returnCode)
{
    KSReplyP0 reply;
    reply.header.bits = request.bits & 0x1f;
    reply.header.size = sizeof(KSReplyP0);
    reply.header.remotePort = request.remotePort;
    // The request's identifier came from another process: add without signed overflow.
    reply.header.id = int32_t(uint32_t(request.id) + 100u);
    reply.returnCode = returnCode;
    return reply;
}

KSMessageHeader KSAudiodRequestHeader(
    uint32_t size, uint32_t destination, uint32_t replyPort, int32_t id, bool complex)
{
    KSMessageHeader header;
    header.bits = kKSRequestBits | (complex ? kKSMessageComplex : 0);
    header.size = size;
    header.remotePort = destination;
    header.localPort = replyPort;
    header.id = id;
    return header;
}

KSOOLDescriptor KSAudiodOOL(const void* address, uint32_t size)
{
    KSOOLDescriptor descriptor;
    descriptor.address = reinterpret_cast<uintptr_t>(address);
    descriptor.copy = kKSCopyVirtual;
    descriptor.type = kKSDescriptorOOL;
    descriptor.size = size;
    return descriptor;
}

KSPortDescriptor KSAudiodPort(uint32_t name, uint8_t disposition)
{
    KSPortDescriptor descriptor;
    descriptor.name = name;
    descriptor.disposition = disposition;
    descriptor.type = kKSDescriptorPort;
    return descriptor;
}
