// TNAudioMixBufferTests: what a write stores, what a mix consumes and adds, at equal and differing rates, and the formats refused.
#include "TNAudioMixBuffer.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "HDXBuffer.h"
#include "MWDebugCenter.h"
#include "ausampler.h"

#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

namespace {

// Writes known signals into a TNAudioMixBuffer, mixes them into a destination that already has a
// level, then checks two things: the samples and the drop in storedBytes. A quarter-level
// destination tells adding from overwriting and shows when a mix left it alone. The tests cover
// equal rates, converted rates, input that is ignored or refused, and a last one that runs a
// writer and a reader on two threads under a guard counting heap calls and locks.
constexpr uint32_t kFrames = 512;
constexpr uint32_t kStereo = 2;
constexpr double kRate = 48000;

// A buffer whose sample i (interleaved) is `value(i)`.
std::shared_ptr<HDXBuffer> filled(uint32_t channels, uint32_t frames, double rate, float (*value)(size_t))
{
    auto buffer = HDXBuffer::create(channels, frames, rate, true);
    for (size_t i = 0; i < buffer->sampleCount(); ++i)
        buffer->samples()[i] = value(i);
    return buffer;
}

float ramp(size_t i)
{
    // Steps by 0.001 and starts again every 1000 samples, so neighbouring samples differ and a
    // shifted or skipped one shows. Sample 512 is 0.512, sample 65535 is 0.535.
    return float(i % 1000) / 1000.0f;
}

float quarter(size_t)
{
    return 0.25f;
}

std::shared_ptr<HDXBuffer> silent(uint32_t channels, uint32_t frames, double rate)
{
    return HDXBuffer::create(channels, frames, rate, true);
}

int32_t bytesOf(uint32_t channels, uint32_t frames)
{
    // Sizes are in bytes of interleaved floats: 2 channels of 512 frames make 4096.
    return int32_t(channels * frames * sizeof(float));
}

} // namespace

TEST(TNAudioMixBuffer, HoldsThirtyTwoBuffersOfItsFormatAndCutsWritesAtTheFreeSpace)
{
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    ASSERT_TRUE(mix);
    // 32 buffers of 4096 bytes.
    EXPECT_EQ(mix->capacityBytes(), 131072);
    auto buffer = filled(kStereo, kFrames, kRate, ramp);
    // Leaves room for exactly one more buffer, 4096 bytes, so that the next write of 12288 has to
    // be cut.
    for (int i = 0; i < 31; ++i)
        mix->write(*buffer);
    EXPECT_EQ(mix->storedBytes(), 31 * bytesOf(kStereo, kFrames));
    // Writes past the free space keep what fits; the ring never runs over.
    auto large = filled(kStereo, 3 * kFrames, kRate, ramp);
    mix->write(*large);
    EXPECT_EQ(mix->storedBytes(), 131072);
    // With the ring full, nothing fits and the stored count stays where it is.
    mix->write(*buffer);
    EXPECT_EQ(mix->storedBytes(), 131072);
}

// The ring holds bare samples with one format for all of them, so a write in another channel count
// or rate is dropped whole. The last row shows the rates are compared exactly, without a
// tolerance.
TEST(TNAudioMixBuffer, IgnoresAWriteOfAnotherFormat)
{
    struct Row { const char* name; uint32_t channels; double rate; };
    const Row rows[] = {
        {"one channel", 1, kRate},
        {"six channels", 6, kRate},
        {"44.1 kHz", kStereo, 44100},
        {"48 kHz and a hair", kStereo, 48000.0001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new ring for each row, so bytes wrongly kept by one can't affect the next.
        auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
        mix->write(*filled(row.channels, kFrames, row.rate, ramp));
        EXPECT_EQ(mix->storedBytes(), 0);
    }
}

TEST(TNAudioMixBuffer, AtEqualRatesAMixConsumesOneDestinationAndAddsIt)
{
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    auto source = filled(kStereo, kFrames, kRate, ramp);
    mix->write(*source);
    mix->write(*source);
    auto destination = filled(kStereo, 256, kRate, quarter);
    mix->mix(*destination);
    // 256 stereo frames take 2048 bytes, so 8192 stored become 6144.
    EXPECT_EQ(mix->storedBytes(), 2 * bytesOf(kStereo, kFrames) - bytesOf(kStereo, 256));
    for (size_t i = 0; i < destination->sampleCount(); ++i)
        ASSERT_FLOAT_EQ(destination->samples()[i], 0.25f + ramp(i)) << "sample " << i << " is added, not copied";
    // The next mix goes on where this one stopped.
    mix->mix(*destination);
    // The first mix took samples 0 to 511, so this one begins at 512 and adds to what is already
    // there: 0.25 + 0 + 0.512.
    EXPECT_FLOAT_EQ(destination->samples()[0], 0.25f + ramp(0) + ramp(512));
}

// 100 frames are 800 bytes and the destination asks for 1024. A mix is all or nothing: the 100
// frames stay stored for a later call and no part of the destination is filled.
TEST(TNAudioMixBuffer, LeavesTheDestinationAndTheRingAsTheyWereWhenTooLittleIsStored)
{
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    mix->write(*filled(kStereo, 100, kRate, ramp));
    auto destination = filled(kStereo, 128, kRate, quarter);
    mix->mix(*destination);
    EXPECT_EQ(mix->storedBytes(), bytesOf(kStereo, 100));
    for (size_t i = 0; i < destination->sampleCount(); ++i)
        ASSERT_EQ(destination->samples()[i], 0.25f);
}

TEST(TNAudioMixBuffer, TwoBuffersOfOneSignalAddToTwiceTheSignal)
{
    auto first = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    auto second = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    auto signal = filled(kStereo, kFrames, kRate, ramp);
    first->write(*signal);
    second->write(*signal);
    auto destination = silent(kStereo, kFrames, kRate);
    first->mix(*destination);
    second->mix(*destination);
    // The sum reaches 1.998 at sample 999, so this also shows that mixing doesn't clip at 1.
    for (size_t i = 0; i < destination->sampleCount(); ++i)
        ASSERT_FLOAT_EQ(destination->samples()[i], 2 * ramp(i));
}

TEST(TNAudioMixBuffer, AtDifferingRatesConsumesWhatTheConverterNeedsAndAddsExactlyTheDestination)
{
    constexpr double kStored = 44100;
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kStored);
    // A converter driven alongside, block for block, tells how much each mix must take.
    ausampler* reference = ausampler_create(kStereo);
    auto tone = HDXBuffer::create(kStereo, kFrames, kStored, true);
    for (uint32_t f = 0; f < kFrames; ++f)
        tone->samples()[f * 2] = tone->samples()[f * 2 + 1] = 0.5f;
    // 4096 frames are enough for six mixes, which at 44.1 to 48 kHz take about 470 frames each,
    // some 2800 together.
    for (int i = 0; i < 8; ++i)
        mix->write(*tone);
    std::vector<float> scratch(2 * 4096);
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE(cycle);
        auto destination = silent(kStereo, kFrames, kRate);
        const int32_t before = mix->storedBytes();
        // Asked before the reference reads its block, as the answer is for the block about to be
        // converted. 512 * 44100 / 48000 is 470.4, no whole number, so the need is asked anew on
        // each cycle.
        const uint32_t needed = ausampler_read_frames_in(reference, kFrames, kStored, kRate);
        std::vector<float> input(needed * kStereo, 0.5f);
        // The converted samples are thrown away; the call just moves the reference on by one
        // block.
        ausampler_read_interleaved(reference, input.data(), scratch.data(), kFrames, kStored, kRate);
        mix->mix(*destination);
        EXPECT_EQ(before - mix->storedBytes(), bytesOf(kStereo, needed));
        EXPECT_LT(needed, kFrames);
        // Past the converter's first block, every one of the destination's frames carries the level.
        if (cycle > 0) {
            // A constant input should come out at the same constant whatever the rates, so the
            // check needs no knowledge of the filter, just a small tolerance.
            for (size_t i = 0; i < destination->sampleCount(); ++i)
                ASSERT_NEAR(destination->samples()[i], 0.5f, 1e-3) << "sample " << i;
        }
    }
    ausampler_destroy(reference);
}

TEST(TNAudioMixBuffer, LeavesADestinationOfAnotherChannelCountUnchanged)
{
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    // 1024 frames stored against the 256 asked for, so a refusal can't be down to a lack of input.
    // As nothing is consumed, one ring serves every row.
    mix->write(*filled(kStereo, kFrames, kRate, ramp));
    mix->write(*filled(kStereo, kFrames, kRate, ramp));
    for (uint32_t channels : {1u, 3u, 6u}) {
        SCOPED_TRACE(channels);
        auto destination = filled(channels, 256, kRate, quarter);
        mix->mix(*destination);
        EXPECT_EQ(mix->storedBytes(), 2 * bytesOf(kStereo, kFrames)) << "nothing consumed";
        for (size_t i = 0; i < destination->sampleCount(); ++i)
            ASSERT_EQ(destination->samples()[i], 0.25f);
    }
}

TEST(TNAudioMixBuffer, StagesFormatsBeyondTheOldFixedAreasAndSkipsAConversionTooLargeToStage)
{
    // 2048 frames of 32 channels: one buffer is 65536 samples, twice what a
    // fixed area of 32768 samples held.
    auto wide = TNAudioMixBuffer::create(2048, 32, kRate);
    ASSERT_TRUE(wide);
    auto buffer = filled(32, 2048, kRate, ramp);
    wide->write(*buffer);
    auto destination = silent(32, 2048, kRate);
    wide->mix(*destination);
    EXPECT_EQ(wide->storedBytes(), 0);
    // The last of the 65536 samples, which shows the whole buffer went through and not just its
    // first part.
    EXPECT_FLOAT_EQ(destination->samples()[65535], ramp(65535));

    // Up from 8 kHz, a destination of 48 times the frames the format carries
    // would overrun the staging area: the mix adds nothing and takes nothing.
    auto slow = TNAudioMixBuffer::create(128, kStereo, 8000);
    // Fills the ring to its capacity of 32 buffers. The mix below needs 6144 * 8000 / 384000 = 128
    // frames, which are there, so it is skipped for its size and not for want of input.
    for (int i = 0; i < 32; ++i)
        slow->write(*filled(kStereo, 128, 8000, ramp));
    auto huge = filled(kStereo, 128 * 48, 384000, quarter);
    slow->mix(*huge);
    EXPECT_EQ(slow->storedBytes(), slow->capacityBytes());
    EXPECT_EQ(huge->samples()[huge->sampleCount() - 1], 0.25f);
}

TEST(TNAudioMixBuffer, RefusesAFormatItCannotCarryWithALogLine)
{
    struct Row { const char* name; uint32_t frames; uint32_t channels; double rate; };
    // NaN compares false with everything, so a plain "rate <= 0" would let it pass. In the last
    // row one buffer is 4096 * 8192 * 4 = 2^27 bytes and 32 of them are 2^32, which would wrap to
    // 0 in 32 bits.
    const Row rows[] = {
        {"no frames", 0, 2, kRate},
        {"no channels", 512, 0, kRate},
        {"no rate", 512, 2, 0},
        {"a rate that is no number", 512, 2, std::nan("")},
        {"a ring past a 32-bit size", 4096, 8192, kRate},
    };
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The debugger is shared, so lines from earlier rows must go before exactly one is
        // expected.
        debugger->clearLines();
        EXPECT_EQ(TNAudioMixBuffer::create(row.frames, row.channels, row.rate), nullptr);
        EXPECT_EQ(debugger->lines().size(), 1u);
    }
}

TEST(TNAudioMixBuffer, AFlushEmptiesTheRing)
{
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, kRate);
    mix->write(*filled(kStereo, kFrames, kRate, ramp));
    mix->flush();
    EXPECT_EQ(mix->storedBytes(), 0);
    auto destination = filled(kStereo, kFrames, kRate, quarter);
    // The ring held exactly enough for this mix before the flush, so an unchanged destination
    // shows the old samples are really out of reach.
    mix->mix(*destination);
    EXPECT_EQ(destination->samples()[0], 0.25f);
}

TEST(TNAudioMixBuffer, AWriterAndAReaderOnTwoThreadsTakeNoLockAndAllocateNothing)
{
    using platform::system::RealTimeRegion;
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    constexpr int kCycles = 2000;
    // Stored at 44.1 kHz and mixed at 48 kHz, so the rate conversion runs under the guard as well.
    auto mix = TNAudioMixBuffer::create(kFrames, kStereo, 44100);
    auto source = filled(kStereo, kFrames, 44100, quarter);
    auto destination = silent(kStereo, kFrames, kRate);
    std::atomic<bool> written{false};
    RealTimeGuard guard;
    std::thread writer([&] {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            // Waits until the ring is at most half full, which leaves room for the next buffer.
            // The wait depends on the reader consuming, and stands outside the region because
            // yielding isn't part of the write.
            while (mix->storedBytes() > mix->capacityBytes() / 2)
                std::this_thread::yield();
            RealTimeRegion region;
            mix->write(*source);
        }
        // Set after the last write. Were the reader to stop sooner, the writer could wait forever
        // for space.
        written = true;
    });
    // The reader runs until the writer is through, whether or not each cycle finds enough stored.
    int mixes = 0;
    while (!written) {
        RealTimeRegion region;
        mix->mix(*destination);
        ++mixes;
    }
    // Joined before the counts are read, so both threads have finished their work.
    writer.join();
    // Without at least one mix the zero counts below would say nothing about the reader.
    EXPECT_GT(mixes, 0);
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}
