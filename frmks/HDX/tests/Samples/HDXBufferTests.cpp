// HDXBufferTests: 16-bit rules, shape agreement, channel-mapped copies and the silence test.
#include "HDXBuffer.h"
#include "HDXSampleOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds a buffer with one value in all samples. The loop runs over sampleCount(), channels times
// frames, so the result does not depend on what create leaves in the storage when its last
// argument is false.
std::shared_ptr<HDXBuffer> filled(uint32_t channels, uint32_t frames, double rate, float value)
{
    auto buffer = HDXBuffer::create(channels, frames, rate, false);
    for (size_t i = 0; i < buffer->sampleCount(); ++i)
        buffer->samples()[i] = value;
    return buffer;
}

// Sample (c, f) = c + f / 1000, so every sample names its place.
std::shared_ptr<HDXBuffer> numbered(uint32_t channels, uint32_t frames)
{
    // Samples are interleaved: frame f, channel index c sits at f * channels + c. With 3 channels,
    // index 10 is frame 3, channel index 1, and holds 1.003. Later tests find their expected
    // values this way.
    auto buffer = HDXBuffer::create(channels, frames, 48000, false);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c)
            buffer->samples()[f * channels + c] = float(c) + float(f) / 1000.0f;
    }
    return buffer;
}

} // namespace

// Positive samples scale by 32767 and negative ones by 32768, so both ends of the 16-bit range are
// reachable. Halves round away from zero: 0.5 * 32767 = 16383.5 becomes 16384. Limiting also
// covers infinity, while NaN has to become 0.
TEST(HDXBuffer, FloatsBecome16BitRoundedAndLimited)
{
    struct Row { const char* name; float sample; int16_t value; };
    const Row rows[] = {
        {"full scale", 1.0f, 32767},
        {"negative full scale", -1.0f, -32768},
        {"half", 0.5f, 16384},
        {"negative half", -0.5f, -16384},
        {"over range", 2.0f, 32767},
        {"under range", -2.0f, -32768},
        {"rounds half up", 1.5f / 32767.0f, 2},
        {"rounds negative half down", -1.5f / 32768.0f, -2},
        {"zero", 0.0f, 0},
        {"infinity", INFINITY, 32767},
        {"not a number writes silence", NAN, 0},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, since the same assertion lines run for all
        // rows.
        SCOPED_TRACE(row.name);
        auto buffer = filled(1, 1, 48000, row.sample);
        // 123 is not an expected result in the table, so a call that writes nothing fails, even in
        // the rows that expect 0.
        int16_t interleaved = 123;
        buffer->copyToInterleavedInt16s(&interleaved);
        EXPECT_EQ(interleaved, row.value);
        int16_t deinterleaved = 123;
        // The deinterleaved form takes an array with one pointer per channel; a mono buffer needs
        // a single entry.
        int16_t* channels[] = {&deinterleaved};
        buffer->copyToDeinterleavedInt16s(channels);
        EXPECT_EQ(deinterleaved, row.value);
    }
}

TEST(HDXBuffer, MixesInto16BitSaturate)
{
    struct Row { const char* name; float sample; int16_t existing; int16_t value; };
    // The limit applies to the sum, not to the sample beforehand. In "huge sample", limiting 1e30
    // to 32767 first and then adding -32768 would give -1, but the row expects 32767. "Within
    // range" is 0.25 * 32767 = 8191.75, rounded to 8192, plus -1000 = 7192. NaN contributes
    // nothing here, whereas a plain copy writes 0 for it.
    const Row rows[] = {
        {"past the top", 0.5f, 30000, 32767},
        {"past the bottom", -1.0f, -10000, -32768},
        {"within range", 0.25f, -1000, 7192},
        {"huge sample", 1e30f, -32768, 32767},
        {"not a number leaves the value", NAN, 1234, 1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto buffer = filled(1, 1, 48000, row.sample);
        int16_t value = row.existing;
        buffer->mixToInterleavedInt16s(&value);
        EXPECT_EQ(value, row.value);
    }
}

// Reading divides by the factor that writing multiplies by: 32767 for positive values, 32768 for
// negative ones. Mixing then limits the sum to -1..1, so 0.5 + 1.0 gives 1.0 in the top row and
// -0.25 - 1.0 gives -1.0 in the bottom one.
TEST(HDXBuffer, SixteenBitValuesReadBackOntoTheUnitRange)
{
    struct Row { const char* name; int16_t value; float existing; float copied; float mixed; };
    const Row rows[] = {
        {"top", 32767, 0.5f, 1.0f, 1.0f},
        {"bottom", -32768, -0.25f, -1.0f, -1.0f},
        {"half", 16384, 0.25f, 16384.0f / 32767.0f, 0.25f + 16384.0f / 32767.0f},
        {"negative half", -16384, 0.0f, -0.5f, -0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto buffer = filled(1, 1, 48000, row.existing);
        buffer->copyFromInterleavedInt16s(&row.value);
        EXPECT_FLOAT_EQ(buffer->samples()[0], row.copied);
        // The copy above has replaced the sample, so the starting value is put back before the mix
        // is measured.
        buffer->samples()[0] = row.existing;
        const int16_t* channels[] = {&row.value};
        buffer->mixFromDeinterleavedInt16s(channels);
        EXPECT_FLOAT_EQ(buffer->samples()[0], row.mixed);
    }
    // A written 0.5 becomes 16384 and reads back as about 0.500015, so a trip through 16 bits is
    // not exact for positive values.
    EXPECT_NEAR(16384.0f / 32767.0f, 0.500015f, 1e-6f);
}

TEST(HDXBuffer, DeinterleavedArraysHoldOneChannelEach)
{
    auto buffer = numbered(3, 4);
    std::vector<std::vector<float>> arrays(3, std::vector<float>(4, 0.0f));
    float* pointers[] = {arrays[0].data(), arrays[1].data(), arrays[2].data()};
    buffer->copyToDeinterleavedFloats(pointers);
    EXPECT_EQ(arrays[2], (std::vector<float>{2.0f, 2.001f, 2.002f, 2.003f}));
    // The arrays still hold the copied values, so the mix doubles them: channel index 1, frame 3
    // goes from 1.003 to 2.006. Float mixing does not limit to 1, unlike mixing from 16-bit
    // values.
    buffer->mixToDeinterleavedFloats(pointers);
    EXPECT_FLOAT_EQ(arrays[1][3], 2.006f);

    auto back = HDXBuffer::create(3, 4, 48000, true);
    back->copyFromDeinterleavedFloats(pointers);
    back->mixFromDeinterleavedFloats(pointers);
    // Index 3 * 3 + 1 is frame 3, channel index 1. The copy puts 2.006 there and the mix adds it
    // again, giving 4.012.
    EXPECT_FLOAT_EQ(back->samples()[3 * 3 + 1], 4.012f);
}

// Shapes agree when channels, frames and rate match, and a rate of 0 agrees with 48000. On a
// mismatch the two operations differ: a mix leaves the target as it was, a copy silences it.
TEST(HDXBuffer, WholeBufferOperationsNeedAgreeingShapes)
{
    struct Row { const char* name; uint32_t channels; uint32_t frames; double rate; bool agree; };
    const Row rows[] = {
        {"same shape", 2, 8, 48000, true},
        {"unspecified rate", 2, 8, 0, true},
        {"another rate", 2, 8, 44100, false},
        {"another frame count", 2, 9, 48000, false},
        {"another channel count", 1, 8, 48000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = filled(2, 8, 48000, 0.25f);
        auto target = filled(row.channels, row.frames, row.rate, 0.5f);
        EXPECT_EQ(source->isEqualCFR(*target), row.agree);

        // The mix has to run first, because it needs the target's original 0.5: 0.25 + 0.5 = 0.75.
        // The copy then overwrites that sum with 0.25.
        source->mixToBuffer(*target);
        EXPECT_EQ(target->samples()[0], row.agree ? 0.75f : 0.5f) << "a mix of unlike shapes changes nothing";
        source->copyToBuffer(*target);
        EXPECT_EQ(target->samples()[0], row.agree ? 0.25f : 0.0f) << "a copy into unlike shapes mutes the target";
        // Sample 0 alone would not show that the rest was muted, so a mismatched target is checked
        // as a whole.
        EXPECT_TRUE(row.agree || target->isSilence());
    }
}

TEST(HDXBuffer, GainSnapsToUnityAndToSilence)
{
    struct Row { const char* name; float gain; float result; };
    // A gain close to 1 is skipped: 1.0005 leaves 0.3 as it is instead of giving 0.30015, while
    // 0.999 is already multiplied in. Near 0 the gain counts as silence, and a negative gain mutes
    // instead of inverting the signal.
    const Row rows[] = {
        {"near unity changes nothing", 1.0005f, 0.3f},
        {"just below the unity window", 0.999f, 0.3f * 0.999f},
        {"tiny gain mutes", 0.0005f, 0.0f},
        {"double", 2.0f, 0.6f},
        {"negative gains mute", -1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto buffer = filled(2, 64, 48000, 0.3f);
        buffer->applyGain(row.gain);
        for (size_t i = 0; i < buffer->sampleCount(); ++i)
            ASSERT_FLOAT_EQ(buffer->samples()[i], row.result);
    }
}

TEST(HDXBuffer, ChannelMappedCopiesAndMixesOnlyTouchNamedTargets)
{
    struct Row {
        const char* name;
        HDXChannel source;
        HDXChannel destination;
        float mixcoeff;
        uint32_t targetFrames;
        std::vector<float> afterCopy; // target channel 0 and 1, frame 1
        std::vector<float> afterMix;
    };
    // Source: 2 channels numbered (c + f/1000); target: 2 channels of 9.
    const Row rows[] = {
        {"channel 2 into channel 1", 2, 1, 1.0f, 4, {1.001f, 9.0f}, {10.001f, 9.0f}},
        {"source out of range clears the target channel", 3, 1, 1.0f, 4, {0.0f, 9.0f}, {9.0f, 9.0f}},
        {"source 0 addresses no channel", 0, 2, 1.0f, 4, {9.0f, 0.0f}, {9.0f, 9.0f}},
        {"destination out of range is skipped", 1, 3, 1.0f, 4, {9.0f, 9.0f}, {9.0f, 9.0f}},
        {"named channels are skipped", 1, HDXChannelLeft, 1.0f, 4, {9.0f, 9.0f}, {9.0f, 9.0f}},
        {"the coefficient goes through the volume curve", 2, 2, 0.5f, 4, {9.0f, 1.001f},
            {9.0f, 9.0f + 1.001f * HDXConvertScalarToGain(0.5f)}},
        {"another frame count does nothing", 1, 1, 1.0f, 5, {9.0f, 9.0f}, {9.0f, 9.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = numbered(2, 4);
        std::vector<HDXChannelMappingPtr> map = {HDXChannelMapping::create(row.source, row.destination, row.mixcoeff)};
        // The rate differs from the source's 48000 on purpose: mapped operations work without
        // matching rates, unlike the whole-buffer ones.
        auto target = filled(2, row.targetFrames, 44100, 9.0f);
        source->copyToBuffer(*target, map);
        EXPECT_FLOAT_EQ(target->samples()[2], row.afterCopy[0]);
        EXPECT_FLOAT_EQ(target->samples()[3], row.afterCopy[1]);
        // A fresh target, so that the mix starts from 9.0 and not from the result of the copy.
        target = filled(2, row.targetFrames, 44100, 9.0f);
        source->mixToBuffer(*target, map);
        EXPECT_FLOAT_EQ(target->samples()[2], row.afterMix[0]);
        EXPECT_FLOAT_EQ(target->samples()[3], row.afterMix[1]);
    }
}

// An empty optional selects the whole-buffer copy, including its muting on a frame count mismatch.
// A mapped copy would have left the second target at 9.0.
TEST(HDXBuffer, WithoutAChannelMapTheWholeBufferIsCopied)
{
    auto source = numbered(2, 4);
    auto target = filled(2, 4, 48000, 9.0f);
    source->copyToBuffer(*target, std::nullopt);
    EXPECT_FLOAT_EQ(target->samples()[7], 1.003f);
    auto other = filled(2, 5, 48000, 9.0f);
    source->copyToBuffer(*other, std::nullopt);
    EXPECT_TRUE(other->isSilence()) << "unlike shapes mute as copyToBuffer does";
}

TEST(HDXBuffer, StridedRunsSkipOrClearAbsentChannels)
{
    auto buffer = numbered(2, 3);
    std::vector<float> out(6, -1.0f);
    // Entry i serves channel index i, with a stride counted in floats. The second channel lands at
    // 0, 2 and 4 of out; the -1 values between them show that the gaps are not written.
    HDXIOVec runs[] = {{nullptr, 0, 0}, {out.data(), 2, 0}};
    buffer->copyToSamples(runs);
    EXPECT_EQ(out, (std::vector<float>{1.0f, -1.0f, 1.001f, -1.0f, 1.002f, -1.0f}));

    buffer->copyFromSamples(runs);
    EXPECT_EQ(buffer->samples()[0], 0.0f) << "a channel without a pointer is cleared";
    EXPECT_EQ(buffer->samples()[5], 1.002f);
}

// Callables receive one-based numbers, and numbers outside 1 to the channel count, here 0 and 4,
// cause no call. The pointer starts at the channel's first frame, and the stride equals the
// channel count, so first[stride] is frame 1.
TEST(HDXBuffer, ChannelCallablesSeeOneBasedChannelsInRange)
{
    auto buffer = numbered(3, 2);
    std::vector<uint32_t> seen;
    for (uint32_t channel : {0u, 1u, 3u, 4u}) {
        buffer->processChannel(channel, [&](uint32_t number, uint32_t frames, float* first, uint32_t stride) {
            seen.push_back(number);
            EXPECT_EQ(frames, 2u);
            EXPECT_EQ(stride, 3u);
            EXPECT_EQ(first[stride], float(number - 1) + 0.001f);
        });
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 3}));

    seen.clear();
    buffer->processChannelsWithBlock([&](uint32_t number, uint32_t, float*, uint32_t) { seen.push_back(number); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));

    int calls = 0;
    // Runs once for the whole buffer, not once per frame. The pointer and stride arrays are
    // indexed from 0, so pointers[2] belongs to the channel that processChannel numbers 3.
    buffer->processFramesWithBlock([&](uint32_t channels, uint32_t frames, float** pointers, int64_t* strides) {
        ++calls;
        EXPECT_EQ(channels, 3u);
        EXPECT_EQ(frames, 2u);
        EXPECT_EQ(pointers[2][strides[2]], 2.001f);
    });
    EXPECT_EQ(calls, 1);
}

TEST(HDXBuffer, SilenceIsStrictOrWithinAMillionth)
{
    struct Row { const char* name; uint32_t frames; size_t loudIndex; float loudValue; bool strict; bool loose; };
    // The strict test accepts only zeros; the loose one also passes 1e-7. With two channels, index
    // 101 is frame 50 and index 33 is frame 16, both in the second channel, so checking a few
    // positions or one channel is not enough.
    const Row rows[] = {
        {"no frames", 0, 0, 0.0f, true, true},
        {"zeros", 100, 0, 0.0f, true, true},
        {"1e-7", 100, 51, 1e-7f, false, true},
        {"loud in the second channel's middle frame", 100, 101, 0.5f, false, false},
        {"loud between the probes", 100, 33, 0.5f, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument is true here because the rows rely on all other samples being zero.
        auto buffer = HDXBuffer::create(2, row.frames, 48000, true);
        if (row.frames)
            buffer->samples()[row.loudIndex] = row.loudValue;
        EXPECT_EQ(buffer->isSilenceStrict(true), row.strict);
        EXPECT_EQ(buffer->isSilence(), row.strict);
        EXPECT_EQ(buffer->isSilenceStrict(false), row.loose);
    }
}

TEST(HDXBuffer, CopiesAreDeepAndDescribeTheirShape)
{
    auto buffer = numbered(2, 512);
    auto copy = buffer->copy();
    ASSERT_NE(copy->samples(), buffer->samples());
    EXPECT_EQ(copy->samples()[1023], buffer->samples()[1023]);
    // Muting the original shows that the copy has its own storage: its last sample, frame 511 of
    // the second channel, keeps 1.511.
    buffer->mute();
    EXPECT_NE(copy->samples()[1023], 0.0f);
    std::string text = copy->description();
    // rfind with position 0 tests for a prefix. The address after it varies from run to run, so
    // only the text around it is compared.
    EXPECT_EQ(text.rfind("<HDXBuffer: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", 2ch, 512@48kHz>"), std::string::npos) << text;
}
