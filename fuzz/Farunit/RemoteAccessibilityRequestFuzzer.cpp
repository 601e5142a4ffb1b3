// RemoteAccessibilityRequestFuzzer: the host's questions as the guest reads them, and the guest's answers as the
// host reads them.
//
// The first byte picks the record (even: a request, odd: a reply, whose
// expected count is the first byte over two); the rest is the record. What
// either decoder takes must be written back as the same bytes.
#include "VLAURemoteAccessibilityRequest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const platform::foundation::Data record(std::vector<uint8_t>(data + 1, data + size));
    if (data[0] % 2 == 0) {
        auto queries = VLAURemoteAccessibilityDecodeRequest(record);
        if (queries && !(VLAURemoteAccessibilityEncodeRequest(*queries) == record))
            __builtin_trap();
    } else {
        auto reply = VLAURemoteAccessibilityDecodeReply(record, data[0] / 2);
        if (reply && !(VLAURemoteAccessibilityEncodeReply(*reply) == record))
            __builtin_trap();
    }
    return 0;
}
