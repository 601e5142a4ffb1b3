// autimebase: the C host timebase used by the audio clocks.
#pragma once

#include <cstdint>

// Host ticks convert to nanoseconds as ticks × numerator / denominator. Every
// function is safe on a real-time thread; none allocates or locks, except
// autimebase_get_shared's first call and autimebase_create/destroy.
extern "C" {

struct autimebase {
    double frequency;      // Host ticks per second: denominator / numerator × 1e9.
    uint32_t numerator;
    uint32_t denominator;
};

// The process-wide record, made on first use and never freed.
const autimebase* autimebase_get_shared(void);
autimebase* autimebase_create(void);
void autimebase_destroy(autimebase* timebase);

double autimebase_frequency(const autimebase* timebase);
// The current host time; the record is not consulted.
uint64_t autimebase_abstime(const autimebase* timebase);
uint64_t autimebase_nanoseconds(const autimebase* timebase);
uint64_t autimebase_abstime_to_nanoseconds(const autimebase* timebase, uint64_t abstime);
uint64_t autimebase_nanoseconds_to_abstime(const autimebase* timebase, uint64_t nanoseconds);

}
