// KSGraphRegistrar: requests 5800-5803 in their layouts.
#include "KSGraphRegistrar.h"

#include "KSAudiodRequest.h"

int32_t KSGraphRegistrarCheckIn(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t receiverPort)
{
    KSReplyValues values;
    return KSAudiodRequestDataAndPort(registrar, 5800, address, addressCount, receiverPort,
        kKSDispositionMakeSend, KSReplyLayout::Status, values);
}

int32_t KSGraphRegistrarLookUp(
    uint32_t registrar, const void* address, uint32_t addressCount, uint32_t* receiverPort)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestData(registrar, 5801, address, addressCount, KSReplyLayout::Port, values);
    if (result == 0)
        *receiverPort = values.port;
    return result;
}

int32_t KSGraphRegistrarGetStates(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(registrar, 5802, data, dataCount, reply, replyCount);
}

int32_t KSGraphRegistrarSetState(
    uint32_t registrar, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(registrar, 5803, data, dataCount, reply, replyCount);
}
