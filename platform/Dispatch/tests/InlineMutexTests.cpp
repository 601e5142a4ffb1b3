// InlineMutex: exclusion under contention, and the sleeping waiters an unlock must wake.
#include "platform/Dispatch/InlineMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::dispatch::InlineMutex;

// Every thread but the first finds the lock taken most of the time, so the
// sleeping path runs throughout; a lost wake-up leaves a thread asleep for good.
TEST(InlineMutex, ContendedUpdatesAreAllKeptAndNoWaiterSleepsForGood)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 50000;
    InlineMutex mutex;
    long counter = 0; // Guarded by mutex.
    auto done = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    std::lock_guard lock(mutex);
                    ++counter;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The sleeper can be neither woken nor joined: the test ends here.
        std::fputs("a waiter was never woken\n", stderr);
        std::_Exit(1);
    }
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(InlineMutex, TryLockTakesOnlyAFreeLock)
{
    InlineMutex mutex;
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
    mutex.unlock();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
        const bool taken = mutex.try_lock();
        if (taken)
            mutex.unlock();
        return taken;
    }).get());
}

} // namespace
