// KSAudiodRequest: requests of 24, 56 and 68 bytes.
#include "KSAudiodRequest.h"

int32_t KSAudiodRequestHeaderOnly(
    uint32_t destination, int32_t id, KSReplyLayout layout, KSReplyValues& values)
{
    KSRequestQ0 request;
    request.header = KSAudiodRequestHeader(sizeof(request), destination, 0, id, false);
    return KSAudiodCall(request.header, layout, values);
}

int32_t KSAudiodRequestData(uint32_t destination, int32_t id, const void* data, uint32_t dataCount,
    KSReplyLayout layout, KSReplyValues& values, const KSAudiodCallOptions& options)
{
    KSRequestQ1 request;
    request.header = KSAudiodRequestHeader(sizeof(request), destination, 0, id, true);
    request.data = KSAudiodOOL(data, dataCount);
    request.dataCount = dataCount;
    return KSAudiodCall(request.header, layout, values, options);
}

int32_t KSAudiodRequestDataAndPort(uint32_t destination, int32_t id, const void* data, uint32_t dataCount,
    uint32_t port, uint8_t disposition, KSReplyLayout layout, KSReplyValues& values)
{
    KSRequestQ2 request;
    request.header = KSAudiodRequestHeader(sizeof(request), destination, 0, id, true);
    request.data = KSAudiodOOL(data, dataCount);
    request.port = KSAudiodPort(port, disposition);
    request.dataCount = dataCount;
    return KSAudiodCall(request.header, layout, values);
}

int32_t KSAudiodRequestDataForData(uint32_t destination, int32_t id, const void* data, uint32_t dataCount,
    void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestData(destination, id, data, dataCount, KSReplyLayout::Data, values);
    if (result == 0)
        KSAudiodDeliverData(values, reply, replyCount);
    return result;
}

void KSAudiodDeliverData(const KSReplyValues& values, void** data, uint32_t* count)
{
    *data = reinterpret_cast<void*>(static_cast<uintptr_t>(values.dataAddress));
    *count = values.dataSize;
}
