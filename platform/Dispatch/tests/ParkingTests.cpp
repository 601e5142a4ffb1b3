// ParkingTests: wake-ups racing parks and their timeouts.
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace platform::dispatch;

TEST(Parking, AWakeUpGivenBeforeTheParkIsTakenOnceAndOnlyOnce)
{
    ThreadRecord& me = currentThread();
    Scheduler& scheduler = Scheduler::shared();
    scheduler.unpark(me);
    scheduler.unpark(me);
    EXPECT_TRUE(scheduler.park(me, clock_control::realNow(), "a wake-up already given"));
    EXPECT_FALSE(scheduler.park(me, clock_control::realNow(), "no second wake-up"));
    scheduler.unpark(me);
    EXPECT_TRUE(scheduler.takeWakeUp(me));
    EXPECT_FALSE(scheduler.takeWakeUp(me));
}

// Two managed threads hand a turn back and forth, each waking the other. Half
// of the waits end at once on a real deadline already passed, so wake-ups
// race timeouts; the other half wait without one, so a lost wake-up hangs
// the test. Every wake-up and timeout counts its thread active once: at the
// end the count is back where it was.
TEST(Parking, WakeUpsRacingTimeoutsAreNeitherLostNorCountedTwice)
{
    constexpr int kRounds = 20000;
    Scheduler& scheduler = Scheduler::shared();
    const int activeBefore = scheduler.activeCount();
    std::atomic<int> turn{0};
    std::atomic<ThreadRecord*> records[2] = {nullptr, nullptr};
    std::atomic<int> finished{0};
    auto player = [&](int side) {
        ThreadRecord& me = currentThread();
        records[side] = &me;
        while (!records[1 - side].load())
            std::this_thread::yield();
        ThreadRecord& other = *records[1 - side].load();
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() % 2 != side)
                scheduler.park(me, round % 2 ? clock_control::realNow() : kDistantFuture, "the other player's turn");
            turn.fetch_add(1);
            scheduler.unpark(other);
        }
        // The other's last wake-up may still be on its way to this record.
        finished.fetch_add(1);
        while (finished.load() < 2)
            std::this_thread::yield();
    };
    auto first = Thread::start("test.player.0", [&] { player(0); });
    auto second = Thread::start("test.player.1", [&] { player(1); });
    first->join();
    second->join();
    EXPECT_EQ(turn.load(), 2 * kRounds);
    EXPECT_EQ(scheduler.activeCount(), activeBefore);
}
