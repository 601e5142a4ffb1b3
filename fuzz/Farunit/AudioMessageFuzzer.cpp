// AudioMessageFuzzer: a message as it reaches an audio channel's receiver or a reply as it reaches a sender,
// through the checks that come before any of its fields is used.
#include "VLAUAudioMessages.h"

#include "platform/Mach/MessageLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = std::as_bytes(std::span(data, size));
    (void)VLAUMessageId(bytes);
    if (auto message = VLAUCheckedAudioMessage(bytes)) {
        // What a receiver then touches: exactly the samples the region holds.
        const uint64_t count = uint64_t(message->channels) * uint64_t(message->frames);
        if (count * sizeof(float) > message->region.size)
            __builtin_trap();
        (void)VLAUCheckedAudioReply(bytes, message->channels, message->frames);
    }
    (void)VLAUCheckedWorkgroupMessage(bytes);
    if (auto setup = VLAUCheckedSharedRenderSetupMessage(bytes)) {
        if (setup->header.size != sizeof(VLAUSharedRenderSetupMessage))
            __builtin_trap();
    }
    (void)platform::mach::messageDescriptors(bytes);
    return 0;
}
