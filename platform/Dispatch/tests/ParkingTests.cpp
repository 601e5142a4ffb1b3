// ParkingTests: wake-ups racing parks and their timeouts, and wake-ups a monitor gives after its lock.
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"

#include <atomic>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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

// As above, with one player parked on descriptors: the other hands it the turn by a wake-up, which writes its
// eventfd, or by a byte on a pipe it watches, a real event nobody claims, so that it counts itself active again.
// Neither is lost, racing each other or a timeout, and each counts the player active once.
TEST(Parking, WakeUpsAndReadyDescriptorsEndAParkOnDescriptorsOnce)
{
    constexpr int kRounds = 20000;
    Scheduler& scheduler = Scheduler::shared();
    const int activeBefore = scheduler.activeCount();
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(epollFd, 0);
    ASSERT_GE(wakeFd, 0);
    for (auto [fd, key] : {std::pair{wakeFd, uint64_t(0)}, std::pair{ends[0], uint64_t(1)}}) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = key;
        ASSERT_EQ(epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event), 0);
    }
    std::atomic<int> turn{0};
    std::atomic<ThreadRecord*> records[2] = {nullptr, nullptr};
    std::atomic<int> finished{0};
    std::atomic<int> readyEnds{0};
    auto player = [&](int side) {
        ThreadRecord& me = currentThread();
        records[side] = &me;
        while (!records[1 - side].load())
            std::this_thread::yield();
        ThreadRecord& other = *records[1 - side].load();
        epoll_event events[4];
        PollWait poll;
        poll.epollFd = epollFd;
        poll.wakeFd = wakeFd;
        poll.events = events;
        poll.capacity = 4;
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() % 2 != side) {
                const TimePoint deadline = round % 2 ? clock_control::realNow() : kDistantFuture;
                if (side == 1) {
                    scheduler.park(me, deadline, "the other player's turn");
                    continue;
                }
                scheduler.park(me, deadline, "the other player's turn, or a byte", &poll);
                if (poll.ready > 0) {
                    readyEnds.fetch_add(1);
                    char bytes[16];
                    while (read(ends[0], bytes, sizeof bytes) > 0) {
                    }
                }
            }
            turn.fetch_add(1);
            if (side == 1 && round % 3 == 0)
                EXPECT_EQ(write(ends[1], "t", 1), 1);
            else
                scheduler.unpark(other);
        }
        finished.fetch_add(1);
        while (finished.load() < 2)
            std::this_thread::yield();
    };
    auto first = Thread::start("test.poller", [&] { player(0); });
    auto second = Thread::start("test.player", [&] { player(1); });
    first->join();
    second->join();
    EXPECT_EQ(turn.load(), 2 * kRounds);
    EXPECT_GT(readyEnds.load(), 0) << "no park ended on the pipe";
    EXPECT_EQ(scheduler.activeCount(), activeBefore);
    for (int fd : {ends[0], ends[1], epollFd, wakeFd})
        close(fd);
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
