// HDXUnstableClockTests: following device timestamps through jitter, skips, stalls and slews.
#include "HDXUnstableClock.h"

#include "HDXTimeBase.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using platform::testing::World;

namespace {

// One IO cycle: when it is reported (µs after the scenario starts), the device's
// sample time and frame count, and the sample time the clock should give it,
// in frames after the scenario's start on the host clock.
struct Cycle {
    // Must not decrease within a scenario, because the virtual clock is advanced by the
    // differences. Two equal values give a repeated host time.
    int64_t atMicroseconds;
    // Continuous when it equals the previous device time plus the previous frames; the scenarios
    // break this on purpose.
    int64_t deviceSampleTime;
    uint32_t frames;
    int64_t expected;
};

// One run of cycles on a new clock, with the state and the log expected at its end.
struct Scenario {
    const char* name;
    // Gives the clock a slewing timeline before its first cycle, which makes it absorb some breaks
    // that otherwise restart it.
    bool slewing;
    std::vector<Cycle> cycles;
    bool trackingAtEnd;
    // Null demands that no warning-level record appears; a text is searched for in the whole log
    // whatever its level.
    const char* warning; // a warning the scenario logs, or null for none
};

// Moves the virtual clock to a whole millisecond, so that host times of the
// scenario land on whole frames at 48 kHz.
uint64_t alignedStart(World& world)
{
    // On a whole millisecond this still moves on by a full one; 2.4 ms moves on by 0.6 ms.
    const auto now = world.now().time_since_epoch();
    world.advance(1ms - (now % 1ms));
    return HDXTimeBase::absoluteTime();
}

} // namespace

// Accepted cycles advance the result by the previous frame count; a restart takes the host time.
// In the jitter scenario 21.5 ms would be frame 1032, but 960 is returned. With slewing, a device
// miss of 100 frames is under 5 ms (240 frames) and absorbed. A jump of 1440 frames passes when 30
// ms of host time went by, but not when 2 ms did: that is 96 frames, so the clock restarts at 12
// ms, frame 576. Tracking returns with the next continuous cycle after a restart.
TEST(HDXUnstableClock, FollowsDeviceCyclesThroughTheirDiscontinuities)
{
    // 48 kHz, 480-frame cycles of 10 ms; device sample times start at 10000.
    const Scenario scenarios[] = {
        {"device time 0 never tracks; host time stays within a cycle", false,
            {{0, 0, 480, 0}, {10200, 0, 480, 480}, {20000, 0, 480, 960}, {30000, 0, 480, 1440}}, false, nullptr},
        {"continuous device time acquires, then host jitter is ignored", false,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {21500, 10960, 480, 960}, {29000, 11440, 480, 1440},
                {40300, 11920, 480, 1920}},
            true, nullptr},
        {"a device skip without slewing restarts from host time", false,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {20000, 10960, 480, 960}, {40000, 11920, 480, 1920},
                {50000, 12400, 480, 2400}, {60000, 12880, 480, 2880}},
            true, "Tracking lost ["},
        {"a repeated host time without slewing restarts", false,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {10000, 10960, 480, 480}, {20000, 11440, 480, 960}}, true, "Tracking lost ["},
        {"untracked, a host time far off the prediction restarts", false,
            {{0, 0, 480, 0}, {50000, 0, 480, 2400}, {60000, 0, 480, 2880}}, false, "<1920>"},
        {"slewing: a miss within 5 ms is absorbed", true,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {20000, 11060, 480, 960}, {30000, 11540, 480, 1440}}, true, nullptr},
        {"slewing: skipped cycles that host time confirms are absorbed", true,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {40000, 11920, 480, 960}, {50000, 12400, 480, 1440}}, true, nullptr},
        {"slewing: skipped cycles host time contradicts restart", true,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {12000, 11920, 480, 576}}, false, "Sample time miss (960 of 480 frames, 96.0 frames elapsed, slack 240)"},
        {"slewing: a stalled host time with continuous frames is held", true,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {10000, 10960, 480, 960}, {20000, 11440, 480, 1440}}, true, nullptr},
        {"slewing: a stalled host time with a frame jump restarts", true,
            {{0, 10000, 480, 0}, {10000, 10480, 480, 480}, {10000, 11000, 480, 480}}, false, "Tracking lost ["},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        World world;
        ZLLogCapture capture;
        // Taken before the clock exists and used as time zero for the cycles.
        const uint64_t start = alignedStart(world);
        auto clock = HDXUnstableClock::create(48000);
        if (scenario.slewing)
            clock->setSlewingTimeline("airplay");
        // The clock's own sample time for the start. Taking it off below lets the table count from
        // 0 wherever the virtual clock stands.
        const int64_t origin = clock->absoluteToSampleTime(start);
        int64_t elapsed = 0;
        for (size_t i = 0; i < scenario.cycles.size(); ++i) {
            const Cycle& cycle = scenario.cycles[i];
            SCOPED_TRACE(i);
            // Keeps the virtual clock level with the reported cycle; the step is zero for a
            // repeated host time.
            world.advance(std::chrono::microseconds(cycle.atMicroseconds - elapsed));
            elapsed = cycle.atMicroseconds;
            // Computed from `start` rather than read from the clock, so the timestamp has exactly
            // the jitter given in the table.
            const uint64_t host = start + HDXTimeBase::nanosecondsToAbsolute(uint64_t(cycle.atMicroseconds) * 1000);
            EXPECT_EQ(clock->updateAbsoluteTime(host, cycle.deviceSampleTime, cycle.frames) - origin, cycle.expected);
        }
        EXPECT_EQ(clock->isTrackingAcquired(), scenario.trackingAtEnd);
        // Looks at the level, so messages below a warning don't fail a scenario that expects none.
        bool warned = false;
        for (const ZLLogCapture::Record& record : capture.records())
            warned |= record.level == ZLLogLevelWarning;
        if (scenario.warning) {
            EXPECT_TRUE(capture.contains(scenario.warning)) << ::testing::PrintToString(capture.texts());
        } else {
            EXPECT_FALSE(warned) << ::testing::PrintToString(capture.texts());
        }
    }
}

// After a cycle the clock maps from that cycle's pair of host and sample time. The second cycle
// comes 7 ticks late yet continues the device time, so its sample time ignores the delay while the
// host side of the mapping keeps it.
TEST(HDXUnstableClock, ConversionsFollowTheLastCycle)
{
    World world;
    const uint64_t start = alignedStart(world);
    auto clock = HDXUnstableClock::create(48000);
    const uint64_t tenMs = HDXTimeBase::nanosecondsToAbsolute(10'000'000);
    clock->updateAbsoluteTime(start, 5000, 480);
    const int64_t second = clock->updateAbsoluteTime(start + tenMs + 7, 5480, 480);
    // The second cycle continues the first (5000 + 480 = 5480), which acquires tracking; the
    // checks below describe a tracking clock.
    ASSERT_TRUE(clock->isTrackingAcquired());
    // The epoch is the last cycle: its host time is its sample time, exactly.
    EXPECT_EQ(clock->absoluteToSampleTime(start + tenMs + 7), second);
    EXPECT_EQ(clock->absoluteToSampleTime(start + 2 * tenMs + 7), second + 480);
    // The comparison is exact in ticks, so the 7 late ticks must come through; a mapping from the
    // first cycle would lose them.
    EXPECT_EQ(clock->sampleToAbsoluteTime(second + 480), start + 2 * tenMs + 7);
}

// Adoption takes a given pair as it is and tracks at once, where updates need a second, continuous
// cycle. One second later the mapping has moved by the rate: 777 + 44100.
TEST(HDXUnstableClock, AdoptionSetsTheEpochAndStartsTracking)
{
    World world;
    auto clock = HDXUnstableClock::create(44100);
    EXPECT_FALSE(clock->isTrackingAcquired());
    const uint64_t host = HDXTimeBase::absoluteTime() + 12345;
    clock->adoptAbsoluteTime(host, 777);
    EXPECT_TRUE(clock->isTrackingAcquired());
    EXPECT_EQ(clock->absoluteToSampleTime(host), 777);
    EXPECT_EQ(clock->absoluteToSampleTime(host + HDXTimeBase::nanosecondsToAbsolute(1'000'000'000)), 777 + 44100);
    // A second adoption replaces the first pair outright: 9000 belongs to host + 100, although the
    // old mapping would put it some 8200 frames later.
    clock->adoptAbsoluteTime(host + 100, 9000);
    EXPECT_EQ(clock->sampleToAbsoluteTime(9000), host + 100);
}

// Details set on this clock show up in the same form as on the stable clock, last before the
// closing bracket.
TEST(HDXUnstableClock, DetailsReachTheDescription)
{
    World world;
    auto clock = HDXUnstableClock::create(48000);
    clock->setDetails("loopback out");
    const std::string text = clock->description();
    EXPECT_EQ(text.rfind("<HDXUnstableClock: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", loopback out>"), std::string::npos) << text;
}
