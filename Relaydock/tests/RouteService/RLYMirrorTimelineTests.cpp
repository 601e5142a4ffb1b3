// RLYMirrorRLYMirrorTimelineTests: the seed, chunk stamps and contents, the converter, the drift steps and the reset, fed graph inputs directly.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "HDXAudioBuffer.h"
#include "HDXAudioConverter.h"
#include "HDXDispatchQueue.h"
#include "HDXTimeBase.h"
#include "RLYMirrorTimeline.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using namespace std::chrono_literals;

// One finished chunk: its interleaved stereo samples, copied out, and the presentation time it was
// stamped with.
struct Chunk {
    std::vector<float> samples;
    platform::media::Time time;
};

// Two times within a nanosecond: stamps on the host clock's scale round each chunk's length to it.
bool sameTime(platform::media::Time a, platform::media::Time b)
{
    // Both times must be numeric first, so an invalid time equals nothing, not even another
    // invalid one. The difference is taken between the times themselves and only then turned into
    // seconds.
    return a.isNumeric() && b.isNumeric() && std::fabs((a - b).seconds()) <= 1e-9;
}

// A stereo input of `frames` whose samples count up from `first` (left) and down from -first (right), at host time `host`.
std::shared_ptr<HDXAudioBuffer> ramp(uint32_t frames, float first, uint64_t host)
{
    auto buffer = HDXAudioBuffer::create(2, frames, 44100, true, true);
    float* samples = buffer->interleavedSamples();
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // The right channel mirrors the left, so swapped channels or a shift by one sample show up
        // as wrong values. A float holds whole numbers of this size exactly, which lets the tests
        // compare without a tolerance.
        samples[2 * frame] = first + float(frame);
        samples[2 * frame + 1] = -(first + float(frame));
    }
    buffer->setAbsoluteTime(host);
    return buffer;
}

// Runs one timeline on a graph queue of its own and collects the chunks it hands over. Tests reach
// the timeline's graph-side state through play() and onGraph(), and read the chunks with made().
class RLYMirrorTimelineTest : public ::testing::Test {
protected:
    explicit RLYMirrorTimelineTest(double latency = 2.0)
        : settings(RLYMirrorRenderSettings::make(8192, 44100, latency))
    {
        graphQueue->setPool(nullptr);
        timeline = RLYMirrorTimeline::create(settings, "<mirror>", graphQueue,
            [this](const std::shared_ptr<HDXAudioBuffer>& chunk, const platform::media::Time& time) {
                // The samples are copied before the lock is taken, so the mutex covers only the
                // push into the list.
                std::vector<float> samples(size_t(chunk->frameCount()) * 2);
                chunk->copyToInterleavedFloats(samples.data());
                std::lock_guard lock(mutex);
                chunks.push_back({std::move(samples), time});
            });
    }
    ~RLYMirrorTimelineTest() override
    {
        // The timeline's callback uses the mutex and the list, and both are destroyed before the
        // timeline because they are declared after it. Waiting work is therefore run and the queue
        // cancelled while they still exist.
        world.runUntilIdle();
        graphQueue->cancel();
        world.runUntilIdle();
    }

    // Seeds and converts, as the graph input does while playing.
    void play(const std::shared_ptr<HDXAudioBuffer>& input)
    {
        graphQueue->dispatchSync([&] {
            // Called for every input, but it has an effect only while the timeline has no time
            // yet, at the start or after a reset.
            timeline->seedTimeline(*input);
            timeline->convert(input);
        });
    }
    std::vector<Chunk> made()
    {
        // Returns a copy, so a test can look through it without holding the lock while more chunks
        // arrive.
        std::lock_guard lock(mutex);
        return chunks;
    }
    template<typename F>
    auto onGraph(F&& work)
    {
        using R = decltype(work());
        // A result variable cannot be void, so work that returns nothing takes its own branch.
        if constexpr (std::is_void_v<R>) {
            graphQueue->dispatchSync([&] { work(); });
        } else {
            R result {};
            graphQueue->dispatchSync([&] { result = work(); });
            return result;
        }
    }

    platform::testing::World world;
    // Declared before the timeline, which is created from it in the constructor's body.
    RLYMirrorRenderSettings settings;
    std::shared_ptr<HDXDispatchQueue> graphQueue = HDXDispatchQueue::initWithName("graph");
    std::shared_ptr<RLYMirrorTimeline> timeline;
    std::mutex mutex;
    std::vector<Chunk> chunks;   // Guarded by mutex.
};

// Five seconds of host time in ticks, the same moment as the Time of 5,000,000,000 / 1,000,000,000
// that the tests compare with.
const uint64_t kHost = HDXTimeBase::nanosecondsToAbsolute(5'000'000'000);

} // namespace

TEST_F(RLYMirrorTimelineTest, SeedsOneChunkMinusTheInputPlusTheLatencyAheadOfItsHostTime)
{
    struct Row {
        const char* name;
        double latency;
        uint32_t frames;
        platform::media::Time lead;   // Beyond the input's host time.
    };
    // The lead is the part of a chunk the input does not fill, plus the latency. For 512 frames
    // that is 8192 - 512 = 7680 frames, 0.174 s, plus 2 s. For 16384 frames the difference would
    // be negative and counts as zero. The 3.5 s row uses a scale of 88200, where 7 × 44100 is
    // exactly 3.5 s.
    const Row rows[] = {
        {"512 frames at 2 s", 2.0, 512, platform::media::Time::make(7680 + 2 * 44100, 44100)},
        {"a whole chunk adds only the latency", 2.0, 8192, platform::media::Time::make(2, 1)},
        {"more than a chunk adds no negative lead", 2.0, 16384, platform::media::Time::make(2, 1)},
        {"3.5 s", 3.5, 512, platform::media::Time::make(7680 * 2 + 7 * 44100, 2 * 44100)},
        {"a negative latency counts as none", -1.0, 4096, platform::media::Time::make(4096, 44100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The latency is fixed when a timeline is made, so each row has its own. It drops its
        // chunks, as only the seed matters here.
        auto rowTimeline = RLYMirrorTimeline::create(RLYMirrorRenderSettings::make(8192, 44100, row.latency), "<mirror>",
            graphQueue, [](const std::shared_ptr<HDXAudioBuffer>&, const platform::media::Time&) { });
        EXPECT_FALSE(rowTimeline->nextPresentationTime().isNumeric()) << "invalid until seeded";
        auto input = ramp(row.frames, 0, kHost);
        onGraph([&] { rowTimeline->seedTimeline(*input); });
        const auto host = platform::media::Time::make(5'000'000'000, 1'000'000'000);
        EXPECT_TRUE(sameTime(rowTimeline->nextPresentationTime(), host + row.lead))
            << rowTimeline->nextPresentationTime().seconds();
        // A running timeline is not seeded again.
        auto later = ramp(row.frames, 0, kHost * 2);
        // This input is stamped 10 s, twice the first host time, and would move the next
        // presentation time by 5 s if it seeded again.
        onGraph([&] { rowTimeline->seedTimeline(*later); });
        EXPECT_TRUE(sameTime(rowTimeline->nextPresentationTime(), host + row.lead));
    }
}

TEST_F(RLYMirrorTimelineTest, CutsInputsIntoChunksStampedOneChunkApart)
{
    const auto seed = platform::media::Time::make(5'000'000'000, 1'000'000'000) + platform::media::Time::make(7680, 44100)
        + platform::media::Time::make(2, 1);
    for (int input = 0; input < 16; ++input) {
        SCOPED_TRACE(input);
        // Checked before each input: 15 inputs make 7680 frames, still short of a chunk, so only
        // the sixteenth may finish one.
        EXPECT_TRUE(made().empty());
        // 11,609,977 ns is the length of 512 frames at 44100 Hz, so the host times advance as a
        // steady input's would.
        play(ramp(512, 0, kHost + uint64_t(input) * 11'609'977));
    }
    auto first = made();
    ASSERT_EQ(first.size(), 1u) << "8192 frames as 16 inputs of 512 make exactly one chunk";
    EXPECT_TRUE(sameTime(first[0].time, seed));
    // These inputs all carry the old host time. The second chunk must still follow the first by
    // exactly one chunk, because stamps run on from the seed and do not follow the inputs' times.
    for (int input = 0; input < 16; ++input)
        play(ramp(512, 0, kHost));
    auto both = made();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(sameTime(both[1].time, seed + platform::media::Time::make(8192, 44100)));
    EXPECT_NEAR(both[1].time.seconds() - both[0].time.seconds(), 8192.0 / 44100.0, 1e-9);
    EXPECT_TRUE(sameTime(timeline->nextPresentationTime(), seed + platform::media::Time::make(2 * 8192, 44100)));
}

TEST_F(RLYMirrorTimelineTest, ChunksHoldTheFramesInOrderAcrossTheirBoundaries)
{
    // Inputs of 3000 frames straddle chunk boundaries; the chunker alone, no converter.
    onGraph([&] { timeline->seedTimeline(*ramp(3000, 0, kHost)); });
    // The third input holds frames 6000 to 8999 and crosses the boundary at 8192, so it has to be
    // split between two chunks.
    for (int input = 0; input < 6; ++input)
        onGraph([&] { timeline->appendToChunk(ramp(3000, float(input * 3000), kHost)); });
    auto chunksMade = made();
    ASSERT_EQ(chunksMade.size(), 2u) << "18000 frames fill two chunks of 8192";
    for (size_t chunk = 0; chunk < chunksMade.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(chunksMade[chunk].samples.size(), 8192u * 2);
        for (uint32_t frame = 0; frame < 8192; frame += 97) {
            // Numbers run on over the whole input, so the second chunk starts at 8192. A frame
            // lost or repeated at the boundary would shift every value after it.
            const float expected = float(chunk * 8192 + frame);
            ASSERT_EQ(chunksMade[chunk].samples[2 * frame], expected) << frame;
            ASSERT_EQ(chunksMade[chunk].samples[2 * frame + 1], -expected) << frame;
        }
    }
    // 1616 frames are left over, and they open the third chunk.
    EXPECT_EQ(onGraph([&] { return timeline->renderChunkSampleTime(); }), 18000u - 2 * 8192);
    // Silence fills the rest of a chunk with zeros, not with what the previous chunk held.
    onGraph([&] {
        auto silence = HDXAudioBuffer::create(2, 8192, 44100, true, true);
        // Marks the buffer as silent; the chunker then has to write zeros for it.
        silence->setOptimizedSilence(true);
        timeline->appendToChunk(silence);
    });
    // The third chunk holds the 1616 leftover frames and then 6576 of silence. The other 1616
    // silent frames go into the chunk after it.
    auto third = made().at(2).samples;
    EXPECT_EQ(third[0], 16384.0f);
    EXPECT_EQ(third[2 * (18000 - 16384 - 1)], 17999.0f);
    for (uint32_t frame = 18000 - 16384; frame < 8192; ++frame)
        ASSERT_EQ(third[2 * frame], 0.0f) << frame;
}

TEST_F(RLYMirrorTimelineTest, MeasuresHowFarItRunsAheadOfTheRenderersTimeBase)
{
    using platform::media::Time;
    // Not a number, where zero would read as an empty but valid buffer.
    EXPECT_TRUE(std::isnan(timeline->bufferedLatency(Time::zero(), Time::make(1, 1)))) << "not seeded";
    play(ramp(512, 0, kHost));
    // Seeded at 5 s + 7680/44100 s + 2 s of host time.
    const double next = 5 + 7680.0 / 44100 + 2;
    struct Row {
        const char* name;
        Time offset;
        Time now;
        double buffered;
    };
    // The buffered time is the next presentation time plus the offset, less the time base's now.
    // In the second row, 7.174 - 100 + 95 = 2.174 s, the same as on the host clock. The third
    // gives 7.174 + 3 - 12 = -1.826 s: a time base that has run past the timeline yields a
    // negative value, not zero.
    const Row rows[] = {
        {"on the host clock", Time::zero(), Time::make(5, 1), next - 5},
        {"a time base 100 s behind the host clock", Time::make(-100, 1), Time::make(-95, 1), next - 5},
        {"a time base past the timeline", Time::make(3, 1), Time::make(12, 1), next + 3 - 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(timeline->bufferedLatency(row.offset, row.now), row.buffered, 1e-9);
    }
    EXPECT_TRUE(std::isnan(timeline->bufferedLatency(Time::invalid(), Time::make(5, 1))));
    EXPECT_TRUE(std::isnan(timeline->bufferedLatency(Time::zero(), Time::invalid())));
}

TEST_F(RLYMirrorTimelineTest, KeepsItsConverterWhileTheFrameCountHolds)
{
    play(ramp(512, 0, kHost));
    auto converter = onGraph([&] { return timeline->driftConverter(); });
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->inputFrameCount(), 512u);
    EXPECT_TRUE(converter->driftCorrection());
    EXPECT_EQ(converter->clockConverter()->outputFrameDriftLimit(), std::numeric_limits<uint32_t>::max());
    play(ramp(512, 0, kHost));
    EXPECT_EQ(onGraph([&] { return timeline->driftConverter(); }), converter);
    // Two inputs of 512 frames went through the same converter, and its input position counts
    // both.
    EXPECT_EQ(onGraph([&] { return timeline->driftConverterInputSampleTime(); }), 1024);
    // The converter is made for one input length, so a change from 512 to 256 frames needs a new
    // one.
    play(ramp(256, 0, kHost));
    auto remade = onGraph([&] { return timeline->driftConverter(); });
    EXPECT_NE(remade, converter);
    EXPECT_EQ(remade->inputFrameCount(), 256u);
    EXPECT_EQ(onGraph([&] { return timeline->driftConverterFrameCount(); }), 256u);
}

TEST_F(RLYMirrorTimelineTest, DropsInputThatHasNoPlaceInAChunk)
{
    ZLLogCapture capture;
    auto mono = HDXAudioBuffer::create(1, 512, 44100, true, true);
    // As long as a whole chunk, so if it were accepted it would finish one at once and made()
    // would show it.
    auto quad = HDXAudioBuffer::create(4, 8192, 44100, true, true);
    play(mono);
    play(quad);
    // Goes straight to the chunker, which has to refuse the wrong channel count itself, without
    // the converter in front of it.
    onGraph([&] { timeline->appendToChunk(quad); });
    EXPECT_TRUE(made().empty());
    EXPECT_EQ(onGraph([&] { return timeline->renderChunkSampleTime(); }), 0u);
    int lines = 0;
    for (const auto& text : capture.texts())
        lines += text.find("dropping graph input of 1 channels") != std::string::npos;
    EXPECT_EQ(lines, 1) << "said once, not once a cycle";
}

TEST_F(RLYMirrorTimelineTest, StepsTheConvertersRatioFromMeasurementsOnTheGraphQueue)
{
    ZLLogCapture capture;
    play(ramp(512, 0, kHost));
    const double target = settings.targetLatency();
    // Measurements 10 s and 25 s after the first: the second sets the reference, the third corrects.
    timeline->recordDriftMeasurement(target + 0.05, target);
    // A measurement is given no time of its own, so the virtual clock has to move between them to
    // space them out.
    world.advance(10s);
    timeline->recordDriftMeasurement(target + 0.05, target);
    // Neither this nor the infinite target below may count as a measurement. If one did, it would
    // spoil the smoothed latency and the ratio expected at the end.
    timeline->recordDriftMeasurement(std::nan(""), target);
    timeline->recordDriftMeasurement(target, std::numeric_limits<double>::infinity());
    world.advance(15s);
    timeline->recordDriftMeasurement(target + 0.05, target);
    // Recording only queues the step for the graph queue, so that work must run before the ratio
    // is read.
    world.runUntilIdle();
    EXPECT_NEAR(onGraph([&] { return timeline->driftRatio(); }), 0.9999, 1e-12);
    EXPECT_TRUE(capture.contains("<mirror> HDX drift correction: rawSlope=0.0 latencySlope=0.0 desiredRatio=0.9995 ratio=0.9999"));
    EXPECT_TRUE(onGraph([&] { return timeline->drift().driftReferenceAbsoluteTime().has_value(); }));
}

TEST_F(RLYMirrorTimelineTest, TheSteeredRatioChangesHowManyFramesTheInputsMake)
{
    play(ramp(512, 0, kHost));
    const double target = settings.targetLatency();
    // Five corrections 15 s apart, each a step up, from a buffered time well under target.
    onGraph([&] {
        // driftStep() takes the host time as an argument, so the clock need not move. The first
        // call starts settling and the second, 10 s later, sets the reference. The five in the
        // loop, at 25 to 85 s, each add 0.0001, which ends at the clamp of 1.0005.
        timeline->driftStep(kHost, target - 0.05, target);
        timeline->driftStep(kHost + HDXTimeBase::nanosecondsToAbsolute(10'000'000'000), target - 0.05, target);
        for (int step = 1; step <= 5; ++step)
            timeline->driftStep(kHost + HDXTimeBase::nanosecondsToAbsolute(uint64_t(10 + 15 * step) * 1'000'000'000),
                target - 0.05, target);
    });
    ASSERT_NEAR(onGraph([&] { return timeline->driftRatio(); }), 1.0005, 1e-12);
    // About 20 s of input: 882000 / 512 gives 1722 whole inputs.
    const int inputs = 44100 * 20 / 512;
    for (int input = 0; input < inputs; ++input)
        play(ramp(512, 0, kHost));
    // Everything the converter gave: the finished chunks plus the part in the unfinished one.
    const int64_t frames = int64_t(made().size()) * 8192 + onGraph([&] { return timeline->renderChunkSampleTime(); });
    const int64_t given = int64_t(inputs + 1) * 512;
    // A ratio above 1 makes more frames than were put in. Of 882,176 given, 0.0005 is about 441
    // extra, and the tolerance of 0.0001 is about 88.
    EXPECT_NEAR(double(frames) / double(given), 1.0005, 0.0001) << frames << " frames from " << given;
}

TEST_F(RLYMirrorTimelineTest, ResetForgetsTheChunkTheConverterAndEveryMeasurement)
{
    ZLLogCapture capture;
    play(ramp(512, 0, kHost));
    play(ramp(512, 512, kHost));
    const double target = settings.targetLatency();
    timeline->recordDriftMeasurement(target + 0.05, target);
    world.advance(10s);
    timeline->recordDriftMeasurement(target + 0.05, target);
    world.advance(15s);
    timeline->recordDriftMeasurement(target + 0.05, target);
    world.runUntilIdle();
    // Makes sure that steering had moved the ratio, so finding 1.0 after the reset means
    // something.
    ASSERT_NE(onGraph([&] { return timeline->driftRatio(); }), 1.0);

    onGraph([&] { timeline->resetRenderTimeline("resync: test"); });
    EXPECT_TRUE(capture.contains("<mirror> reset renderer timeline: resync: test"));
    onGraph([&] {
        // The 1024 frames already in the chunk are dropped, together with the converter and the
        // drift state that belonged to the old timeline.
        EXPECT_EQ(timeline->renderChunkSampleTime(), 0u);
        EXPECT_FALSE(timeline->driftConverter());
        EXPECT_EQ(timeline->driftConverterFrameCount(), 0u);
        EXPECT_EQ(timeline->driftConverterInputSampleTime(), 0);
        EXPECT_EQ(timeline->driftRatio(), 1.0);
        EXPECT_FALSE(timeline->drift().driftFirstMeasurementAbsoluteTime());
        EXPECT_FALSE(timeline->drift().driftFilteredLatency());
        EXPECT_FALSE(timeline->drift().driftReferenceLatency());
    });
    // With no valid time left, the next input is free to seed the timeline again.
    EXPECT_FALSE(timeline->nextPresentationTime().isNumeric());
    capture.clear();
    onGraph([&] { timeline->resetRenderTimeline(""); });
    EXPECT_FALSE(capture.contains("reset renderer timeline")) << "no reason, no line";

    // The next input seeds again from its own host time, and the half-made chunk is gone.
    const uint64_t later = kHost * 3;
    for (int input = 0; input < 16; ++input)
        play(ramp(512, 0, later));
    auto chunksMade = made();
    ASSERT_EQ(chunksMade.size(), 1u);
    // The new host time is three times 5 s, so the chunk is stamped 15 + 0.174 + 2 s. On the old
    // seed it would have been 7.174 s.
    const auto seed = platform::media::Time::make(15'000'000'000, 1'000'000'000) + platform::media::Time::make(7680, 44100)
        + platform::media::Time::make(2, 1);
    EXPECT_TRUE(sameTime(chunksMade[0].time, seed));
}
