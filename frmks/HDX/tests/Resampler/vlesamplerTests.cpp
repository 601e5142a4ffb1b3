// vlesamplerTests: stage plans, counts, pending output, silence and drift of the cascade.
#include "vlesampler.h"

#include "ResamplerStructure.h"
#include "ResamplerTestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using resampler_test::plan;
using resampler_test::Sampler;

// Builds each cascade with 2 channels and compares its whole stage list, in signal order, with the
// expected text. Polyphase factors are the rates divided by their greatest common divisor: 44100
// and 48000 share 300, which gives 160 up and 147 down.
TEST(vlesampler, ChoosesTheStagesOfEachRatePair)
{
    struct Row {
        const char* name;
        uint32_t flags;
        double input;
        double output;
        const char* plan;
        // A negative value means the padding is not checked for that row.
        int32_t padding;
    };
    // The expected padding of a chain is not the sum of its stages' own: S:15 alone has 7 and
    // P160/147:49 alone has 23, yet the two together are listed with 37. Take a new value from the
    // cascade, not from adding up stages.
    const Row rows[] = {
        {"44.1k to 48k", 0, 44100, 48000, "P160/147:49", 23},
        {"44.1k to 48k with drift", 0x100, 44100, 48000, "S:15 P160/147:49", 37},
        {"48k to 44.1k", 0, 48000, 44100, "P147/160:53", 26},
        {"48k to 96k", 0, 48000, 96000, "P2/1:50", 24},
        {"96k to 48k", 0, 96000, 48000, "D1/2:99", 49},
        {"44.1k to 88.2k", 0, 44100, 88200, "P2/1:50", 24},
        {"48k to 8k, two decimators", 0, 48000, 8000, "D1/3:23 D1/2:97", 164},
        {"8k to 48k, two interpolators", 0, 8000, 48000, "P2/1:50 P3/1:8", -1},
        {"32k to 48k", 0, 32000, 48000, "P3/2:50", 24},
        {"16k to 44.1k", 0, 16000, 44100, "P441/160:49", 24},
        {"equal rates", 0, 48000, 48000, "", 0},
        {"equal rates with drift", 0x100, 48000, 48000, "S:15", 7},
        {"drift allowed", 0, 48000, 48000, "", 0},
        {"quality 1, 48k to 96k", 1, 48000, 96000, "P2/1:173", -1},
        {"quality 1, 44.1k to 48k", 1, 44100, 48000, "P160/147:171", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler sampler(vlesampler_create(row.flags, 2, nullptr, 0, row.input, row.output, 0));
        ASSERT_TRUE(sampler);
        EXPECT_EQ(plan(sampler), row.plan);
        if (row.padding >= 0) {
            EXPECT_EQ(vlesampler_padding(sampler.get()), row.padding);
        }
    }
}

// Passing driftAllowed as 1 puts the sinc stage in front just as flag 0x100 does. Flags 0x800 and
// 0x1000 each cancel that, but they don't cancel an explicit 0x100, which the last row shows with
// driftAllowed at 0.
TEST(vlesampler, DriftAllowedAddsTheDriftStageUnlessSuppressed)
{
    struct Row { const char* name; uint32_t flags; int driftAllowed; const char* plan; };
    const Row rows[] = {
        {"allowed", 0, 1, "S:15 P160/147:49"},
        {"allowed, suppressed by 0x800", 0x800, 1, "P160/147:49"},
        {"allowed, suppressed by 0x1000", 0x1000, 1, "P160/147:49"},
        {"asked for by flag, suppression does not apply", 0x100 | 0x800, 0, "S:15 P160/147:49"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler sampler(vlesampler_create(row.flags, 2, nullptr, row.driftAllowed, 44100, 48000, 0));
        ASSERT_TRUE(sampler);
        EXPECT_EQ(plan(sampler), row.plan);
    }
}

// The low-pass sits on the side with the higher rate: after the sinc stage when going up, before
// it when going down. The order of the two words in each expected plan is therefore part of the
// check.
TEST(vlesampler, ArbitraryRatiosUseTheSincStageBehindALowPass)
{
    // 44100.5 Hz is not an integer: no table row and no integer chain, only the
    // sinc candidate, with its low-pass at the higher rate.
    struct Row { const char* name; double input; double output; const char* plan; };
    const Row rows[] = {
        {"up", 44100.5, 48000, "S:63 D1/1:"},
        {"down", 48000, 44100.5, "D1/1: S:63"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double ratio = 0;
        Sampler sampler(vlesampler_create(0, 1, &ratio, 0, row.input, row.output, 0));
        ASSERT_TRUE(sampler);
        const std::string text = plan(sampler);
        const std::string expected = row.plan;
        // The expected text is a pattern, not a full plan. The first check compares everything up
        // to the first colon, the second looks for the last word anywhere in the plan. For "down"
        // these are the prefix "D1/1:" and the word "S:63", so the low-pass's tap count stays
        // open.
        EXPECT_EQ(text.substr(0, expected.find(':') + 1), expected.substr(0, expected.find(':') + 1)) << text;
        EXPECT_NE(text.find(expected.substr(expected.rfind(' ') + 1)), std::string::npos) << text;
        // With no tolerance given, the ratio reported back is exactly the quotient of the
        // requested rates.
        EXPECT_DOUBLE_EQ(ratio, row.output / row.input);
    }
}

TEST(vlesampler, GeneratorReproducesTheTableRowsThatFollowTheRule)
{
    // Most rows of the real-time table are what the generator picks for quality 0;
    // 1:4 is one of those that are not (the table keeps a single long decimator).
    struct Row { const char* name; double input; double output; bool same; };
    const Row rows[] = {
        {"1:2", 96000, 48000, true},
        {"1:3", 48000, 16000, true},
        {"1:6", 48000, 8000, true},
        {"1:8", 64000, 8000, true},
        {"2:1", 48000, 96000, true},
        {"3:2", 32000, 48000, true},
        {"1:4", 192000, 48000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto generated = vles::generateStructure(0, row.input, row.output);
        ASSERT_TRUE(generated);
        // Table rows are looked up by the reduced ratio, output side first: 96000 to 48000 has the
        // divisor 48000 and asks for row (1, 2). The casts to integers lose nothing because the
        // rates listed here are whole numbers.
        const int64_t divisor = std::gcd(int64_t(row.input), int64_t(row.output));
        const auto table = vles::chainTableRow(int64_t(row.output) / divisor, int64_t(row.input) / divisor);
        ASSERT_TRUE(table);
        // Unequal lengths settle the answer at once and keep the loop from indexing past the end
        // of the shorter chain.
        bool same = generated->size() == table->size();
        for (size_t i = 0; same && i < table->size(); ++i) {
            const auto& a = (*generated)[i];
            const auto& b = (*table)[i];
            // Type, factors and taps must agree exactly, while the band edges may differ by less
            // than 1e-5, since one side is computed and the other is a stored constant.
            same = a.type == b.type && a.L == b.L && a.M == b.M && a.taps == b.taps
                && std::fabs(a.passband - b.passband) < 1e-5 && std::fabs(a.stopband - b.stopband) < 1e-5;
        }
        // Compared with the row's flag rather than expected to be true, so the 1:4 row also fails
        // if the generator and the table ever come to agree.
        EXPECT_EQ(same, row.same);
    }
}

// Each row spoils one argument and leaves the others acceptable, so a refusal points to that
// argument. The ratio rows sit just past the limit: 25700 / 100 is 257. The quality is passed in
// the low bits of the flags, so a flags value of 5 asks for quality 5.
TEST(vlesampler, RefusesBadArguments)
{
    struct Row { const char* name; uint32_t flags; uint32_t channels; double input; double output; };
    const Row rows[] = {
        {"input rate 0", 0, 2, 0, 48000},
        {"negative output rate", 0, 2, 48000, -1},
        {"not a number", 0, 2, NAN, 48000},
        {"ratio beyond 256 up", 0, 2, 100, 25700},
        {"ratio beyond 256 down", 0, 2, 25700, 100},
        {"no channels", 0, 0, 44100, 48000},
        {"1025 channels", 0, 1025, 44100, 48000},
        {"table only, no row", 0x200, 2, 44100.5, 48000},
        {"quality 5", 5, 2, 44100, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A value no successful creation could report, so any write to it by a refused one shows
        // up below.
        double ratio = -7;
        EXPECT_EQ(vlesampler_create(row.flags, row.channels, &ratio, 0, row.input, row.output, 0), nullptr);
        EXPECT_EQ(ratio, -7) << "a refused creation reports no ratio";
    }
    // The accepting side of both limits in one call: 25600 / 100 is exactly 256, and 1024 is one
    // channel less than the refused 1025.
    Sampler most(vlesampler_create(0, 1024, nullptr, 0, 100, 25600, 0));
    EXPECT_TRUE(most) << "1024 channels and a ratio of exactly 256 are allowed";
}

TEST(vlesampler, ToleranceFindsANearbyTableRow)
{
    // 48001 / 44100 differs from 160 / 147 by about 2.3e-5, or 2.1e-5 in relative terms, so a
    // tolerance of 3e-5 admits the row either way. The caller must then use the reported ratio,
    // which is the row's own and not the quotient of the rates passed in.
    double ratio = 0;
    Sampler sampler(vlesampler_create(0, 1, &ratio, 0, 44100, 48001, 3e-5));
    ASSERT_TRUE(sampler);
    EXPECT_EQ(plan(sampler), "P160/147:49");
    EXPECT_DOUBLE_EQ(ratio, 160.0 / 147.0);
}

// With no stage in the chain there is no filter delay, so output frame 0 is input frame 0 even
// without a preroll, and frame counts map one to one in the silence and output queries too.
TEST(vlesampler, EqualRatesWithoutDriftCopyTheInput)
{
    Sampler sampler(vlesampler_create(0, 2, nullptr, 0, 48000, 48000, 0));
    ASSERT_TRUE(sampler);
    float left[8], right[8], outLeft[8] = {}, outRight[8] = {};
    for (int i = 0; i < 8; ++i) {
        // Opposite signs on the two channels make a swap visible, and distinct values make a shift
        // by one frame visible.
        left[i] = float(i);
        right[i] = float(-i);
    }
    const float* in[] = {left, right};
    float* out[] = {outLeft, outRight};
    int32_t frames = 8;
    // Eight frames are offered but the limit is 5. The call returns the frames written and
    // rewrites the frame count to those consumed, so the caller has to offer the last 3 again.
    // Output slot 5 must keep its initial zero, where a copied frame would have left 5.
    EXPECT_EQ(vlesampler_resample(sampler.get(), in, 1, out, 1, &frames, 5), 5);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(outLeft[4], 4.0f);
    EXPECT_EQ(outRight[4], -4.0f);
    EXPECT_EQ(outLeft[5], 0.0f);
    EXPECT_EQ(vlesampler_advance_silence(sampler.get(), 300), 300);
    EXPECT_EQ(vlesampler_output_samples(sampler.get(), 300), 300);
}

// The stage has 15 taps, 7 on each side of the centre, so an impulse at frame 3 comes out at frame
// 10. At ratio 1 the output falls exactly on input frames, where a sinc is 1 at its centre and 0
// at the other taps, hence the exact comparison with 1 and 0.
TEST(vlesampler, DriftStageAtRatioOneDelaysBySevenFrames)
{
    Sampler sampler(vlesampler_create(0x100, 1, nullptr, 0, 48000, 48000, 0));
    ASSERT_TRUE(sampler);
    vlesampler_preroll(sampler.get());
    std::vector<float> input(64, 0.0f);
    input[3] = 1.0f;
    const std::vector<float> output = resampler_test::run(sampler.get(), input, 16);
    ASSERT_EQ(output.size(), input.size());
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_EQ(output[i], i == 10 ? 1.0f : 0.0f) << i;
}

TEST(vlesampler, DriftRatioMustLieBetweenHalfAndOneAndAHalf)
{
    Sampler drift(vlesampler_create(0x100, 1, nullptr, 0, 48000, 48000, 0));
    Sampler plain(vlesampler_create(0, 1, nullptr, 0, 44100, 48000, 0));
    struct Row { double ratio; bool accepted; };
    // Both ends of the range, 0.5 and 1.5, are accepted. The order matters: the last accepted
    // ratio, 1.0005, is the one in force for the run below, so a new accepted row belongs before
    // it.
    const Row rows[] = {{1.6, false}, {0.49, false}, {NAN, false}, {1.5, true}, {0.5, true}, {1.0005, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratio);
        EXPECT_EQ(vlesampler_set_drift_ratio(drift.get(), row.ratio), row.accepted);
        // A cascade without a drift stage judges the ratio by the same range, so callers can set
        // it without first asking whether the stage exists.
        EXPECT_EQ(vlesampler_set_drift_ratio(plain.get(), row.ratio), row.accepted);
    }
    // The refused ratios left 1.0005 in force: 10000 frames yield about 5 more.
    vlesampler_preroll(drift.get());
    const std::vector<float> output = resampler_test::run(drift.get(), std::vector<float>(10000, 0.25f), 500);
    // 10000 * 1.0005 is 10005. One frame of slack allows for the fractional position at which the
    // run ends.
    EXPECT_NEAR(double(output.size()), 10005.0, 1.0);
}

// The five requests of a row go to the same sampler one after another, so each prediction has to
// account for the phase and history left by the calls before it, not just for a fresh state.
TEST(vlesampler, InputSamplesFeedExactlyTheRequestedOutput)
{
    struct Row { const char* name; uint32_t flags; double input; double output; };
    const Row rows[] = {
        {"48k to 44.1k", 0, 48000, 44100},
        {"44.1k to 48k", 0, 44100, 48000},
        {"96k to 48k", 0, 96000, 48000},
        {"48k to 8k", 0, 48000, 8000},
        {"44.1k to 48k with drift", 0x100, 44100, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler sampler(vlesampler_create(row.flags, 2, nullptr, 0, row.input, row.output, 0));
        ASSERT_TRUE(sampler);
        vlesampler_preroll(sampler.get());
        vlesampler_set_drift_ratio(sampler.get(), 1.001);
        // Both buffers are interleaved stereo, which is why the pointers are one apart and the
        // strides are 2. The largest need is 48k to 8k with 2048 frames wanted: about 2048 * 6 =
        // 12288 input frames, within the 16384 available.
        std::vector<float> input(2 * 16384, 0.1f), output(2 * 8192);
        for (int32_t wanted : {512, 1, 300, 511, 2048}) {
            SCOPED_TRACE(wanted);
            int32_t frames = vlesampler_input_samples(sampler.get(), wanted);
            ASSERT_GT(frames, 0);
            const int32_t needed = frames;
            const float* in[] = {input.data(), input.data() + 1};
            float* out[] = {output.data(), output.data() + 1};
            EXPECT_EQ(vlesampler_resample(sampler.get(), in, 2, out, 2, &frames, wanted), wanted);
            // The prediction must be tight as well as sufficient: every frame offered is consumed,
            // so the caller has nothing left over to carry into the next call.
            EXPECT_EQ(frames, needed);
        }
    }
}

TEST(vlesampler, OutputBeyondTheLimitIsDeliveredByTheNextCall)
{
    // The same signal once without a limit and once in small limited calls: the
    // concatenated outputs agree sample for sample.
    const std::vector<float> input = tone::sine(1000, 44100, 4410);
    Sampler whole(vlesampler_create(0, 1, nullptr, 0, 44100, 48000, 0));
    Sampler limited(vlesampler_create(0, 1, nullptr, 0, 44100, 48000, 0));
    // The unlimited run takes all the input in one block. Neither sampler is prerolled, so both
    // start from the same state and their outputs can be compared from the first sample.
    const std::vector<float> expected = resampler_test::run(whole.get(), input, input.size());

    std::vector<float> output;
    float scratch[64];
    size_t at = 0;
    int calls = 0;
    // Asking for the output of 0 further input frames tells how much is still pending. The loop
    // therefore goes on after the input has run out, with calls that offer 0 frames and only
    // drain.
    while (at < input.size() || vlesampler_output_samples(limited.get(), 0) > 0) {
        int32_t frames = static_cast<int32_t>(std::min<size_t>(100, input.size() - at));
        const float* in[] = {input.data() + at};
        float* out[] = {scratch};
        const int32_t made = vlesampler_resample(limited.get(), in, 1, out, 1, &frames, 37);
        ASSERT_LE(made, 37);
        // Advance by the frames consumed, not by those offered: a call stopped by its limit leaves
        // input untouched, and skipping it would drop samples.
        at += static_cast<size_t>(frames);
        output.insert(output.end(), scratch, scratch + made);
        // Keeps a cascade that makes no progress from looping forever. 4410 frames become about
        // 4800, which at 37 a call takes some 130 calls.
        ASSERT_LT(++calls, 1000);
    }
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_EQ(output, expected);
}

// Interleaved stereo out (written a pair of channels at a time) carries the
// same samples as two separate channels, also when a limit leaves output
// pending for the next call.
TEST(vlesampler, InterleavedStereoHoldsWhatSeparateChannelsDo)
{
    // A different tone on each channel, so that swapped or mixed channels can't pass for equal
    // ones.
    const std::vector<float> left = tone::sine(1000, 44100, 4410), right = tone::sine(3000, 44100, 4410);
    // A limit of 0 means no limit.
    for (int32_t limit : {0, 37}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        Sampler separate(vlesampler_create(1, 2, nullptr, 0, 44100, 48000, 0));
        Sampler interleaved(vlesampler_create(1, 2, nullptr, 0, 44100, 48000, 0));
        std::vector<float> expectedLeft, expectedRight, actual;
        std::vector<float> leftScratch(512), rightScratch(512), pairScratch(1024);
        for (Sampler* sampler : {&separate, &interleaved}) {
            size_t at = 0;
            int calls = 0;
            while (at < left.size() || vlesampler_output_samples(sampler->get(), 0) > 0) {
                // 101 frames a call, so the pairs' vector loop leaves a tail.
                int32_t frames = static_cast<int32_t>(std::min<size_t>(101, left.size() - at));
                const float* in[] = {left.data() + at, right.data() + at};
                int32_t made;
                if (sampler == &separate) {
                    float* out[] = {leftScratch.data(), rightScratch.data()};
                    made = vlesampler_resample(sampler->get(), in, 1, out, 1, &frames, limit);
                    expectedLeft.insert(expectedLeft.end(), leftScratch.begin(), leftScratch.begin() + made);
                    expectedRight.insert(
                        expectedRight.end(), rightScratch.begin(), rightScratch.begin() + made);
                } else {
                    // Two pointers one float apart with an output stride of 2 describe one
                    // interleaved buffer. The returned count is in frames per channel, so 2 * made
                    // floats are taken from it.
                    float* out[] = {pairScratch.data(), pairScratch.data() + 1};
                    made = vlesampler_resample(sampler->get(), in, 1, out, 2, &frames, limit);
                    actual.insert(actual.end(), pairScratch.begin(), pairScratch.begin() + 2 * made);
                }
                at += static_cast<size_t>(frames);
                ASSERT_LT(++calls, 1000);
            }
        }
        ASSERT_EQ(actual.size(), 2 * expectedLeft.size());
        // Keeps the comparison from passing on little or no output; the full signal gives about
        // 4800 frames.
        ASSERT_GT(expectedLeft.size(), 4000u);
        for (size_t i = 0; i < expectedLeft.size(); ++i) {
            ASSERT_EQ(actual[2 * i], expectedLeft[i]) << i;
            ASSERT_EQ(actual[2 * i + 1], expectedRight[i]) << i;
        }
    }
}

TEST(vlesampler, PendingOutputBlocksAdvancingSilence)
{
    // Doubling makes outputs in pairs, so a limit of 14 leaves one pending.
    Sampler sampler(vlesampler_create(0, 1, nullptr, 0, 48000, 96000, 0));
    vlesampler_preroll(sampler.get());
    std::vector<float> input(512, 0.0f);
    float output[16];
    const float* in[] = {input.data()};
    float* out[] = {output};
    int32_t frames = 512;
    ASSERT_EQ(vlesampler_resample(sampler.get(), in, 1, out, 1, &frames, 14), 14);
    // The limit also stops consumption: 8 of the 512 frames offered are taken, and the rest remain
    // the caller's.
    EXPECT_EQ(frames, 8);
    ASSERT_GT(vlesampler_output_samples(sampler.get(), 0), 0) << "the last chunk left output pending";
    // Skipping ahead would lose the pending frames, so the call refuses with -1, which can't be
    // mistaken for a frame count. A null sampler or 0 frames gives 0 instead, the latter even
    // while output is pending.
    EXPECT_EQ(vlesampler_advance_silence(sampler.get(), 512), -1);
    EXPECT_EQ(vlesampler_advance_silence(nullptr, 512), 0);
    EXPECT_EQ(vlesampler_advance_silence(sampler.get(), 0), 0);
}

// Two identical samplers take the same 12 blocks of silence, one by filtering and one by skipping.
// The frame counts must agree block by block, not only in total: at ratio 1.0004, 512 frames are
// worth 512.2 outputs, so an error in the fractional position would surface in some block.
TEST(vlesampler, AdvancingSilenceMatchesResamplingIt)
{
    struct Row { const char* name; uint32_t flags; double input; double output; };
    const Row rows[] = {
        {"44.1k to 48k", 0, 44100, 48000},
        {"48k to 44.1k", 0, 48000, 44100},
        {"48k to 8k", 0, 48000, 8000},
        {"8k to 48k", 0, 8000, 48000},
        {"drift at 1.0004", 0x100, 48000, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler processed(vlesampler_create(row.flags, 2, nullptr, 0, row.input, row.output, 0));
        Sampler advanced(vlesampler_create(row.flags, 2, nullptr, 0, row.input, row.output, 0));
        for (vlesampler* s : {processed.get(), advanced.get()}) {
            vlesampler_preroll(s);
            vlesampler_set_drift_ratio(s, 1.0004);
        }
        std::vector<float> silence(2 * 512, 0.0f), output(2 * 8192);
        for (int block = 0; block < 12; ++block) {
            int32_t frames = 512;
            const float* in[] = {silence.data(), silence.data() + 1};
            float* out[] = {output.data(), output.data() + 1};
            const int32_t made = vlesampler_resample(processed.get(), in, 2, out, 2, &frames, 0);
            EXPECT_EQ(vlesampler_advance_silence(advanced.get(), 512), made) << block;
        }
        // Afterwards both are in the same state: a tone comes out identically.
        const std::vector<float> toneIn = tone::sine(440, row.input, 2000);
        // Exact equality, because any difference in phase or filter history left behind by the
        // skipping would change the tone's samples.
        EXPECT_EQ(resampler_test::run(processed.get(), toneIn, 256), resampler_test::run(advanced.get(), toneIn, 256));
    }
}

TEST(vlesampler, BlockSizeDoesNotChangeTheOutput)
{
    struct Row { const char* name; uint32_t flags; double input; double output; };
    const Row rows[] = {
        {"44.1k to 48k", 0, 44100, 48000},
        {"48k to 8k", 0, 48000, 8000},
        {"8k to 48k", 0, 8000, 48000},
        {"drift, ratio 0.9993", 0x100, 44100, 48000},
        {"sinc, arbitrary ratio", 0, 44100.5, 48000},
    };
    // One signal serves every row. Its nominal 8000 Hz need not match the row's input rate, since
    // only equality between runs is tested.
    const std::vector<float> input = tone::sine(300, 8000, 3000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> reference;
        // The first size passes all 3000 frames in one call and becomes the reference. Size 1
        // gives a call for each frame, and 7 and 512 don't divide 3000, so those runs end on a
        // short block.
        for (size_t block : {size_t(3000), size_t(1), size_t(7), size_t(512)}) {
            SCOPED_TRACE(block);
            Sampler sampler(vlesampler_create(row.flags, 1, nullptr, 0, row.input, row.output, 0));
            vlesampler_set_drift_ratio(sampler.get(), 0.9993);
            const std::vector<float> output = resampler_test::run(sampler.get(), input, block);
            if (reference.empty())
                reference = output;
            else
                EXPECT_EQ(output, reference);
        }
        // Without this, four empty outputs would count as agreeing.
        EXPECT_GT(reference.size(), 0u);
    }
}

// The same table stage is built once with 8-byte and once with 4-byte samples. The float call
// works on both. Don't use plan() on the 8-byte sampler: it casts to the float cascade without
// checking.
TEST(vlesampler, DoubleCascadeAgreesWithTheFloatOne)
{
    vlesampler_chain chain{};
    chain.count = 1;
    chain.stages[0] = *vles::chainTableRow(160, 147)->data();
    Sampler doubles(vlesampler_create_custom(0, 1, 8, &chain));
    Sampler floats(vlesampler_create(0, 1, nullptr, 0, 44100, 48000, 0));
    ASSERT_TRUE(doubles);
    const std::vector<float> input = tone::sine(1000, 44100, 3000);
    const std::vector<float> viaFloats = resampler_test::run(floats.get(), input, 3000);
    const std::vector<float> viaDoubles = resampler_test::run(doubles.get(), input, 3000);
    ASSERT_EQ(viaDoubles.size(), viaFloats.size());
    for (size_t i = 0; i < viaFloats.size(); ++i)
        ASSERT_NEAR(viaDoubles[i], viaFloats[i], 2e-5) << i;

    std::vector<double> in(3000), out(4000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = input[i];
    const double* inputs[] = {in.data()};
    double* outputs[] = {out.data()};
    int32_t frames = 3000;
    // Puts the cascade back to its starting state after the run above. Otherwise the leftover
    // phase and history could change the number of frames made, which is compared with that of a
    // first run.
    vlesampler_reset(doubles.get());
    EXPECT_EQ(vlesampler_resampleD(doubles.get(), inputs, 1, outputs, 1, &frames, 0), int32_t(viaFloats.size()));
    frames = 3000;
    EXPECT_EQ(vlesampler_resampleD(floats.get(), inputs, 1, outputs, 1, &frames, 0), 0);
    EXPECT_EQ(frames, 0) << "a float cascade consumes nothing in doubles";
}

TEST(vlesampler, CustomChainsAreChecked)
{
    vlesampler_chain chain{};
    // The template is the table's 1:2 decimator with rate factor 0.5 and 99 taps, the values the
    // "valid" rows repeat. Every other row changes one of them or an argument of the call.
    chain.count = 1;
    chain.stages[0] = *vles::chainTableRow(1, 2)->data();
    struct Row { const char* name; uint32_t channels; uint32_t sampleSize; double rate; uint32_t count; int32_t taps; bool made; };
    const Row rows[] = {
        {"valid", 2, 4, 0.5, 1, 99, true},
        {"valid in doubles", 2, 8, 0.5, 1, 99, true},
        {"zero rate factor", 2, 4, 0.0, 1, 99, false},
        {"sample size 2", 2, 2, 0.5, 1, 99, false},
        {"no channels", 0, 4, 0.5, 1, 99, false},
        {"34 stages", 2, 4, 0.5, 34, 99, false},
        {"a prototype of a billion taps", 2, 4, 0.5, 1, 1'000'000'001, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so one row's bad value can't cause the refusal of the next.
        vlesampler_chain copy = chain;
        copy.stages[0].rate_factor = row.rate;
        copy.stages[0].taps = row.taps;
        copy.count = row.count;
        Sampler sampler(vlesampler_create_custom(0, row.channels, row.sampleSize, &copy));
        EXPECT_EQ(bool(sampler), row.made);
    }
}
