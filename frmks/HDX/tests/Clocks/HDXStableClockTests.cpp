// HDXStableClockTests: the fixed host-time mapping, conversions between clocks and descriptions.
#include "HDXStableClock.h"

#include "HDXTimeBase.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using platform::testing::World;

namespace {

// A ratio other than 1/1 so that the tick conversions really run.
World::Options oddTimebase()
{
    // One tick is 125/3 ns, about 41.7 ns, so a second has 24,000,000 ticks and a mix-up of ticks
    // and nanoseconds shows in the results.
    World::Options options;
    options.timebase = {125, 3};
    return options;
}

} // namespace

TEST(HDXStableClock, MapsHostTimeZeroToSampleZeroAndScalesByTheRate)
{
    World world(oddTimebase());
    struct Row { const char* name; double rate; uint64_t nanoseconds; int64_t sample; };
    const Row rows[] = {
        {"zero", 48000, 0, 0},
        {"one second at 48k", 48000, 1'000'000'000, 48000},
        {"one second at 44.1k", 44100, 1'000'000'000, 44100},
        {"just over half a frame rounds up", 48000, 10'500, 1},
        {"just under half a frame rounds down", 48000, 10'000, 0},
        {"an hour at 96k", 96000, 3'600'000'000'000, 345'600'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto clock = HDXStableClock::create(row.rate);
        const uint64_t host = HDXTimeBase::nanosecondsToAbsolute(row.nanoseconds);
        EXPECT_EQ(clock->absoluteToSampleTime(host), row.sample);
        // Back to host time: within one tick of the exact time of that sample.
        const double exact = double(row.sample) / row.rate * 1e9;
        // Compared with the exact time of the rounded sample, not with the row's nanoseconds:
        // 10,500 ns become sample 1, which lies at 20,833 ns. The tolerance is a little over one
        // tick, for the rounding to whole ticks.
        EXPECT_NEAR(double(HDXTimeBase::absoluteToNanoseconds(clock->sampleToAbsoluteTime(row.sample))), exact, 42.5) << "one tick is 41.7 ns";
    }
}

// Both clocks map host time zero to sample zero, so a conversion scales by 48000 / 44100 and
// rounds: 147 gives exactly 160, 1000 gives 1088.4 and so 1088. The two calls are the same
// conversion asked from either side and must agree.
TEST(HDXStableClock, ConvertsBetweenClocksThroughHostTime)
{
    World world;
    auto cd = HDXStableClock::create(44100);
    auto dat = HDXStableClock::create(48000);
    struct Row { int64_t at44k; int64_t at48k; };
    const Row rows[] = {{0, 0}, {44100, 48000}, {147, 160}, {1, 1}, {2, 2}, {1000, 1088}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at44k);
        EXPECT_EQ(cd->convertSampleTimeToClock(row.at44k, *dat), row.at48k);
        EXPECT_EQ(dat->convertSampleTimeFromClock(row.at44k, *cd), row.at48k);
    }
}

// Host time is unsigned and sample zero sits at host time zero, so earlier samples have no host
// time of their own and are clamped to 0. The failed check is logged at a clock's first such call;
// the second call here is clamped without a record.
TEST(HDXStableClock, NegativeSampleTimesMapToHostTimeZero)
{
    World world;
    ZLLogCapture capture;
    auto clock = HDXStableClock::create(48000);
    EXPECT_EQ(clock->sampleToAbsoluteTime(-1), 0u);
    EXPECT_EQ(clock->sampleToAbsoluteTime(-48000), 0u);
    // Has to stop the test on failure, because the lines below index the first record.
    ASSERT_EQ(capture.records().size(), 1u) << "logged once per clock";
    // rfind with position 0 matches at the very start, so this is a prefix test.
    EXPECT_EQ(capture.records()[0].text.rfind("Check failed: sampleTime >= 0  ", 0), 0u) << capture.records()[0].text;
    EXPECT_NE(capture.records()[0].text.find("HDXStableClock.cpp:"), std::string::npos);
    // The logged value is that of the first call, -1, and not the later -48000.
    EXPECT_NE(capture.records()[0].text.find("(-1)\n"), std::string::npos);
    // A temporary clock is enough: what counts is that the once-only state belongs to the clock
    // and not to the process.
    HDXStableClock::create(48000)->sampleToAbsoluteTime(-5);
    EXPECT_EQ(capture.records().size(), 2u) << "another clock logs its own";
}

// Details go in before the closing bracket, after a comma; without details the description ends
// right after the address.
TEST(HDXStableClock, DescriptionNamesTheClassAndItsDetails)
{
    auto clock = HDXStableClock::create(48000);
    const std::string bare = clock->description();
    EXPECT_EQ(bare.rfind("<HDXStableClock: 0x", 0), 0u) << bare;
    EXPECT_EQ(bare.back(), '>');
    clock->setDetails("route 3");
    // Taking off the last character removes the '>' checked above, so the rest of the text,
    // address included, must stay the same.
    EXPECT_EQ(clock->description(), bare.substr(0, bare.size() - 1) + ", route 3>");
    // Setting details leaves the timeline alone; it stays empty until a name is set.
    EXPECT_FALSE(clock->slewingTimeline());
    clock->setSlewingTimeline("bluetooth");
    EXPECT_EQ(clock->slewingTimeline(), "bluetooth");
}
