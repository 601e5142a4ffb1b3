// BufferTests: format descriptions refused and accepted, block buffers built by bytes and by reference, and audio
// sample buffers checked against their format.
#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/MediaErrors.h"
#include "platform/Media/SampleBuffer.h"
#include "platform/Media/testing/BufferFaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numeric>

using platform::media::AudioFormatDescription;
using platform::media::BlockBuffer;
using platform::media::SampleBuffer;
using platform::media::Time;

namespace {

// Builds formats, blocks and sample buffers, reads the accepted ones back value by value, and runs
// tables of bad input that must be refused. The tables hold callables or arguments that the loops
// run one row at a time, with SCOPED_TRACE naming the row in a failure. Blocks are shared by
// pointer, so a later step in a test sees what an earlier one wrote. The last test arms
// process-wide faults and has to leave none behind.
std::shared_ptr<const AudioFormatDescription> stereoFloat(double rate = 44100)
{
    return AudioFormatDescription::create(AudioFormatDescription::interleavedFloat(rate)).value();
}

// A view, not a copy: the floats must outlive its use.
std::span<const std::byte> bytesOf(std::span<const float> floats) { return std::as_bytes(floats); }

std::vector<float> floatsOf(const BlockBuffer& buffer, size_t offset, size_t count)
{
    // Filled with −1 so that a copy that writes nothing cannot pass for zeroed memory.
    std::vector<float> floats(count, -1.0f);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(buffer.copyDataBytes(offset, std::as_writable_bytes(std::span(floats))));
    return floats;
}

TEST(AudioFormatDescriptionTest, describesPackedLinearPCMOnly)
{
    auto format = stereoFloat();
    EXPECT_EQ(format->sampleRate(), 44100);
    EXPECT_EQ(format->channelCount(), 2u);
    // Two channels of 4-byte floats make 8 bytes.
    EXPECT_EQ(format->bytesPerFrame(), 8u);
    EXPECT_TRUE(format->isInterleavedFloat32());

    struct Case {
        const char* what;
        // Changes a description that is otherwise acceptable, so the refusal comes from this one
        // change.
        std::function<void(AudioStreamBasicDescription&)> spoil;
        int64_t code;
    };
    // Another encoding or several frames a packet is reported as unsupported, while an unusable
    // number such as a zero rate or 12 bits is an invalid parameter. The last row lowers the frame
    // and packet sizes together, so they still agree and only the room for two floats is missing.
    const Case cases[] = {
        {"no rate", [](auto& d) { d.mSampleRate = 0; }, platform::media::kMediaErrorInvalidParameter},
        {"NaN rate", [](auto& d) { d.mSampleRate = std::nan(""); }, platform::media::kMediaErrorInvalidParameter},
        {"not PCM", [](auto& d) { d.mFormatID = kFourCC("aac "); }, platform::media::kMediaErrorUnsupportedFormat},
        {"no channels", [](auto& d) { d.mChannelsPerFrame = 0; }, platform::media::kMediaErrorInvalidParameter},
        {"odd bits", [](auto& d) { d.mBitsPerChannel = 12; }, platform::media::kMediaErrorInvalidParameter},
        {"two frames a packet", [](auto& d) { d.mFramesPerPacket = 2; }, platform::media::kMediaErrorUnsupportedFormat},
        {"frame too small", [](auto& d) { d.mBytesPerFrame = d.mBytesPerPacket = 4; },
            platform::media::kMediaErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made afresh for each row, so one row's damage does not reach the next.
        auto description = AudioFormatDescription::interleavedFloat(44100);
        c.spoil(description);
        auto made = AudioFormatDescription::create(description);
        // Fatal, because the lines below read the error, which a success would not have.
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().domain, platform::media::kMediaErrorDomain);
        EXPECT_EQ(made.error().code, c.code);
    }
    // 16-bit integers, non-interleaved: described, but not what a renderer takes.
    auto planar = AudioFormatDescription::interleavedFloat(48000, 2);
    planar.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    // Without interleaving the sizes count one channel, so 4 bytes suffice for a float. The same 4
    // bytes were refused above for interleaved stereo; the flag makes the difference.
    planar.mBytesPerFrame = planar.mBytesPerPacket = 4;
    ASSERT_TRUE(AudioFormatDescription::create(planar).ok());
    EXPECT_FALSE(AudioFormatDescription::create(planar).value()->isInterleavedFloat32());
}

TEST(BlockBufferTest, aMemoryBlockStartsZeroedAndTakesBytesInPlace)
{
    auto block = BlockBuffer::createWithMemoryBlock(4 * sizeof(float)).value();
    EXPECT_EQ(block->dataLength(), 16u);
    EXPECT_EQ(floatsOf(*block, 0, 4), (std::vector<float> {0, 0, 0, 0}));
    const float two[] = {0.5f, -0.25f};
    // Offsets are in bytes: 8 skips two floats. Both values are exact in binary, so comparing with
    // == is sound.
    ASSERT_TRUE(block->replaceDataBytes(bytesOf(two), 8).ok());
    EXPECT_EQ(floatsOf(*block, 0, 4), (std::vector<float> {0, 0, 0.5f, -0.25f}));

    // A block of no bytes is refused; an empty buffer comes from createEmpty instead.
    EXPECT_FALSE(BlockBuffer::createWithMemoryBlock(0).ok());
    auto empty = BlockBuffer::createEmpty().value();
    EXPECT_TRUE(empty->isEmpty());
}

TEST(BlockBufferTest, referencesShareTheirMemoryAndReadAcrossSegments)
{
    // The construction a chunk goes through: an empty buffer, a block of its
    // own, its bytes, then the block appended by reference.
    std::vector<float> chunk(16);
    // The values run from 1 to 16, each one more than its index, so a value read back shows where
    // it came from.
    std::iota(chunk.begin(), chunk.end(), 1.0f);
    auto memory = BlockBuffer::createWithMemoryBlock(chunk.size() * sizeof(float)).value();
    ASSERT_TRUE(memory->replaceDataBytes(bytesOf(chunk), 0).ok());
    auto buffer = BlockBuffer::createEmpty().value();
    // Offset 0 with length 0 refers to the whole block, as the 16 floats read next show.
    ASSERT_TRUE(buffer->appendBufferReference(memory, 0, 0).ok());
    EXPECT_EQ(floatsOf(*buffer, 0, 16), chunk);

    // Two ranges of two blocks, read across the edge between them.
    auto other = BlockBuffer::createWithMemoryBlock(4 * sizeof(float)).value();
    auto joined = BlockBuffer::createEmpty().value();
    // Takes the floats at 12 to 15, values 13 to 16. The next append adds two zeros from the other
    // block, six floats in all.
    ASSERT_TRUE(joined->appendBufferReference(memory, 12 * sizeof(float), 4 * sizeof(float)).ok());
    ASSERT_TRUE(joined->appendBufferReference(other, 0, 2 * sizeof(float)).ok());
    EXPECT_EQ(joined->dataLength(), 6 * sizeof(float));
    // Starting at the third float, the read takes 15 and 16 from the first block and both zeros
    // from the second.
    EXPECT_EQ(floatsOf(*joined, 2 * sizeof(float), 4), (std::vector<float> {15, 16, 0, 0}));

    // Writing through the joined buffer lands in both blocks it refers to.
    const float across[] = {-1, -2};
    // The write starts at the fourth float of the joined buffer, which is the last of `memory`;
    // the second value therefore falls on the first float of `other`.
    ASSERT_TRUE(joined->replaceDataBytes(bytesOf(across), 3 * sizeof(float)).ok());
    EXPECT_EQ(floatsOf(*memory, 15 * sizeof(float), 1), (std::vector<float> {-1}));
    EXPECT_EQ(floatsOf(*other, 0, 1), (std::vector<float> {-2}));
}

TEST(BlockBufferTest, refusesRangesOutsideTheData)
{
    auto block = BlockBuffer::createWithMemoryBlock(16).value();
    std::array<std::byte, 8> eight {};
    struct Case {
        const char* what;
        std::function<bool()> attempt;
    };
    // The ranges probe the edge of 16 bytes: 8 bytes at 9 end at 17, as do 9 bytes at 8. Offset 17
    // is a case of its own, since an unsigned length minus offset would wrap round there. Length 0
    // at offset 16 is refused too, as nothing is left to refer to.
    const Case cases[] = {
        {"replace past the end", [&] { return block->replaceDataBytes(eight, 9).ok(); }},
        {"replace beyond the length", [&] { return block->replaceDataBytes(eight, 17).ok(); }},
        {"refer past the end", [&] { return BlockBuffer::createEmpty().value()->appendBufferReference(block, 8, 9).ok(); }},
        {"refer at the very end", [&] { return BlockBuffer::createEmpty().value()->appendBufferReference(block, 16, 0).ok(); }},
        {"refer to nothing", [&] { return BlockBuffer::createEmpty().value()->appendBufferReference(nullptr, 0, 0).ok(); }},
        {"refer to itself", [&] { return block->appendBufferReference(block, 0, 0).ok(); }},
        {"copy past the end", [&] { return block->copyDataBytes(12, eight); }},
        {"copy from an empty buffer", [&] { return BlockBuffer::createEmpty().value()->copyDataBytes(0, eight); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.attempt());
    }
    // The refused reference to itself has not made the block grow.
    EXPECT_EQ(block->dataLength(), 16u);
    std::array<std::byte, 8> marked;
    // The block holds zeros, so a target of zeros would hide a partial copy; sevens show it.
    marked.fill(std::byte {7});
    EXPECT_FALSE(block->copyDataBytes(12, marked));
    EXPECT_EQ(marked[0], std::byte {7});   // nothing written on refusal
}

TEST(SampleBufferTest, holdsExactlyItsFramesWithTheirTimes)
{
    auto format = stereoFloat();
    // 8192 frames of 8 bytes, exactly what the sample buffer below asks for.
    auto data = BlockBuffer::createWithMemoryBlock(8192 * 8).value();
    Time stamp = Time::make(3'602'174'149'660, Time::kNanosecondScale);
    auto buffer = SampleBuffer::createAudio(data, format, 8192, stamp).value();
    EXPECT_EQ(buffer->frameCount(), 8192);
    EXPECT_EQ(buffer->presentationTime(), stamp);
    // Until it is set, the output time equals the presentation time.
    EXPECT_EQ(buffer->outputPresentationTime(), stamp);
    // The duration is the frame count over the sample rate, 8192/44100 or about 0.186 s.
    EXPECT_EQ(buffer->duration().value(), 8192);
    EXPECT_EQ(buffer->duration().scale(), 44100);

    // Scales 1 and 1,000,000,000 have the latter as common scale, so the second is added exactly.
    Time moved = stamp + Time::make(1, 1);
    ASSERT_TRUE(buffer->setOutputPresentationTime(moved).ok());
    EXPECT_EQ(buffer->outputPresentationTime(), moved);
    // A refused time must leave the earlier output time in place, and neither call may touch the
    // presentation time.
    EXPECT_FALSE(buffer->setOutputPresentationTime(Time()).ok());
    EXPECT_EQ(buffer->outputPresentationTime(), moved);
    EXPECT_EQ(buffer->presentationTime(), stamp);

    // A fractional rate counts frames at the rounded rate.
    auto odd = stereoFloat(44099.6);
    // A time scale is whole: 44099.6 rounds to 44100, where cutting it off would give 44099.
    EXPECT_EQ(SampleBuffer::createAudio(data, odd, 8192, stamp).value()->duration().scale(), 44100);

    struct Case {
        const char* what;
        std::shared_ptr<const BlockBuffer> data;
        std::shared_ptr<const AudioFormatDescription> format;
        int64_t frames;
        Time stamp;
    };
    // 8193 and 8191 frames lie one either side of the 65536 bytes present, so the length must
    // match exactly and not merely suffice. Positive infinity is a valid time, so its refusal
    // shows that a stamp has to be numeric.
    const Case cases[] = {
        {"no data", nullptr, format, 8192, stamp},
        {"no format", data, nullptr, 8192, stamp},
        {"no frames", data, format, 0, stamp},
        {"more frames than data", data, format, 8193, stamp},
        {"fewer frames than data", data, format, 8191, stamp},
        {"an empty buffer", BlockBuffer::createEmpty().value(), format, 1, stamp},
        {"an invalid time", data, format, 8192, Time()},
        {"an infinite time", data, format, 8192, Time::positiveInfinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = SampleBuffer::createAudio(c.data, c.format, c.frames, c.stamp);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().domain, platform::media::kMediaErrorDomain);
    }
}

} // namespace

namespace {

TEST(BufferFaultsTest, anArmedStepFailsOnceThenWorksAgain)
{
    using platform::media::testing::BufferStep;
    auto format = stereoFloat();
    // Eight bytes serve three rows: the target of a full replacement, a block to refer to, and one
    // stereo float frame.
    auto block = BlockBuffer::createWithMemoryBlock(8).value();
    std::array<std::byte, 8> bytes {};
    struct Case {
        BufferStep step;
        std::function<bool()> attempt;
    };
    // The append row also calls createEmpty, which still works because each step has its own
    // count.
    const Case cases[] = {
        {BufferStep::CreateEmpty, [] { return BlockBuffer::createEmpty().ok(); }},
        {BufferStep::CreateWithMemoryBlock, [] { return BlockBuffer::createWithMemoryBlock(8).ok(); }},
        {BufferStep::ReplaceDataBytes, [&] { return block->replaceDataBytes(bytes, 0).ok(); }},
        {BufferStep::AppendBufferReference,
            [&] { return BlockBuffer::createEmpty().value()->appendBufferReference(block, 0, 0).ok(); }},
        {BufferStep::CreateAudioSampleBuffer,
            [&] { return SampleBuffer::createAudio(block, format, 1, Time::zero()).ok(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        // Arms a single failure by default, so the first attempt uses it up and the second
        // succeeds.
        platform::media::testing::failNextBufferStep(c.step);
        EXPECT_FALSE(c.attempt());
        EXPECT_TRUE(c.attempt());
        // Arms two and clears them before any attempt; the success that follows shows both are
        // gone, and the next row starts with nothing armed.
        platform::media::testing::failNextBufferStep(c.step, 2);
        platform::media::testing::clearBufferFaults();
        EXPECT_TRUE(c.attempt());
    }
}

} // namespace
