// HDXStableIOClockTests: periods on the virtual clock, their alignment, and stopping.
#include "HDXStableIOClock.h"

#include "HDXDispatchQueue.h"
#include "HDXTimeBase.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using platform::testing::World;

namespace {

// Start times reported by the IO callback. The callback runs on the clock's queue while the test
// reads from its own thread, so `starts` is touched under `lock`.
struct Calls {
    std::mutex lock;
    std::vector<int64_t> starts;
    // Returns a copy, so the caller can compare it after the lock is released while the callback
    // may append more.
    std::vector<int64_t> snapshot()
    {
        std::lock_guard guard(lock);
        return starts;
    }
};

// Moves the virtual clock to a whole 10 ms, a period boundary of 480 frames at 48 kHz.
void alignToPeriod(World& world)
{
    const auto now = world.now().time_since_epoch();
    // On a boundary the time stays as it is; at 37 ms it moves on by 3 ms.
    if (now % 10ms != 0ms)
        world.advance(10ms - now % 10ms);
}

} // namespace

// Periods of 480 frames at 48 kHz last 10 ms. The callback gets the sample time of the boundary it
// fires for: nothing at 9.999 ms, start + 480 at 10 ms, and three more, 480 apart, in the next 30
// ms.
TEST(HDXStableIOClock, FiresOncePerPeriodAtConsecutiveBoundaries)
{
    World world;
    alignToPeriod(world);
    auto queue = HDXDispatchQueue::initWithName("io clock");
    auto clock = HDXStableIOClock::create(queue, 480, 48000);
    Calls calls;
    const int64_t start = clock->absoluteToSampleTime(HDXTimeBase::absoluteTime());
    // The expected values count whole periods from `start`, so they hold only if it is itself a
    // boundary.
    ASSERT_EQ(start % 480, 0);
    // The callback captures locals by reference, so it must be finished before they go out of
    // scope; the stop, cancel and drain at the end see to that.
    clock->startIO([&](int64_t sampleTime) {
        EXPECT_TRUE(queue->isDispatchedOnCurrentThread());
        std::lock_guard guard(calls.lock);
        calls.starts.push_back(sampleTime);
    });
    // Started exactly on a boundary: the first period is a whole one later.
    world.advance(9999us);
    EXPECT_TRUE(calls.snapshot().empty());
    world.advance(1us);
    EXPECT_EQ(calls.snapshot(), std::vector<int64_t>{start + 480});
    world.advance(30ms);
    EXPECT_EQ(calls.snapshot(), (std::vector<int64_t>{start + 480, start + 960, start + 1440, start + 1920}));

    clock->stopIO();
    // Time for five more periods, so a timer left running would show up in the count.
    world.advance(50ms);
    EXPECT_EQ(calls.snapshot().size(), 4u) << "nothing after stopIO";
    // Cancelled after the clock has stopped, then the remaining work is drained while `calls`
    // still exists.
    queue->cancel();
    world.runUntilIdle();
}

// Starting in mid-period doesn't shift the grid. At 3 ms the clock is 144 frames into its period,
// so the first call is due 7 ms later, at the next multiple of 480, and not a full 10 ms after the
// start.
TEST(HDXStableIOClock, StartingBetweenBoundariesWaitsForTheNextOne)
{
    World world;
    alignToPeriod(world);
    world.advance(3ms);
    auto queue = HDXDispatchQueue::initWithName("io clock");
    auto clock = HDXStableIOClock::create(queue, 480, 48000);
    // -1 stands for no call yet; real boundaries here are positive.
    std::atomic<int64_t> first{-1};
    const int64_t boundary = clock->absoluteToSampleTime(HDXTimeBase::absoluteTime()) - 144 + 480;
    clock->startIO([&](int64_t sampleTime) {
        // A failed exchange overwrites `none` with the stored value, so it is set anew in each
        // call. The exchange succeeds for the first period and leaves `first` alone afterwards.
        int64_t none = -1;
        first.compare_exchange_strong(none, sampleTime);
    });
    world.advance(6999us);
    EXPECT_EQ(first.load(), -1);
    world.advance(1us);
    EXPECT_EQ(first.load(), boundary);
    // Has to come before the next startIO: starting a clock that is running ends the process, as
    // the death test below shows.
    clock->stopIO();
    // Stopped, it may start again.
    clock->startIO([](int64_t) { });
    clock->stopIO();
    queue->cancel();
    world.runUntilIdle();
}

// Missed periods are dropped, not delivered in a burst. The first call begins at 10 ms and sleeps
// until 35 ms, past the boundaries at 20 and 30 ms. One call then reports 30 ms (start + 1440),
// start + 960 is never reported, and 40 ms follows on time.
TEST(HDXStableIOClock, ALatePeriodSkipsTheBoundariesItMissed)
{
    World world;
    alignToPeriod(world);
    auto queue = HDXDispatchQueue::initWithName("io clock");
    auto clock = HDXStableIOClock::create(queue, 480, 48000);
    Calls calls;
    const int64_t start = clock->absoluteToSampleTime(HDXTimeBase::absoluteTime());
    clock->startIO([&](int64_t sampleTime) {
        bool first;
        {
            // The inner block ends the lock before the sleep, so a snapshot need not wait for the
            // overrunning callback.
            std::lock_guard guard(calls.lock);
            first = calls.starts.empty();
            calls.starts.push_back(sampleTime);
        }
        // The first period's work overruns into the fourth.
        if (first)
            platform::dispatch::sleepFor(25ms);
    });
    // The first step brings the callback into its sleep; the second covers its end at 35 ms and
    // the boundary at 40 ms.
    world.advance(10ms);
    world.advance(30ms);
    // Back at 35 ms, the clock reports the period it is in (30 ms), then goes on at 40 ms.
    EXPECT_EQ(calls.snapshot(), (std::vector<int64_t>{start + 480, start + 1440, start + 1920}));
    clock->stopIO();
    queue->cancel();
    world.runUntilIdle();
}

// Misuse of startIO ends the process with a message instead of returning an error.
TEST(HDXStableIOClockDeathTest, StartingTwiceStopsTheProcess)
{
    // In this style the child process runs the test binary again up to the death statement instead
    // of continuing from a bare fork, which matters where threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The World is made inside the statement, so it belongs to the process that dies. The first
    // startIO must succeed for the second to give this message.
    EXPECT_DEATH(
        {
            World world;
            auto clock = HDXStableIOClock::create(HDXDispatchQueue::initWithName("io clock"), 480, 48000);
            clock->startIO([](int64_t) { });
            clock->startIO([](int64_t) { });
        },
        "already running");
    // A null callable is refused at the start itself, before a period could try to call it.
    EXPECT_DEATH(
        {
            World world;
            auto clock = HDXStableIOClock::create(HDXDispatchQueue::initWithName("io clock"), 480, 48000);
            clock->startIO(nullptr);
        },
        "needs an IO callable");
}
