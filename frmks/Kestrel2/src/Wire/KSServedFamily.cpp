// KSServedFamily: shared steps of the served families.
#include "KSServedFamily.h"

namespace KSServedFamily {

bool readHeader(std::span<const uint8_t> request, KSMessageHeader& header)
{
    if (request.size() < sizeof(KSMessageHeader))
        return false;
    std::memcpy(&header, request.data(), sizeof(header));
    return true;
}

void answer(const KSMessageHeader& request, int32_t code, KSServedReply& reply)
{
    reply.returnCode = code;
    reply.destroyRequest = code != 0;
    reply.size = 0;
    if (request.remotePort == 0)
        return;
    KSReplyP0 status = KSAudiodStatusReply(request, code);
    std::memcpy(reply.bytes, &status, sizeof(status));
    reply.size = sizeof(status);
}

void finish(const KSMessageHeader& request, int32_t handlerResult, KSServedReply& reply)
{
    if (handlerResult == kKSNoReply) {
        reply.returnCode = kKSNoReply;
        reply.size = 0;
        reply.destroyRequest = false;
        return;
    }
    answer(request, handlerResult, reply);
}

bool hasShape(std::span<const uint8_t> request, bool complex, uint32_t size, uint32_t descriptorCount)
{
    KSMessageHeader header;
    if (!readHeader(request, header) || request.size() != size || header.size != size)
        return false;
    if (bool(header.bits & kKSMessageComplex) != complex)
        return false;
    if (!complex)
        return true;
    uint32_t count = 0;
    if (request.size() < sizeof(KSMessageHeader) + sizeof(count))
        return false;
    std::memcpy(&count, request.data() + sizeof(KSMessageHeader), sizeof(count));
    return count == descriptorCount;
}

bool isReceivedSendRight(const KSPortDescriptor& descriptor)
{
    return (uint16_t(descriptor.disposition) | uint16_t(descriptor.type) << 8) == 0x0011;
}

} // namespace KSServedFamily
