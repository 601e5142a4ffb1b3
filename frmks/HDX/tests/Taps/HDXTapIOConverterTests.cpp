// HDXTapIOConverterTests: the queues' fills and the IO-block calls per daemon cycle across cycle sizes, the
// latency of half a tap block each way, resampled cycles, and formats from the daemon that make no converter.
#include "HDXTapIOConverter.h"

#include "HDXBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kChannels = 2;

float inputSample(int64_t frame, uint32_t channel)
{
    return frame < 0 ? 0.0f : float(std::sin(0.01 * double(frame) * (channel + 1)));
}

// Runs the converter like a tap IO context: the IO block halves the samples,
// every call is counted with the sample time it was given.
struct Harness {
    std::unique_ptr<HDXTapIOConverter> converter;
    std::shared_ptr<HDXBuffer> cycle;
    std::shared_ptr<HDXBuffer> tapBlock;
    std::vector<int64_t> callTimes;
    int64_t nextFrame = 0;

    Harness(uint32_t contextFrames, uint32_t tapFrames, double contextRate = 48000, double tapRate = 48000)
        : converter(HDXTapIOConverter::create(kChannels, nullptr, contextFrames, tapFrames, contextRate, tapRate))
        , cycle(HDXBuffer::create(kChannels, contextFrames, contextRate, true))
        , tapBlock(HDXBuffer::create(kChannels, tapFrames, tapRate, true))
    {
    }

    // One daemon cycle; the number of IO-block calls it made.
    size_t run()
    {
        for (uint32_t frame = 0; frame < cycle->frameCount(); ++frame) {
            for (uint32_t channel = 0; channel < kChannels; ++channel)
                cycle->samples()[frame * kChannels + channel] = inputSample(nextFrame + frame, channel);
        }
        const size_t before = callTimes.size();
        int64_t sampleTime = nextFrame;
        HDXTapIOCallback input {[](void* data, int64_t time, const HDXIOVec* runs) {
                                    auto* self = static_cast<Harness*>(data);
                                    self->tapBlock->copyFromSamples(runs);
                                    self->tapBlock->applyGain(0.5f);
                                    self->callTimes.push_back(time);
                                },
            this};
        HDXTapIOCallback output {[](void* data, int64_t, const HDXIOVec* runs) {
                                     static_cast<Harness*>(data)->tapBlock->copyToSamples(runs);
                                 },
            this};
        converter->performIO(&sampleTime, *cycle, input, output);
        nextFrame += cycle->frameCount();
        return callTimes.size() - before;
    }

    // Whether the cycle just run holds its input `latency` frames earlier, halved.
    bool outputIsDelayedInput(uint32_t latency) const
    {
        const int64_t first = nextFrame - cycle->frameCount();
        for (uint32_t frame = 0; frame < cycle->frameCount(); ++frame) {
            for (uint32_t channel = 0; channel < kChannels; ++channel) {
                const float expected = 0.5f * inputSample(first + frame - latency, channel);
                if (std::abs(cycle->samples()[frame * kChannels + channel] - expected) > 1e-6f)
                    return false;
            }
        }
        return true;
    }
};

} // namespace

// Equal rates: both queues start half a tap block deep, a cycle calls the IO
// block as often as the output queue needs, and the output is the input one
// tap block later (half a block in each direction).
TEST(HDXTapIOConverter, CallsTheIOBlockPerCycleAsTheQueuesNeedAndDelaysByOneTapBlock)
{
    struct Row {
        uint32_t contextFrames;
        uint32_t tapFrames;
        std::vector<size_t> calls; // per cycle, the first four
        uint32_t capacity;
        uint32_t inputFill, outputFill; // after every cycle of a steady run, or the fourth
    };
    const Row rows[] = {
        // The worked example: 640 in, two calls (384, 128; 384, 640), 512 out.
        {512, 256, {2, 2, 2, 2}, 512 + 256 + 16, 128, 128},
        {512, 128, {4, 4, 4, 4}, 512 + 128 + 16, 64, 64},
        {128, 256, {0, 1, 0, 1}, 128 + 256 + 16, 128, 128},
        {256, 512, {0, 1, 0, 1}, 256 + 512 + 16, 256, 256},
        {256, 256, {1, 1, 1, 1}, 256 + 256 + 16, 128, 128},
        // A one-frame tap block starts both queues empty: no latency at all.
        {128, 1, {128, 128, 128, 128}, 128 + 1 + 16, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.contextFrames << " frames a cycle, " << row.tapFrames << " a tap block");
        Harness harness(row.contextFrames, row.tapFrames);
        ASSERT_TRUE(harness.converter);
        EXPECT_EQ(harness.converter->capacity(), row.capacity);
        EXPECT_EQ(harness.converter->fill(0), row.tapFrames / 2);
        EXPECT_EQ(harness.converter->fill(1), row.tapFrames / 2);
        std::vector<size_t> calls;
        for (int cycle = 0; cycle < 4; ++cycle) {
            calls.push_back(harness.run());
            EXPECT_TRUE(harness.outputIsDelayedInput(row.tapFrames / 2 * 2)) << "cycle " << cycle;
        }
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(harness.converter->fill(0), row.inputFill);
        EXPECT_EQ(harness.converter->fill(1), row.outputFill);
        // Each call's sample time is the cycle's, advanced by a tap block per call before it.
        for (size_t call = 1; call < harness.callTimes.size(); ++call)
            EXPECT_GE(harness.callTimes[call], harness.callTimes[call - 1]);
    }
}

TEST(HDXTapIOConverter, SampleTimesOfTheCallsAdvanceByATapBlockFromTheCyclesTime)
{
    Harness harness(512, 128);
    ASSERT_TRUE(harness.converter);
    harness.run();
    harness.run();
    EXPECT_EQ(harness.callTimes, (std::vector<int64_t> {0, 128, 256, 384, 512, 640, 768, 896}));
}

// Differing rates: the calls per cycle vary so that the output queue always
// covers the cycle, and over a run the IO block sees the daemon's frames at its rate.
TEST(HDXTapIOConverter, ResampledCyclesCallTheIOBlockAsOftenAsTheRatesRequire)
{
    struct Row {
        double contextRate, tapRate;
        uint32_t contextFrames, tapFrames;
        bool varies; // whether a cycle's converted frames are no whole number of tap blocks
    };
    const Row rows[] = {
        {48000, 44100, 512, 441, true},  // 470.4 frames a cycle: one call or two
        {44100, 48000, 512, 256, true},  // 557.3: two or three
        {96000, 48000, 256, 128, false}, // exactly one block
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.contextRate << " -> " << row.tapRate);
        Harness harness(row.contextFrames, row.tapFrames, row.contextRate, row.tapRate);
        ASSERT_TRUE(harness.converter);
        EXPECT_NE(harness.converter->description().find("rate: "), std::string::npos);
        std::set<size_t> callCounts;
        constexpr int kCycles = 200;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            callCounts.insert(harness.run());
            EXPECT_LE(harness.converter->fill(0), harness.converter->capacity());
            EXPECT_LE(harness.converter->fill(1), harness.converter->capacity());
        }
        const double tapFramesSeen = double(harness.callTimes.size()) * row.tapFrames;
        const double expected = double(kCycles) * row.contextFrames * row.tapRate / row.contextRate;
        EXPECT_NEAR(tapFramesSeen, expected, 2.0 * row.tapFrames + 64);
        EXPECT_EQ(callCounts.size() > 1, row.varies) << "the count of calls varies from cycle to cycle";
    }
}

// The counts and rates come from the daemon and the application: a format
// that no resampler or sane queue can serve gives no converter, not a stop
// of the process or a huge allocation.
TEST(HDXTapIOConverter, FormatsThatCannotBeConvertedGiveNoConverter)
{
    struct Row {
        const char* what;
        uint32_t channels, contextFrames, tapFrames;
        double contextRate, tapRate;
    };
    const Row rows[] = {
        {"no channels", 0, 512, 256, 48000, 48000},
        {"no frames", 2, 0, 256, 48000, 48000},
        {"a rate of 0", 2, 512, 256, 0, 48000},
        {"a negative rate", 2, 512, 256, 48000, -1},
        {"a rate that is not a number", 2, 512, 256, NAN, 48000},
        {"an infinite rate", 2, 512, 256, 48000, INFINITY},
        {"a ratio no resampler takes", 2, 512, 256, 48000, 1},
        {"queues of billions of frames", 2, 512, 256, 1, 4.0e9},
        {"four billion frames a cycle", 1024, 4000000000u, 256, 48000, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(HDXTapIOConverter::create(row.channels, nullptr, row.contextFrames, row.tapFrames, row.contextRate, row.tapRate),
            nullptr);
    }
}

TEST(HDXTapIOConverter, DescriptionNamesTheFramesAndRatesThatDiffer)
{
    auto frames = HDXTapIOConverter::create(2, nullptr, 512, 256, 48000, 48000);
    ASSERT_TRUE(frames);
    EXPECT_NE(frames->description().find(", [], frames: 512 -> 256>"), std::string::npos) << frames->description();
    auto rates = HDXTapIOConverter::create(2, nullptr, 512, 512, 48000, 44100);
    ASSERT_TRUE(rates);
    EXPECT_NE(rates->description().find(", [], rate: 48kHz -> 44.1kHz>"), std::string::npos) << rates->description();
}
