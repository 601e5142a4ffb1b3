// HDXDispatchTests: the exception guard and the global-queue helpers on the virtual clock.
#include "HDXDispatch.h"

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::testing::World;

TEST(HDXCallBlock, LogsAndSwallowsWhatTheBlockThrows)
{
    // A row's `texts` lists the beginning of each expected log record; an empty list means the
    // call must log nothing.
    struct Row {
        const char* name;
        std::function<void()> block;
        std::vector<std::string> texts;
    };
    const Row rows[] = {
        {"null block", nullptr, {}},
        {"no exception", [] {}, {}},
        {"a standard exception", [] { throw std::runtime_error("bad device"); }, {"Uncaught exception: bad device\n"}},
        {"an object that is not an exception", [] { throw 42; },
            {"Uncaught exception: (an object that is not an exception)\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row keeps the records of one block from being counted for the
        // next.
        ZLLogCapture capture;
        HDXCallBlock(row.block);
        auto records = capture.records();
        // Asserted and not just expected, because the loop below uses the record index on
        // `row.texts` and would read past its end on a surplus record.
        ASSERT_EQ(records.size(), row.texts.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].level, ZLLogLevelError);
            // Only the start of the record is compared, so a record may carry more text after the
            // expected line.
            EXPECT_EQ(records[i].text.substr(0, row.texts[i].size()), row.texts[i]);
        }
    }
}

TEST(HDXDispatchAfter, RunsOnTheHighPriorityQueueAtItsDeadline)
{
    struct Row {
        const char* name;
        double seconds;
        platform::dispatch::Duration advance;
        bool ran;
    };
    const Row rows[] = {
        {"just before", 0.25, 249ms, false},
        {"at the deadline", 0.25, 250ms, true},
        {"negative delay runs at once", -1.0, 0ms, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        std::atomic<bool> ran{false};
        std::atomic<bool> onGlobal{false};
        HDXDispatchAfter([&] {
            // Stored before `ran`. It stays false when the block has not run, which is why both
            // flags are compared with `row.ran`.
            onGlobal = HDXGlobalQueue()->isCurrent();
            ran = true;
        }, row.seconds);
        // The delay of 0.25 s is 250 ms on the virtual clock, so an advance of 249 ms must leave
        // the block waiting.
        world.advance(row.advance);
        EXPECT_EQ(ran.load(), row.ran);
        EXPECT_EQ(onGlobal.load(), row.ran);
    }
}

TEST(HDXDispatchAsync, AThrowingBlockDoesNotStopTheOthers)
{
    World world;
    std::atomic<int> ran{0};
    HDXDispatchAsync([] { throw std::logic_error("first"); });
    HDXDispatchAsync([&] { ++ran; });
    HDXDispatchAsync(nullptr);
    HDXDispatchAfter(nullptr, 1.0);
    // Two seconds go past the 1.0 s deadline of the null block, so its turn comes within the test
    // as well.
    world.advance(2s);
    EXPECT_EQ(ran.load(), 1);
}

TEST(HDXSleep, SleepsOnTheVirtualClockTruncatedToMicroseconds)
{
    World world;
    std::atomic<bool> woke{false};
    // The sleep runs on the queue and not in the test body, which has to stay free to advance the
    // clock.
    HDXGlobalQueue()->async([&] {
        // 0.0015009 s is 1500.9 µs. Cut to 1500 it wakes on the final 1 µs step below; rounded up
        // to 1501 it would still be asleep.
        HDXSleep(0.0015009);  // 1500 µs
        woke = true;
    });
    world.advance(1499us);
    EXPECT_FALSE(woke.load());
    world.advance(1us);
    EXPECT_TRUE(woke.load());
}
