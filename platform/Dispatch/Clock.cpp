// Clock: the real and the virtual monotonic clock and the host timebase.
#include "platform/Dispatch/Clock.h"

#include <atomic>
#include <ctime>

#include "platform/Foundation/Check.h"

namespace platform::dispatch {

namespace {

// Answers requests for monotonic time, wall dates and host ticks, either from the system clocks or
// from process-wide atomics, as s_virtual selects on each call. Host ticks are monotonic
// nanoseconds passed through the packed timebase, so they follow whichever clock is in use.
// useVirtualClock() must come before setVirtualNow(), which is then the only thing that moves
// virtual time. useRealClock() returns to the system clocks and a 1/1 ratio.
std::atomic<bool> s_virtual{false};
std::atomic<int64_t> s_virtualNow{0};
// Numerator in the high half, denominator in the low half, so one load reads both.
std::atomic<uint64_t> s_timebase{(uint64_t{1} << 32) | 1};

// The wall date the virtual clock's start corresponds to: 2024-01-01 00:00:00 UTC.
constexpr int64_t kVirtualWallStartSeconds = 1704067200;
std::atomic<int64_t> s_virtualStart{0};

int64_t readMonotonic() noexcept
{
    timespec spec{};
    clock_gettime(CLOCK_MONOTONIC, &spec);
    return int64_t(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec;
}

// Multiplies before dividing to keep precision, in 128 bits because the product can exceed 64. The
// division rounds down, so a round trip can lose time: at 125/3, 1 tick gives 41 ns, and 41 ns
// gives 123 / 125 = 0 ticks. `divide` must not be zero, which useVirtualClock() checks.
uint64_t scale(uint64_t value, uint32_t multiply, uint32_t divide) noexcept
{
    if (multiply == divide)
        return value;
    unsigned __int128 product = static_cast<unsigned __int128>(value) * multiply;
    return static_cast<uint64_t>(product / divide);
}

} // namespace

MonotonicClock::time_point MonotonicClock::now() noexcept
{
    if (s_virtual.load(std::memory_order_acquire))
        return time_point(duration(s_virtualNow.load(std::memory_order_acquire)));
    return time_point(duration(readMonotonic()));
}

std::chrono::system_clock::time_point wallNow() noexcept
{
    if (s_virtual.load(std::memory_order_acquire)) {
        // Only the distance from the start counts: started at 5 s and now at 7 s, the wall date
        // reads 00:00:02 on the fixed day.
        int64_t elapsed = s_virtualNow.load(std::memory_order_acquire) - s_virtualStart.load(std::memory_order_relaxed);
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(kVirtualWallStartSeconds) + std::chrono::nanoseconds(elapsed)));
    }
    timespec spec{};
    clock_gettime(CLOCK_REALTIME, &spec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec)));
}

Timebase timebase() noexcept
{
    uint64_t packed = s_timebase.load(std::memory_order_relaxed);
    return Timebase{static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
}

uint64_t hostTimeToNanoseconds(uint64_t ticks) noexcept
{
    Timebase base = timebase();
    return scale(ticks, base.numerator, base.denominator);
}

uint64_t nanosecondsToHostTime(uint64_t nanoseconds) noexcept
{
    Timebase base = timebase();
    return scale(nanoseconds, base.denominator, base.numerator);
}

uint64_t hostTime() noexcept
{
    return nanosecondsToHostTime(static_cast<uint64_t>(MonotonicClock::now().time_since_epoch().count()));
}

namespace clock_control {

void useVirtualClock(TimePoint start, Timebase base)
{
    platform::check(base.numerator != 0 && base.denominator != 0, "a timebase has no zero terms");
    s_timebase.store((uint64_t{base.numerator} << 32) | base.denominator, std::memory_order_relaxed);
    s_virtualStart.store(start.time_since_epoch().count(), std::memory_order_relaxed);
    s_virtualNow.store(start.time_since_epoch().count(), std::memory_order_release);
    // Stored last, with release: a reader that sees true through its acquire load also sees the
    // start, the current time and the timebase stored above.
    s_virtual.store(true, std::memory_order_release);
}

void setVirtualNow(TimePoint now)
{
    platform::check(s_virtual.load(), "the virtual clock moves only while it is in use");
    int64_t value = now.time_since_epoch().count();
    // An equal value passes, so setting the same time twice is allowed.
    platform::check(value >= s_virtualNow.load(), "the virtual clock never goes back");
    s_virtualNow.store(value, std::memory_order_release);
}

void useRealClock()
{
    s_virtual.store(false, std::memory_order_release);
    s_timebase.store((uint64_t{1} << 32) | 1, std::memory_order_relaxed);
}

bool isVirtual() noexcept
{
    return s_virtual.load(std::memory_order_acquire);
}

TimePoint realNow() noexcept
{
    return TimePoint(Duration(readMonotonic()));
}

} // namespace clock_control

} // namespace platform::dispatch
