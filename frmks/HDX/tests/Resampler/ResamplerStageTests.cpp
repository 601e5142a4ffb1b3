// ResamplerStageTests: the decimator, polyphase and sinc stages on their own.
#include "ResamplerDecimator.h"
#include "ResamplerPolyphase.h"
#include "ResamplerSinc.h"
#include "ResamplerStructure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vles;

namespace {

// Runs channel 0 of a stage over the input in blocks and joins what comes out. It does not reset
// the stage, so a second call goes on from the history the first one left. The block must not
// exceed the maximum the stage was prepared for.
std::vector<float> feed(ResamplerStage<float>& stage, const std::vector<float>& input, size_t block)
{
    // Room for four outputs per input and a few over, well above the largest upsampling fed
    // through here, 2/1.
    std::vector<float> output, scratch(block * 4 + 8);
    for (size_t at = 0; at < input.size(); at += block) {
        const auto count = static_cast<int32_t>(std::min(block, input.size() - at));
        const int32_t made = stage.process(0, input.data() + at, 1, count, scratch.data());
        output.insert(output.end(), scratch.begin(), scratch.begin() + made);
    }
    return output;
}

// Makes a stage ready for one channel and at most maxInput samples a call. The result is null when
// the stage refuses the spec, so prepare is skipped then.
template<typename Stage>
std::unique_ptr<Stage> build(const vlesampler_stage_spec& spec, int32_t maxInput = 1024)
{
    auto stage = Stage::create(spec);
    if (stage)
        stage->prepare(1, maxInput);
    return stage;
}

// The step is in radians per sample, and the level peaks at 0.5.
std::vector<float> tone(size_t count, double step)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(std::sin(double(i) * step) * 0.5);
    return samples;
}

// Gives the index of the largest magnitude, whatever its sign. Among equals the first wins, and an
// empty vector gives 0.
size_t peak(const std::vector<float>& samples)
{
    size_t best = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > std::fabs(samples[best]))
            best = i;
    return best;
}

} // namespace

TEST(ResamplerDecimator, PrerollCountsEveryInputAndAlignedResetAbsorbsTheDelay)
{
    // The row's first stage is copied out of its chain and tested alone.
    auto stage = build<ResamplerDecimator<float>>(*chainTableRow(1, 2)->data());
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->padding(), 49);

    // The flag asks for preroll: the stage starts as if silence had gone before, so outputs are
    // due from the first input on and 512 inputs give 512 / 2 = 256.
    stage->reset(true);
    EXPECT_EQ(stage->outputSamples(0, 512, false), 256);
    EXPECT_EQ(feed(*stage, std::vector<float>(512, 0.0f), 512).size(), 256u);

    // Aligned: an impulse at input 0 peaks at output 0 (its group delay of 49
    // samples was absorbed); prerolled, an impulse at input 51 peaks at output
    // (51 + 49) / 2 = 50.
    std::vector<float> impulse(400, 0.0f);
    impulse[0] = 1.0f;
    stage->reset(false);
    const std::vector<float> aligned = feed(*stage, impulse, 64);
    EXPECT_EQ(peak(aligned), 0u);
    // An aligned start holds back its first output until the input at its centre and the 49 after
    // it are in, 50 in all. Each further pair gives one more: (400 - 50) / 2 + 1 = 176. The first
    // term is asked after the feed, for no new input.
    EXPECT_EQ(aligned.size(), size_t(stage->outputSamples(0, 0, false)) + (400 - 50) / 2 + 1);
    stage->reset(true);
    impulse[0] = 0.0f;
    // The position is odd on purpose: 51 + 49 is even, so the filter's centre falls right on an
    // output. From an even position the peak would fall between two outputs.
    impulse[51] = 1.0f;
    const std::vector<float> prerolled = feed(*stage, impulse, 64);
    EXPECT_EQ(peak(prerolled), 50u);
}

TEST(ResamplerPolyphase, EqualFactorsCopyTheInput)
{
    // A copy, because the factors are changed below and the table's row must stay as it is.
    vlesampler_stage_spec spec = *chainTableRow(3, 2)->data();
    spec.L = spec.M = 3;
    auto stage = build<ResamplerPolyphase<float>>(spec);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->isIdentity());
    EXPECT_EQ(stage->padding(), 0);
    const std::vector<float> input = {1, -2, 3, -4, 5};
    // Five samples in blocks of two also cover a short last block.
    EXPECT_EQ(feed(*stage, input, 2), input);
    EXPECT_EQ(stage->inputSamples(0, 17), 17);
}

TEST(ResamplerPolyphase, CountsAgreeWithWhatProcessingProduces)
{
    struct Row { const char* name; int64_t up; int64_t down; };
    const Row rows[] = {{"160/147", 160, 147}, {"147/160", 147, 160}, {"2/1", 2, 1}, {"3/8", 3, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stage = build<ResamplerPolyphase<float>>(*chainTableRow(row.up, row.down)->data());
        ASSERT_TRUE(stage);
        for (bool preroll : {false, true}) {
            stage->reset(preroll);
            // There is no reset between counts, so each starts at whatever phase the one before
            // left, not only at phase zero.
            for (int32_t count : {1, 5, 100, 333, 1024}) {
                SCOPED_TRACE(count);
                // The prediction has to be asked for first, since processing moves the phase it
                // depends on.
                const int64_t predicted = stage->outputSamples(0, count, false);
                std::vector<float> input(size_t(count), 0.5f), output(4096);
                EXPECT_EQ(stage->process(0, input.data(), 1, count, output.data()), predicted);
                if (predicted > 0) {
                    // The inputs for m outputs are the fewest that yield them (when
                    // upsampling, the last of them may complete one output more).
                    const int64_t needed = stage->inputSamples(0, predicted);
                    // Both counts start from the state after processing, and asking does not move
                    // it. At 2/1 one input completes two outputs, so three outputs need two
                    // inputs, which yield four. That is why this is a lower bound, while one input
                    // fewer must fall short.
                    EXPECT_GE(stage->outputSamples(0, needed, false), predicted);
                    EXPECT_LT(stage->outputSamples(0, needed - 1, false), predicted);
                }
            }
        }
    }
}

// Channels in step share each phase's taps; each must still come out as it
// would alone, bit for bit, whatever the number of channels (pairs and one
// left over). Channels out of step are taken one at a time.
TEST(ResamplerPolyphase, ChannelsTakenTogetherComeOutAsEachAlone)
{
    struct Row {
        const char* name;
        double input;
        double output;
        uint32_t quality;
    };
    const Row rows[]
        = {{"44.1k to 48k", 44100, 48000, 1}, {"48k to 44.1k", 48000, 44100, 1}, {"8k to 3k", 8000, 3000, 0}};
    constexpr size_t kBlock = 500, kLength = 3000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto structure = chooseStructure(row.quality, false, row.input, row.output, 0);
        // Exactly one stage, so that the polyphase stage can be made from the structure's spec and
        // compared with no other stage in between.
        ASSERT_TRUE(structure && structure->stages.size() == 1);
        const vlesampler_stage_spec& spec = structure->stages.front();
        // One pair, a pair and one left over, and two pairs and one left over.
        for (uint32_t channels : {2u, 3u, 5u}) {
            SCOPED_TRACE(testing::Message() << channels << " channels");
            auto together = ResamplerPolyphase<float>::create(spec);
            together->prepare(channels, int32_t(kBlock));
            together->reset(true);
            std::vector<std::vector<float>> inputs, scratch(channels, std::vector<float>(2048)),
                actual(channels);
            std::vector<float*> outputs;
            for (uint32_t channel = 0; channel < channels; ++channel) {
                // Each channel has its own frequency, 0.05, 0.08, 0.11 and so on, so samples that
                // ended up in the wrong channel would not match.
                inputs.push_back(tone(kLength, 0.05 + 0.03 * channel));
                // These pointers stay good for the whole run because the scratch vectors are never
                // resized.
                outputs.push_back(scratch[channel].data());
            }
            for (size_t at = 0; at < kLength; at += kBlock) {
                std::vector<const float*> sources;
                for (const auto& input : inputs)
                    sources.push_back(input.data() + at);
                // One count serves all channels, as they are in step. The scratch is overwritten
                // by the next call, so its samples are moved out at once.
                const int32_t made
                    = together->processChannels(sources.data(), 1, int32_t(kBlock), outputs.data());
                for (uint32_t channel = 0; channel < channels; ++channel)
                    actual[channel].insert(
                        actual[channel].end(), scratch[channel].begin(), scratch[channel].begin() + made);
            }
            for (uint32_t channel = 0; channel < channels; ++channel) {
                auto alone = build<ResamplerPolyphase<float>>(spec, int32_t(kBlock));
                alone->reset(true);
                // The reference runs in the same block size, and the comparison is of exact floats
                // with no tolerance.
                EXPECT_EQ(actual[channel], feed(*alone, inputs[channel], kBlock)) << "channel " << channel;
            }
        }
        // Channel 0 takes a block on its own, so the next call finds it a block ahead of channel 1.
        auto pair = ResamplerPolyphase<float>::create(spec);
        pair->prepare(2, int32_t(kBlock));
        pair->reset(true);
        // One single-channel stage for each channel's history: the first follows channel 0 and is
        // fed the extra block too, the second follows channel 1 from its start.
        auto first = build<ResamplerPolyphase<float>>(spec, int32_t(kBlock)),
             second = build<ResamplerPolyphase<float>>(spec, int32_t(kBlock));
        first->reset(true);
        second->reset(true);
        const std::vector<float> input = tone(2 * kBlock, 0.07);
        std::vector<float> scratch(2048), expected(2048);
        pair->process(0, input.data(), 1, int32_t(kBlock), scratch.data());
        first->process(0, input.data(), 1, int32_t(kBlock), expected.data());
        // All four are filled with -1 and compared whole, so a channel that wrote too few or too
        // many samples fails as well as one with wrong values.
        std::vector<float> ahead(2048, -1.0f), behind(2048, -1.0f), aheadExpected(2048, -1.0f),
            behindExpected(2048, -1.0f);
        // Channel 0 reads its second block while channel 1 reads its first.
        const float* sources[] = {input.data() + kBlock, input.data()};
        float* const outputs[] = {ahead.data(), behind.data()};
        // The returned count is not used, since channels out of step need not yield equally many:
        // 500 inputs at 160/147 are about 544.2 outputs, so a block gives 544 or 545.
        pair->processChannels(sources, 1, int32_t(kBlock), outputs);
        first->process(0, input.data() + kBlock, 1, int32_t(kBlock), aheadExpected.data());
        second->process(0, input.data(), 1, int32_t(kBlock), behindExpected.data());
        EXPECT_EQ(ahead, aheadExpected);
        EXPECT_EQ(behind, behindExpected);
    }
}

// The kernel has 15 taps, so its centre lies 7 samples back. At ratio one every output falls on an
// input sample, where the other taps contribute nothing, and the copy is exact.
TEST(ResamplerSinc, RatioOneIsAPureDelayOfSevenSamples)
{
    auto stage = build<ResamplerSinc<float>>(driftStage());
    ASSERT_TRUE(stage);
    stage->reset(true);
    std::vector<float> input(40);
    // Counting from 1 keeps the first sample apart from the zeros of the preroll: output 7 must be
    // 1.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i + 1);
    // Blocks of 9 do not divide 40, so the delay line has to carry over between calls and into a
    // short last one.
    const std::vector<float> output = feed(*stage, input, 9);
    ASSERT_EQ(output.size(), input.size());
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_EQ(output[i], i < 7 ? 0.0f : input[i - 7]) << i;
}

// The ratio is outputs per input, so 10000 inputs at 1.0005 give 10005. One sample of slack allows
// for the fraction of a step left at the end.
TEST(ResamplerSinc, RatioIsOutputOverInput)
{
    struct Row { double ratio; int64_t extra; };
    const Row rows[] = {{1.0005, 5}, {0.9995, -5}, {1.01, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratio);
        auto stage = build<ResamplerSinc<float>>(driftStage());
        stage->reset(true);
        stage->setDriftRatio(row.ratio);
        const std::vector<float> output = feed(*stage, std::vector<float>(10000, 0.1f), 1000);
        EXPECT_NEAR(double(output.size()), 10000.0 + double(row.extra), 1.0);
        // A constant comes through at its own level, within the 15-tap kernel's
        // ripple at fractional positions (about 0.2 %).
        EXPECT_NEAR(output[5000], 0.1f, 3e-4);
    }
}

// Advancing must leave a stage just where processing zeros would, in its counts and in its delay
// line. Two equal stages go through the same steps, one by each way.
TEST(ResamplerStage, AdvancingSilenceProducesWhatProcessingSilenceWould)
{
    struct Row { const char* name; vlesampler_stage_spec spec; double ratio; };
    const Row rows[] = {
        {"decimator 1/2", *chainTableRow(1, 2)->data(), 1.0},
        {"polyphase 147/160", *chainTableRow(147, 160)->data(), 1.0},
        {"interpolator 2/1", *chainTableRow(2, 1)->data(), 1.0},
        {"sinc at ratio 1", driftStage(), 1.0},
        {"sinc at 1.003", driftStage(), 1.003},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ResamplerStage<float>> processed, advanced;
        // The spec's type picks the class: 4 is the sinc stage, 0 the decimator, and anything else
        // here goes to the polyphase stage.
        if (row.spec.type == 4) {
            processed = build<ResamplerSinc<float>>(row.spec);
            advanced = build<ResamplerSinc<float>>(row.spec);
        } else if (row.spec.type == 0) {
            processed = build<ResamplerDecimator<float>>(row.spec);
            advanced = build<ResamplerDecimator<float>>(row.spec);
        } else {
            processed = build<ResamplerPolyphase<float>>(row.spec);
            advanced = build<ResamplerPolyphase<float>>(row.spec);
        }
        for (bool preroll : {true, false}) {
            SCOPED_TRACE(preroll ? "prerolled" : "aligned");
            // Both are put back to the same start for each mode, so nothing from the round before
            // carries over.
            processed->reset(preroll);
            advanced->reset(preroll);
            processed->setDriftRatio(row.ratio);
            advanced->setDriftRatio(row.ratio);
            // The counts run on without a reset, and the odd ones shift the phase at which the
            // next begins. 1000 stays below the 1024 the stages were prepared for.
            for (int32_t count : {3, 512, 77, 1000}) {
                std::vector<float> silence(size_t(count), 0.0f), output(4096);
                EXPECT_EQ(advanced->advanceSilence(0, count), processed->process(0, silence.data(), 1, count, output.data()))
                    << count;
            }
            // A sound that is still in the delay line survives a short advance.
            std::vector<float> click(8, 0.0f);
            // The click is the newest sample of its block, so two more samples cannot push it out
            // of the filter's reach. An advance that simply cleared the history would lose it.
            click[7] = 1.0f;
            feed(*processed, click, 8);
            feed(*advanced, click, 8);
            std::vector<float> silence(2, 0.0f), output(16);
            processed->process(0, silence.data(), 1, 2, output.data());
            advanced->advanceSilence(0, 2);
            const std::vector<float> after(200, 0.0f);
            // The silence that follows brings out the rest of the click, and both stages must give
            // the same samples and equally many of them.
            EXPECT_EQ(feed(*processed, after, 200), feed(*advanced, after, 200));
        }
    }
}
