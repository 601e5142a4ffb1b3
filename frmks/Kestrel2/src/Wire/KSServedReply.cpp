// KSServedReply: the send rule of a served family's reply.
#include "KSServedReply.h"

#include "KSAudiodCall.h"

#include "platform/Mach/Mach.h"

#include <chrono>
#include <cstring>
#include <vector>

bool KSServedReply::sendWithoutTimeout() const
{
    KSMessageHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return (header.bits & 0x1f) == kKSDispositionMoveSendOnce;
}

int32_t KSServedReply::deliver(std::span<const uint8_t> request)
{
    using namespace platform::mach;
    if (deallocateData && !destroyRequest && dataAddress && dataSize)
        (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(dataAddress)), dataSize);

    KernReturn status = MACH_MSG_SUCCESS;
    bool replied = false;
    if (size >= sizeof(KSMessageHeader)) {
        auto* header = reinterpret_cast<MessageHeader*>(bytes);
        status = send(header, sendWithoutTimeout() ? kWaitForever : kNoWait);
        replied = status == MACH_MSG_SUCCESS;
        if (!replied) {
            // Undeliverable: what the reply would have handed over is released here.
            KSAudiodDestroyReceived(std::span<const uint8_t>(bytes, size));
        }
    }
    if (destroyRequest && request.size() >= sizeof(KSMessageHeader)) {
        std::vector<uint8_t> copy(request.begin(), request.end());
        if (replied || size >= sizeof(KSMessageHeader)) {
            // The reply right went with the reply, or was released with it.
            uint32_t none = 0;
            std::memcpy(copy.data() + offsetof(KSMessageHeader, remotePort), &none, sizeof(none));
        }
        KSAudiodDestroyReceived(copy);
    }
    return status;
}
