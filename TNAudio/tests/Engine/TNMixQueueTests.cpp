// TNMixQueueTests: ring timelines, refused buffers, latency and the choice of the next write time.
#include "TNMixQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"

#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives a ring queue of audio through writes that copy or mix at a sample time and reads that
// take the next frames in order, clearing what they took. Most tests use one thread and tables of
// rows; the last two run a writer and a reader side by side, each watching the other's last sample
// time to keep its distance. A read or write that cannot proceed returns false, and the tests
// check that it left times and samples alone. The buffer helpers fill whole buffers with one
// value, so a single number tells which write a read met.
constexpr double kRate = 48000;

// The samples are interleaved, so frames times channels values are filled. The product is formed
// as size_t because two 32-bit factors could overflow.
std::shared_ptr<HDXAudioBuffer> audioBuffer(uint32_t frames, float value, uint32_t channels = 2, double rate = kRate)
{
    auto buffer = HDXAudioBuffer::create(channels, frames, rate, true, true);
    float* samples = buffer->interleavedSamples();
    for (size_t i = 0; i < size_t(frames) * channels; ++i)
        samples[i] = value;
    return buffer;
}

std::shared_ptr<HDXBuffer> workBuffer(uint32_t frames, float value = 0, uint32_t channels = 2, double rate = kRate)
{
    auto buffer = HDXBuffer::create(channels, frames, rate, true);
    for (size_t i = 0; i < buffer->sampleCount(); ++i)
        buffer->samples()[i] = value;
    return buffer;
}

// Every sample of the buffer equals `value`.
bool holdsEverywhere(const HDXBuffer& buffer, float value)
{
    // Exact comparison is intended: the values used, such as 0.25, 0.5 and small whole numbers,
    // have exact float forms, and so do their sums here.
    for (size_t i = 0; i < buffer.sampleCount(); ++i)
        if (buffer.samples()[i] != value)
            return false;
    return true;
}

// The result of the read is not checked, so 0 can mean silence in the ring or a read that was
// refused. Callers that need to tell the two apart look at the last read time.
float readOnce(TNMixQueue& queue, uint32_t frames)
{
    auto output = workBuffer(frames);
    queue.read(*output);
    EXPECT_TRUE(holdsEverywhere(*output, output->samples()[0])) << "one read met more than one write";
    return output->samples()[0];
}

} // namespace

TEST(TNMixQueue, ReadsLeaveTheOutputAloneUntilAudioArrives)
{
    auto queue = TNMixQueue::create(2, kRate, 48000);
    // The storage is twice the ring, counted in samples: 2 channels times 48000 frames times 2
    // gives 192000.
    EXPECT_EQ(queue->allocatedSize(), 2 * 48000 * 2);
    EXPECT_FALSE(queue->hasAudio());

    // Silent writes away from sample time 0 do not count as audio.
    EXPECT_TRUE(queue->copyIn(*audioBuffer(512, 0), 1024));
    auto output = workBuffer(512, 0.25f);
    EXPECT_FALSE(queue->read(*output));
    EXPECT_TRUE(holdsEverywhere(*output, 0.25f));
    // A read that finds no audio does not advance the reader, which stays at its reset value of
    // -1.
    EXPECT_EQ(queue->getLastReadSampleTime(), -1);

    // A write at sample time 0 counts, silent or not.
    EXPECT_TRUE(queue->copyIn(*audioBuffer(512, 0), 0));
    EXPECT_TRUE(queue->hasAudio());
    queue->reset();
    EXPECT_FALSE(queue->hasAudio());
    EXPECT_EQ(queue->getLastWriteSampleTime(), -1);
}

TEST(TNMixQueue, APeriodWrittenAheadIsHeardWhenTheReaderGetsThere)
{
    // The player's timeline: the first audible write lands 16384 frames ahead.
    auto queue = TNMixQueue::create(2, kRate, 48000);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f), 16384));
    // At 512 frames a read, 32 reads cover the 16384 frames of lead, so the written period comes
    // out in the 33rd.
    for (int read = 1; read <= 32; ++read) {
        SCOPED_TRACE(read);
        EXPECT_EQ(readOnce(*queue, 512), 0.0f);
    }
    EXPECT_EQ(readOnce(*queue, 512), 0.5f);
    EXPECT_EQ(queue->getLastReadSampleTime(), 33 * 512);
    // What was read is cleared: one ring later it reads as silence.
    for (int read = 0; read < 48000 / 512; ++read)
        queue->read(*workBuffer(512));
    // 48000 / 512 gives 93 whole reads, which bring the reader from 16896 to 64512, or 16512 in
    // the ring. This read therefore covers the last 384 frames of the period heard before, and
    // they must be silent.
    EXPECT_EQ(readOnce(*queue, 512), 0.0f);
}

TEST(TNMixQueue, WritesCopyOrMixAndWrapAroundTheRing)
{
    struct Row {
        const char* name;
        bool mix;
        int64_t first;
        int64_t second;
        float expected;   // at the first write's time
    };
    // The ring holds 4096 frames, so sample time 4096 falls on position 0 again and replaces the
    // first write. Time 512 falls behind the first period and leaves it at 0.25.
    const Row rows[] = {
        {"copies replace", false, 0, 0, 0.5f},
        {"mixes add", true, 0, 0, 0.75f},
        {"a write one ring later lands on the same samples", false, 0, 4096, 0.5f},
        {"a write elsewhere leaves them", false, 0, 512, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto queue = TNMixQueue::create(2, kRate, 4096);
        if (row.mix) {
            ASSERT_TRUE(queue->mixIn(*workBuffer(512, 0.25f), row.first));
            ASSERT_TRUE(queue->mixIn(*workBuffer(512, 0.5f), row.second));
        } else {
            ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.25f), row.first));
            ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f), row.second));
        }
        EXPECT_EQ(readOnce(*queue, 512), row.expected);
    }
}

TEST(TNMixQueue, BuffersThatDoNotFitAreRefusedByWritesAndReads)
{
    auto queue = TNMixQueue::create(2, kRate, 1024);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f), 0));
    struct Row {
        const char* name;
        uint32_t frames;
        uint32_t channels;
        double rate;
        int64_t sampleTime;
    };
    // Each row breaks one or more limits. The ring holds 1024 frames and its storage 2048, so 1025
    // frames are refused although the storage could take them, and 8192 would run past both.
    const Row rows[] = {
        {"another rate", 512, 2, 44100, 0},
        {"another channel count", 512, 1, kRate, 0},
        {"more frames than the ring holds", 1025, 2, kRate, 1000},
        {"far more frames than the storage holds", 8192, 2, kRate, 1023},
        {"a negative sample time", 512, 2, kRate, -512},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(queue->copyIn(*audioBuffer(row.frames, 1, row.channels, row.rate), row.sampleTime));
        EXPECT_FALSE(queue->mixIn(*workBuffer(row.frames, 1, row.channels, row.rate), row.sampleTime));
        // Still the time of the write accepted before the loop: a refused write must not move it,
        // or the reader would expect audio that is not there.
        EXPECT_EQ(queue->getLastWriteSampleTime(), 0);
        // A read takes no sample time. The buffer of the negative row fits the queue, so reading
        // with it would succeed and use up the audio needed later.
        if (row.sampleTime >= 0) {
            auto output = workBuffer(row.frames, 0, row.channels, row.rate);
            EXPECT_FALSE(queue->read(*output));
            EXPECT_TRUE(holdsEverywhere(*output, 0));
        }
    }
    // A buffer without frames is refused too, and after all these refusals the reader has not
    // moved from -1.
    EXPECT_FALSE(queue->read(*workBuffer(0)));
    EXPECT_EQ(queue->getLastReadSampleTime(), -1);
    // A buffer of exactly the ring's length still fits in the doubled
    // storage, wherever in the ring it starts.
    EXPECT_TRUE(queue->copyIn(*audioBuffer(1024, 0.25f), 1023));
    EXPECT_TRUE(queue->copyIn(*audioBuffer(1024, 0.5f), 0));
    // The write at 0 covers all 1024 frames, so nothing of the 0.25 written from position 1023
    // onwards may remain.
    EXPECT_EQ(readOnce(*queue, 1024), 0.5f);
}

TEST(TNMixQueue, AQueueWithoutARingMovesNothing)
{
    struct Row {
        const char* name;
        uint32_t channels;
        uint32_t size;
    };
    // In the last row the sample count would be about 2.8 * 10^14 before doubling. The queue must
    // then end up without a ring and not with a small one from a wrapped product.
    const Row rows[] = {
        {"no channels", 0, 48000},
        {"no frames", 2, 0},
        {"a ring too large to hold", 65535, 0xFFFFFFFFu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto queue = TNMixQueue::create(row.channels, kRate, row.size);
        EXPECT_EQ(queue->allocatedSize(), 0);
        // For the row without channels the buffers have none either, so the refusal comes from the
        // missing ring and not from a differing channel count.
        EXPECT_FALSE(queue->copyIn(*audioBuffer(16, 1, row.channels ? 2 : 0), 0));
        EXPECT_FALSE(queue->read(*workBuffer(16, 0, row.channels ? 2 : 0)));
        int64_t time = 100;
        queue->nextWriteSampleTime(16, time);
        // Without a ring the proposed 100 is replaced as well; the caller gets 0, not a time that
        // merely looks usable.
        EXPECT_EQ(time, 0);
    }
}

TEST(TNMixQueue, ReadLatencyIsTheWritersLeadUpToTheRingLength)
{
    auto queue = TNMixQueue::create(1, kRate, 48000);
    EXPECT_EQ(queue->readLatency(), 0);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(1000, 0.5f, 1), 0));
    ASSERT_TRUE(queue->read(*workBuffer(1000, 0, 1)));
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f, 1), 20000));
    // The reader stands at 1000 after one read, so a write at 20000 leads it by 19000. The write
    // at 100000 would lead by 99000 and is capped at 48000, while the one at 500 gives -500: there
    // is no lower limit.
    EXPECT_EQ(queue->readLatency(), 19000);
    EXPECT_DOUBLE_EQ(queue->readLatencySeconds(), 19000 / kRate);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f, 1), 100000));
    EXPECT_EQ(queue->readLatency(), 48000);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f, 1), 500));
    EXPECT_EQ(queue->readLatency(), -500);
}

TEST(TNMixQueue, TheNextWriteTimeFollowsTheReader)
{
    struct Row {
        const char* name;
        int64_t readTime;   // −1: just reset
        int64_t proposed;
        int64_t expected;
    };
    // The period is 512, so with the reader at 1024 the times from 1024 to 1536 are kept and
    // others return to 1024. For a reset reader at -1 that return would be -1, which a write
    // refuses, so the result is raised to 0.
    const Row rows[] = {
        {"behind the reader: moved up to it", 1024, 500, 1024},
        {"within a period ahead: kept", 1024, 1400, 1400},
        {"exactly a period ahead: kept", 1024, 1536, 1536},
        {"further ahead: pulled back to the reader", 1024, 1600, 1024},
        {"negative, just reset: 0", -1, -3, 0},
        {"within a period of a reset reader: kept", -1, 300, 300},
        {"far ahead of a reset reader: 0, which a write accepts", -1, 16384, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto queue = TNMixQueue::create(1, kRate, 48000);
        if (row.readTime > 0) {
            // One short write is enough to make the queue count as having audio. The single read
            // that follows may then ask for more frames than were written and moves the reader to
            // 1024.
            ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f, 1), 0));
            ASSERT_TRUE(queue->read(*workBuffer(uint32_t(row.readTime), 0, 1)));
        }
        ASSERT_EQ(queue->getLastReadSampleTime(), row.readTime);
        int64_t time = row.proposed;
        queue->nextWriteSampleTime(512, time);
        EXPECT_EQ(time, row.expected);
        EXPECT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f, 1), time));
    }
}

TEST(TNMixQueue, AWriteThatMeetsAReadHoldingTheRingGivesUpAndIsCounted)
{
    auto queue = TNMixQueue::create(2, kRate, 4096);
    ASSERT_TRUE(queue->copyIn(*audioBuffer(512, 0.25f), 0));
    // Takes the place of a reader in the middle of its work. The writes below run on this same
    // thread, so they return only because their tries are limited; an unlimited wait would hang
    // here.
    ASSERT_TRUE(queue->holdRingAsReader());
    struct Row {
        const char* name;
        std::function<bool()> write;
    };
    const Row rows[] = {
        {"a copy", [&] { return queue->copyIn(*audioBuffer(512, 0.5f), 512); }},
        {"a mix", [&] { return queue->mixIn(*workBuffer(512, 0.5f), 1024); }},
    };
    uint64_t dropped = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The writer's thread comes back after its tries, with nothing written.
        EXPECT_FALSE(row.write());
        // The counter rises by exactly one for each write that gave up, to 1 after the copy and 2
        // after the mix, however many tries each made.
        EXPECT_EQ(queue->droppedWrites(), ++dropped);
        EXPECT_EQ(queue->getLastWriteSampleTime(), 0);
    }
    auto output = workBuffer(512);
    EXPECT_FALSE(queue->read(*output)) << "a read meeting a held ring plays nothing";
    queue->releaseRing();
    EXPECT_TRUE(queue->copyIn(*audioBuffer(512, 0.5f), 512));
    EXPECT_EQ(queue->droppedWrites(), dropped) << "only writes that gave up are counted";
    // The read refused while the ring was held did not move the reader, so the first period is
    // still there to be heard. The next one holds 0.5 from the copy made after the release.
    EXPECT_FLOAT_EQ(readOnce(*queue, 512), 0.25f);
    EXPECT_FLOAT_EQ(readOnce(*queue, 512), 0.5f);
}

TEST(TNMixQueue, AWriterAndAReaderOnTheirOwnThreadsHandOverEveryPeriodWhole)
{
    constexpr uint32_t kFrames = 256;
    constexpr int kPeriods = 3000;
    auto queue = TNMixQueue::create(2, kRate, 4096);
    // Both threads may set this flag, so it is atomic. The writer reports through it and leaves
    // the expectations to the main thread.
    std::atomic<bool> failed{false};

    std::thread writer([&] {
        auto buffer = audioBuffer(kFrames, 0);
        for (int period = 0; period < kPeriods; ++period) {
            // The wait that follows allows a lead of at most 4096 - 512 = 3584 frames, so this
            // period cannot land on frames not yet read. A reader still at -1 counts as 0.
            const int64_t time = int64_t(period) * kFrames;
            // Stay less than a ring ahead of the reader, as the player's lead does.
            while (time - std::max<int64_t>(queue->getLastReadSampleTime(), 0) > 4096 - 2 * kFrames)
                std::this_thread::yield();
            float* samples = buffer->interleavedSamples();
            // Counting from 1 keeps each period distinct from its neighbours and from silence, so
            // a lost, repeated or torn period fails the comparison.
            for (uint32_t i = 0; i < kFrames * 2; ++i)
                samples[i] = float(period + 1);
            // A write the reader kept waiting too long is dropped and counted; the producer may write it again.
            for (uint64_t dropped = queue->droppedWrites(); !queue->copyIn(*buffer, time); dropped = queue->droppedWrites()) {
                // A refusal that did not raise the counter has another cause than a busy ring, and
                // trying again would never end. The break leaves only the retry loop; the flag
                // makes the test fail.
                if (queue->droppedWrites() == dropped) {
                    failed = true;
                    break;
                }
            }
        }
    });
    std::vector<float> heard;
    auto output = workBuffer(kFrames);
    for (int period = 0; period < kPeriods; ++period) {
        // The last write time reaches this period's start only once its write is done. Reading
        // earlier would take silence and move the reader past audio still to come.
        while (queue->getLastWriteSampleTime() < int64_t(period) * kFrames)
            std::this_thread::yield();
        // The buffer still holds the previous period and has to be silent before it is used again.
        std::fill(output->samples(), output->samples() + output->sampleCount(), 0.0f);
        // A read that meets a write in progress plays nothing and is tried again.
        while (!queue->read(*output))
            std::this_thread::yield();
        if (!holdsEverywhere(*output, float(period + 1)))
            failed = true;
    }
    writer.join();
    EXPECT_FALSE(failed);
    // 3000 periods of 256 frames give 768000: each period was read once, and refused reads added
    // nothing.
    EXPECT_EQ(queue->getLastReadSampleTime(), int64_t(kPeriods) * kFrames);
}

TEST(TNMixQueue, AThousandSteadyPeriodsTakeNoLockAndAllocateNothingOnEitherSide)
{
    using platform::system::RealTimeRegion;
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    constexpr uint32_t kFrames = 512;
    constexpr int kPeriods = 1000;
    auto queue = TNMixQueue::create(2, kRate, 4096);
    // The buffers are made once up front, since creating them inside the measured stretch would
    // count as heap use.
    auto copied = audioBuffer(kFrames, 0.25f);
    auto mixed = workBuffer(kFrames, 0.25f);
    auto output = workBuffer(kFrames);
    // Starting the thread below allocates while this guard is alive. The zero counts expected at
    // the end therefore concern calls made inside a RealTimeRegion.
    RealTimeGuard guard;
    std::thread writer([&] {
        for (int period = 0; period < kPeriods; ++period) {
            const int64_t time = int64_t(period) * kFrames;
            while (time - std::max<int64_t>(queue->getLastReadSampleTime(), 0) > 4096 - 2 * kFrames)
                std::this_thread::yield();
            // Copied and mixed periods in turn: the reader clears what it read, so either lands alone.
            RealTimeRegion region;
            // Even periods are copied and odd ones mixed. A mix adds to what the ring holds, so it
            // gives exactly 0.25 only if the reader has already cleared that place.
            while (!(period % 2 ? queue->mixIn(*mixed, time) : queue->copyIn(*copied, time))) { }
        }
    });
    int heardWhole = 0;
    for (int period = 0; period < kPeriods; ++period) {
        while (queue->getLastWriteSampleTime() < int64_t(period) * kFrames)
            std::this_thread::yield();
        std::fill(output->samples(), output->samples() + output->sampleCount(), 0.0f);
        RealTimeRegion region;
        while (!queue->read(*output)) { }
        // Results are counted here and judged after the loop, because the region lasts to the end
        // of this pass and a failing gtest expectation would allocate inside it.
        heardWhole += holdsEverywhere(*output, 0.25f) ? 1 : 0;
    }
    writer.join();
    // Without this check the zero counts would also be met by reads and writes that move no audio.
    EXPECT_EQ(heardWhole, kPeriods);
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}
