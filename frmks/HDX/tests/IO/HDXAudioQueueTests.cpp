// HDXAudioQueueTests: ring sizes, the readable window, writers that add up, wrap-around, mixing reads and mappings.
#include "HDXAudioQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXSampleOperations.h"
#include "IOTestOwner.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using io_test::makeOwner;

namespace {

// Frames `first` … `first + count - 1` of a ramp, one value per frame (channel c adds 1000·c).
std::vector<float> ramp(uint32_t channels, int64_t first, uint32_t count)
{
    std::vector<float> samples;
    for (uint32_t frame = 0; frame < count; ++frame) {
        for (uint32_t channel = 0; channel < channels; ++channel)
            samples.push_back(float(first + frame) + 1000.0f * channel);
    }
    return samples;
}

std::vector<float> read(HDXAudioQueue& queue, int64_t time, uint32_t channels, uint32_t frames, float fill = 0, bool mix = false)
{
    std::vector<float> samples(size_t(channels) * frames, fill);
    queue.readSampleTime(time, channels, frames, samples.data(), mix);
    return samples;
}

} // namespace

TEST(HDXAudioQueue, HoldsFourSecondsAndAtLeast48000Frames)
{
    struct Row {
        double rate;
        uint32_t frames;
    };
    for (const Row& row : {Row{44100, 176400}, Row{8000, 48000}, Row{12000, 48000}, Row{96000, 384000}, Row{0, 48000}}) {
        SCOPED_TRACE(row.rate);
        HDXAudioQueue queue(2, row.rate, {});
        EXPECT_EQ(queue.frameCount(), row.frames);
        EXPECT_EQ(queue.sampleRate(), row.rate);
        EXPECT_EQ(queue.channelCount(), 2u);
        EXPECT_EQ(queue.eraseTime(), HDXAudioQueue::kTimeNotSet);
    }
}

TEST(HDXAudioQueue, ReadsOutsideTheWindowAreSilenceAndLogTheirEdge)
{
    auto owner = makeOwner();
    struct Row {
        const char* name;
        int64_t writeTime;      // One write of 512 ramp frames, or none when kTimeNotSet.
        int64_t readTime;
        uint32_t readFrames;
        uint32_t firstRamp;     // Frames of the read before the ramp starts (zeros).
        uint32_t rampFrames;    // Ramp frames read, then zeros to the end.
        const char* line;       // The WARNING line, or nothing.
    };
    const Row rows[] = {
        {"a fresh queue", HDXAudioQueue::kTimeNotSet, 1000, 512, 0, 0, nullptr},
        {"exactly what was written", 1000, 1000, 512, 0, 512, nullptr},
        {"past the written end", 1000, 1000, 1024, 0, 512, "[1] zeroFillFrom: 512 (of 1024) [owner]\n"},
        {"wholly after the written end", 1000, 1512, 512, 0, 0, nullptr},
        {"before the written start inside the window", 1000, 488, 1024, 512, 512, nullptr},
        {"the tail of the write", 1000, 1256, 512, 0, 256, "[1] zeroFillFrom: 256 (of 512) [owner]\n"},
        {"more than a ring length back", 199488, 100000, 512, 0, 0, "[1] zeroFillTo: 512 (of 512) [owner]\n"},
        {"across the window start", 199488, 151744, 512, 256, 0, "[1] zeroFillTo: 256 (of 512) [owner]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXAudioQueue queue(1, 48000, 48000, owner);
        if (row.writeTime != HDXAudioQueue::kTimeNotSet) {
            auto samples = ramp(1, row.writeTime, 512);
            queue.writeSampleTime(row.writeTime, 1, 512, samples.data());
        }
        ZLLogCapture capture;
        auto samples = read(queue, row.readTime, 1, row.readFrames, -1);
        for (uint32_t frame = 0; frame < row.readFrames; ++frame) {
            bool inRamp = frame >= row.firstRamp && frame < row.firstRamp + row.rampFrames;
            ASSERT_EQ(samples[frame], inRamp ? float(row.readTime + frame) : 0.0f) << "frame " << frame;
        }
        if (row.line)
            EXPECT_EQ(capture.texts(), (std::vector<std::string>{row.line}));
        else
            EXPECT_TRUE(capture.texts().empty());
    }
}

TEST(HDXAudioQueue, SilenceOfASpanFollowsTheWindow)
{
    HDXAudioQueue queue(1, 48000, 48000, {});
    EXPECT_TRUE(queue.isSilentSampleTime(0, 512));
    auto samples = ramp(1, 1000, 512);
    queue.writeSampleTime(1000, 1, 512, samples.data());
    struct Row {
        int64_t time;
        uint32_t frames;
        bool silent;
    };
    for (const Row& row : {Row{1000, 512, false}, Row{1000, 0, true}, Row{1511, 1, false}, Row{1512, 512, true},
             Row{-47000, 512, true}, Row{-46688, 200, true}, Row{-46600, 200, false}}) {
        SCOPED_TRACE(std::to_string(row.time) + "+" + std::to_string(row.frames));
        EXPECT_EQ(queue.isSilentSampleTime(row.time, row.frames), row.silent);
    }
}

TEST(HDXAudioQueue, WritersOfTheSameTimesAddUpAndANewStretchIsClearedFirst)
{
    HDXAudioQueue queue(2, 48000, 48000, {});
    auto first = ramp(2, 0, 1024);
    std::vector<float> ones(2 * 512, 1.0f);
    queue.writeSampleTime(1000, 2, 512, first.data());
    queue.writeSampleTime(1000, 2, 512, ones.data());
    // A third writer reaches new times: only 1512 … 2023 are cleared before it adds.
    queue.writeSampleTime(1512, 2, 512, first.data() + 2 * 512);
    auto samples = read(queue, 1000, 2, 1024);
    for (uint32_t frame = 0; frame < 1024; ++frame) {
        const float extra = frame < 512 ? 1.0f : 0.0f;
        ASSERT_EQ(samples[2 * frame], first[2 * frame] + extra) << frame;
        ASSERT_EQ(samples[2 * frame + 1], first[2 * frame + 1] + extra) << frame;
    }
}

TEST(HDXAudioQueue, AWriteWithoutSamplesPreparesButWritesNothing)
{
    HDXAudioQueue queue(2, 48000, 48000, makeOwner());
    auto silence = HDXAudioBuffer::create(2, 512, 48000, true, true);
    silence->setOptimizedSilence(true);
    ZLLogCapture capture;
    queue.writeSampleTime(1000, *silence);
    EXPECT_EQ(queue.eraseTime(), 1512);
    EXPECT_TRUE(queue.isSilentSampleTime(1000, 512));
    EXPECT_EQ(read(queue, 1000, 2, 512, -1), std::vector<float>(1024, 0.0f));
    EXPECT_TRUE(capture.texts().empty());
}

TEST(HDXAudioQueue, RunsAcrossTheRingsEndWrapAround)
{
    HDXAudioQueue queue(2, 8, 48000, {});
    auto samples = ramp(2, 5, 6);   // Ring positions 5, 6, 7, 0, 1, 2.
    queue.writeSampleTime(5, 2, 6, samples.data());
    EXPECT_EQ(read(queue, 5, 2, 6), samples);
    // The next write clears positions 3 and 4 only, and the old frames at 5 … 7 stay readable.
    auto more = ramp(2, 11, 2);
    queue.writeSampleTime(11, 2, 2, more.data());
    auto all = ramp(2, 5, 8);
    EXPECT_EQ(read(queue, 5, 2, 8), all);
}

TEST(HDXAudioQueue, MixingReadsAddInsideTheWindowAndLeaveTheRestAlone)
{
    HDXAudioQueue queue(1, 48000, 48000, {});
    auto samples = ramp(1, 1000, 512);
    queue.writeSampleTime(1000, 1, 512, samples.data());
    auto mixed = read(queue, 744, 1, 1024, 7.0f, true);
    for (uint32_t frame = 0; frame < 1024; ++frame) {
        const int64_t time = 744 + frame;
        const float expected = time >= 1000 && time < 1512 ? 7.0f + float(time) : 7.0f;
        ASSERT_EQ(mixed[frame], expected) << frame;
    }
}

TEST(HDXAudioQueue, ReadsTouchOnlyTheChannelsBothSidesHave)
{
    HDXAudioQueue queue(2, 48000, 48000, {});
    auto samples = ramp(2, 0, 4);
    queue.writeSampleTime(0, 2, 4, samples.data());
    // A wider output keeps its third channel; a read of 8 frames clears only channels 1 and 2 beyond the end.
    auto wide = read(queue, 0, 3, 8, -1);
    for (uint32_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(wide[3 * frame], frame < 4 ? float(frame) : 0.0f);
        EXPECT_EQ(wide[3 * frame + 1], frame < 4 ? float(frame) + 1000 : 0.0f);
        EXPECT_EQ(wide[3 * frame + 2], -1.0f);
    }
    // A narrower input writes only the ring channels it has.
    HDXAudioQueue narrowed(2, 48000, 48000, {});
    std::vector<float> mono{1, 2, 3, 4};
    narrowed.writeSampleTime(0, 1, 4, mono.data());
    EXPECT_EQ(read(narrowed, 0, 2, 4), (std::vector<float>{1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST(HDXAudioQueue, MappingsRouteChannelsAndIgnoreChannelsASideLacks)
{
    auto owner = makeOwner();
    HDXAudioQueue queue(2, 48000, 48000, owner);
    const HDXChannelMappingPtr inMappings[] = {
        HDXChannelMapping::create(HDXChannel(1), HDXChannel(2)),
        HDXChannelMapping::create(HDXChannel(3), HDXChannel(1)),   // The input has no channel 3.
        HDXChannelMapping::create(HDXChannel(2), HDXChannel(3)),   // The ring has no channel 3.
    };
    std::vector<float> input{1, 10, 2, 20};   // Two frames of two channels.
    queue.writeSampleTime(0, inMappings, 2, 2, input.data());
    EXPECT_EQ(read(queue, 0, 2, 2), (std::vector<float>{0, 1, 0, 2}));

    // Reading through a mapping at half volume into a three-channel output
    // touches only output channel 3; past the end only that channel is cleared.
    const HDXChannelMappingPtr outMappings[] = {HDXChannelMapping::create(HDXChannel(2), HDXChannel(3), 0.5f)};
    std::vector<float> output(3 * 4, -1.0f);
    ZLLogCapture capture;
    queue.readSampleTime(0, outMappings, 3, 4, output.data(), false);
    const float gain = HDXConvertScalarToGain(0.5f);
    EXPECT_EQ(output, (std::vector<float>{-1, -1, 1 * gain, -1, -1, 2 * gain, -1, -1, 0, -1, -1, 0}));
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"[2] zeroFillFrom: 2 (of 4) [owner]\n"}));
}

TEST(HDXAudioQueue, ZeroingClearsTheRingAndKeepsTheTimes)
{
    HDXAudioQueue queue(1, 16, 48000, {});
    auto samples = ramp(1, 1, 4);
    queue.writeSampleTime(0, 1, 4, samples.data());
    queue.zero();
    EXPECT_EQ(queue.eraseTime(), 4);
    EXPECT_FALSE(queue.isSilentSampleTime(0, 4));
    EXPECT_EQ(read(queue, 0, 1, 4, -1), std::vector<float>(4, 0.0f));

    queue.writeSampleTime(4, 1, 4, samples.data());
    // Only 8 and 9 are new: what lies before the erase time was prepared already and keeps its samples.
    queue.zeroSampleTime(6, 4);
    EXPECT_EQ(queue.eraseTime(), 10);
    EXPECT_EQ(read(queue, 4, 1, 4), (std::vector<float>{1, 2, 3, 4}));
    queue.zeroSampleTime(0, 2);   // Not after the erase time: nothing.
    EXPECT_EQ(queue.eraseTime(), 10);
}
