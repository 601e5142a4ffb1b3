// Clock: host ticks, monotonic nanoseconds and the wall date, real or virtual.
#pragma once

// Every reading of time in system and stand-in code goes through here, never
// through std::chrono::steady_clock or system_clock directly, so that a test
// World can replace the clock with a virtual one that moves only when the test
// says so.
//
//     using namespace std::chrono_literals;
//     auto deadline = platform::dispatch::MonotonicClock::now() + 250ms;
//     uint64_t ticks = platform::dispatch::hostTime();
//     uint64_t ns = platform::dispatch::hostTimeToNanoseconds(ticks);
//
// Host ticks relate to nanoseconds by the timebase: nanoseconds = ticks ×
// numerator / denominator. Production uses 1/1; a World may set another ratio
// (125/3, say) so that conversion code runs with a real ratio.

#include <chrono>
#include <cstdint>

namespace platform::dispatch {

using Duration = std::chrono::nanoseconds;

// The monotonic clock: CLOCK_MONOTONIC when real, the World's clock under test.
// Meets the standard Clock requirements, so std::chrono arithmetic works on it.
struct MonotonicClock {
    using rep = int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<MonotonicClock, duration>;
    static constexpr bool is_steady = true;

    // Any thread, real-time safe.
    static time_point now() noexcept;
};

using TimePoint = MonotonicClock::time_point;

// A deadline that never comes.
inline constexpr TimePoint kDistantFuture = TimePoint::max();

// The wall date: seconds since 1970 as system_clock, shifted along with the
// virtual clock under test (the wall date starts at a fixed day there).
std::chrono::system_clock::time_point wallNow() noexcept;

// Ticks of the host clock per the timebase below.
struct Timebase {
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    friend bool operator==(const Timebase&, const Timebase&) = default;
};

// Any thread, real-time safe.
Timebase timebase() noexcept;
uint64_t hostTime() noexcept;
uint64_t hostTimeToNanoseconds(uint64_t ticks) noexcept;
uint64_t nanosecondsToHostTime(uint64_t nanoseconds) noexcept;

// The clock's seam for the test World; not for system code.
namespace clock_control {
// Switches to a virtual clock that reads `start` until moved.
void useVirtualClock(TimePoint start, Timebase base);
// Moves the virtual clock forward (never back).
void setVirtualNow(TimePoint now);
// Back to the real monotonic clock with a 1/1 timebase.
void useRealClock();
bool isVirtual() noexcept;
// Reads CLOCK_MONOTONIC whatever the mode: for watchdogs and real waits only.
TimePoint realNow() noexcept;
} // namespace clock_control

} // namespace platform::dispatch
