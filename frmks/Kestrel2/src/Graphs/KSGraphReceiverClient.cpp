// KSGraphReceiverClient: 6000 and 6001 as one-way sends.
#include "KSGraphReceiverClient.h"

#include "KSAudiodWire.h"

#include "platform/Mach/Mach.h"

#include <chrono>

int32_t KSGraphReceiverSenderStateDidUpdate(uint32_t receiver)
{
    KSMessageHeader header;
    header.bits = kKSOneWayBits;
    header.size = sizeof(header);
    header.remotePort = receiver;
    header.id = 6000;
    return platform::mach::send(&header, platform::mach::kWaitForever);
}

int32_t KSGraphReceiverProcessSenderIOBuffer(uint32_t receiver, const float* samples, uint32_t sampleCount,
    uint64_t absoluteTime, int64_t sampleTime, uint32_t channelCount, uint32_t frameCount, double sampleRate,
    uint32_t sendTimeoutMilliseconds)
{
    KSGraphReceiverBuffer6001 message;
    message.header.bits = kKSOneWayBits | kKSMessageComplex;
    message.header.size = sizeof(message);
    message.header.remotePort = receiver;
    message.header.id = 6001;
    message.samples = KSAudiodOOL(samples, sampleCount * uint32_t(sizeof(float)));
    message.absoluteTime = absoluteTime;
    message.sampleTime = sampleTime;
    message.channelCount = channelCount;
    message.frameCount = frameCount;
    message.sampleRate = sampleRate;
    message.sampleCount = sampleCount;
    return platform::mach::send(&message.header, std::chrono::milliseconds(sendTimeoutMilliseconds));
}
