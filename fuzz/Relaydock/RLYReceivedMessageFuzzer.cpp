// RLYReceivedMessageFuzzer: any bytes as what reaches a message port: the carrier, then its payload as each side's
// message and as a reply, which either decodes or ends in one of the errors a request may end with.
#include "RLYMessagePort.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template<typename Reply>
void decodeReply(std::string_view payload)
{
    try {
        (void)RLYDecodeReply<Reply>(payload);
    } catch (const RLYDeviceConnectionError&) {
    } catch (const IPCError&) {
    } catch (const OperationTimeout&) {
    } catch (const platform::concurrency::CancellationError&) {
        if (!RLYIsEmptyJSONObject(payload))
            std::abort();
    } catch (const RLYReplyDecodingError&) {
    }
}

void decodePayload(std::string_view payload)
{
    (void)RLYWireCoding<RLYServiceToAppMessage>::decode(payload);
    (void)RLYWireCoding<RLYAppToServiceMessage>::decode(payload);
    decodeReply<RLYServiceToAppMessage>(payload);
    decodeReply<RLYAppToServiceMessage>(payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto message = IPCMessage::decode(text); message) {
        const std::string payload(message->payload.begin(), message->payload.end());
        decodePayload(payload);
    }
    decodePayload(text);
    return 0;
}
