// KSTapServer: shape checks and the 80-byte reply of 5000.
#include "KSTapServer.h"

#include "KSServedFamily.h"

#include <cstring>

namespace {

constexpr int32_t kBase = 5000;

void createIOContext(std::span<const uint8_t> bytes, KSTapServing& target, KSServedReply& reply)
{
    KSMessageHeader header;
    (void)KSServedFamily::readHeader(bytes, header);
    KSRequestQ1 request;
    if (!KSServedFamily::hasShape(bytes, true, sizeof(KSRequestQ1), 1)
        || !KSServedFamily::readExact(bytes, request))
        return KSServedFamily::answer(header, kKSBadArguments, reply);
    if (request.data.type != kKSDescriptorOOL || request.data.size != request.dataCount)
        return KSServedFamily::answer(header, kKSReplyTypeError, reply);

    KSTapIOContextPorts ports;
    auto config = std::span(reinterpret_cast<const uint8_t*>(request.data.address), request.data.size);
    int32_t result = target.createIOContext(config, ports);
    reply.deallocateData = true;
    reply.dataAddress = request.data.address;
    reply.dataSize = request.data.size;
    if (result != 0 || header.remotePort == 0)
        return KSServedFamily::finish(header, result, reply);

    KSTapReply5100 full;
    full.header = KSAudiodStatusReply(header, 0).header;
    full.header.bits |= kKSMessageComplex;
    full.header.size = sizeof(KSTapReply5100);
    full.server = KSAudiodPort(ports.serverPort, kKSDispositionMoveSend);
    full.signal = KSAudiodPort(ports.signalPort, kKSDispositionMoveSend);
    full.data.address = ports.dataAddress;
    full.data.deallocate = 1;
    full.data.copy = kKSCopyVirtual;
    full.data.type = kKSDescriptorOOL;
    full.data.size = ports.dataSize;
    full.dataCount = ports.dataSize;
    std::memcpy(reply.bytes, &full, sizeof(full));
    reply.size = sizeof(full);
    reply.returnCode = 0;
    reply.destroyRequest = false;
}

} // namespace

KSTapRoutine KSTap_server_routine(int32_t id)
{
    return id == kBase ? createIOContext : nullptr;
}

bool KSTap_server(std::span<const uint8_t> request, KSTapServing& target, KSServedReply& reply)
{
    return KSServedFamily::serve(request, target, reply, KSTap_server_routine);
}
