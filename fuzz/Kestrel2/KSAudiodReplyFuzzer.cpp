// KSAudiodReplyFuzzer: received replies judged against every layout and request.
#include "KSAudiodWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// The first byte picks the layout; the rest is the reply as received. Whatever
// the bytes, the check reads only within them and delivers values only with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const KSReplyLayout layouts[]
        = {KSReplyLayout::Status, KSReplyLayout::Data, KSReplyLayout::IntegerAndData, KSReplyLayout::Integer,
            KSReplyLayout::DataThenPort, KSReplyLayout::PortThenData, KSReplyLayout::Port};
    KSReplyLayout layout = layouts[data[0] % std::size(layouts)];
    auto reply = std::span(data + 1, size - 1);

    int32_t requestID = 4800;
    if (reply.size() >= sizeof(KSMessageHeader)) {
        KSMessageHeader header;
        __builtin_memcpy(&header, reply.data(), sizeof(header));
        requestID
            = int32_t(uint32_t(header.id) - 100u); // reach the shape checks, not only the identifier check
    }
    const KSReplyValues untouched {11, 12, 13, 14};
    KSReplyValues values = untouched;
    int32_t result = KSAudiodCheckReply(reply, requestID, layout, values);
    if (result != 0 && !(values == untouched))
        abort();
    return 0;
}
