// RLYDriftCorrectionTests: settling, the measurement window, the deadband, the clamps and the step of the ratio steering.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "RLYDriftCorrection.h"
#include "RLYMirrorRenderSettings.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// Host ticks are nanoseconds on the World's time base.
uint64_t at(double seconds)
{
    // Rounds rather than truncates, so a product that lands a hair under a whole tick, as one from
    // 10.999 s may, does not lose a nanosecond.
    return uint64_t(std::llround(seconds * 1e9));
}

// Two seconds of latency plus one chunk of 8192 frames at 44100 Hz, about 2.186 s. This is what
// the settings' targetLatency() gives for a latency of 2.0.
constexpr double kTarget = 2.0 + 8192.0 / 44100.0;

struct Measurement {
    double time;      // Seconds of host time.
    double latency;   // Seconds buffered.
    // None and 1.0 differ: none means the step made no correction, while 1.0 means it corrected
    // and found nothing to change.
    std::optional<double> ratio;   // The correction's ratio, or none when the step corrects nothing.
};

} // namespace

TEST(RLYMirrorRenderSettings, DerivesTimeOutsAndThePendingLimitFromTheLatency)
{
    struct Row {
        const char* name;
        double latency;
        double stall;
        double startup;
        size_t pending;
    };
    // The expected values fit one set of sums. The stall time-out is twice the latency plus 1 s,
    // at least 5. The start-up one is three times that, at least 20. The pending limit is the
    // stall time-out in chunks, rounded up. For 3.5 s: 8, then 24, then 8 / 0.1858 = 43.07, so 44.
    const Row rows[] = {
        {"the default latency", 2.0, 5, 20, 27},
        {"a long latency", 3.5, 8, 24, 44},
        {"no latency keeps the floors", 0.0, 5, 20, 27},
        {"a latency whose stall time-out lengthens the start-up one", 5.0, 11, 33, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto settings = RLYMirrorRenderSettings::make(8192, 44100, row.latency);
        EXPECT_EQ(settings.rendererStallTimeout, row.stall);
        EXPECT_EQ(settings.rendererStartupTimeout, row.startup);
        EXPECT_EQ(settings.maximumPendingSampleBufferCount, row.pending);
        EXPECT_EQ(settings.renderQueueSize, 8192u * 8);
        EXPECT_DOUBLE_EQ(settings.targetLatency(), row.latency + 8192.0 / 44100.0);
        EXPECT_EQ(settings.frameTimeScale(), 44100);
    }
    // Tiny chunks count as a millisecond each, and the queue never holds fewer than eight.
    EXPECT_EQ(RLYMirrorRenderSettings::make(1, 44100, 2.0).maximumPendingSampleBufferCount, 5000u);
    // Each of these chunks lasts 10 s, so a 5 s stall time-out would need only one and the floor
    // of eight decides.
    EXPECT_EQ(RLYMirrorRenderSettings::make(441000, 44100, 2.0).maximumPendingSampleBufferCount, 8u);
}

TEST(RLYDriftCorrection, StepsTheRatioOnlyAfterSettlingAndOncePerWindow)
{
    struct Row {
        const char* name;
        std::vector<Measurement> measurements;
    };
    const double over = kTarget + 0.05;
    const double under = kTarget - 0.05;
    // The ratios follow from the error less the 0.002 s deadband, spread over 30 s. For 0.05 s:
    // 0.048 / 30 = 0.0016, hence 0.9984 before the clamp. For 0.0023 s: 0.0003 / 30 = 0.00001,
    // which is smaller than one step of 0.0001 and so is reached at once.
    const Row rows[] = {
        {"nothing in the first 10 s", {{0, over, {}}, {5, over, {}}, {9.999, over, {}}}},
        {"the first after settling only sets the reference", {{0, over, {}}, {10, over, {}}}},
        {"a window under 15 s keeps the old reference",
            {{0, over, {}}, {10, over, {}}, {20, over, {}}, {24.99, over, {}}, {25, over, 0.9999}}},
        {"0.05 s over target asks 0.9984, clamped to 0.9995, stepping from 1 to 0.9999",
            {{0, over, {}}, {10, over, {}}, {25, over, 0.9999}}},
        {"steps of 0.0001 down to the clamp",
            {{0, over, {}}, {10, over, {}}, {25, over, 0.9999}, {40, over, 0.9998}, {55, over, 0.9997},
                {70, over, 0.9996}, {85, over, 0.9995}, {100, over, 0.9995}}},
        {"under target steps up", {{0, under, {}}, {10, under, {}}, {25, under, 1.0001}}},
        {"an error of 0.0015 s asks nothing", {{0, kTarget + 0.0015, {}}, {10, kTarget + 0.0015, {}},
                                                    {25, kTarget + 0.0015, 1.0}}},
        {"just past the deadband takes the deadband off",
            {{0, kTarget + 0.0023, {}}, {10, kTarget + 0.0023, {}}, {25, kTarget + 0.0023, 1 - 0.0003 / 30}}},
    };
    platform::testing::World world;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh object, because the reference, the smoothed latency and the ratio
        // carry over from step to step.
        RLYDriftCorrection drift;
        for (const Measurement& m : row.measurements) {
            SCOPED_TRACE(m.time);
            // Host time zero is no measurement, so the rows start a second in.
            auto correction = drift.step(at(1 + m.time), m.latency, kTarget);
            // Must be an ASSERT: the lines below dereference the correction, which is empty when
            // the step corrects nothing.
            ASSERT_EQ(correction.has_value(), m.ratio.has_value());
            if (m.ratio) {
                EXPECT_NEAR(correction->ratio, *m.ratio, 1e-12);
                EXPECT_NEAR(drift.driftRatio(), *m.ratio, 1e-12);
            }
        }
    }
}

TEST(RLYDriftCorrection, ReportsWhatItComputed)
{
    platform::testing::World world;
    RLYDriftCorrection drift;
    const double over = kTarget + 0.05;
    drift.step(at(1), over, kTarget);
    drift.step(at(11), over, kTarget);
    // The step at 1 s starts settling, the one at 11 s sets the reference, and this one closes a
    // window of exactly 15 s.
    auto correction = drift.step(at(26), over, kTarget);
    ASSERT_TRUE(correction);
    // The desired ratio is reported after its clamp but before the step limit, so it reads 0.9995
    // while the ratio itself has only reached 0.9999.
    EXPECT_DOUBLE_EQ(correction->desiredRatio, 0.9995);
    EXPECT_DOUBLE_EQ(correction->rawSlope, 0);
    EXPECT_DOUBLE_EQ(correction->latencySlope, 0);
    EXPECT_DOUBLE_EQ(correction->latency, over);
    EXPECT_DOUBLE_EQ(correction->filteredLatency, over);
    EXPECT_DOUBLE_EQ(correction->target, kTarget);
    EXPECT_DOUBLE_EQ(correction->window, 15);
    // rfind with position 0 matches only at the start, so this is a prefix check. The latency
    // figures after the prefix are left open.
    EXPECT_EQ(RLYDriftCorrection::describe(*correction).rfind("rawSlope=0.0 latencySlope=0.0 desiredRatio=0.9995 ratio=0.9999 latency=", 0), 0u);
    EXPECT_NE(RLYDriftCorrection::describe(*correction).find("s window=15.0s"), std::string::npos);
}

TEST(RLYDriftCorrection, SmoothsTheLatencyAndAllowsForItsSlope)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        double slope;   // Seconds of latency a second, from the reference on.
        double expectedSlope;
    };
    const Row rows[] = {
        {"a gentle rise is taken as it is", 0.0002, 0.0002},
        {"a steep rise is clamped", 0.01, 0.0005},
        {"a steep fall is clamped", -0.01, -0.0005},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RLYDriftCorrection drift;
        drift.step(at(1), kTarget, kTarget);
        drift.step(at(11), kTarget, kTarget);   // Reference: the target itself.
        ASSERT_EQ(drift.driftReferenceLatency(), kTarget);
        // 15 s later the latency rose by slope × 15; the filter takes all of it at once (α = 1).
        const double latency = kTarget + row.slope * 15;
        auto correction = drift.step(at(26), latency, kTarget);
        ASSERT_TRUE(correction);
        EXPECT_DOUBLE_EQ(correction->filteredLatency, latency);
        // The raw slope is the rise since the reference over the window, 0.15 s / 15 s = 0.01 in
        // the steep row. The latency slope is the same value held within ±0.0005.
        EXPECT_NEAR(correction->rawSlope, row.slope, 1e-12);
        EXPECT_NEAR(correction->latencySlope, row.expectedSlope, 1e-12);
        // Works out the expected ratio again from the reported slope. In the gentle row the error
        // is 0.003 s, so desired is 1 - 0.001 / 30 = 0.999967. Dividing by 1.0002 gives about
        // 0.99977, and the step limit leaves 0.9999. In the steep fall both clamps give 1.0005 and
        // the step limit leaves 1.0001.
        const double error = latency - kTarget;
        double desired = std::fabs(error) <= 0.002 ? 1 : 1 - (error - std::copysign(0.002, error)) / 30;
        desired = std::clamp(desired, 0.9995, 1.0005);
        EXPECT_DOUBLE_EQ(correction->desiredRatio, desired);
        const double wanted = std::clamp(desired / (1 + correction->latencySlope), 0.9995, 1.0005);
        EXPECT_NEAR(correction->ratio, 1 + std::clamp(wanted - 1, -0.0001, 0.0001), 1e-15);
    }

    // A second after the last one, a measurement moves the smoothed latency by a fifteenth of its distance.
    RLYDriftCorrection drift;
    drift.step(at(1), 2.0, kTarget);
    drift.step(at(11), 2.0, kTarget);
    drift.step(at(12), 2.3, kTarget);
    // One second of the 15 passed, so 2.0 moves to 2.02 and not to 2.3.
    EXPECT_NEAR(*drift.driftFilteredLatency(), 2.0 + 0.3 / 15, 1e-12);
    // A window of one second is too short to correct, so the reference stays where the measurement
    // at 11 s put it.
    EXPECT_EQ(drift.driftReferenceAbsoluteTime(), at(11));
}

TEST(RLYDriftCorrection, ResetForgetsEveryMeasurement)
{
    platform::testing::World world;
    RLYDriftCorrection drift;
    const double over = kTarget + 0.05;
    // Host time zero is no measurement: settling has not begun after it.
    drift.step(0, over, kTarget);
    EXPECT_FALSE(drift.driftFirstMeasurementAbsoluteTime());
    drift.step(at(1), over, kTarget);
    drift.step(at(11), over, kTarget);
    ASSERT_TRUE(drift.step(at(26), over, kTarget));
    drift.reset();
    // The ratio goes back to 1 as well; without that, the next correction would step on from
    // 0.9999.
    EXPECT_EQ(drift.driftRatio(), 1.0);
    EXPECT_FALSE(drift.driftFirstMeasurementAbsoluteTime());
    EXPECT_FALSE(drift.driftReferenceAbsoluteTime());
    EXPECT_FALSE(drift.driftReferenceLatency());
    EXPECT_FALSE(drift.driftLastMeasurementAbsoluteTime());
    EXPECT_FALSE(drift.driftFilteredLatency());
    // Settling starts over: 10 s after the reset's first measurement, not the old one.
    EXPECT_FALSE(drift.step(at(30), over, kTarget));
    // 9 s after the new first measurement at 30 s is still settling. The step at 40 s sets the new
    // reference, and the one at 55 s closes its 15 s window.
    EXPECT_FALSE(drift.step(at(39), over, kTarget));
    EXPECT_FALSE(drift.step(at(40), over, kTarget));
    EXPECT_TRUE(drift.step(at(55), over, kTarget));
}
