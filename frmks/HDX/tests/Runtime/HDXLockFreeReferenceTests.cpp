// HDXLockFreeReferenceTests: compare-and-set, release of old objects, and readers racing writers.
#include "HDXLockFreeReference.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts live instances and poisons itself when destroyed, so a reader that
// got a freed object sees it.
struct Tracked {
    // Shared by the whole process, so tests that count instances set it to zero before they create
    // their first object.
    static inline std::atomic<int> live{0};
    explicit Tracked(int value) : value(value) { ++live; }
    ~Tracked()
    {
        magic = 0;
        --live;
    }
    int value;
    // Readers compare this with 0xC0FFEE while they hold a reference. The destructor writes zero,
    // so a different value means that the object was destroyed under the reader.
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
    // The rows form one sequence on the same reference, and each starts from the `after` of the
    // row before it. Adding, removing or reordering a row changes what the later ones must expect.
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
        // A true result does not prove that the new object was stored: in the second row the call
        // succeeds while the reference still holds `a`.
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
        // Object 1 has been replaced but `held` still owns it, so it counts beside object 2.
        // Resetting `held` brings the count down to 1.
        EXPECT_EQ(Tracked::live.load(), 2);
        EXPECT_EQ(held->value, 1);
        held.reset();
        EXPECT_EQ(Tracked::live.load(), 1);
        EXPECT_EQ(reference.copyObjectReferenceAs<Tracked>()->value, 2);
        reference.setObjectReference(nullptr);
        EXPECT_EQ(Tracked::live.load(), 0);
        // Object 3 is left in place on purpose, so that the reference's destructor has something
        // to release.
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
                    // An empty read is legal here, because the writers store null from time to
                    // time. It is skipped so that the loop below never dereferences null.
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
                    // Every 500th store is null, which gives 40 per writer. As 20000 is itself a
                    // multiple of 500, each writer also finishes with a null. The other stores
                    // carry values in separate ranges, from 1 for the first writer and from 100001
                    // for the second.
                    if (i % 500 == 0)
                        reference.setObjectReference(nullptr);
                    else
                        reference.setObjectReference(std::make_shared<Tracked>(w * 100000 + i));
                }
            });
        }
        // Threads 0 to 3 are readers, 4 and 5 writers. The writers are joined first so that
        // readers race them to the end; joining the readers before `stop` is set would wait
        // forever.
        for (size_t i = 4; i < threads.size(); ++i)
            threads[i].join();
        stop = true;
        for (size_t i = 0; i < 4; ++i)
            threads[i].join();
        EXPECT_EQ(badReads.load(), 0);
        // All threads have been joined, so no reader's copy is left and at most the object in the
        // reference itself may be alive.
        EXPECT_LE(Tracked::live.load(), 1);
    }
    EXPECT_EQ(Tracked::live.load(), 0);
}
