// TimerTests: deadlines, intervals, coalescing and cancellation on the virtual clock.
#include "platform/Dispatch/Timer.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

namespace {

std::shared_ptr<Timer> startTimer(std::shared_ptr<Queue> queue, Duration first, Duration interval,
    std::function<void()> handler)
{
    auto timer = Timer::create(std::move(queue));
    timer->setHandler(std::move(handler));
    timer->schedule(MonotonicClock::now() + first, interval);
    return timer;
}

} // namespace

TEST(Timer, FiresAtItsDeadlineThenOncePerInterval)
{
    struct Row {
        const char* name;
        Duration interval;
        Duration advance;
        int fires;
    };
    const Row rows[] = {
        {"before the deadline", 0ms, 99ms, 0},
        {"one-shot at the deadline", 0ms, 100ms, 1},
        {"one-shot long after", 0ms, 10s, 1},
        {"periodic, just before the second", 100ms, 199ms, 1},
        {"periodic, ten intervals", 100ms, 1000ms, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        std::atomic<int> fires{0};
        auto timer = startTimer(Queue::createSerial("test.timer"), 100ms, row.interval, [&] { ++fires; });
        world.advance(row.advance);
        EXPECT_EQ(fires.load(), row.fires);
    }
}

TEST(Timer, PeriodsThatComeWhileTheQueueIsBusyAreCoalesced)
{
    World world;
    auto queue = Queue::createSerial("test.busy");
    Semaphore release;
    queue->async([&] { release.wait(); });
    std::atomic<int> calls{0};
    std::atomic<uint64_t> count{0};
    std::shared_ptr<Timer> timer = Timer::create(queue);
    timer->setHandler([&] {
        ++calls;
        count = timer->firedCount();
    });
    timer->schedule(MonotonicClock::now() + 10ms, 10ms);
    world.advance(35ms);
    EXPECT_EQ(calls.load(), 0);
    release.signal();
    world.runUntilIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(count.load(), 3u);
    world.advance(5ms);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(count.load(), 1u);
    timer->cancel();
}

TEST(Timer, CancelStopsFiringAndRunsTheCancelHandlerOnce)
{
    World world;
    std::atomic<int> fires{0};
    std::atomic<int> cancels{0};
    auto timer = startTimer(Queue::createSerial("test.cancel"), 10ms, 10ms, [&] { ++fires; });
    timer->setCancelHandler([&] { ++cancels; });
    world.advance(25ms);
    timer->cancel();
    timer->cancel();
    world.advance(100ms);
    EXPECT_EQ(fires.load(), 2);
    EXPECT_EQ(cancels.load(), 1);
}

TEST(Timer, RescheduleReplacesTheEarlierDeadline)
{
    World world;
    std::atomic<int> fires{0};
    auto timer = startTimer(Queue::main(), 100ms, 0ms, [&] { ++fires; });
    world.advance(50ms);
    timer->schedule(MonotonicClock::now() + 100ms);
    world.advance(99ms);
    EXPECT_EQ(fires.load(), 0);
    world.advance(1ms);
    EXPECT_EQ(fires.load(), 1);
}

TEST(Timer, RecordsItsLeewayAndStillFiresAtTheDeadline)
{
    World world;
    std::atomic<int> fires{0};
    auto timer = Timer::create(Queue::main());
    timer->setHandler([&] { ++fires; });
    timer->schedule(MonotonicClock::now() + 420s, 0s, 5s);
    EXPECT_EQ(timer->leeway(), 5s);
    world.advance(420s - 1ms);
    EXPECT_EQ(fires.load(), 0);
    world.advance(1ms);
    EXPECT_EQ(fires.load(), 1);
}
