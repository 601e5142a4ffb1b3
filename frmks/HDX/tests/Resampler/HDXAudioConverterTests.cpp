// HDXAudioConverterTests: pass-through, sizes, the silence fast path, drift and elastic steering.
#include "HDXAudioConverter.h"

#include "HDXStableClock.h"
#include "HDXTimeBase.h"
#include "ToneMeasure.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using platform::testing::World;

namespace {

struct Output {
    std::shared_ptr<HDXAudioBuffer> buffer;
    int64_t sampleTime;
};

// Runs one conversion and returns what the block was given. The locals are captured by reference
// and read right after the call, so the block has to run before convertInputBuffer() returns.
Output convert(HDXAudioConverter& converter, const std::shared_ptr<HDXAudioBuffer>& input, int64_t sampleTime)
{
    Output result;
    int calls = 0;
    converter.convertInputBuffer(input, sampleTime, [&](const std::shared_ptr<HDXAudioBuffer>& buffer, int64_t t) {
        // Keeps a shared pointer to the buffer. As long as the caller keeps the Output, the
        // converter must not hand that buffer out again.
        result = {buffer, t};
        ++calls;
    });
    EXPECT_EQ(calls, 1) << "the block is called exactly once";
    return result;
}

std::shared_ptr<HDXAudioBuffer> silence(uint32_t channels, uint32_t frames, double rate)
{
    return HDXAudioBuffer::create(channels, frames, rate, HDXAudioStorageInterleaved | HDXAudioStorageOptimizedSilence);
}

// Interleaved stereo: a tone of `left` Hz on channel 0, `right` Hz on channel 1.
std::shared_ptr<HDXAudioBuffer> tones(uint32_t frames, double rate, double left, double right, int64_t start)
{
    auto buffer = HDXAudioBuffer::create(2, frames, rate, true, false);
    float* samples = buffer->interleavedSamples();
    for (uint32_t i = 0; i < frames; ++i) {
        // Time counts from the start of the stream, so blocks whose start grows by their frame
        // count join without a jump in phase.
        const double t = double(start + i) / rate;
        // An amplitude of 0.5 is the reference that the decibel checks divide by.
        samples[2 * i] = float(0.5 * std::sin(2 * M_PI * left * t));
        samples[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * right * t));
    }
    return buffer;
}

// A 48 kHz clock the test can move against host time.
class ShiftedClock final : public HDXAudioClock {
public:
    ShiftedClock() : HDXAudioClock(48000) { }
    int64_t absoluteToSampleTime(uint64_t absolute) const override
    {
        // One second of host time is sample 48000 less the shift: with a shift of -400 it maps to
        // 48400.
        return std::lround(double(HDXTimeBase::absoluteToNanoseconds(absolute)) / 1e9 * 48000) - shift;
    }
    uint64_t sampleToAbsoluteTime(int64_t sample) const override
    {
        // The exact inverse, adding the shift back before scaling. The sum must not be negative,
        // as the result is cast to unsigned.
        return HDXTimeBase::nanosecondsToAbsolute(uint64_t(std::lround(double(sample + shift) / 48000 * 1e9)));
    }
    const char* className() const noexcept override { return "ShiftedClock"; }
    // Changed by the test between blocks to make the mapping jump.
    int64_t shift = 0;
};

} // namespace

TEST(HDXAudioConverter, EqualRatesWithoutDriftPassTheBufferThrough)
{
    World world;
    auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(48000), HDXStableClock::create(48000));
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->outputFrameCountMAX(), 512u);
    // Without drift correction the converter refuses a ratio, so equal rates stay a pure
    // pass-through.
    EXPECT_FALSE(converter->setDriftRatio(1.0005)) << "no drift correction";
    auto input = tones(512, 48000, 1000, 2000, 0);
    const Output first = convert(*converter, input, 48000);
    // Compares pointers, not samples: no copy is made.
    EXPECT_EQ(first.buffer, input) << "the very input buffer";
    EXPECT_EQ(first.sampleTime, 48000);
    EXPECT_EQ(convert(*converter, input, 48512).sampleTime, 48512);
}

TEST(HDXAudioConverter, SizesItsScratchForTheWorstRatio)
{
    struct Row { const char* name; double input; double output; bool drift; uint32_t max; };
    // The maxima are 512 frames times the rate ratio, rounded up, and half as much again with
    // drift correction. 512 * 48000 / 44100 is 557.3, so 558; times 1.5 it is 835.9, so 836. At
    // equal rates 512 * 1.5 gives 768.
    const Row rows[] = {
        {"44.1k to 48k", 44100, 48000, false, 558},
        {"44.1k to 48k with drift correction", 44100, 48000, true, 836},
        {"48k to 44.1k", 48000, 44100, false, 471},
        {"equal rates with drift correction", 48000, 48000, true, 768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(row.input),
            HDXStableClock::create(row.output), row.drift);
        ASSERT_TRUE(converter);
        EXPECT_EQ(converter->outputFrameCountMAX(), row.max);
    }
}

TEST(HDXAudioConverter, FailsWithoutAResampler)
{
    World world;
    // 300000 / 1000 is a ratio of 300. The failure is reported as a null converter.
    EXPECT_FALSE(HDXAudioConverter::create(2, 512, HDXStableClock::create(1000), HDXStableClock::create(300000)))
        << "beyond 256 times";
    // The rates are an ordinary pair here, so it is the channel count that has to fail.
    EXPECT_FALSE(HDXAudioConverter::create(2000, 512, HDXStableClock::create(44100), HDXStableClock::create(48000)))
        << "too many channels";
}

TEST(HDXAudioConverter, ResamplesTonesOnEveryChannelAndStampsConsecutiveTimes)
{
    World world;
    // 441 frames at 44.1 kHz are 10 ms, about 480 frames of output for each block.
    auto converter = HDXAudioConverter::create(2, 441, HDXStableClock::create(44100), HDXStableClock::create(48000));
    ASSERT_TRUE(converter);
    std::vector<float> left, right;
    // Negative until the first block has come out; from then on each output must start where the
    // last one ended.
    int64_t expectedTime = -1;
    for (int block = 0; block < 60; ++block) {
        auto input = tones(441, 44100, 1000, 3000, block * 441);
        if (block % 2)
            input->setInterleaved(false); // either layout is read
        const Output out = convert(*converter, input, 44100 + block * 441);
        ASSERT_TRUE(out.buffer);
        EXPECT_EQ(out.buffer->sampleRate(), 48000);
        if (expectedTime >= 0) {
            EXPECT_EQ(out.sampleTime, expectedTime) << block;
        }
        expectedTime = out.sampleTime + out.buffer->frameCount();
        // The output is read as interleaved whichever layout the input had.
        const float* samples = out.buffer->interleavedSamples();
        for (uint32_t i = 0; i < out.buffer->frameCount(); ++i) {
            left.push_back(samples[2 * i]);
            right.push_back(samples[2 * i + 1]);
        }
    }
    // Sixty blocks give about 28800 frames; 24000 leaves room for the filter's delay and is more
    // than the window below needs.
    ASSERT_GE(left.size(), 4800u * 5);
    // Skips the first 0.1 s, where the resampler is still starting up. The next 4800 frames hold
    // exactly 100 periods of 1 kHz and 300 of 3 kHz, so neither tone leaks into the measurement of
    // the other.
    const std::span<const float> l(left.data() + 4800, 4800), r(right.data() + 4800, 4800);
    EXPECT_NEAR(tone::decibels(tone::amplitude(l, 1000, 48000) / 0.5), 0.0, 0.02);
    EXPECT_NEAR(tone::decibels(tone::amplitude(r, 3000, 48000) / 0.5), 0.0, 0.02);
    // Each channel is searched for the tone that was fed to the other one.
    EXPECT_LT(tone::decibels(tone::amplitude(l, 3000, 48000) / 0.5), -100.0) << "no crosstalk";
    EXPECT_LT(tone::decibels(tone::amplitude(r, 1000, 48000) / 0.5), -100.0) << "no crosstalk";
}

TEST(HDXAudioConverter, SilenceIsResampledUntilTheTailIsOutThenSkipsTheResampler)
{
    // 16-frame buffers: the tail (23 frames of delay) takes two silent buffers to flush.
    World world;
    auto converter = HDXAudioConverter::create(2, 16, HDXStableClock::create(44100), HDXStableClock::create(48000));
    ASSERT_TRUE(converter);
    // silentOutput is the buffer's optimized-silence flag, which tells the fast path from silence
    // that went through the resampler.
    struct Step { bool silentInput; bool silentOutput; };
    const Step steps[] = {
        {true, true},   // nothing audible yet: the fast path from the start
        {false, false}, // audible
        {true, false},  // the tail is resampled out...
        {true, false},
        {true, true},   // ...then the fast path again
        {true, true},
        {false, false},
        {true, false},
    };
    int64_t expectedTime = -1;
    int32_t totalFrames = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        auto input = steps[i].silentInput ? silence(2, 16, 44100) : tones(16, 44100, 5000, 5000, int64_t(i) * 16);
        // Input times run on without a gap, 16 frames a block, so a jump in the output times can
        // only come from changing between the two paths.
        const Output out = convert(*converter, input, 1000 + int64_t(i) * 16);
        EXPECT_EQ(out.buffer->isOptimizedSilence(), steps[i].silentOutput);
        EXPECT_EQ(out.buffer->channelCount(), 2u);
        if (expectedTime >= 0) {
            EXPECT_EQ(out.sampleTime, expectedTime);
        }
        expectedTime = out.sampleTime + out.buffer->frameCount();
        // Eight blocks of 16 frames are 128 in and about 139.3 out, summed over both paths.
        totalFrames += int32_t(out.buffer->frameCount());
        // Applies to silent input that still goes through the resampler, the two blocks after the
        // first tone and the one after the second.
        if (!steps[i].silentOutput && steps[i].silentInput) {
            EXPECT_FALSE(out.buffer->isSilentStrict(true)) << "the tail is audible";
        }
    }
    // The fast path yields exactly what resampling the silence would have.
    EXPECT_NEAR(double(totalFrames), 8 * 16 * 48000.0 / 44100.0, 2.0);
}

TEST(HDXAudioConverter, DriftRatioChangesTheOutputLength)
{
    World world;
    auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(48000), HDXStableClock::create(48000), true);
    ASSERT_TRUE(converter);
    // Too far from 1: the scratch has room for half as much again and no more.
    EXPECT_FALSE(converter->setDriftRatio(1.6));
    EXPECT_TRUE(converter->setDriftRatio(1.002));
    EXPECT_EQ(converter->driftRatio(), 1.0) << "the steering ratio is separate";
    // Raised to the largest 32-bit value because this run moves about 102 frames away from the
    // nominal length on purpose.
    converter->clockConverter()->setOutputFrameDriftLimit(4294967295u);
    uint32_t frames = 0;
    for (int block = 0; block < 100; ++block)
        frames += convert(*converter, tones(512, 48000, 440, 440, block * 512), block * 512).buffer->frameCount();
    // 51200 frames in, so about 51302 out.
    EXPECT_NEAR(double(frames), 51200 * 1.002, 3.0);
}

TEST(HDXAudioConverter, ElasticExcessAcrossTimelinesSteersTheRatio)
{
    World world;
    auto input = std::make_shared<ShiftedClock>();
    // Only the input is put on a slewing timeline, so the two clocks are on different ones.
    input->setSlewingTimeline("airplay");
    // Drift correction is passed as false and elastic mode as true; the checks below show that the
    // second turns the first on, scratch size included.
    auto converter = HDXAudioConverter::create(2, 512, input, HDXStableClock::create(48000), false, true);
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->clockConverter()->elasticAcrossTimelines());
    EXPECT_TRUE(converter->driftCorrection()) << "forced on";
    EXPECT_EQ(converter->outputFrameCountMAX(), 768u);

    struct Step { int64_t shift; bool silent; double ratioAfter; };
    // The ratio is 1 minus the excess over 480000, held within 0.002 of 1. An excess of 400 gives
    // 0.99917, one of 1400 would give 0.99708 and is clamped to 0.998, and one of -300 gives
    // 1.000625. A change of shift shows one block later, as each block is steered by the excess of
    // the block before.
    const Step steps[] = {
        {0, false, 1.0},                          // acquires at the headroom: excess 0
        {-400, false, 1.0},                       // the mapping falls 400 frames behind: excess 400
        {-400, false, 1.0 - 400.0 / 480000.0},    // steered by the last block's excess: slower
        {-400, true, 1.0},                        // silence: back to 1, the position is held
        {-400, false, 1.0 - 400.0 / 480000.0},    // the held excess steers again
        {-1400, false, 1.0 - 400.0 / 480000.0},   // excess 1400 from here on
        {-1400, false, 0.998},                    // clamped at 0.2 %
        {+300, false, 0.998},                     // the mapping moves 300 ahead: excess -300
        {+300, false, 1.0 + 300.0 / 480000.0},    // faster
    };
    // Starts well above 0, so that sample plus shift stays positive even at -1400.
    int64_t time = 10000;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Moved before the conversion, so this block is the first to see the new mapping.
        input->shift = steps[i].shift;
        auto buffer = steps[i].silent ? silence(2, 512, 48000) : tones(512, 48000, 440, 440, time);
        convert(*converter, buffer, time);
        time += 512;
        // Steering itself moves the output by a frame or two, hence the tolerance.
        EXPECT_NEAR(converter->driftRatio(), steps[i].ratioAfter, 1e-5);
    }
}

TEST(HDXAudioConverter, DescriptionShowsTheConversion)
{
    World world;
    auto resampling = HDXAudioConverter::create(2, 512, HDXStableClock::create(44100), HDXStableClock::create(48000));
    auto passing = HDXAudioConverter::create(2, 512, HDXStableClock::create(48000), HDXStableClock::create(48000));
    const std::string text = resampling->description();
    // Checks the start and the end of the text and leaves out the address in between, which
    // differs from run to run.
    EXPECT_EQ(text.rfind("<HDXAudioConverter: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", 2ch, 512@44.1kHz -> 48kHz>"), std::string::npos) << text;
    passing->setDetails("route 1");
    EXPECT_EQ(passing->clockConverter()->details(), "route 1");
    const std::string plain = passing->description();
    // A pass-through converter shows no channel or rate part, just the details set on it.
    EXPECT_EQ(plain.find("ch,"), std::string::npos) << plain;
    EXPECT_NE(plain.find(", route 1>"), std::string::npos) << plain;
}

TEST(HDXAudioConverterDeathTest, AWrongBufferSizeStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The converter is built for 512 frames and gets 256. The pattern accepts any line number, so
    // edits to the converter's source do not break it.
    EXPECT_DEATH(
        {
            World world;
            auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(44100), HDXStableClock::create(48000));
            converter->convertInputBuffer(silence(2, 256, 44100), 0, [](const auto&, int64_t) { });
        },
        "Assertion failed: _inputFrameCount == \\[inputBuffer frameCount\\]  .*HDXAudioConverter.cpp:[0-9]+  \\(512 vs 256\\)");
}

TEST(HDXAudioConverter, ReusesAnOutputBufferOnlyOnceNobodyHoldsIt)
{
    World world;
    // Drift correction with a ratio off 1 makes the output length vary from block to block.
    auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(44100), HDXStableClock::create(48000), true);
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->setDriftRatio(1.0005));
    converter->clockConverter()->setOutputFrameDriftLimit(4294967295u);
    const auto held = convert(*converter, tones(512, 44100, 440, 440, 0), 0).buffer;
    // A copy of both channels, to prove at the end that no later block wrote into the held buffer.
    // Later blocks carry 1000 Hz instead of 440, so an overwrite would show.
    const std::vector<float> heldSamples(held->interleavedSamples(), held->interleavedSamples() + held->frameCount() * 2);
    held->setAbsoluteTime(1234);
    std::shared_ptr<HDXAudioBuffer> dropped;
    // A bare address, to recognise the buffer after the test has let go of it; it is compared and
    // never followed.
    const HDXAudioBuffer* droppedAddress = nullptr;
    bool reused = false;
    // How many blocks pass before the buffer comes back is not fixed, so up to 200 are tried.
    for (int block = 1; block < 200 && !reused; ++block) {
        auto output = convert(*converter, tones(512, 44100, 1000, 1000, block * 512), block * 512).buffer;
        ASSERT_NE(output, held) << "a held buffer is never handed out again";
        // Keeps the output of block 1 and stamps it. It is still held during block 2, which must
        // therefore get another buffer.
        if (block == 1) {
            output->setAbsoluteTime(99);
            dropped = output;
            droppedAddress = output.get();
            continue;
        }
        if (dropped) {
            ASSERT_NE(output, dropped);
        }
        // Evaluated before the release below, so a reuse can count from block 3 on.
        reused = dropped == nullptr && output.get() == droppedAddress;
        if (block == 2)
            dropped.reset();   // Now only the converter holds it: it may come back, its time stamp gone.
        // The stamp of 99 must not show up on what is handed out as a new output.
        if (reused) {
            EXPECT_EQ(output->absoluteTime(), 0u);
        }
    }
    EXPECT_TRUE(reused) << "a buffer nobody holds comes back";
    EXPECT_EQ(std::vector<float>(held->interleavedSamples(), held->interleavedSamples() + held->frameCount() * 2), heldSamples);
    EXPECT_EQ(held->absoluteTime(), 1234u);
}

TEST(HDXAudioConverter, SteadyConversionAllocatesNothing)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    World world;
    struct Row {
        const char* name;
        bool silent;
    };
    for (const Row& row : {Row {"sound", false}, Row {"silence past the tail", true}}) {
        SCOPED_TRACE(row.name);
        // The rates are equal, but drift correction with the ratio below keeps the resampler at
        // work.
        auto converter = HDXAudioConverter::create(2, 512, HDXStableClock::create(44100), HDXStableClock::create(44100), true);
        ASSERT_TRUE(converter);
        EXPECT_TRUE(converter->setDriftRatio(1.0002));
        converter->clockConverter()->setOutputFrameDriftLimit(4294967295u);
        // Built ahead of time, since creating a buffer inside the measured loop would count as an
        // allocation of the test's own.
        std::vector<std::shared_ptr<HDXAudioBuffer>> inputs;
        for (int block = 0; block < 64; ++block)
            inputs.push_back(row.silent ? silence(2, 512, 44100) : tones(512, 44100, 440, 440, block * 512));
        uint64_t frames = 0;
        // Made once as an OutputBlock, so that the measured loop does not convert a lambda at each
        // call.
        const HDXAudioConverter::OutputBlock count = [&](const std::shared_ptr<HDXAudioBuffer>& buffer, int64_t) {
            frames += buffer->frameCount();
        };
        for (int block = 0; block < 32; ++block)   // Warm-up: the kept buffers of every length the ratio gives.
            converter->convertInputBuffer(inputs[size_t(block)], block * 512, count);
        // Created after the warm-up, so it counts the second 32 blocks alone.
        RealTimeGuard guard;
        {
            // Ends with the inner scope, before the checks and their messages, which may allocate.
            platform::system::RealTimeRegion region;
            for (int block = 32; block < 64; ++block)
                converter->convertInputBuffer(inputs[size_t(block)], block * 512, count);
        }
        EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
        // Counts the warm-up too, 64 blocks in all, and shows that the quiet heap is not due to
        // missing output.
        EXPECT_GT(frames, 60u * 512);
    }
}
