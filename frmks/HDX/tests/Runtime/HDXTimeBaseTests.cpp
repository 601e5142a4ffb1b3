// HDXTimeBaseTests: conversions at 1/1 and 125/3, intervals, and timing blocks on the virtual clock.
#include "HDXTimeBase.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "autimebase.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::testing::World;

TEST(autimebase, ConvertsWithTheHostTimebase)
{
    struct Row {
        const char* name;
        platform::dispatch::Timebase base;
        uint64_t ticks;
        uint64_t nanoseconds;
        uint64_t ticksBack;  // nanoseconds_to_abstime of `nanoseconds`
        double frequency;
    };
    // A tick is numerator/denominator nanoseconds. At 125/3 one tick is 41.67 ns, cut to 41, and
    // 41 × 3 / 125 is 0.98, cut to 0, so a round trip can lose a tick. The frequency is 10^9 × 3 /
    // 125 = 24 MHz. In the last row the division leaves a remainder, which is why the way back
    // ends one tick short of 2^58.
    const Row rows[] = {
        {"one to one", {1, 1}, 987654321, 987654321, 987654321, 1e9},
        {"125/3, exact", {125, 3}, 24, 1000, 24, 24e6},
        {"125/3, truncated", {125, 3}, 1, 41, 0, 24e6},
        // 2^58 × 125 needs more than 64 bits before the division.
        {"125/3, 128-bit product", {125, 3}, uint64_t(1) << 58, 0xA6AAAAAAAAAAAAAAull, (uint64_t(1) << 58) - 1, 24e6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The world carries the row's timebase and must exist before either timebase object is
        // obtained.
        World world(World::Options{row.base});
        autimebase* own = autimebase_create();
        // The shared timebase gets the same checks as the fresh one, so it has to follow the world
        // of the current row and not keep the values of an earlier one.
        for (const autimebase* timebase : {static_cast<const autimebase*>(own), autimebase_get_shared()}) {
            EXPECT_EQ(timebase->numerator, row.base.numerator);
            EXPECT_EQ(timebase->denominator, row.base.denominator);
            EXPECT_DOUBLE_EQ(autimebase_frequency(timebase), row.frequency);
            EXPECT_EQ(autimebase_abstime_to_nanoseconds(timebase, row.ticks), row.nanoseconds);
            EXPECT_EQ(autimebase_nanoseconds_to_abstime(timebase, row.nanoseconds), row.ticksBack);
        }
        // Only the created timebase is destroyed; the shared one does not belong to the caller.
        autimebase_destroy(own);
    }
}

TEST(autimebase, ReadsTheVirtualHostClock)
{
    World world(World::Options{{125, 3}});
    const autimebase* timebase = autimebase_get_shared();
    EXPECT_EQ(autimebase_get_shared(), timebase);
    // Start values are kept and differences compared, so the test does not depend on where the
    // virtual clock begins.
    uint64_t ticks = autimebase_abstime(timebase);
    uint64_t nanoseconds = autimebase_nanoseconds(timebase);
    world.advance(250ms);
    // 250 ms are 250,000,000 ns, and × 3 / 125 that makes 6,000,000 ticks.
    EXPECT_EQ(autimebase_abstime(timebase) - ticks, 6'000'000u);
    EXPECT_EQ(autimebase_nanoseconds(timebase) - nanoseconds, 250'000'000u);
}

TEST(HDXTimeBase, SignedIntervalsConvertByMagnitude)
{
    struct Row {
        const char* name;
        int64_t ticks;
        int64_t nanoseconds;
    };
    // The magnitude is converted and the sign put back: 300 × 125 / 3 = 12500, and -1 becomes -41,
    // not -42. Results beyond the range stop at the largest magnitude, so even the most negative
    // input yields minus the maximum and not the minimum.
    const Row rows[] = {
        {"zero", 0, 0},
        {"positive", 300, 12500},
        {"negative", -300, -12500},
        {"negative, truncated toward zero", -1, -41},
        {"saturates", std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
        {"most negative", std::numeric_limits<int64_t>::min(), -std::numeric_limits<int64_t>::max()},
    };
    World world(World::Options{{125, 3}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXTimeBase::absoluteToNanosecondInterval(row.ticks), row.nanoseconds);
        // The smallest `int64_t` has no positive counterpart, and negating it would overflow,
        // which is undefined. Zero is left out because its mirror is itself.
        if (row.ticks != 0 && row.ticks > std::numeric_limits<int64_t>::min()) {
            EXPECT_EQ(HDXTimeBase::absoluteToNanosecondInterval(-row.ticks), -row.nanoseconds);
        }
    }
    // The way back is exact here: 12500 × 3 / 125 = 300, with the sign kept.
    EXPECT_EQ(HDXTimeBase::nanosecondToAbsoluteInterval(-12500), -300);
    EXPECT_DOUBLE_EQ(HDXTimeBase::absoluteFrequency(), 24e6);
}

TEST(HDXTimeBase, ExecuteReportsTheBlocksElapsedSeconds)
{
    World world(World::Options{{125, 3}});
    std::vector<double> reported;
    HDXTimeBase::execute([] {}, [&](double seconds) { reported.push_back(seconds); });
    // A block that waits on the virtual clock takes exactly that long.
    HDXTimeBase::execute([&] { platform::dispatch::clock_control::setVirtualNow(world.now() + 1500ms); },
        [&](double seconds) { reported.push_back(seconds); });
    ASSERT_EQ(reported.size(), 2u);
    // Compared exactly, because the virtual clock does not move during an empty block.
    EXPECT_EQ(reported[0], 0.0);
    EXPECT_DOUBLE_EQ(reported[1], 1.5);
}

TEST(HDXTimeBase, SignpostIntervalWrapsTheBlockWhenEnabled)
{
    World world;
    struct Mark {
        HDXTimeBase::SignpostMark mark;
        uint64_t identifier;
        std::string name;
        std::string message;
    };
    std::vector<std::string> log;
    std::vector<Mark> marks;
    // Runs before a sink is set: the block must still be executed, and the log gets a single
    // "block" with no marks around it.
    HDXTimeBase::withSignpost("disabled", [&] { log.push_back("block"); });
    HDXTimeBase::setSignpostSink([&](HDXTimeBase::SignpostMark mark, uint64_t identifier, const std::string& name,
                                     const std::string& message) {
        marks.push_back({mark, identifier, name, message});
        log.push_back(mark == HDXTimeBase::SignpostMark::Begin ? "begin" : "end");
    });
    HDXTimeBase::withSignpost("load", [&] { log.push_back("block"); }, [&](double) { log.push_back("after"); });
    // The sink holds references to `log` and `marks`, so it has to be removed before these locals
    // go out of scope.
    HDXTimeBase::setSignpostSink(nullptr);
    // The first "block" is the call without a sink. In the second call the elapsed-time callback
    // comes before the end mark, so the interval covers it too.
    EXPECT_EQ(log, (std::vector<std::string>{"block", "begin", "block", "after", "end"}));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "Execution");
    EXPECT_EQ(marks[0].message, "load");
    EXPECT_EQ(marks[1].message, "");
    // The end mark has an empty message, so the shared identifier is what ties it to its begin
    // mark.
    EXPECT_EQ(marks[0].identifier, marks[1].identifier);
    ASSERT_NE(HDXTimeBase::performanceLog(), nullptr);
    EXPECT_EQ(HDXTimeBase::performanceLog()->category, "performance");
}
