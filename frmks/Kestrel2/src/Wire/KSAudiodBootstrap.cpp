// KSAudiodBootstrap: request 4600 with its time-outs and a reply port of its own.
#include "KSAudiodBootstrap.h"

#include "KSAudiodRequest.h"

#include <chrono>

int32_t KSAudiodBootstrapConnect(uint32_t bootstrapPort, uint32_t timeoutMilliseconds, const uint8_t* bytes,
    uint32_t byteCount, uint32_t* serverPort)
{
    KSAudiodCallOptions options;
    options.sendTimeout = std::chrono::milliseconds(timeoutMilliseconds);
    options.receiveTimeout = std::chrono::milliseconds(timeoutMilliseconds);
    options.ownReplyPort = true;
    KSReplyValues values;
    int32_t result
        = KSAudiodRequestData(bootstrapPort, 4600, bytes, byteCount, KSReplyLayout::Port, values, options);
    if (result == 0 && serverPort)
        *serverPort = values.port;
    return result;
}
