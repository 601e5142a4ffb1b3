// The engine's resampler as the PipeWire backend's drift correction: installed, it resamples interleaved frames at the ratio it is set to, in real time.
#include "HDXDriftResampler.h"
#include "ToneMeasure.h"

#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kRate = 48000;

struct Installed {
    Installed() { HDXDriftResampler::install(); }
    ~Installed() { platform::coreaudio::setDriftResamplerFactory(nullptr); }
};

TEST(HDXDriftResampler, InstalledItResamplesInterleavedFramesAtTheRatioItIsSetTo)
{
    Installed installed;
    struct Row {
        double ratio;
    } rows[] = {{1.0}, {1 / 1.002}, {1.002}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratio);
        auto resampler = platform::coreaudio::makeDriftResampler(2, 512);
        ASSERT_NE(resampler, nullptr);
        ASSERT_TRUE(resampler->setRatio(row.ratio));
        // A 1 kHz tone on the left, silence on the right, read in cycles of 512 as an aggregate's cycle reads them.
        const std::vector<float> tone = tone::sine(1000, kRate, size_t(kRate) * 2);
        std::vector<float> input(tone.size() * 2, 0.0f);
        for (size_t frame = 0; frame < tone.size(); ++frame)
            input[frame * 2] = tone[frame];
        std::vector<float> output;
        std::vector<float> cycle(512 * 2);
        size_t taken = 0;
        while (taken + resampler->inputFrames(512) <= tone.size()) {
            const uint32_t wanted = resampler->inputFrames(512);
            uint32_t consumed = 0;
            const uint32_t written = resampler->process(input.data() + taken * 2, wanted, consumed, cycle.data(), 512);
            ASSERT_EQ(written, 512u);
            ASSERT_EQ(consumed, wanted);
            taken += consumed;
            output.insert(output.end(), cycle.begin(), cycle.end());
        }
        // As many output frames as the ratio makes of the input taken.
        const size_t frames = output.size() / 2;
        EXPECT_NEAR(double(frames) / double(taken), row.ratio, 2e-4);
        // The tone comes out at its frequency divided by the ratio, at its level, and the right stays silent.
        std::vector<float> left;
        std::vector<float> right;
        for (size_t frame = frames / 2; frame < frames / 2 + 48000 / 2; ++frame) {
            left.push_back(output[frame * 2]);
            right.push_back(output[frame * 2 + 1]);
        }
        const double heard = 1000 / row.ratio;
        EXPECT_NEAR(tone::decibels(tone::amplitude(left, heard, kRate) / 0.5), 0, 0.1);
        EXPECT_LT(tone::decibels(tone::amplitude(right, heard, kRate)), -100);
    }
}

TEST(HDXDriftResampler, ARatioOutsideItsRangeLeavesTheOneInForceAndNothingIsMadeOnceTakenAway)
{
    {
        Installed installed;
        auto resampler = platform::coreaudio::makeDriftResampler(1, 256);
        ASSERT_NE(resampler, nullptr);
        EXPECT_FALSE(resampler->setRatio(2.0));
        EXPECT_FALSE(resampler->setRatio(0.0));
        EXPECT_EQ(platform::coreaudio::makeDriftResampler(0, 256), nullptr);
    }
    EXPECT_EQ(platform::coreaudio::makeDriftResampler(1, 256), nullptr);
}

TEST(HDXDriftResampler, ItsCyclesCallNoHeapFunctionAndTakeNoLock)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    Installed installed;
    auto resampler = platform::coreaudio::makeDriftResampler(2, 1024);
    ASSERT_NE(resampler, nullptr);
    std::vector<float> input(2048 * 2, 0.25f);
    std::vector<float> output(1024 * 2);
    RealTimeGuard guard;
    {
        platform::system::RealTimeRegion region;
        for (int cycle = 0; cycle < 64; ++cycle) {
            (void)resampler->setRatio(cycle % 2 ? 1 / 1.001 : 1.001);
            uint32_t consumed = 0;
            (void)resampler->process(input.data(), resampler->inputFrames(1024), consumed, output.data(), 1024);
        }
    }
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}

} // namespace
