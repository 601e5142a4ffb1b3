// KSGraphReceiverServer: shape checks of 6000 and 6001.
#include "KSGraphReceiverServer.h"

#include "KSServedFamily.h"

namespace {

void senderStateDidUpdate(
    std::span<const uint8_t> bytes, KSGraphReceiverServing& target, KSServedReply& reply)
{
    KSServedFamily::serveHeaderOnly(bytes, reply, [&] { return target.senderStateDidUpdate(); });
}

void processSenderIOBuffer(
    std::span<const uint8_t> bytes, KSGraphReceiverServing& target, KSServedReply& reply)
{
    KSMessageHeader header;
    (void)KSServedFamily::readHeader(bytes, header);
    KSGraphReceiverBuffer6001 request;
    if (!KSServedFamily::hasShape(bytes, true, sizeof(request), 1)
        || !KSServedFamily::readExact(bytes, request))
        return KSServedFamily::answer(header, kKSBadArguments, reply);
    // The sample count must match the descriptor, and the receiver reads
    // channels × frames samples, so that product must match it too; otherwise
    // a sender could make the receiver read past the samples it sent.
    uint64_t declared = uint64_t(request.channelCount) * request.frameCount;
    if (request.samples.type != kKSDescriptorOOL || request.samples.size % sizeof(float) != 0
        || request.samples.size / sizeof(float) != request.sampleCount || declared != request.sampleCount)
        return KSServedFamily::answer(header, kKSReplyTypeError, reply);

    auto samples = std::span(reinterpret_cast<const float*>(request.samples.address), request.sampleCount);
    int32_t result = target.processSenderIOBuffer(request, samples);
    reply.deallocateData = true;
    reply.dataAddress = request.samples.address;
    reply.dataSize = request.samples.size;
    KSServedFamily::finish(header, result, reply);
}

} // namespace

KSGraphReceiverRoutine KSGraphReceiver_server_routine(int32_t id)
{
    switch (id) {
    case 6000:
        return senderStateDidUpdate;
    case 6001:
        return processSenderIOBuffer;
    default:
        return nullptr;
    }
}

bool KSGraphReceiver_server(
    std::span<const uint8_t> request, KSGraphReceiverServing& target, KSServedReply& reply)
{
    return KSServedFamily::serve(request, target, reply, KSGraphReceiver_server_routine);
}
