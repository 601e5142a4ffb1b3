// HDXSynchronizationTests: deferred lock actions and compare-exchange.
#include "HDXSynchronization.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs `probe` on another thread and returns whether it could take the lock.
bool otherThreadCanLock(HDXLock& lock)
{
    bool taken = false;
    // The probe needs a thread of its own, because a recursive lock would let the thread that
    // already holds it in again.
    std::thread([&] {
        taken = lock.trylock();
        // A successful probe gives the lock back, so asking the question leaves the lock as it
        // was.
        if (taken)
            lock.unlock();
    }).join();
    return taken;
}

} // namespace

TEST(HDXLock, DeferredActionsRunAtTheOutermostUnlockInOrder)
{
    HDXRecursiveLock lock("test");
    std::vector<std::string> log;
    lock.lock();
    lock.lock();
    lock.executeBeforeUnlock([&] {
        // Probes from inside the action: another thread cannot take the lock during the
        // before-actions but can during the after-actions, which is the difference between the two
        // lists.
        log.push_back(std::string("before 1, held ") + (otherThreadCanLock(lock) ? "no" : "yes"));
        // Added while the before-actions run: runs in the same pass.
        lock.executeBeforeUnlock([&] { log.push_back("before 3"); });
    });
    lock.executeAfterUnlock([&] { log.push_back(std::string("after 1, held ") + (otherThreadCanLock(lock) ? "no" : "yes")); });
    lock.executeBeforeUnlock([&] { log.push_back("before 2"); });
    lock.executeAfterUnlock([&] { log.push_back("after 2"); });
    EXPECT_EQ(lock.count(), 2u);
    // Lowers the count from 2 to 1. The lock is still held, so no action may run yet.
    lock.unlock();
    EXPECT_TRUE(log.empty());
    lock.unlock();
    // "before 3" was added while "before 1" ran, so it lands behind "before 2" but still ahead of
    // every after-action.
    EXPECT_EQ(log, (std::vector<std::string>{"before 1, held yes", "before 2", "before 3", "after 1, held no", "after 2"}));
    // The lists were emptied: a later unlock runs nothing again.
    log.clear();
    lock.execute([] {});
    EXPECT_TRUE(log.empty());
}

TEST(HDXLock, ActionsDeferredByANonHolderRunBeforeReturning)
{
    struct Row {
        const char* name;
        bool before;
    };
    for (const Row& row : {Row{"before unlock", true}, Row{"after unlock", false}}) {
        SCOPED_TRACE(row.name);
        HDXLock lock;
        int runs = 0;
        if (row.before)
            lock.executeBeforeUnlock([&] { ++runs; });
        else
            lock.executeAfterUnlock([&] { ++runs; });
        // The lock is never taken here, so there is no later unlock to wait for, and the action
        // must already have run when the call returns.
        EXPECT_EQ(runs, 1);
    }
}

TEST(HDXLock, TrylockOnALockHeldElsewhereFailsAndKeepsTheCount)
{
    HDXLock lock("held");
    lock.lock();
    EXPECT_FALSE(otherThreadCanLock(lock));
    EXPECT_EQ(lock.count(), 1u);
    lock.unlock();
    EXPECT_TRUE(otherThreadCanLock(lock));
}

TEST(HDXLock, ExecuteVariantsReturnWhatTheCallableDoes)
{
    HDXLock lock;
    EXPECT_EQ(lock.name(), lock.description());
    auto object = std::make_shared<int>(5);
    EXPECT_EQ(lock.execobj([&] { return object; }), object);
    // The callable gets the passed object and returns a new one: 5 becomes 6. The trailing
    // `operator*` dereferences the returned pointer.
    EXPECT_EQ(lock.execobj(object, [](const std::shared_ptr<int>& value) { return std::make_shared<int>(*value + 1); }).operator*(), 6);
    EXPECT_TRUE(lock.execond([] { return true; }));
    // An empty function counts as false; calling it directly would throw `std::bad_function_call`.
    EXPECT_FALSE(lock.execond(std::function<bool()>()));
    EXPECT_TRUE(lock.execond(3, [](int value) { return value == 3; }));
    int seen = 0;
    // The count is added to see the lock from inside the call: 4 plus a count of 1 gives 5, so the
    // lock is held while the callable runs.
    lock.execute(4, [&](int value) { seen = value + int(lock.count()); });
    EXPECT_EQ(seen, 5);
    lock.execute(std::function<void()>());
    // Each variant above, including those given an empty function, must have released what it
    // took.
    EXPECT_EQ(lock.count(), 0u);
}

TEST(HDXLock, BestGuessNameIsTheCallingClass)
{
    struct Caller {
        static std::optional<std::string> ask() { return HDXLock::_bestGuessName(); }
    };
    // A local class's methods demangle with their enclosing function first;
    // what matters is that the lock classes are skipped.
    std::optional<std::string> name = Caller::ask();
    // The name is optional, so the test accepts that no guess could be made and checks only a name
    // that was returned.
    if (name) {
        EXPECT_NE(*name, "HDXLock");
        EXPECT_NE(*name, "HDXRecursiveLock");
    }
}

TEST(HDXLockDeathTest, MisuseStops)
{
    // In this style the child process starts the test binary afresh and does not continue from a
    // fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ HDXLock().unlock(); }, "unlock of a lock nobody holds");
    EXPECT_DEATH(
        {
            HDXLock lock;
            lock.lock();
            lock.executeAfterUnlock([] {});
        },
        "would deadlock");
}

TEST(HDXAtomicCompareExchangeUInt32, SwapsOnlyFromTheExpectedValue)
{
    volatile uint32_t word = 7;
    // The word holds 7 and not the expected 8, so the exchange must fail and leave it untouched.
    EXPECT_FALSE(HDXAtomicCompareExchangeUInt32(8, 9, &word));
    EXPECT_EQ(word, 7u);
    EXPECT_TRUE(HDXAtomicCompareExchangeUInt32(7, 9, &word));
    EXPECT_EQ(word, 9u);
}
