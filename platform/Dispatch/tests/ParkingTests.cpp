// ParkingTests: wake-ups racing parks and their timeouts, and wake-ups a monitor gives after its lock.
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"

#include <atomic>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using namespace platform::dispatch;
using platform::testing::World;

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

namespace {

// Managed threads waiting on one monitor until `open`, each telling when it got past.
struct Waiters {
    Monitor monitor;
    bool open = false; // Guarded by monitor.
    std::atomic<int> waiting{0};
    std::atomic<int> through{0};
    std::vector<std::unique_ptr<Thread>> threads;

    explicit Waiters(int count)
    {
        for (int index = 0; index < count; ++index) {
            threads.push_back(Thread::start("test.waiter", [this] {
                auto lock = monitor.lock();
                ++waiting;
                monitor.wait(lock, [this] { return open; }, "the monitor to open");
                ++through;
            }));
        }
    }
    ~Waiters()
    {
        for (auto& thread : threads)
            thread->join();
    }
};

// Tells when its thread ends; first used after the thread's record is made,
// so destroyed just before the record.
struct Ending {
    std::atomic<bool>* flag = nullptr;
    ~Ending()
    {
        if (flag)
            flag->store(true);
    }
};
thread_local Ending t_ending;

} // namespace

TEST(Monitor, WakeUpsCollectedUnderTheLockReachTheirThreadsOnlyOnceTheyGoAway)
{
    // More waiters than a collection keeps: those beyond it wake at once.
    for (int count : {1, 6}) {
        SCOPED_TRACE(count);
        World world;
        Waiters waiters(count);
        world.runUntil([&] { return waiters.waiting == count; });
        world.runUntilIdle();
        {
            Monitor::Wakeups wakeups;
            {
                auto lock = waiters.monitor.lock();
                waiters.open = true;
                waiters.monitor.notifyAll(wakeups);
            }
            const int early = std::max(0, count - 4);
            world.runUntil([&] { return waiters.through == early; });
            world.runUntilIdle();
            EXPECT_EQ(waiters.through.load(), early);
            // The held threads still count as idle, so the world stays quiet.
            EXPECT_TRUE(Scheduler::shared().isQuiescent());
        }
        world.runUntil([&] { return waiters.through == count; });
    }
}

// A thread may leave its wait before a wake-up decided for it is given (a
// stray wake-up lets it see it was notified) and end. Its record must stay
// until the wake-up is given, which then touches no freed memory (ASan).
TEST(Monitor, AThreadThatEndsBeforeItsHeldWakeUpKeepsItsRecordUntilThen)
{
    struct Shared {
        Monitor monitor;
        bool open = false; // Guarded by monitor.
        std::atomic<ThreadRecord*> record{nullptr};
        std::atomic<bool> ending{false};
    } shared;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, [](void* argument) -> void* {
        auto& shared = *static_cast<Shared*>(argument);
        auto lock = shared.monitor.lock();
        shared.record = &currentThread();
        t_ending.flag = &shared.ending;
        shared.monitor.wait(lock, [&] { return shared.open; }, "the monitor to open");
        return nullptr;
    }, &shared), 0);
    while (!shared.record.load())
        std::this_thread::yield();
    auto wakeups = std::make_unique<Monitor::Wakeups>();
    {
        auto lock = shared.monitor.lock();
        shared.open = true;
        shared.monitor.notifyAll(*wakeups);
    }
    Scheduler::shared().unpark(*shared.record.load());
    while (!shared.ending.load())
        std::this_thread::yield();
    // Give the thread every chance to drop its record first; it must not.
    bool joined = false;
    for (int tries = 0; tries < 10000 && !joined; ++tries) {
        joined = pthread_tryjoin_np(thread, nullptr) == 0;
        std::this_thread::yield();
    }
    wakeups.reset();
    if (!joined)
        pthread_join(thread, nullptr);
}
