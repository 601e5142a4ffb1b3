// HDXCaptureIO: what an IO context needs of a capture it drives.
#pragma once

#include <cstdint>

// The capture implements it. Everything is called on the session runner's
// queue; the cycle calls from its processing cycle, before the input nodes
// (prepare) and after them (complete).
class HDXCaptureIO {
public:
    virtual ~HDXCaptureIO() = default;

    virtual void preflightIO() = 0;
    virtual void startIOWithFrameCount(uint32_t frameCount, double sampleRate) = 0;
    virtual void prepareIOCycle(uint64_t sampleTime) noexcept = 0;
    virtual void completeIOCycle(uint64_t sampleTime) noexcept = 0;
    virtual void stopIO() = 0;
};
