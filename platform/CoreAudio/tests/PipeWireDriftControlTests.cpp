// The steer of a ring between two drivers: on two simulated clocks that drift apart, the ring stays near its mark and the correction learns the drift.
#include "platform/CoreAudio/PipeWireDriftControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace platform::coreaudio {
namespace {

constexpr double kRate = 48000;

struct Steered {
    double meanCorrection = 0; // over the last half
    double largestSwing = 0;   // of the correction from that mean, over the last half
    double fewest = 1e12;      // frames in the ring after a read, after the first seconds
    double most = -1e12;
    double meanFill = 0;       // as steered by, over the last half
};

// A writer on a clock `drift` fast with cycles of `writes` frames, a reader
// of `reads` frames steered by the control, for `seconds`; each cycle's time
// is seen with up to 50 microseconds of scheduling jitter.
Steered simulate(double drift, uint32_t writes, uint32_t reads, double seconds)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-50e-6, 50e-6);
    const double target = writes + reads;
    PipeWireDriftControl control(target, kRate);
    double ring = target;
    double writeAt = 0;
    double readAt = 0;
    double lastWriteSeen = 0;
    double correction = 0;
    double sum = 0;
    double fills = 0;
    size_t counted = 0;
    std::vector<double> late;
    Steered run;
    while (readAt < seconds) {
        const double nextWrite = writeAt + writes / (kRate * (1 + drift));
        const double nextRead = readAt + reads / kRate;
        if (nextWrite <= nextRead) {
            writeAt = nextWrite;
            ring += writes;
            lastWriteSeen = writeAt + jitter(random);
            continue;
        }
        readAt = nextRead;
        ring -= reads * (1 + correction);
        if (readAt > 5) {
            run.fewest = std::min(run.fewest, ring);
            run.most = std::max(run.most, ring);
        }
        const double heardSince = std::max(0.0, readAt + jitter(random) - lastWriteSeen) * kRate;
        const double ratio = control.update(ring + heardSince, reads);
        correction = 1 / ratio - 1;
        EXPECT_NEAR(control.correction(), correction, 1e-12);
        if (readAt > seconds / 2) {
            sum += correction;
            fills += ring + heardSince;
            ++counted;
            late.push_back(correction);
        }
    }
    run.meanCorrection = sum / double(counted);
    run.meanFill = fills / double(counted);
    for (double value : late)
        run.largestSwing = std::max(run.largestSwing, std::fabs(value - run.meanCorrection));
    return run;
}

TEST(PipeWireDriftControl, TheRingStaysNearItsMarkAndTheCorrectionLearnsTheDriftBetweenTheClocks)
{
    struct Row {
        double drift;
        uint32_t writes;
        uint32_t reads;
    } rows[] = {
        {0, 1024, 1024},
        {500e-6, 1024, 1024},
        {-500e-6, 256, 1024},
        {2e-3, 1024, 256},
        {-2e-3, 256, 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.drift * 1e6 << " ppm, writes of " << row.writes << ", reads of " << row.reads);
        const Steered run = simulate(row.drift, row.writes, row.reads, 60);
        EXPECT_NEAR(run.meanCorrection, row.drift, 3e-6);
        // At its mark, not held off it by the drift.
        EXPECT_NEAR(run.meanFill, row.writes + row.reads, 8.0);
        EXPECT_LT(run.largestSwing, 60e-6);
        // Never empty, and never more than a cycle of each side off the mark.
        EXPECT_GT(run.fewest, 0);
        EXPECT_LT(run.most, 2.0 * (row.writes + row.reads));
    }
}

TEST(PipeWireDriftControl, ACorrectionBeyondItsBoundStopsThere)
{
    PipeWireDriftControl control(2048, kRate, 0.005);
    EXPECT_EQ(control.ratio(), 1.0);
    double ratio = 1;
    for (int read = 0; read < 10000; ++read)
        ratio = control.update(2048 + kRate, 256); // a second too full, and staying so
    EXPECT_DOUBLE_EQ(control.correction(), 0.005);
    EXPECT_DOUBLE_EQ(ratio, 1 / 1.005);
    for (int read = 0; read < 20000; ++read)
        ratio = control.update(0, 256);
    EXPECT_DOUBLE_EQ(control.correction(), -0.005);
    EXPECT_DOUBLE_EQ(ratio, 1 / 0.995);
}

} // namespace
} // namespace platform::coreaudio
