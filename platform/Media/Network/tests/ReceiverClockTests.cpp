// ReceiverClockTests: the receiver's play positions as a clock: unreadable before the first, the nominal rate until two
// lie far enough apart, then the rate between the first and the latest both ways; positions no clock gives ignored.
#include "platform/Media/Network/NetworkOutput.h"

#include <gtest/gtest.h>

using namespace platform::media;

namespace {

Time host(int64_t nanoseconds) { return Time::make(nanoseconds, Time::kNanosecondScale); }

double framesAt(const ReceiverClock& clock, int64_t hostNanoseconds)
{
    return clock.timeAtHostTime(host(hostNanoseconds)).seconds() * 48000;
}

} // namespace

TEST(ReceiverClock, FollowsTheLineThroughTheFirstAndLatestPosition)
{
    ReceiverClock clock(48000);
    EXPECT_FALSE(clock.timeAtHostTime(host(1'000'000'000)).isValid());
    EXPECT_FALSE(clock.hostTimeAtTime(Time::make(1, 1)).isValid());

    clock.heard(480, 1'000'000'000);
    EXPECT_NEAR(framesAt(clock, 1'500'000'000), 480 + 24000, 1e-3);   // nominal until a span is long enough
    clock.heard(4800, 1'090'000'000);                                  // 90 ms later: too short to weigh
    EXPECT_NEAR(framesAt(clock, 1'500'000'000), 480 + 24000, 1e-3);

    // Two seconds at 200 ppm fast: 96019.2 frames, of which the receiver states the whole ones.
    clock.heard(480 + 96019, 3'000'000'000);
    // A frame of truncation over two seconds is 10 ppm at most.
    EXPECT_NEAR(clock.framesPerSecond() / 48000 - 1, 200e-6, 11e-6);
    EXPECT_NEAR(framesAt(clock, 4'000'000'000), 480 + 96019 + 48009.6, 1.0);
    // Both ways agree.
    const Time at = clock.hostTimeAtTime(Time::make(480 + 96019 + 4800, 48000));
    EXPECT_NEAR(framesAt(clock, at.convertScale(Time::kNanosecondScale).value()), 480 + 96019 + 4800, 1e-3);

    struct Case {
        const char* name;
        uint64_t frame;
        int64_t hostNanoseconds;
    };
    const Case ignored[] = {
        {"going back", 100, 4'000'000'000},
        {"2 % fast", 480 + 146880, 4'000'000'000},
        {"2 % slow", 480 + 141120, 4'000'000'000},
        {"standing still", 480, 9'000'000'000},
    };
    const double rate = clock.framesPerSecond();
    for (const Case& test : ignored) {
        SCOPED_TRACE(test.name);
        clock.heard(test.frame, test.hostNanoseconds);
        EXPECT_EQ(clock.framesPerSecond(), rate);
    }
    // One within 1 % is taken.
    clock.heard(480 + 96019 + 48010, 4'000'000'000);
    EXPECT_NE(clock.framesPerSecond(), rate);
    EXPECT_NEAR(clock.framesPerSecond() / 48000 - 1, 200e-6, 8e-6);
}
