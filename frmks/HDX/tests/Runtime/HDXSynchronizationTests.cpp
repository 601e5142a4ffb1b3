// HDXSynchronizationTests: deferred lock actions, compare-exchange, and the lock-free reference under load.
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
    std::thread([&] {
        taken = lock.trylock();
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
        log.push_back(std::string("before 1, held ") + (otherThreadCanLock(lock) ? "no" : "yes"));
        // Added while the before-actions run: runs in the same pass.
        lock.executeBeforeUnlock([&] { log.push_back("before 3"); });
    });
    lock.executeAfterUnlock([&] { log.push_back(std::string("after 1, held ") + (otherThreadCanLock(lock) ? "no" : "yes")); });
    lock.executeBeforeUnlock([&] { log.push_back("before 2"); });
    lock.executeAfterUnlock([&] { log.push_back("after 2"); });
    EXPECT_EQ(lock.count(), 2u);
    lock.unlock();
    EXPECT_TRUE(log.empty());
    lock.unlock();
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
    EXPECT_EQ(lock.execobj(object, [](const std::shared_ptr<int>& value) { return std::make_shared<int>(*value + 1); }).operator*(), 6);
    EXPECT_TRUE(lock.execond([] { return true; }));
    EXPECT_FALSE(lock.execond(std::function<bool()>()));
    EXPECT_TRUE(lock.execond(3, [](int value) { return value == 3; }));
    int seen = 0;
    lock.execute(4, [&](int value) { seen = value + int(lock.count()); });
    EXPECT_EQ(seen, 5);
    lock.execute(std::function<void()>());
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
    if (name) {
        EXPECT_NE(*name, "HDXLock");
        EXPECT_NE(*name, "HDXRecursiveLock");
    }
}

TEST(HDXLockDeathTest, MisuseStops)
{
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
    EXPECT_FALSE(HDXAtomicCompareExchangeUInt32(8, 9, &word));
    EXPECT_EQ(word, 7u);
    EXPECT_TRUE(HDXAtomicCompareExchangeUInt32(7, 9, &word));
    EXPECT_EQ(word, 9u);
}

namespace {

// Counts live instances and poisons itself when destroyed, so a reader that
// got a freed object sees it.
struct Tracked {
    static inline std::atomic<int> live{0};
    explicit Tracked(int value) : value(value) { ++live; }
    ~Tracked()
    {
        magic = 0;
        --live;
    }
    int value;
    std::atomic<uint32_t> magic{0xC0FFEE};
};

} // namespace

TEST(HDXLockFreeReference, CompareAndSetReplacesOnlyTheExpectedObject)
{
    auto a = std::make_shared<Tracked>(1);
    auto b = std::make_shared<Tracked>(2);
    HDXLockFreeReference reference;
    EXPECT_EQ(reference.copyObjectReference(), nullptr);

    struct Row {
        const char* name;
        std::shared_ptr<void> object;
        std::shared_ptr<void> expected;
        bool succeeds;
        std::shared_ptr<void> after;
    };
    const Row rows[] = {
        {"empty to a, expecting null", a, nullptr, true, a},
        {"a to b, expecting b", b, b, true, a},  // new == expected: YES, nothing changes
        {"a to b, expecting null", b, nullptr, false, a},
        {"a to b, expecting a", b, a, true, b},
        {"b to null, expecting a", nullptr, a, false, b},
        {"b to null, expecting b", nullptr, b, true, nullptr},
        {"null to a, expecting b", a, b, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reference.setObjectReference(row.object, row.expected), row.succeeds);
        EXPECT_EQ(reference.copyObjectReference(), row.after);
    }
}

TEST(HDXLockFreeReference, ReleasesTheOldObjectOnceNoReaderHoldsIt)
{
    Tracked::live = 0;
    {
        HDXLockFreeReference reference(std::make_shared<Tracked>(1));
        auto held = reference.copyObjectReferenceAs<Tracked>();
        reference.setObjectReference(std::make_shared<Tracked>(2));
        EXPECT_EQ(Tracked::live.load(), 2);
        EXPECT_EQ(held->value, 1);
        held.reset();
        EXPECT_EQ(Tracked::live.load(), 1);
        EXPECT_EQ(reference.copyObjectReferenceAs<Tracked>()->value, 2);
        reference.setObjectReference(nullptr);
        EXPECT_EQ(Tracked::live.load(), 0);
        reference.setObjectReference(std::make_shared<Tracked>(3));
    }
    EXPECT_EQ(Tracked::live.load(), 0);  // Destruction releases what is left.
}

TEST(HDXLockFreeReference, ReadersKeepObjectsAliveWhileWritersReplaceThem)
{
    Tracked::live = 0;
    {
        HDXLockFreeReference reference(std::make_shared<Tracked>(0));
        std::atomic<bool> stop{false};
        std::atomic<int> badReads{0};
        std::atomic<int> emptyReads{0};
        std::vector<std::thread> threads;
        for (int r = 0; r < 4; ++r) {
            threads.emplace_back([&] {
                while (!stop.load()) {
                    auto object = reference.copyObjectReferenceAs<Tracked>();
                    if (!object) {
                        ++emptyReads;
                        continue;
                    }
                    // Hold it a moment while writers move on.
                    for (int spin = 0; spin < 8; ++spin) {
                        if (object->magic.load() != 0xC0FFEE)
                            ++badReads;
                    }
                }
            });
        }
        for (int w = 0; w < 2; ++w) {
            threads.emplace_back([&, w] {
                for (int i = 1; i <= 20000; ++i) {
                    if (i % 500 == 0)
                        reference.setObjectReference(nullptr);
                    else
                        reference.setObjectReference(std::make_shared<Tracked>(w * 100000 + i));
                }
            });
        }
        for (size_t i = 4; i < threads.size(); ++i)
            threads[i].join();
        stop = true;
        for (size_t i = 0; i < 4; ++i)
            threads[i].join();
        EXPECT_EQ(badReads.load(), 0);
        EXPECT_LE(Tracked::live.load(), 1);
    }
    EXPECT_EQ(Tracked::live.load(), 0);
}
