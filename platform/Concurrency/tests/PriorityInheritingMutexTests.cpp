// PriorityInheritingMutexTests: a thread holding the lock runs at the priority of a real-time thread that waits for it; a plain mutex leaves it where it was.
#include "platform/Concurrency/PriorityInheritingMutex.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

using platform::concurrency::PriorityInheritingMutex;
using platform::concurrency::RecursivePriorityInheritingMutex;

namespace {

// The scheduler's view of a thread: its state letter and its effective
// priority, which for a real-time thread is -1 minus the real-time priority
// it runs at, inherited or not (sched_getparam tells only the one it was given).
struct Scheduled {
    char state = '?';
    long priority = 0;
};

Scheduled scheduled(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields count from after its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    Scheduled result;
    fields >> result.state;
    std::string skipped;
    for (int field = 4; field < 18; ++field)
        fields >> skipped;
    fields >> result.priority;
    return result;
}

bool runAtRealTimePriority(int priority)
{
    sched_param parameter {};
    parameter.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

// Waits, without a timed sleep, until `condition` holds or a generous bound passes.
bool eventually(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

constexpr int kHolderPriority = 5;
constexpr int kWaiterPriority = 30;

// The holder, at a low real-time priority, takes the lock; a waiter at a
// higher one blocks on it; the holder reads its own effective priority.
template<typename Mutex>
long holderPriorityWhileAWaiterBlocks(Mutex& mutex, bool& permitted)
{
    std::atomic<pid_t> holderID {0};
    std::atomic<pid_t> waiterID {0};
    std::atomic<bool> held {false};
    std::atomic<bool> release {false};
    std::atomic<bool> refused {false};
    long seen = 0;
    std::thread holder([&] {
        if (!runAtRealTimePriority(kHolderPriority)) {
            refused = true;
            held = true;
            return;
        }
        holderID = pid_t(gettid());
        std::lock_guard lock(mutex);
        held = true;
        eventually([&] { return release.load(); });
    });
    eventually([&] { return held.load(); });
    if (refused) {
        holder.join();
        permitted = false;
        return 0;
    }
    std::thread waiter([&] {
        if (!runAtRealTimePriority(kWaiterPriority))
            refused = true;
        waiterID = pid_t(gettid());
        std::lock_guard lock(mutex);
    });
    // Once the waiter sleeps in the kernel it waits for the lock, and any inheritance has happened.
    EXPECT_TRUE(eventually([&] { return waiterID.load() != 0 && scheduled(waiterID).state == 'S'; }));
    seen = scheduled(holderID).priority;
    release = true;
    holder.join();
    waiter.join();
    permitted = !refused;
    return seen;
}

} // namespace

TEST(PriorityInheritingMutex, AHolderRunsAtThePriorityOfTheThreadWaitingForIt)
{
    struct Row {
        const char* name;
        std::function<long(bool&)> run;
        int expectedPriority;
    };
    const Row rows[] = {
        {"plain mutex", [](bool& permitted) { std::mutex mutex; return holderPriorityWhileAWaiterBlocks(mutex, permitted); },
            kHolderPriority},
        {"priority-inheriting mutex",
            [](bool& permitted) { PriorityInheritingMutex mutex; return holderPriorityWhileAWaiterBlocks(mutex, permitted); },
            kWaiterPriority},
        {"recursive one",
            [](bool& permitted) {
                RecursivePriorityInheritingMutex mutex;
                return holderPriorityWhileAWaiterBlocks(mutex, permitted);
            },
            kWaiterPriority},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool permitted = true;
        const long priority = row.run(permitted);
        if (!permitted)
            GTEST_SKIP() << "this system refuses real-time scheduling";
        EXPECT_EQ(priority, -1 - row.expectedPriority);
    }
}

TEST(PriorityInheritingMutex, ExcludesOtherThreadsAndARecursiveOneIsTakenAgainByItsHolder)
{
    PriorityInheritingMutex mutex;
    RecursivePriorityInheritingMutex recursive;
    {
        std::lock_guard lock(mutex);
        bool otherGotIt = true;
        std::thread([&] { otherGotIt = mutex.try_lock(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();

    std::lock_guard outer(recursive);
    EXPECT_TRUE(recursive.try_lock());
    recursive.unlock();
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = recursive.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt);

    // Many threads at once lose no increment.
    long counter = 0;
    std::thread threads[4];
    for (auto& thread : threads)
        thread = std::thread([&] {
            for (int step = 0; step < 10000; ++step) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

TEST(PriorityInheritingMutexDeathTest, UnlockingAMutexNobodyHoldsStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PriorityInheritingMutex mutex;
            mutex.unlock();
        },
        "PriorityInheritingMutex: unlock");
}
