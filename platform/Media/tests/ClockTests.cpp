// ClockTests: host time as media time under a real timebase ratio, an output's drifting clock, and time bases that
// run against either, with their conversions to and from host time, all on the virtual clock.
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Media/DriftingClock.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/TimeBase.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::media::DriftingClock;
using platform::media::MediaClock;
using platform::media::Time;
using platform::media::TimeBase;
using platform::testing::World;
namespace dispatch = platform::dispatch;

namespace {

constexpr int32_t kNs = Time::kNanosecondScale;

Time seconds(double s) { return Time::withSeconds(s, kNs); }

// Within a nanosecond or two of rounding.
void expectNear(const Time& actual, const Time& expected, int64_t toleranceNanoseconds = 2)
{
    ASSERT_TRUE(actual.isNumeric()) << actual.description();
    ASSERT_TRUE(expected.isNumeric()) << expected.description();
    Time difference = (actual - expected).convertScale(kNs);
    EXPECT_LE(std::abs(difference.value()), toleranceNanoseconds)
        << actual.description() << " vs " << expected.description();
}

TEST(HostTimeTest, convertsTicksThroughTheTimebase)
{
    World world(World::Options {.timebase = {125, 3}});
    uint64_t ticks = dispatch::hostTime();
    Time now = platform::media::hostTimeNow();
    EXPECT_EQ(now.scale(), kNs);
    EXPECT_EQ(uint64_t(now.value()), dispatch::hostTimeToNanoseconds(ticks));
    EXPECT_EQ(now.value(), world.now().time_since_epoch().count());

    struct Case {
        uint64_t ticks;
        int64_t nanoseconds;
    };
    for (const Case& c : {Case {0, 0}, Case {3, 125}, Case {24, 1000}, Case {3'000'000'000, 125'000'000'000}}) {
        SCOPED_TRACE(c.ticks);
        Time time = platform::media::timeFromHostTime(c.ticks);
        EXPECT_EQ(time, Time::make(c.nanoseconds, kNs));
        EXPECT_EQ(platform::media::hostTimeFromTime(time), c.ticks);
    }
    // A time of another scale converts too; what is no host time gives 0.
    EXPECT_EQ(platform::media::hostTimeFromTime(Time::make(1, 8)), 3'000'000u);
    EXPECT_EQ(platform::media::hostTimeFromTime(Time()), 0u);
    EXPECT_EQ(platform::media::hostTimeFromTime(Time::positiveInfinity()), 0u);
    EXPECT_EQ(platform::media::hostTimeFromTime(Time::make(-1, 1)), 0u);

    world.advance(1500ms);
    expectNear(platform::media::hostTimeNow(), now + seconds(1.5), 0);
    expectNear(MediaClock::hostTimeClock()->time(), now + seconds(1.5), 0);
}

TEST(DriftingClockTest, runsFastOrSlowByItsPartsPerMillion)
{
    struct Case {
        double ppm;
        double aheadAfterTenMinutes;
    };
    for (const Case& c : {Case {0, 0}, Case {200, 0.12}, Case {-50, -0.03}, Case {1000, 0.6}}) {
        SCOPED_TRACE(c.ppm);
        World world;
        Time start = platform::media::hostTimeNow();
        DriftingClock clock(c.ppm);
        expectNear(clock.time(), start, 0);
        world.advance(600s);
        Time host = platform::media::hostTimeNow();
        expectNear(clock.time(), host + seconds(c.aheadAfterTenMinutes));
        expectNear(clock.hostTimeAtTime(clock.time()), host);
        // A host time in the past or future reads where the clock was or will be.
        expectNear(clock.timeAtHostTime(start + seconds(300)), start + seconds(300 + c.aheadAfterTenMinutes / 2));
    }
}

TEST(DriftingClockTest, aNewRateAppliesFromTheChangeWithoutAJump)
{
    World world;
    DriftingClock clock(200);
    Time start = platform::media::hostTimeNow();
    world.advance(100s);
    Time before = clock.time();
    clock.setDriftPPM(-100);
    EXPECT_EQ(clock.driftPPM(), -100);
    expectNear(clock.time(), before);
    world.advance(100s);
    // +0.02 s over the first hundred seconds, −0.01 s over the second.
    expectNear(clock.time(), start + seconds(200.01));
    EXPECT_FALSE(clock.timeAtHostTime(Time()).isValid());
    EXPECT_FALSE(clock.hostTimeAtTime(Time::indefinite()).isValid());
}

TEST(TimeBaseTest, holdsStillAtRateZeroAndRunsAtItsRateOnceAnchored)
{
    World world;
    TimeBase base;
    EXPECT_EQ(base.rate(), 0);
    Time start = base.time();
    world.advance(5s);
    EXPECT_EQ(base.time(), start);
    EXPECT_FALSE(base.hostTimeAtTime(seconds(1)).isValid());

    // Reads 10 s at a host time 0.5 s from now, then runs at full rate.
    Time host = platform::media::hostTimeNow();
    base.setRateAndAnchorTime(1, seconds(10), host + seconds(0.5));
    EXPECT_EQ(base.rate(), 1);
    expectNear(base.time(), seconds(9.5));
    world.advance(2s);
    expectNear(base.time(), seconds(11.5));
    expectNear(base.timeAtHostTime(host + seconds(0.5)), seconds(10));
    expectNear(base.hostTimeAtTime(seconds(20)), host + seconds(10.5));
    expectNear(base.timeAtHostTime(base.hostTimeAtTime(Time::make(441, 44100))), Time::make(441, 44100));

    // Half rate from here on, continuing where it is.
    base.setRate(0.5);
    world.advance(2s);
    expectNear(base.time(), seconds(12.5));
    base.setRate(0);
    world.advance(2s);
    expectNear(base.time(), seconds(12.5));

    base.setTime(seconds(3));
    expectNear(base.time(), seconds(3));
    base.setTime(Time());   // ignored
    expectNear(base.time(), seconds(3));
    base.setRateAndAnchorTime(1, Time::indefinite(), host);   // ignored
    EXPECT_EQ(base.rate(), 0);
    EXPECT_FALSE(base.timeAtHostTime(Time()).isValid());
}

class TimeBaseClockTest : public ::testing::Test {
protected:
    World world;
};

TEST(TimeBaseTest, followsADriftingSourceClockAndSwitchesClocksWithoutAJump)
{
    World world;
    auto fast = std::make_shared<DriftingClock>(200);
    TimeBase base(fast);
    EXPECT_EQ(base.sourceClock(), fast);
    base.setRateAndAnchorTime(1, Time::zero(), platform::media::hostTimeNow());
    Time host = platform::media::hostTimeNow();
    world.advance(600s);
    expectNear(base.time(), seconds(600.12));
    // A host time converts through the source clock.
    expectNear(base.hostTimeAtTime(seconds(600.12)), host + seconds(600));

    EXPECT_TRUE(base.setSourceClock(MediaClock::hostTimeClock()));
    expectNear(base.time(), seconds(600.12));
    world.advance(600s);
    expectNear(base.time(), seconds(1200.12));
}

// A clock that cannot read until told, as an output's before its first position.
class LateClock final : public MediaClock {
public:
    std::atomic<bool> readable = false;
    Time timeAtHostTime(const Time& hostTime) const override { return readable ? hostTime + seconds(100) : Time(); }
    Time hostTimeAtTime(const Time& clockTime) const override { return readable ? clockTime - seconds(100) : Time(); }
};

TEST_F(TimeBaseClockTest, aClockThatCannotReadYetIsRefusedAndTheOldOneKept)
{
    TimeBase base;
    base.setRateAndAnchorTime(1, seconds(5), platform::media::hostTimeNow());
    auto late = std::make_shared<LateClock>();
    EXPECT_FALSE(base.setSourceClock(late));
    EXPECT_EQ(base.sourceClock(), MediaClock::hostTimeClock());
    world.advance(1s);
    expectNear(base.time(), seconds(6));

    late->readable = true;
    EXPECT_TRUE(base.setSourceClock(late));
    EXPECT_EQ(base.sourceClock(), late);
    expectNear(base.time(), seconds(6));   // no jump though the new clock reads 100 s on
    world.advance(1s);
    expectNear(base.time(), seconds(7));
}

} // namespace
