// HDXSampleOperationsTests: the volume curve, unity thresholds, silence traps and layout marks.
#include "HDXSampleOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

// The expected values follow floor + (1 - floor) * scalar squared, where the floor is 10^(-64/20),
// about 0.00063. For 0.25 that is 0.00063 + 0.99937 * 0.0625 = 0.0631. Results under 0.001 become
// 0: 0.0192 gives about 0.00099937 and is cut, 0.0193 gives about 0.001003 and stays.
TEST(HDXSampleOperations, VolumeCurveIsASquareLawOnAFloorOfMinus64dB)
{
    struct Row { const char* name; float scalar; float gain; float tolerance; };
    const Row rows[] = {
        {"silent at 0", 0.0f, 0.0f, 0.0f},
        {"negative scalars square like positive ones", -0.5f, 0.2505f, 0.0005f},
        {"just below the floor cut", 0.0192f, 0.0f, 0.0f},
        {"just above the floor cut", 0.0193f, 0.00100f, 0.00002f},
        {"a quarter", 0.25f, 0.0631f, 0.0005f},
        {"half", 0.5f, 0.2505f, 0.0005f},
        {"0.999 is not yet unity", 0.999f, 0.998f, 0.0005f},
        {"above 0.9995 snaps to unity", 0.9996f, 1.0f, 0.0f},
        {"one", 1.0f, 1.0f, 0.0f},
        {"beyond one", 7.0f, 1.0f, 0.0f},
        {"not a number counts as full volume", NAN, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float gain = HDXConvertScalarToGain(row.scalar);
        // A tolerance of 0 asks for the exact value, used where the curve is cut to 0 or snapped
        // to 1. Values computed along the curve are compared with some slack.
        if (row.tolerance == 0.0f)
            EXPECT_EQ(gain, row.gain);
        else
            EXPECT_NEAR(gain, row.gain, row.tolerance);
    }
}

TEST(HDXSampleOperations, VolumeCurveRisesMonotonically)
{
    float previous = 0.0f;
    for (int step = 0; step <= 1000; ++step) {
        float gain = HDXConvertScalarToGain(step / 1000.0f);
        // Equal neighbours are allowed because the curve is flat at both ends: 0 up to about
        // 0.019, and 1 just below full scale.
        ASSERT_GE(gain, previous) << "scalar " << step / 1000.0f;
        previous = gain;
    }
}

TEST(HDXSampleOperations, CopyAndMixAreExactAboveTheUnityThreshold)
{
    struct Row { const char* name; bool mix; float scalar; float expected; };
    // Source samples 0.3, destination starts at 0.1.
    const Row rows[] = {
        {"copy at 0.9995 is exact", false, 0.9995f, 0.3f},
        {"copy at 0.999 goes through the curve", false, 0.999f, 0.3f * HDXConvertScalarToGain(0.999f)},
        {"copy at 0 clears", false, 0.0f, 0.0f},
        {"mix at 1 adds", true, 1.0f, 0.1f + 0.3f},
        {"mix at 0.5 adds a quarter-ish", true, 0.5f, 0.1f + 0.3f * HDXConvertScalarToGain(0.5f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 37 is not a multiple of 4, 8 or 16, so a loop working in blocks of those sizes also has
        // leftover samples to handle.
        std::vector<float> src(37, 0.3f);
        std::vector<float> dst(37, 0.1f);
        if (row.mix)
            HDXMixSamples(src.data(), 1, dst.data(), 1, 37, row.scalar);
        else
            HDXCopySamples(src.data(), 1, dst.data(), 1, 37, row.scalar);
        for (float sample : dst)
            ASSERT_FLOAT_EQ(sample, row.expected);
    }
}

TEST(HDXSampleOperations, StridedRunsTouchOnlyTheirOwnSamples)
{
    // Channel 1 of interleaved stereo into channel 0 of interleaved 3-channel audio.
    std::vector<float> src = {1, 2, 3, 4, 5, 6};
    // -1 marks samples that no operation should reach.
    std::vector<float> dst(9, -1.0f);
    // Strides count floats, not bytes, and the count is per run. Reads 2, 4, 6 from the right
    // channel and writes them at indexes 0, 3 and 6.
    HDXCopySamples(src.data() + 1, 2, dst.data(), 3, 3, 1.0f);
    EXPECT_EQ(dst, (std::vector<float>{2, -1, -1, 4, -1, -1, 6, -1, -1}));
    // Adds 1, 3, 5 to the -1 at indexes 2, 5 and 8, giving 0, 2 and 4.
    HDXMixSamples(src.data(), 2, dst.data() + 2, 3, 3, 1.0f);
    EXPECT_EQ(dst, (std::vector<float>{2, -1, 0, 4, -1, 2, 6, -1, 4}));
    // The factor is applied directly, not through the volume curve: 0.5 halves 2, 4, 6 to 1, 2, 3,
    // whereas a scalar of 0.5 in a copy or mix means a gain of about 0.25.
    HDXMultiplySamples(dst.data(), 3, 3, 0.5f);
    EXPECT_EQ(dst, (std::vector<float>{1, -1, 0, 2, -1, 2, 3, -1, 4}));
    HDXZeroSamples(dst.data() + 1, 3, 3);
    EXPECT_EQ(dst, (std::vector<float>{1, 0, 0, 2, 0, 2, 3, 0, 4}));
}

TEST(HDXSampleOperations, MixingARunIntoItselfDoublesIt)
{
    // 0.25 and its double are exact in binary, so the result can be compared without tolerance.
    // Source and destination are the same run, which a mix has to support.
    std::vector<float> samples(1000, 0.25f);
    HDXMixSamples(samples.data(), 1, samples.data(), 1, 1000, 1.0f);
    for (float sample : samples)
        ASSERT_EQ(sample, 0.5f);
}

TEST(HDXSampleOperations, SilenceTestLooksPastTheQuickRejects)
{
    struct Row { const char* name; uint32_t count; uint32_t stride; size_t loudIndex; float loudValue; float threshold; bool silent; };
    // A sample is loud when its magnitude is strictly above the threshold, so -0.5 is loud and a
    // value equal to the threshold is silent. The positions aim at the ends, the middle and places
    // between them, so that a quick look at a few samples cannot stand in for the full scan.
    const Row rows[] = {
        {"no samples", 0, 1, 0, 0.0f, 0.0f, true},
        {"zeros", 100, 1, 0, 0.0f, 0.0f, true},
        {"first sample", 100, 1, 0, 0.5f, 0.0f, false},
        {"middle sample", 101, 1, 50, -0.5f, 0.0f, false},
        {"last sample", 100, 1, 99, 0.5f, 0.0f, false},
        {"between the probes", 100, 1, 23, 0.5f, 0.0f, false},
        {"far past the first scan block", 5000, 1, 4097, 0.5f, 0.0f, false},
        {"1e-7 with threshold 0", 100, 1, 23, 1e-7f, 0.0f, false},
        {"1e-7 with threshold 1e-6", 100, 1, 23, 1e-7f, 1e-6f, true},
        {"exactly the threshold is silent", 100, 1, 23, 1e-6f, 1e-6f, true},
        {"strided, middle frame", 9, 3, 12, 0.5f, 0.0f, false},
        {"strided, between the probes", 9, 3, 9, 0.5f, 0.0f, false},
        {"strided, a sample outside the run", 9, 3, 10, 0.5f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The extra element gives the row without samples a valid index 0 to write. With 9 frames
        // and stride 3 the run covers 0, 3, 6 up to 24, so index 9 is frame 3 while index 10
        // belongs to no frame.
        std::vector<float> samples(size_t(row.count) * row.stride + 1, 0.0f);
        samples[row.loudIndex] = row.loudValue;
        EXPECT_EQ(HDXCheckSilenceBelowThreshold(samples.data(), row.stride, row.count, row.threshold), row.silent);
    }
}

namespace {

// Channel c starts at float c and steps over the other channels, so its stride is the channel
// count. The entries point into the caller's block, which must outlive them; flags start at 0
// until the set is annotated.
std::vector<HDXIOVec> interleavedSet(float* block, uint32_t channels)
{
    std::vector<HDXIOVec> set;
    for (uint32_t c = 0; c < channels; ++c)
        set.push_back({block + c, channels, 0});
    return set;
}

std::vector<HDXIOVec> deinterleavedSet(float* block, uint32_t channels, uint32_t frames)
{
    std::vector<HDXIOVec> set;
    // Channel c starts at c * frames, for example 200 for channel 2 with 100 frames. Widening c
    // first keeps the product from wrapping at 32 bits.
    for (uint32_t c = 0; c < channels; ++c)
        set.push_back({block + size_t(c) * frames, 1, 0});
    return set;
}

} // namespace

TEST(HDXSampleOperations, AnnotationMarksSimpleSetsOnly)
{
    std::vector<float> block(3 * 70000);
    std::vector<float> other(70000);
    // The first entry has its own expected flags because the head mark goes there alone; a set of
    // one channel never uses the last field.
    struct Row { const char* name; std::vector<HDXIOVec> set; uint32_t frames; bool interleaved; uint32_t head; uint32_t rest; };
    // Simple means that the channels fill one block without gaps in the stated layout. A set that
    // fails this loses the simple mark but keeps its frame count. At 70000 frames both are absent,
    // although the layout itself is regular. A set made for 101 frames and annotated for 100 fails
    // because its second channel starts one float late. A single channel counts as simple even
    // with stride 5.
    const Row rows[] = {
        {"interleaved stereo, 512 frames", interleavedSet(block.data(), 2), 512, true,
            kHDXIOVecInterleaved | kHDXIOVecHead | kHDXIOVecSimple | 512, kHDXIOVecInterleaved | kHDXIOVecSimple | 512},
        {"interleaved stereo, 70000 frames", interleavedSet(block.data(), 2), 70000, true,
            kHDXIOVecInterleaved | kHDXIOVecHead, kHDXIOVecInterleaved},
        {"deinterleaved, one block", deinterleavedSet(block.data(), 3, 100), 100, false,
            kHDXIOVecHead | kHDXIOVecSimple | 100, kHDXIOVecSimple | 100},
        {"deinterleaved, laid out for another frame count", deinterleavedSet(block.data(), 3, 101), 100, false,
            kHDXIOVecHead | 100, 100},
        {"deinterleaved, second channel elsewhere", {{block.data(), 1, 0}, {other.data(), 1, 0}}, 100, false,
            kHDXIOVecHead | 100, 100},
        {"interleaved, wrong stride", {{block.data(), 3, 0}, {block.data() + 1, 3, 0}}, 100, true,
            kHDXIOVecInterleaved | kHDXIOVecHead | 100, kHDXIOVecInterleaved | 100},
        {"one channel is not checked", {{block.data(), 5, 0}}, 100, false, kHDXIOVecHead | kHDXIOVecSimple | 100, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Annotation writes flags into the entries, so it works on a copy of the constant row.
        std::vector<HDXIOVec> set = row.set;
        HDXIOVecAnnotate(set.data(), uint32_t(set.size()), row.frames, row.interleaved);
        EXPECT_EQ(set[0].flags, row.head);
        for (size_t c = 1; c < set.size(); ++c)
            EXPECT_EQ(set[c].flags, row.rest) << "channel " << c;
    }
}

TEST(HDXSampleOperations, AnnotationKeepsTheOwnersBitsAndReplacesOldMarks)
{
    std::vector<float> block(2 * 64);
    std::vector<HDXIOVec> set = interleavedSet(block.data(), 2);
    set[0].flags = 0xFFF80000u | kHDXIOVecFrameCountMask; // owner bits plus stale marks
    set[1].flags = 0x00080000u | kHDXIOVecHead;
    // The bits in 0xFFF80000 belong to the owner and must survive. Those below are rewritten, not
    // merged: the old frame count gives way to 64, and the second entry loses a head mark that
    // belongs to the first.
    HDXIOVecAnnotate(set.data(), 2, 64, true);
    EXPECT_EQ(set[0].flags, 0xFFF80000u | kHDXIOVecInterleaved | kHDXIOVecHead | kHDXIOVecSimple | 64);
    EXPECT_EQ(set[1].flags, 0x00080000u | kHDXIOVecInterleaved | kHDXIOVecSimple | 64);
}

TEST(HDXSampleOperations, SimpleSetsMustAgreeOnFrameCountAndLayout)
{
    std::vector<float> a(2 * 256), b(2 * 256), c(2 * 256);
    auto interleavedA = interleavedSet(a.data(), 2);
    auto interleavedB = interleavedSet(b.data(), 2);
    auto deinterleavedC = deinterleavedSet(c.data(), 2, 256);
    HDXIOVecAnnotate(interleavedA.data(), 2, 256, true);
    HDXIOVecAnnotate(interleavedB.data(), 2, 256, true);
    HDXIOVecAnnotate(deinterleavedC.data(), 2, 256, false);
    // Copies the entries, not the samples: both sets describe the same block and differ in one
    // owner bit.
    auto ownerMarked = interleavedB;
    ownerMarked[0].flags |= 0x80000u;

    // The rows hold raw pointers into the vectors above, so those must not be resized while the
    // table is in use.
    struct Row { const char* name; const HDXIOVec* a; const HDXIOVec* b; uint32_t frames; bool compatible; };
    const Row rows[] = {
        {"same layout and frames", interleavedA.data(), interleavedB.data(), 256, true},
        {"owner bits do not matter", interleavedA.data(), ownerMarked.data(), 256, true},
        {"another frame count", interleavedA.data(), interleavedB.data(), 255, false},
        {"interleaved against deinterleaved", interleavedA.data(), deinterleavedC.data(), 256, false},
        {"no set", interleavedA.data(), nullptr, 256, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sets must be simple, share a layout and have the frame count asked for; 255 fails
        // against sets marked for 256. A null set gives false.
        EXPECT_EQ(HDXIOVecsAreCompatiblySimple(row.a, row.b, 2, row.frames), row.compatible);
    }
    EXPECT_TRUE(HDXIOVecIsSimple(deinterleavedC.data(), 2, 256));
    // The flags still carry the old marks, yet the answer changes, so the check looks at the
    // current strides and does not rely on the marks alone.
    deinterleavedC[0].stride = 2;
    EXPECT_FALSE(HDXIOVecIsSimple(deinterleavedC.data(), 2, 256));
}

TEST(HDXSampleOperations, SetCopyGoesChannelByChannelWhenTheBlocksDiffer)
{
    // Channels that do not follow each other in one block (here with a gap
    // between them) are not simple: a block move would copy the gap as well.
    constexpr uint32_t kFrames = 64;
    constexpr size_t kGap = 16;
    // 144 floats: channel 0 in 0 to 63, the gap in 64 to 79, channel 1 in 80 to 143. The gap holds
    // 7 in the source and 9 in the target, so a copied gap would show.
    std::vector<float> source(2 * kFrames + kGap, 7.0f);
    std::fill(source.begin(), source.begin() + kFrames, 0.25f);
    std::fill(source.end() - kFrames, source.end(), -0.75f);
    std::vector<float> target(source.size(), 9.0f);
    HDXIOVec src[] = {{source.data(), 1, 0}, {source.data() + kFrames + kGap, 1, 0}};
    HDXIOVec dst[] = {{target.data(), 1, 0}, {target.data() + kFrames + kGap, 1, 0}};
    HDXIOVecAnnotate(src, 2, kFrames, false);
    HDXIOVecAnnotate(dst, 2, kFrames, false);
    // If the sets counted as simple, the copy below would not exercise the channel-by-channel
    // case, so the test stops here.
    ASSERT_FALSE(HDXIOVecsAreCompatiblySimple(src, dst, 2, kFrames));
    HDXIOVecCopySamples(src, dst, 2, kFrames, 1.0f);
    for (size_t i = 0; i < target.size(); ++i) {
        bool inGap = i >= kFrames && i < kFrames + kGap;
        // Both channels must arrive in full while the target's gap keeps its 9.
        ASSERT_EQ(target[i], inGap ? 9.0f : source[i]) << i;
    }
}

TEST(HDXSampleOperations, SetOperationsMatchTheirRunsOnEveryLayout)
{
    struct Row { const char* name; bool interleaved; uint32_t frames; };
    // The first two rows can be handled as one block. The third has too many frames for the simple
    // mark, so its channels are handled as separate strided runs; the results must be the same.
    const Row rows[] = {
        {"interleaved, simple", true, 300},
        {"deinterleaved, simple", false, 300},
        {"interleaved, too long to be simple", true, 70000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t channels = 3;
        std::vector<float> a(size_t(channels) * row.frames), b(a.size(), 0.0f);
        // The pattern repeats every 17 samples, which lines up neither with the 3 channels nor
        // with the frame counts, so neighbouring channels differ and a mix-up would show.
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = float(i % 17) / 17.0f - 0.5f;
        auto setA = row.interleaved ? interleavedSet(a.data(), channels) : deinterleavedSet(a.data(), channels, row.frames);
        auto setB = row.interleaved ? interleavedSet(b.data(), channels) : deinterleavedSet(b.data(), channels, row.frames);
        HDXIOVecAnnotate(setA.data(), channels, row.frames, row.interleaved);
        HDXIOVecAnnotate(setB.data(), channels, row.frames, row.interleaved);

        HDXIOVecCopySamples(setA.data(), setB.data(), channels, row.frames, 1.0f);
        EXPECT_EQ(a, b);
        // The target already equals the source, so mixing doubles it and the factor 0.5 brings it
        // back. Doubling and halving are exact for these values, hence the plain comparison.
        HDXIOVecMixSamples(setA.data(), setB.data(), channels, row.frames, 1.0f);
        HDXIOVecMultiplySamples(setB.data(), channels, row.frames, 0.5f);
        EXPECT_EQ(a, b);
        EXPECT_FALSE(HDXIOVecCheckSilenceBelowThreshold(setB.data(), channels, row.frames, 0.0f));
        // Clearing comes before the silence check so that the one sample written afterwards is the
        // sole reason for the set to be loud.
        HDXIOVecZeroSamples(setB.data(), channels, row.frames);
        EXPECT_TRUE(HDXIOVecCheckSilenceBelowThreshold(setB.data(), channels, row.frames, 0.0f));
        // A single loud sample in the last channel's last frame.
        setB[channels - 1].samples[size_t(row.frames - 1) * setB[channels - 1].stride] = 0.5f;
        // In both layouts that sample is the last float of the block: with 300 deinterleaved
        // frames 600 + 299 = 899 of 900. A scan that stopped a frame or a channel early would miss
        // it.
        EXPECT_FALSE(HDXIOVecCheckSilenceBelowThreshold(setB.data(), channels, row.frames, 0.0f));
    }
}

namespace {

// Every length to past two of the widest vectors, the audio buffer sizes and
// odd sizes near them; every start within a 64-byte line for both runs.
std::vector<uint32_t> runLengths()
{
    std::vector<uint32_t> lengths;
    for (uint32_t count = 0; count <= 40; ++count)
        lengths.push_back(count);
    // Sizes just below and above powers of two leave remainders of different lengths. 4101 is the
    // largest, and buffers that serve these lengths must hold it plus the start offset.
    for (uint32_t count : {63u, 64u, 65u, 255u, 256u, 257u, 1023u, 1024u, 1031u, 4096u, 4101u})
        lengths.push_back(count);
    return lengths;
}

// 16 floats of 4 bytes make up the 64-byte line.
constexpr uint32_t kLineFloats = 16;

} // namespace

// The vector builds must compute what one multiply and one add per sample
// give, bit for bit, whatever the processor, length and alignment.
TEST(HDXSampleOperations, RunsMatchSampleBySampleArithmeticBitForBit)
{
    // About 0.137. The two checks below make sure the gain is neither 0 nor 1, so the scaled
    // operations really multiply instead of clearing or copying.
    const float gain = HDXConvertScalarToGain(0.37f);
    ASSERT_GT(gain, 0.0f);
    ASSERT_LT(gain, 1.0f);
    // Room for the longest run from the last start: 15 + 4101 = 4116 of 4117 floats.
    std::vector<float> source(4101 + kLineFloats), original(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        // Division by 7 and 3 gives values that are not exact in binary, so a different way of
        // rounding can show up in the last bit.
        source[i] = float(i % 97) / 7.0f - 6.5f;
        original[i] = float(i % 89) / 3.0f - 14.0f;
    }
    for (uint32_t count : runLengths()) {
        // The source takes every third start, 0 to 15, to limit the work. The target takes all 16
        // against each, so every relative offset within a line still occurs.
        for (uint32_t srcStart = 0; srcStart < kLineFloats; srcStart += 3) {
            for (uint32_t dstStart = 0; dstStart < kLineFloats; ++dstStart) {
                SCOPED_TRACE(testing::Message() << count << " samples, source at " << srcStart << ", target at " << dstStart);
                const float* src = source.data() + srcStart;
                std::vector<float> copied = original, mixed = original, mixedScaled = original, multiplied = original;
                // Copy and mix get the scalar 0.37 and convert it themselves; multiply gets the
                // converted gain. The same number in both places would not compare the same
                // arithmetic.
                HDXCopySamples(src, 1, copied.data() + dstStart, 1, count, 0.37f);
                HDXMixSamples(src, 1, mixed.data() + dstStart, 1, count, 1.0f);
                HDXMixSamples(src, 1, mixedScaled.data() + dstStart, 1, count, 0.37f);
                HDXMultiplySamples(multiplied.data() + dstStart, 1, count, gain);
                // Goes over the whole buffer, not just the run, so that a write before the start
                // or past the end is noticed.
                for (size_t i = 0; i < original.size(); ++i) {
                    const bool inRun = i >= dstStart && i < dstStart + count;
                    const float in = inRun ? src[i - dstStart] : 0.0f;
                    ASSERT_EQ(copied[i], inRun ? in * gain : original[i]) << "copy, sample " << i;
                    ASSERT_EQ(mixed[i], inRun ? original[i] + in : original[i]) << "mix, sample " << i;
                    // The product is rounded before the addition. A fused multiply-add rounds once
                    // and can differ in the last bit, so it cannot replace the two steps.
                    ASSERT_EQ(mixedScaled[i], inRun ? original[i] + in * gain : original[i]) << "scaled mix, sample " << i;
                    ASSERT_EQ(multiplied[i], inRun ? original[i] * gain : original[i]) << "multiply, sample " << i;
                }
            }
        }
    }
}

// Overlapping runs keep their sample-by-sample meaning: from the front, each
// sample read after every earlier one was written.
TEST(HDXSampleOperations, OverlappingRunsGoFromTheFront)
{
    struct Row { const char* name; bool mix; ptrdiff_t shift; };
    const Row rows[] = {
        {"scaled copy onto a later part of itself", false, 5},
        {"scaled copy onto an earlier part of itself", false, -5},
        {"scaled mix onto a later part of itself", true, 3},
        {"scaled mix onto an earlier part of itself", true, -3},
        {"scaled mix into itself", true, 0},
    };
    const uint32_t count = 1000;
    const float gain = HDXConvertScalarToGain(0.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ten spare floats on each side keep the shifted runs inside the buffer, as the largest
        // shift is 5.
        std::vector<float> samples(count + 20), expected;
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 13) - 6.0f;
        expected = samples;
        float* src = samples.data() + 10;
        float* dst = src + row.shift;
        float* expectedSrc = expected.data() + 10;
        float* expectedDst = expectedSrc + row.shift;
        // The plain loop defines the expected result. In the copy shifted by 5, step 0 writes
        // src[0] * gain to src[5]; step 5 reads that new value, so src[10] becomes src[0] * gain *
        // gain. Loading several samples ahead would read the old src[5] instead.
        for (uint32_t i = 0; i < count; ++i)
            expectedDst[i] = row.mix ? expectedDst[i] + expectedSrc[i] * gain : expectedSrc[i] * gain;
        if (row.mix)
            HDXMixSamples(src, 1, dst, 1, count, 0.5f);
        else
            HDXCopySamples(src, 1, dst, 1, count, 0.5f);
        // Compares the margins too, so stray writes outside the run fail as well.
        EXPECT_EQ(samples, expected);
    }
}

TEST(HDXSampleOperations, SilenceTestFindsOneLoudSampleAnywhere)
{
    // Serves as both background level and threshold, so the background lies exactly on the limit
    // and must still count as silent, with either sign.
    const float quiet = 1e-6f;
    for (uint32_t count : runLengths()) {
        for (uint32_t start = 0; start < kLineFloats; start += 5) {
            // The extra element holds the loud sample behind the run, which must not affect the
            // answer.
            std::vector<float> samples(start + count + 1, 0.0f);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = (i % 2 ? -quiet : quiet);
            samples[start + count] = 1.0f; // just past the run
            for (uint32_t loud = 0; loud < count; ++loud) {
                SCOPED_TRACE(testing::Message() << count << " samples from " << start << ", loud at " << loud);
                float& sample = samples[start + loud];
                const float kept = sample;
                // Negative, so the scan has to compare magnitudes and not just look for large
                // positive values.
                sample = -0.25f;
                ASSERT_FALSE(HDXCheckSilenceBelowThreshold(samples.data() + start, 1, count, quiet));
                sample = NAN; // not louder than anything, as a comparison says
                ASSERT_TRUE(HDXCheckSilenceBelowThreshold(samples.data() + start, 1, count, quiet));
                // Puts the background back so that the next round again has one unusual sample; a
                // leftover loud value would hide a miss at later positions.
                sample = kept;
            }
            // For a count of 0 the loop above does nothing, and this is the check that an empty
            // run is silent although a loud sample follows at once.
            EXPECT_TRUE(HDXCheckSilenceBelowThreshold(samples.data() + start, 1, count, quiet)) << count;
        }
    }
}

// The curve's results are remembered; whatever else was asked in between,
// asking again gives the same bits.
TEST(HDXSampleOperations, VolumeCurveGivesTheSameGainWhateverWasAskedBefore)
{
    // -0.1 to 1.1 in steps of 0.001, plus NaN, so values below 0 and beyond 1 are asked for as
    // well.
    std::vector<float> scalars;
    for (int step = -100; step <= 1100; ++step)
        scalars.push_back(float(step) / 1000.0f);
    scalars.push_back(NAN);
    // Bit patterns are kept because a float comparison would treat 0 and -0 as equal.
    std::vector<uint32_t> forward;
    for (float scalar : scalars)
        forward.push_back(std::bit_cast<uint32_t>(HDXConvertScalarToGain(scalar)));
    // Walks back from the end, so each scalar is asked again after a different history. The index
    // is tested before it is lowered, which lets the unsigned counter reach 0 and stop there.
    for (size_t i = scalars.size(); i-- > 0;) {
        SCOPED_TRACE(scalars[i]);
        ASSERT_EQ(std::bit_cast<uint32_t>(HDXConvertScalarToGain(scalars[i])), forward[i]);
        // Asks twice in a row: the first call may have to compute the gain again, while the second
        // follows directly on the same scalar. Both must agree with the forward pass.
        ASSERT_EQ(std::bit_cast<uint32_t>(HDXConvertScalarToGain(scalars[i])), forward[i]);
    }
}
