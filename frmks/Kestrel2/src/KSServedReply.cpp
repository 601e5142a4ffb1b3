// KSServedReply: the send rule of a served family's reply.
#include "KSServedReply.h"

#include <cstring>

bool KSServedReply::sendWithoutTimeout() const
{
    KSMessageHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return (header.bits & 0x1f) == kKSDispositionMoveSendOnce;
}
