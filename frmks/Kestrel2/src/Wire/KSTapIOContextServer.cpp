// KSTapIOContextServer: shape checks of 5200 and 5201.
#include "KSTapIOContextServer.h"

#include "KSServedFamily.h"

namespace {

void start(std::span<const uint8_t> bytes, KSTapIOContextServing& target, KSServedReply& reply)
{
    KSMessageHeader header;
    (void)KSServedFamily::readHeader(bytes, header);
    KSTapIOContextStart5200 request;
    if (!KSServedFamily::hasShape(bytes, true, sizeof(request), 1)
        || !KSServedFamily::readExact(bytes, request))
        return KSServedFamily::answer(header, kKSBadArguments, reply);
    if (!KSServedFamily::isReceivedSendRight(request.memory))
        return KSServedFamily::answer(header, kKSReplyTypeError, reply);
    KSServedFamily::finish(header, target.start(request.memory.name, request.size), reply);
}

void stop(std::span<const uint8_t> bytes, KSTapIOContextServing& target, KSServedReply& reply)
{
    KSServedFamily::serveHeaderOnly(bytes, reply, [&] { return target.stop(); });
}

} // namespace

KSTapIOContextRoutine KSTapIOContext_server_routine(int32_t id)
{
    switch (id) {
    case 5200:
        return start;
    case 5201:
        return stop;
    default:
        return nullptr;
    }
}

bool KSTapIOContext_server(
    std::span<const uint8_t> request, KSTapIOContextServing& target, KSServedReply& reply)
{
    return KSServedFamily::serve(request, target, reply, KSTapIOContext_server_routine);
}
