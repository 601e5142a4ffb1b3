// ClockTests: the virtual clock, host-time conversions and thread names.
#include "platform/Dispatch/Clock.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

// Both the monotonic and the wall clock are under test: a wall clock still on real time could not
// show a difference of exactly 1500 ms.
TEST(Clock, VirtualTimeMovesOnlyWhenTheWorldAdvances)
{
    World world;
    TimePoint start = MonotonicClock::now();
    auto wallStart = wallNow();
    EXPECT_EQ(MonotonicClock::now(), start);
    world.advance(1500ms);
    EXPECT_EQ(MonotonicClock::now() - start, 1500ms);
    EXPECT_EQ(wallNow() - wallStart, 1500ms);
}

TEST(Clock, HostTimeFollowsTheTimebase)
{
    struct Row {
        const char* name;
        Timebase base;
        uint64_t ticks;
        uint64_t nanoseconds;
    };
    // Nanoseconds are ticks × first / second of the base: 3 ticks make 3 × 125 / 3 = 125, and 1
    // tick makes 41.67, cut to 41.
    const Row rows[] = {
        {"one to one", {1, 1}, 123456789, 123456789},
        {"125/3", {125, 3}, 3, 125},
        {"125/3 truncates toward zero", {125, 3}, 1, 41},
        // ticks × 125 overflows 64 bits; the product must not wrap.
        {"125/3 beyond 64-bit products", {125, 3}, 0x0200000000000000ull, 0x5355555555555555ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The timebase is set when a World is made, so each row needs its own; the last row's
        // World has ended by then, as only one may exist.
        World world(World::Options{row.base});
        EXPECT_EQ(timebase(), row.base);
        EXPECT_EQ(hostTimeToNanoseconds(row.ticks), row.nanoseconds);
        uint64_t back = nanosecondsToHostTime(row.nanoseconds);
        // The way back may lose a tick but must not gain one: 1 tick gives 41 ns, which is only
        // 0.98 of a tick.
        EXPECT_LE(back, row.ticks);
        EXPECT_EQ(hostTime(), nanosecondsToHostTime(uint64_t(MonotonicClock::now().time_since_epoch().count())));
    }
}

TEST(Clock, HostTimeAdvancesWithTheVirtualClock)
{
    // The start, one hour or 3.6e12 ns, is a whole 86,400,000,000 ticks at 125/3, so no rounding
    // blurs the difference below.
    World world(World::Options{{125, 3}});
    uint64_t before = hostTime();
    world.advance(1s);
    EXPECT_EQ(hostTime() - before, 24'000'000u);  // 1e9 ns × 3 / 125
}

TEST(Thread, KernelNamesAreCutAtFifteenBytesOnCharacterBoundaries)
{
    struct Row {
        const char* name;
        const char* full;
        const char* kernel;
    };
    // A Linux thread name holds 15 bytes and a terminator. In the last row a two-byte character
    // fills bytes 15 and 16, so it goes as a whole and 14 bytes remain.
    const Row rows[] = {
        {"short", "HDXProcess", "HDXProcess"},
        {"fifteen bytes", "HDXDeviceManage", "HDXDeviceManage"},
        {"sixteen bytes", "HDXDeviceManager", "HDXDeviceManage"},
        {"multibyte at the cut", "abcdefghijklmn\xc3\xa9z", "abcdefghijklmn"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kernelThreadName(row.full), row.kernel);
    }
}

TEST(Thread, ManagedThreadKeepsItsFullName)
{
    World world;
    std::string seen;
    // The name has 23 bytes, so it cannot come back whole from the kernel's copy.
    auto thread = Thread::start("TNAudioMediaKeyListener", [&] { seen = currentThreadName(); });
    thread->join();
    EXPECT_EQ(seen, "TNAudioMediaKeyListener");
    EXPECT_TRUE(isMainThread());
}
