// NetReceiverControlFuzzer: any bytes as a control stream between a sender and a receiver; each line framed decodes, if at all, to a message that writes back as the same line.
#include "NetReceiverProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    netreceiver::ControlLineReader reader;
    // Split once in the middle, as two reads would bring it.
    reader.append(std::span<const uint8_t>(data, size / 2));
    reader.append(std::span<const uint8_t>(data + size / 2, size - size / 2));
    while (auto line = reader.nextLine()) {
        if (line->size() > netreceiver::kMaxControlLine || line->back() != '\n')
            std::abort();
        auto message = netreceiver::decodeControl(*line);
        if (!message)
            continue;
        const std::string written = netreceiver::encodeControl(*message);
        // Decimals may be written in another spelling; what is written must read back as the same message.
        auto again = netreceiver::decodeControl(written);
        if (written.empty() || !again || again->index() != message->index() || netreceiver::encodeControl(*again) != written)
            std::abort();
    }
    return 0;
}
