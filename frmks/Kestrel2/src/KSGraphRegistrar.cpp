// KSGraphRegistrar: requests 5800-5803 in their layouts.
#include "KSGraphRegistrar.h"

#include "KSAudiodCall.h"

namespace {

int32_t requestData(uint32_t registrar, int32_t id, const void* data, uint32_t dataCount,
    KSReplyLayout layout, KSReplyValues& values)
{
    KSRequestQ1 request;
    request.header = KSAudiodRequestHeader(sizeof(request), registrar, 0, id, true);
    request.data = KSAudiodOOL(data, dataCount);
    request.dataCount = dataCount;
    return KSAudiodCall(request.header, layout, values);
}

} // namespace

int32_t KSGraphRegistrarCheckIn(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t receiverPort)
{
    KSRequestQ2 request;
    request.header = KSAudiodRequestHeader(sizeof(request), registrar, 0, 5800, true);
    request.data = KSAudiodOOL(address, addressCount);
    request.port = KSAudiodPort(receiverPort, kKSDispositionMakeSend);
    request.dataCount = addressCount;
    KSReplyValues values;
    return KSAudiodCall(request.header, KSReplyLayout::Status, values);
}

int32_t KSGraphRegistrarLookUp(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t* receiverPort)
{
    KSReplyValues values;
    int32_t result = requestData(registrar, 5801, address, addressCount, KSReplyLayout::Port, values);
    if (result == 0)
        *receiverPort = values.port;
    return result;
}

int32_t KSGraphRegistrarGetStates(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = requestData(registrar, 5802, data, dataCount, KSReplyLayout::Data, values);
    if (result == 0) {
        *reply = reinterpret_cast<void*>(static_cast<uintptr_t>(values.dataAddress));
        *replyCount = values.dataSize;
    }
    return result;
}

int32_t KSGraphRegistrarSetState(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = requestData(registrar, 5803, data, dataCount, KSReplyLayout::Data, values);
    if (result == 0) {
        *reply = reinterpret_cast<void*>(static_cast<uintptr_t>(values.dataAddress));
        *replyCount = values.dataSize;
    }
    return result;
}
