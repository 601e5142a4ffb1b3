// KSGraphReceiverClient: the one-way senders of the graph receiver family (6000, 6001).
#pragma once

#include <cstdint>

// 6000: header only, sent without time-out. Returns the send's code.
[[nodiscard]] int32_t KSGraphReceiverSenderStateDidUpdate(uint32_t receiver);

// 6001: one buffer of `sampleCount` interleaved floats (channels × frames),
// copied out of line; `samples` stays the caller's whatever happens. A receiver
// whose queue is full fails the send at once with MACH_SEND_TIMED_OUT when the
// time-out is 0.
[[nodiscard]] int32_t KSGraphReceiverProcessSenderIOBuffer(uint32_t receiver, const float* samples,
    uint32_t sampleCount, uint64_t absoluteTime, int64_t sampleTime, uint32_t channelCount,
    uint32_t frameCount, double sampleRate, uint32_t sendTimeoutMilliseconds);
