// KSAudiodServer: requests 4800-4896 in their layouts.
#include "KSAudiodServer.h"

#include "KSAudiodRequest.h"

namespace {

// The shapes most calls share beside KSAudiodRequestDataForData: a request whose
// reply is reply data alone (or a send right, then reply data).

int32_t dataForHeader(uint32_t server, int32_t id, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestHeaderOnly(server, id, KSReplyLayout::Data, values);
    if (result == 0)
        KSAudiodDeliverData(values, reply, replyCount);
    return result;
}

int32_t dataForDataAndPort(uint32_t server, int32_t id, const void* data, uint32_t dataCount, uint32_t port,
    uint8_t disposition, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestDataAndPort(
        server, id, data, dataCount, port, disposition, KSReplyLayout::Data, values);
    if (result == 0)
        KSAudiodDeliverData(values, reply, replyCount);
    return result;
}

int32_t portAndDataForDataAndPort(uint32_t server, int32_t id, const void* data, uint32_t dataCount,
    uint32_t port, uint32_t* replyPort, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestDataAndPort(
        server, id, data, dataCount, port, kKSDispositionMakeSend, KSReplyLayout::PortThenData, values);
    if (result == 0) {
        *replyPort = values.port;
        KSAudiodDeliverData(values, reply, replyCount);
    }
    return result;
}

} // namespace

int32_t KSAudiodServerCheckIn(uint32_t server, int32_t* processID, void** data, uint32_t* dataCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestHeaderOnly(server, 4800, KSReplyLayout::IntegerAndData, values);
    if (result == 0) {
        *processID = values.value;
        KSAudiodDeliverData(values, data, dataCount);
    }
    return result;
}

int32_t KSAudiodServerGetAuthorizationStatus(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4801, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerRequestAccess(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount)
{
    return dataForDataAndPort(
        server, 4802, data, dataCount, port, kKSDispositionMakeSendOnce, reply, replyCount);
}

int32_t KSAudiodServerRestart(uint32_t server, void** reply, uint32_t* replyCount)
{
    return dataForHeader(server, 4803, reply, replyCount);
}

int32_t KSAudiodServerControl(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4804, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerCreateDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4810, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerUpdateDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4811, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerDeleteDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4812, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerDeviceForUID(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4813, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerDeviceUIDs(uint32_t server, void** reply, uint32_t* replyCount)
{
    return dataForHeader(server, 4814, reply, replyCount);
}

int32_t KSAudiodServerGetWirefoldDeviceVersion(uint32_t server, uint32_t* version)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestHeaderOnly(server, 4820, KSReplyLayout::Integer, values);
    if (result == 0)
        *version = static_cast<uint32_t>(values.value);
    return result;
}

int32_t KSAudiodServerSetWirefoldDeviceVersion(uint32_t server, uint32_t version)
{
    KSRequestQ3 request;
    request.header = KSAudiodRequestHeader(sizeof(request), server, 0, 4821, false);
    request.value = version;
    KSReplyValues values;
    return KSAudiodCall(request.header, KSReplyLayout::Status, values);
}

int32_t KSAudiodServerCreateMeter(uint32_t server, const void* data, uint32_t dataCount, uint32_t port,
    void** reply, uint32_t* replyCount, uint32_t* memoryEntry)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestDataAndPort(
        server, 4830, data, dataCount, port, kKSDispositionMakeSend, KSReplyLayout::DataThenPort, values);
    if (result == 0) {
        KSAudiodDeliverData(values, reply, replyCount);
        *memoryEntry = values.port;
    }
    return result;
}

int32_t KSAudiodServerUpdateMeter(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4831, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerCreateTap(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount)
{
    return dataForDataAndPort(server, 4841, data, dataCount, port, kKSDispositionMakeSend, reply, replyCount);
}

int32_t KSAudiodServerUpdateTap(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4842, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerExcludeProcessesFromMonitoring(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4851, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerRegisterProcessClient(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount)
{
    return dataForDataAndPort(server, 4852, data, dataCount, port, kKSDispositionMakeSend, reply, replyCount);
}

int32_t KSAudiodServerProcessStates(uint32_t server, void** reply, uint32_t* replyCount)
{
    return dataForHeader(server, 4853, reply, replyCount);
}

int32_t KSAudiodServerGetClientInstallPolicy(uint32_t server, void** reply, uint32_t* replyCount)
{
    return dataForHeader(server, 4860, reply, replyCount);
}

int32_t KSAudiodServerUpdateClientRegistry(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4861, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerRemoveClientRegistry(uint32_t server)
{
    KSReplyValues values;
    return KSAudiodRequestHeaderOnly(server, 4862, KSReplyLayout::Status, values);
}

int32_t KSAudiodServerWarnAboutClientsForAction(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4863, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerResetClientRegistry(uint32_t server)
{
    KSReplyValues values;
    return KSAudiodRequestHeaderOnly(server, 4864, KSReplyLayout::Status, values);
}

int32_t KSAudiodServerCreateCapture(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount)
{
    return dataForDataAndPort(server, 4870, data, dataCount, port, kKSDispositionMakeSend, reply, replyCount);
}

int32_t KSAudiodServerUpdateCapture(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4871, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerServiceControl(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4880, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerServiceLookUp(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t* port, void** reply, uint32_t* replyCount)
{
    KSReplyValues values;
    int32_t result = KSAudiodRequestData(server, 4881, data, dataCount, KSReplyLayout::PortThenData, values);
    if (result == 0) {
        *port = values.port;
        KSAudiodDeliverData(values, reply, replyCount);
    }
    return result;
}

int32_t KSAudiodServerConnectGraphRunner(uint32_t server, const void* data, uint32_t dataCount, uint32_t port,
    uint32_t* replyPort, void** reply, uint32_t* replyCount)
{
    return portAndDataForDataAndPort(server, 4890, data, dataCount, port, replyPort, reply, replyCount);
}

int32_t KSAudiodServerCreateGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4891, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerUpdateGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4892, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerDeleteGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4893, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerGraphForUID(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount)
{
    return KSAudiodRequestDataForData(server, 4894, data, dataCount, reply, replyCount);
}

int32_t KSAudiodServerGraphUIDs(uint32_t server, void** reply, uint32_t* replyCount)
{
    return dataForHeader(server, 4895, reply, replyCount);
}

int32_t KSAudiodServerConnectGraphRegistrar(uint32_t server, const void* data, uint32_t dataCount,
    uint32_t port, uint32_t* replyPort, void** reply, uint32_t* replyCount)
{
    return portAndDataForDataAndPort(server, 4896, data, dataCount, port, replyPort, reply, replyCount);
}

int32_t KSAudiodGraphRunnerCopyState(uint32_t runner, void** reply, uint32_t* replyCount)
{
    return dataForHeader(runner, 5900, reply, replyCount);
}
