// NetReceiverPacketFuzzer: any bytes as an audio datagram reaching a receiver; what decodes fits every limit and encodes back to the same bytes.
#include "NetReceiverProtocol.h"

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    auto packet = netreceiver::decodeAudioPacket(bytes);
    if (!packet)
        return 0;
    if (packet->channels < 1 || packet->channels > netreceiver::kMaxChannels || packet->frames() < 1
        || packet->frames() > netreceiver::kMaxFramesPerPacket || packet->presentationFrame >= netreceiver::kMaxPresentationFrame)
        std::abort();
    for (float sample : packet->samples) {
        if (!std::isfinite(sample))
            std::abort();
    }
    if (netreceiver::encodeAudioPacket(*packet) != std::vector<uint8_t>(bytes.begin(), bytes.end()))
        std::abort();
    return 0;
}
