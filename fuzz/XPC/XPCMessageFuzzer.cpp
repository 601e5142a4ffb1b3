// XPCMessageFuzzer: any bytes as a received XPC message: its layout, its envelope and its arguments against allow-lists.
#include "platform/XPC/XPCWire.h"

#include <cstdlib>
#include <cstring>

using namespace platform;
using namespace platform::xpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The pump hands over a message whose header size fits what arrived; keep that shape.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= sizeof(mach::MessageHeader)) {
        uint32_t fitted = uint32_t(bytes.size()) & ~3u;
        std::memcpy(bytes.data() + 4, &fitted, sizeof fitted);
    }
    auto message = parseMessage(std::as_bytes(std::span(bytes)));
    if (!message)
        return 0;
    auto envelope = decodeEnvelope(message->payload, message->ports.size());
    if (!envelope)
        return 0;
    if (envelope->isReply() && envelope->error && envelope->arguments.size())
        std::abort(); // A reply is an answer or an error, never both.
    std::vector<Endpoint> endpoints(message->ports.size());
    for (const auto& classes : {Interface::ClassList {"NSString"}, Interface::ClassList {kEndpointClass, "NSNumber"},
             Interface::ClassList {"NSObject"}, Interface::ClassList {"CodedClass", kEndpointClass}}) {
        std::vector<Interface::ClassList> lists(envelope->arguments.size(), classes);
        auto arguments = decodeArguments(envelope->arguments, lists, endpoints);
        if (arguments && arguments->size() != envelope->arguments.size())
            std::abort();
    }
    return 0;
}
