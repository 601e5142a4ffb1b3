// RLYRouteMessageFuzzer: any bytes as each record a route process reads from its peer; what decodes encodes back to itself.
#include "RLYRouteMessages.h"

#include <cstdlib>

namespace {

// Offers one text to each decoder in turn; a refusal by one leaves the rest to be tried. roundTrip
// serves the records that have their own decode and json, and compares values, while the codecs
// that are free functions are checked one by one in the entry point.
template<typename Record>
void roundTrip(const platform::Result<Record>& record)
{
    if (!record)
        return;
    auto again = Record::decode(record->json());
    if (!again || !(again.value() == record.value()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip(IPCMessage::decode(text));
    roundTrip(IPCError::decode(text));
    roundTrip(RLYServiceToAppMessage::decode(text));
    roundTrip(RLYDeviceConnectionError::decode(text));
    (void)IPCCancellationError::decode(text);
    // Checks only that the encoded message decodes again, not that it is equal to the first.
    if (auto message = RLYDecodeAppToServiceMessage(text); message && !RLYDecodeAppToServiceMessage(RLYEncode(*message)))
        std::abort();
    if (auto operation = RLYDecodeOperationTimeout(text); operation && RLYDecodeOperationTimeout(RLYEncodeOperationTimeout(*operation)).value() != *operation)
        std::abort();
    // The carrier is built from a parsed JSON value, not from text, so its round trip goes through
    // the JSON writer and reader before the comparison.
    if (auto value = RLYReadJSON(text); value) {
        if (auto carrier = HDXDeviceCodable::fromJSONValue(value.value()); carrier) {
            auto again = HDXDeviceCodable::fromJSONValue(RLYReadJSON(RLYWriteJSON(carrier->jsonValue())).value());
            if (!again || !(again.value() == carrier.value()))
                std::abort();
        }
    }
    return 0;
}
