// RLYRendererFeederTests: the pending queue, the priming handshake, feeding, the watchdog and renderer trouble, on the virtual clock.
#include "RendererFeederTestSupport.h"

#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/SampleBuffer.h"
#include "platform/Media/testing/BufferFaults.h"
#include "RLYValueText.h"
#include <algorithm>

using namespace feeder_test;

namespace {

std::shared_ptr<HDXAudioBuffer> chunkOf(uint32_t frames, uint32_t channels = 2)
{
    return HDXAudioBuffer::create(channels, frames, 44100, true, true);
}

Time stamp(int index)
{
    return Time::make(100, 1) + Time::make(int64_t(index) * 8192, 44100);
}

} // namespace

TEST(RLYRendererFeeder, RefusesChunksItCannotBuildAndDropsThemWithALine)
{
    FeederRig rig({});
    struct Row {
        const char* name;
        std::shared_ptr<HDXAudioBuffer> chunk;
        std::optional<platform::media::testing::BufferStep> fault;
        const char* line;
    };
    using Step = platform::media::testing::BufferStep;
    const Row rows[] = {
        {"a chunk shorter than the chunk size", chunkOf(4096), {}, "RLYMirrorDevice: refusing a chunk of 4096 frames"},
        {"a chunk longer than the chunk size", chunkOf(8193), {}, "RLYMirrorDevice: refusing a chunk of 8193 frames"},
        {"a mono chunk", chunkOf(8192, 1), {}, "refusing a chunk of 8192 frames and 1 channels"},
        {"no empty block buffer", chunkOf(8192), Step::CreateEmpty, "Error creating empty CMBlockBuffer ("},
        {"no memory block", chunkOf(8192), Step::CreateWithMemoryBlock, "Error creating CMBlockBuffer with memory block ("},
        {"bytes not replaced", chunkOf(8192), Step::ReplaceDataBytes, "Error replacing data bytes of CMBlockBuffer ("},
        {"no buffer reference", chunkOf(8192), Step::AppendBufferReference, "Error appending buffer reference ("},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.capture.clear();
        // Sound, so the bytes are copied rather than left zero.
        std::fill_n(row.chunk->interleavedSamples(), row.chunk->frameCount() * row.chunk->channelCount(), 0.5f);
        if (row.fault)
            platform::media::testing::failNextBufferStep(*row.fault);
        rig.graphQueue->dispatchSync([&] { rig.feeder->enqueueChunk(row.chunk, stamp(0)); });
        platform::media::testing::clearBufferFaults();
        EXPECT_EQ(rig.feeder->pendingSampleBufferCount(), 0u);
        EXPECT_EQ(rig.linesWith(row.line), 1);
    }
    rig.graphQueue->dispatchSync([&] { rig.feeder->enqueueChunk(chunkOf(8192), Time::invalid()); });
    EXPECT_EQ(rig.feeder->pendingSampleBufferCount(), 0u);
    rig.world.runUntilIdle();
    EXPECT_TRUE(rig.recoveries->reasons.empty());
}

TEST(RLYRendererFeeder, DropsTheOldestPastThePendingLimitAndCountsItAsAStallOnceABufferWasTaken)
{
    struct Row {
        const char* name;
        bool playedFirst;
        std::vector<std::string> recoveries;
    };
    const Row rows[] = {
        {"before the first buffer was taken it only drops", false, {}},
        {"after it, the overflow ends the process", true, {"pending queue overflow; dropped=1, retained=27"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeederRig rig({});
        if (row.playedFirst) {
            rig.play(3s);
            ASSERT_TRUE(rig.onRenderer([&] { return rig.feeder->hasRendererConsumedBuffer(); }));
            // The renderer takes nothing more; what was pending goes, so 28 chunks make exactly one too many.
            rig.onRenderer([&] {
                rig.feeder->renderer()->setReadyAheadLimit(Time::zero());
                rig.feeder->resetRenderTimeline("");
            });
        } else {
            // A start that cannot prime: the time base still runs.
            rig.runTimeBase();
            rig.onRenderer([&] { rig.feeder->beginPlaybackStart(); });
        }
        ASSERT_EQ(rig.feeder->settings().maximumPendingSampleBufferCount, 27u);
        // Held on the renderer queue meanwhile, so what the overflow does comes after the count.
        std::vector<Time> times;
        rig.onRenderer([&] {
            rig.graphQueue->dispatchSync([&] {
                for (int index = 0; index < 28; ++index)
                    rig.feeder->enqueueChunk(chunkOf(8192), stamp(index));
            });
            times = rig.feeder->pendingPresentationTimes();
        });
        ASSERT_EQ(times.size(), 27u);
        EXPECT_EQ(times.front(), stamp(1)) << "the oldest went";
        EXPECT_EQ(times.back(), stamp(27));
        rig.world.runUntilIdle();
        EXPECT_EQ(rig.recoveries->reasons, row.recoveries);
        if (!row.playedFirst)
            rig.synchronizer->setRate(0, Time::zero());
    }
}

TEST(RLYRendererFeeder, PrimesOneSyncLatencyBeforeTheFirstChunkThenPlaysTheChunksAtTheirTimes)
{
    FeederRig rig({});
    rig.play(1s);
    ASSERT_EQ(rig.linesWith("<mirror> priming renderer before playback: pts="), 1);
    ASSERT_EQ(rig.linesWith("<mirror> start playback after renderer priming: pts="), 1);
    EXPECT_EQ(rig.linesWith(", dropped=0"), 1);
    EXPECT_FALSE(rig.flags->isStartingPlayback.load()) << "cleared on the graph queue once playback started";
    EXPECT_FALSE(rig.onRenderer([&] { return rig.feeder->rendererPlaybackStartPending(); }));
    EXPECT_GT(rig.synchronizer->timeBase()->rate(), 0);
    // Chunks play where their host-time stamps say: the first one a sync latency after it was stamped.
    EXPECT_EQ(rig.audiblePulls(), 0) << "nothing audible before 2 s of latency passed";
    rig.play(2s);
    // The first sound is heard a sync latency and a chunk less the first input after that input.
    const auto samples = rig.output->recordedSamples();
    const auto firstSound = std::find_if(samples.begin(), samples.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_NE(firstSound, samples.end());
    const Time heard = rig.output->hostTimeOfFrame((firstSound - samples.begin()) / 2);
    // The converter's resampler starts with a few frames of its own silence.
    EXPECT_NEAR((heard - rig.firstInputHostTime).seconds(), 2.0 + 4096.0 / 44100, 0.005);
    // Between graph inputs the buffered time falls by up to an input from its target.
    const double buffered = rig.bufferedLatency();
    EXPECT_LE(buffered, rig.feeder->settings().targetLatency() + 0.01);
    EXPECT_GE(buffered, rig.feeder->settings().targetLatency() - 4096.0 / 44100 - 0.05);
    EXPECT_TRUE(rig.recoveries->reasons.empty());
}

TEST(RLYRendererFeeder, RetriesTheStartEvery10msWhileTheTimeBaseStillRuns)
{
    FeederRig rig({});
    rig.runTimeBase();
    rig.onRenderer([&] { rig.feeder->beginPlaybackStart(); });
    rig.flags->isStartingPlayback.store(true);
    rig.graphQueue->dispatchSync([&] { rig.feeder->enqueueChunk(chunkOf(8192), stamp(0)); });
    rig.world.advance(95ms);
    EXPECT_EQ(rig.linesWith("priming renderer before playback"), 0);
    rig.synchronizer->setRate(0, Time::zero());
    rig.world.advance(4ms);
    EXPECT_EQ(rig.linesWith("priming renderer before playback"), 0) << "the next retry is due at 100 ms";
    rig.world.advance(1ms);
    EXPECT_EQ(rig.linesWith("priming renderer before playback"), 1);
}

TEST(RLYRendererFeeder, DropsAndCountsLeadingChunksThatWouldPlayBeforeTheTimeBaseCanReachThem)
{
    FeederRig rig({});
    // A start whose reset has not stopped the time base yet, so the chunks of 3 s wait.
    rig.runTimeBase();
    rig.flags->isStartingPlayback.store(true);
    rig.onRenderer([&] { rig.feeder->beginPlaybackStart(); });
    rig.play(3s);
    const size_t waiting = rig.feeder->pendingSampleBufferCount();
    ASSERT_GT(waiting, 10u);
    rig.synchronizer->setRate(0, Time::zero());
    rig.world.advance(10ms);
    const uint64_t dropped = rig.onRenderer([&] { return rig.feeder->droppedLateChunkCount(); });
    // Chunks stamped 2.17 s after their input: those of the first 0.83 s of input are late by the 3 s mark.
    EXPECT_GE(dropped, 4u);
    EXPECT_LE(dropped, 6u);
    EXPECT_EQ(rig.linesWith(", dropped=" + std::to_string(dropped)), 1);
    EXPECT_TRUE(rig.recoveries->reasons.empty());
}

TEST(RLYRendererFeeder, WatchdogTicksFirstOneSecondAfterConstruction)
{
    FeederRig rig({});
    // Only the watchdog can see the failure now.
    rig.onRenderer([&] { rig.feeder->removeRendererObservers(); });
    rig.world.advance(200ms);
    // A renderer fails on a buffer it cannot play.
    rig.onRenderer([&] {
        auto mono = platform::media::AudioFormatDescription::create(platform::media::AudioFormatDescription::interleavedFloat(44100, 1)).value();
        auto block = platform::media::BlockBuffer::createWithMemoryBlock(4096 * sizeof(float)).value();
        rig.feeder->renderer()->enqueue(platform::media::SampleBuffer::createAudio(block, mono, 4096, Time::make(1, 1)).value());
    });
    rig.world.advance(799ms);
    EXPECT_EQ(rig.linesWith("renderer failed"), 0);
    rig.world.advance(1ms);
    EXPECT_EQ(rig.linesWith("<mirror> renderer failed: watchdog observed failed renderer, error="), 1);
    rig.world.advance(1s);
    EXPECT_EQ(rig.linesWith("renderer failed"), 1) << "once per renderer";
    EXPECT_EQ(rig.recoveries->reasons, std::vector<std::string> {"watchdog observed failed renderer"});
}

TEST(RLYRendererFeeder, WatchdogEndsARendererThatStopsPulling)
{
    struct Row {
        const char* name;
        bool neverPulls;
        double timeout;
        const char* reason;
    };
    const Row rows[] = {
        {"one that never pulls, 20 s after feeding began", true, 20, "renderer first pull stalled for "},
        {"one that stops, 5 s after its last progress", false, 5, "renderer pull stalled for "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeederRig rig({.fault = row.neverPulls ? platform::media::SimulatedOutput::Fault::NeverPulls
                                               : platform::media::SimulatedOutput::Fault::None});
        if (!row.neverPulls) {
            rig.play(3s);
            rig.output->misbehave(platform::media::SimulatedOutput::Fault::StopsPulling);
        }
        // The graph goes on; the renderer takes what it has room for and then no more.
        rig.play(std::chrono::nanoseconds(std::llround((row.timeout + 4) * 1e9)));
        rig.world.runUntilIdle();
        ASSERT_EQ(rig.recoveries->reasons.size(), 1u);
        EXPECT_EQ(rig.recoveries->reasons[0].rfind(row.reason + RLYValueText(row.timeout).substr(0, 3), 0), 0u)
            << rig.recoveries->reasons[0];
        EXPECT_NE(rig.recoveries->reasons[0].find("s; pending="), std::string::npos);
        EXPECT_NE(rig.recoveries->reasons[0].find(", oldestLateness="), std::string::npos);
        EXPECT_EQ(rig.linesWith("<mirror> handling " + std::string(row.reason)), 1) << "flushed first";
    }
}

TEST(RLYRendererFeeder, AFailedRendererIsHandedToTheOwnerOnce)
{
    FeederRig rig({});
    rig.play(3s);
    rig.output->misbehave(platform::media::SimulatedOutput::Fault::Fails);
    rig.play(2s);
    rig.world.runUntilIdle();
    EXPECT_EQ(rig.recoveries->reasons, std::vector<std::string> {"renderer entered failed state"});
    EXPECT_EQ(rig.linesWith("<mirror> renderer failed: renderer entered failed state, error="), 1);
}

TEST(RLYRendererFeeder, RepairsAnAutomaticFlushOrANewOutputConfigurationInTheProcess)
{
    struct Row {
        const char* name;
        platform::media::SimulatedOutput::Fault fault;
        const char* reason;
    };
    const Row rows[] = {
        {"an automatic flush", platform::media::SimulatedOutput::Fault::FlushesAutomatically, "renderer automatic flush"},
        {"a changed output configuration", platform::media::SimulatedOutput::Fault::ChangesConfiguration, "renderer output configuration changed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeederRig rig({});
        rig.play(3s);
        const auto first = rig.onRenderer([&] { return rig.feeder->renderer(); });
        rig.output->misbehave(row.fault);
        // A second notice while the first is handled changes nothing.
        rig.output->misbehave(row.fault);
        rig.world.runUntilIdle();
        EXPECT_EQ(rig.linesWith(std::string("<mirror> handling ") + row.reason), 1);
        EXPECT_EQ(rig.feeder->pendingSampleBufferCount(), 0u);
        EXPECT_TRUE(rig.flags->needsResync.load());
        // The next graph input restarts playback on a fresh renderer.
        rig.play(3s);
        const auto second = rig.onRenderer([&] { return rig.feeder->renderer(); });
        EXPECT_NE(second, first);
        EXPECT_EQ(rig.linesWith("<mirror> replaced flushed audio renderer: resync: test"), 1);
        EXPECT_EQ(rig.linesWith("start playback after renderer priming"), 2);
        EXPECT_TRUE(rig.recoveries->reasons.empty());
        EXPECT_NEAR(rig.bufferedLatency(), rig.feeder->settings().targetLatency(), 0.15);
    }
}

// Ten minutes against an output whose clock runs 200 ppm fast. The steering
// sees the buffered time at each chunk fed, and a converter that makes more
// frames moves a chunk's end by whole graph cycles, so the corrected run takes
// cycles of 512 frames; its smoothed value is what it holds. Uncorrected, the
// chunks end on the same cycles and 4096 do. Each row is a test of its own:
// ten minutes of cycles take minutes under the thread checker, and the two
// rows in one process came near the time a test is given.
namespace {

struct FastClockRow {
    const char* name;
    bool correct;
    uint32_t inputFrames;
};

// Named in the test's listing, not shown as bytes.
void PrintTo(const FastClockRow& row, std::ostream* out)
{
    *out << row.name;
}

class RLYRendererFeederFastClock : public ::testing::TestWithParam<FastClockRow> { };

} // namespace

TEST_P(RLYRendererFeederFastClock, HoldsTheBufferedTimeAtItsTargetAgainstAFastOutputClock)
{
    const FastClockRow& row = GetParam();
    FeederRig rig({.ppm = 200, .inputFrames = row.inputFrames, .correctDrift = row.correct, .recordedFrames = 0});
    const double target = rig.feeder->settings().targetLatency();
    const auto state = [&] {
        std::pair<double, double> filteredAndRatio;
        rig.graphQueue->dispatchSync([&] {
            filteredAndRatio = {rig.feeder->timeline()->drift().driftFilteredLatency().value_or(std::nan("")),
                rig.feeder->timeline()->driftRatio()};
        });
        return filteredAndRatio;
    };
    rig.play(30s);
    const double early = state().first;
    double lowest = 1e9, highest = -1e9, ratios = 0;
    int samples = 0;
    for (int quarter = 0; quarter < 38; ++quarter) {
        rig.play(15s);
        // The last five minutes.
        if (quarter >= 18) {
            const auto [filtered, ratio] = state();
            lowest = std::min(lowest, filtered);
            highest = std::max(highest, filtered);
            ratios += ratio;
            ++samples;
        }
    }
    const auto [late, ratio] = state();
    const double meanRatio = ratios / samples;
    if (row.correct) {
        EXPECT_NEAR(meanRatio, 1.0002, 0.00005);
        // Where a steady ratio of 1.0002 balances: the error that asks for it, 0.0002 × 30 s plus the deadband.
        EXPECT_GT(lowest, target - 0.012);
        EXPECT_LT(highest, target + 0.005);
    } else {
        EXPECT_NEAR(late - early, -0.12 * 570 / 600, 0.01);
    }
    EXPECT_TRUE(rig.recoveries->reasons.empty());
    std::printf("%s: smoothed buffered time %.4f s after 30 s, %.4f..%.4f s over the last 5 minutes, %.4f s after 600 s "
                "(target %.4f s); ratio %.6f on average over the last 5 minutes\n",
        row.name, early, lowest, highest, late, target, meanRatio);
}

INSTANTIATE_TEST_SUITE_P(RLYRendererFeeder, RLYRendererFeederFastClock,
    ::testing::Values(FastClockRow {"corrected", true, 512}, FastClockRow {"uncorrected", false, 4096}),
    [](const ::testing::TestParamInfo<FastClockRow>& info) { return std::string(info.param.name); });

TEST(RLYRendererFeeder, AResetStopsAndForgetsPlaybackAndReplacesARendererThatHadAudio)
{
    struct Row {
        const char* name;
        bool played;
    };
    const Row rows[] = {{"a fresh renderer is kept", false}, {"one that had audio is replaced", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeederRig rig({});
        if (row.played)
            rig.play(3s);
        const auto before = rig.onRenderer([&] { return rig.feeder->renderer(); });
        rig.graphQueue->dispatchSync([&] { rig.feeder->resetRenderer("silent stop: test"); });
        rig.onRenderer([&] {
            EXPECT_EQ(rig.feeder->renderer() != before, row.played);
            EXPECT_FALSE(rig.feeder->isRequestingMediaData());
            EXPECT_FALSE(rig.feeder->rendererPlaybackStartPending());
            EXPECT_FALSE(rig.feeder->hasRendererConsumedBuffer());
            EXPECT_FALSE(rig.feeder->rendererHasEnqueuedAudio());
            EXPECT_EQ(rig.feeder->rendererPresentationTimeOffset(), Time::zero());
        });
        EXPECT_EQ(rig.synchronizer->rate(), 0);
        EXPECT_EQ(rig.feeder->pendingSampleBufferCount(), 0u);
        EXPECT_FALSE(rig.feeder->timeline()->nextPresentationTime().isNumeric());
        EXPECT_EQ(rig.linesWith("<mirror> replaced flushed audio renderer: silent stop: test"), row.played ? 1 : 0);
        EXPECT_EQ(rig.linesWith("<mirror> reset renderer timeline: silent stop: test"), 1);
        // A replaced renderer leaves the synchroniser.
        EXPECT_EQ(rig.synchronizer->renderers().size(), 1u);
        rig.world.runUntilIdle();
        EXPECT_TRUE(rig.recoveries->reasons.empty());
    }
}

TEST(RLYRendererFeeder, APrimingBufferThatCannotBeMadeFailsTheStart)
{
    FeederRig rig({});
    // A start waiting for the time base to stop, with a chunk pending.
    rig.runTimeBase();
    rig.flags->isStartingPlayback.store(true);
    rig.onRenderer([&] { rig.feeder->beginPlaybackStart(); });
    rig.graphQueue->dispatchSync([&] { rig.feeder->enqueueChunk(chunkOf(8192), stamp(0)); });
    rig.world.advance(20ms);
    platform::media::testing::failNextBufferStep(platform::media::testing::BufferStep::CreateEmpty);
    rig.synchronizer->setRate(0, Time::zero());
    rig.world.advance(10ms);
    platform::media::testing::clearBufferFaults();
    rig.world.runUntilIdle();
    EXPECT_EQ(rig.linesWith("Error creating empty CMBlockBuffer ("), 1);
    EXPECT_EQ(rig.linesWith("<mirror> renderer failed: could not create renderer priming buffer, error="), 1);
    EXPECT_EQ(rig.recoveries->reasons, std::vector<std::string> {"could not create renderer priming buffer"});
    EXPECT_EQ(rig.linesWith("priming renderer before playback"), 0);
    EXPECT_EQ(rig.synchronizer->rate(), 0) << "nothing started";
}
