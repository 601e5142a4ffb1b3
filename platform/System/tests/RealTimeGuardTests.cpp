// RealTimeGuardTests: what the guard counts inside real-time regions, and what it lets pass outside them.
#include "platform/System/testing/RealTimeGuard.h"

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/System/RealTimeRegion.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

using platform::system::RealTimeRegion;
using platform::system::testing::RealTimeGuard;

// Runs each row's work twice under a fresh guard: first outside a region, where the counts must
// stay 0, then inside a RealTimeRegion on a new thread, where they must match the row. The counts
// add up in the guard, so the second comparison is exact only because the first run left nothing
// behind. The test is skipped where the guard cannot count.
TEST(RealTimeGuard, CountsHeapCallsAndLocksOnlyInsideRegions)
{
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the same functions";
    // plainLocks is the part of locks taken on standard mutexes. A priority-inheriting mutex adds
    // to locks alone, so locking it once and trying it once gives 2 and 0.
    struct Row {
        const char* name;
        void (*work)();
        uint64_t heapCalls;
        uint64_t locks;
        uint64_t plainLocks;
    };
    // Static, so that the lambdas can use them without a capture; a lambda that captures does not
    // convert to the plain function pointer in Row.
    static std::mutex mutex;
    static std::recursive_mutex recursive;
    static std::shared_mutex shared;
    static platform::concurrency::PriorityInheritingMutex inheriting;
    static platform::concurrency::RecursivePriorityInheritingMutex recursiveInheriting;
    const Row rows[] = {
        {"a new and a delete", [] { delete new (std::nothrow) int(1); }, 2, 0, 0},
        {"a vector that grows", [] { std::vector<int> values; values.push_back(1); }, 2, 0, 0},
        {"a mutex", [] { std::lock_guard lock(mutex); }, 0, 1, 1},
        {"a recursive mutex taken twice", [] { std::lock_guard outer(recursive); std::lock_guard inner(recursive); }, 0, 2, 2},
        {"a shared lock and an exclusive one", [] { { std::shared_lock lock(shared); } std::unique_lock lock(shared); }, 0, 2, 2},
        {"a priority-inheriting mutex, and tried", [] { { std::lock_guard lock(inheriting); } (void)inheriting.try_lock(); inheriting.unlock(); }, 0, 2, 0},
        {"a recursive priority-inheriting mutex taken twice",
            [] { std::lock_guard outer(recursiveInheriting); std::lock_guard inner(recursiveInheriting); }, 0, 2, 0},
        {"arithmetic", [] { volatile int value = 1; value = value + 1; }, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RealTimeGuard guard;
        row.work();
        EXPECT_EQ(guard.heapCalls(), 0u) << "outside a region nothing counts";
        EXPECT_EQ(guard.locks(), 0u);
        // The region opens inside the thread's body, which keeps the allocations of starting a
        // thread out of the counts. After join the counts are final.
        std::thread([&] {
            RealTimeRegion region;
            row.work();
        }).join();
        EXPECT_EQ(guard.heapCalls(), row.heapCalls) << guard.report();
        EXPECT_EQ(guard.locks(), row.locks) << guard.report();
        EXPECT_EQ(guard.plainLocks(), row.plainLocks) << guard.report();
        const auto threads = guard.threads();
        // The arithmetic row sums to 0 and is left out, as it gives the guard no thread to list.
        if (row.heapCalls + row.locks > 0) {
            ASSERT_EQ(threads.size(), 1u);
            EXPECT_NE(threads[0].thread, 0);
            EXPECT_FALSE(guard.report().empty());
        }
    }
}
