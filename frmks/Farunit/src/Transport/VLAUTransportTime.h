// VLAUTransportTime: host-time ticks for the transport's time-outs, and the render threads' period.
#pragma once

#include <cstdint>

struct VLAUMachTimespec {
    uint32_t seconds = 0;
    int32_t nanoseconds = 0;
};

// Through the host timebase (the dispatch clock's). Any thread, real-time safe.
uint64_t VLAUTicksFromSeconds(double seconds);
VLAUMachTimespec VLAUTimespecFromTicks(uint64_t ticks);
uint64_t VLAUNanosecondsFromTicks(uint64_t ticks);

// Gives the calling thread the time-constraint policy of `nanoseconds` a
// period (computation a tenth of it). Linux has no such policy, so the
// period, in ticks truncated to 32 bits, is only kept for the thread.
void VLAUSetThreadPeriod(uint64_t nanoseconds);
// The period last set on the calling thread, in ticks; 0 before any.
uint32_t VLAUCurrentThreadPeriod();
