// KSServedFamiliesFuzzer: received requests to the tap, IO context and graph receiver servers.
#include "KSGraphReceiverServer.h"
#include "KSTapIOContextServer.h"
#include "KSTapServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

// Descriptor addresses come from the transport, which maps what it receives;
// the fuzzed addresses are not real, so the handlers never read through them.
struct Target : KSTapServing, KSTapIOContextServing, KSGraphReceiverServing {
    int32_t createIOContext(std::span<const uint8_t>, KSTapIOContextPorts& ports) override
    {
        ports = {1, 2, 0, 0};
        return 0;
    }
    int32_t start(uint32_t, uint64_t) override { return 0; }
    int32_t stop() override { return -305; }
    int32_t senderStateDidUpdate() override { return 0; }
    int32_t processSenderIOBuffer(
        const KSGraphReceiverBuffer6001& buffer, std::span<const float> samples) override
    {
        if (uint64_t(buffer.channelCount) * buffer.frameCount != samples.size())
            abort();
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto request = std::span(data + 1, size - 1);
    Target target;
    KSServedReply reply;
    switch (data[0] % 3) {
    case 0:
        (void)KSTap_server(request, target, reply);
        break;
    case 1:
        (void)KSTapIOContext_server(request, target, reply);
        break;
    default:
        (void)KSGraphReceiver_server(request, target, reply);
        break;
    }
    if (reply.size > sizeof(reply.bytes))
        abort();
    return 0;
}
