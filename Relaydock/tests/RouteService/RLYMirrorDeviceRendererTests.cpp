// RLYMirrorDeviceRendererTests: when the mirror device counts input, stops on silence, restarts, resets and tears down, on the virtual clock.
#include "RLYMirrorDeviceRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AVOutputContextProtocol.h"
#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "HDXDispatchQueue.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/Media/SimulatedOutput.h"
#include "platform/Routing/OutputContext.h"
#include "platform/System/testing/RealTimeGuard.h"

namespace {

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::routing::OutputContextClass;
using platform::routing::OutputDevice;
using platform::routing::OutputDeviceDescription;

// Half of the 8192-frame chunk the rig configures, so about every second cycle finishes a chunk.
// One cycle lasts 4096 / 44100 s, about 92.9 ms.
constexpr uint32_t kFrames = 4096;
constexpr double kRate = 44100;
// Also the silence limit, in seconds, that applies when the source paused just before the silence.
constexpr double kReportedLatency = 1.0;

// The receiver's device: a mute and a default flag the test sets, announced as the library does.
class ReceiverDevice : public HDXDevice {
public:
    ReceiverDevice() : HDXDevice(PassKey(), false)
    {
        m_reference = HDXDeviceReference::initWithAttributes(Dictionary {{"uid", Value("mirror-receiver")}, {"i", Value(false)}});
    }
    bool isMuted() const override { return m_muted; }
    bool isDefault() const override { return m_default; }
    bool setMuted(bool muted) override
    {
        // The value changes between the two announcements, so an observer reading it in either one
        // sees the old or the new state. They are sent even when the value stays the same.
        willChangeValueForKey("isMuted");
        m_muted = muted;
        didChangeValueForKey("isMuted");
        return true;
    }
    void setDefault(bool isDefault)
    {
        willChangeValueForKey("isDefault");
        m_default = isDefault;
        didChangeValueForKey("isDefault");
    }

private:
    bool m_muted = false;
    // The device starts as the default one, so setDefault(true) on a new rig announces a change
    // that changes nothing. One row of the mute and default test depends on that.
    bool m_default = true;
};

// A mirror device whose graph is the test: each cycle comes to its input rule on the graph queue, every kFrames of virtual time.
class MirrorRig {
public:
    MirrorRig()
        : output(platform::media::SimulatedOutput::create({.framesPerPull = 4096, .driftPPM = 0, .maximumRecordedFrames = 44100}))
    {
        // The outputs and the output context are shared by the whole process, so both are cleared
        // before the mirror is built and again in the destructor. Otherwise a route set by one
        // test would still be there in the next.
        platform::media::MediaOutputs::reset();
        platform::media::MediaOutputs::setDefaultOutput(output);
        OutputContextClass::shared().reset();
        routingContext = OutputContextClass::shared().auxiliaryOutputContext();
        receiver = std::make_shared<OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = "AA:BB:CC:DD:EE:FF"});
        RLYMirrorDeviceRenderer::Environment environment;
        environment.device = device;
        environment.context = AVOutputContextBinding::wrap(routingContext);
        // The renderer gets a plain pointer to the rig's member, so the member must outlive it.
        // The destructor releases the mirror before the members go.
        environment.sourcePlaying = &sourcePlaying;
        environment.reportedLatency = kReportedLatency;
        // The lambda holds its own reference to the counter, so a late call still has something to
        // count in.
        environment.updateOutputState = [updates = updates] { ++*updates; };
        environment.rendererNeedsRecovery = [](std::string) { };
        // The only input is then what cycle() hands over, which lets a test decide the content and
        // the moment of each buffer.
        environment.runGraph = false;
        mirror = RLYMirrorDeviceRenderer::create({.parentPID = 1234, .graphUID = "mirror-graph", .clockUID = "",
                                                     .sampleRate = kRate, .latency = 2.0, .chunkSize = 8192},
            environment);
        output->start();
        // Every later input time is worked out from this one moment; see play().
        start = platform::dispatch::MonotonicClock::now();
        nextInput = start;
    }
    ~MirrorRig()
    {
        // The order matters. The output stops pulling first, then the mirror is torn down while
        // the rig still holds it, and the world runs what that queued. Only then is the mirror
        // released and the world run once more, before the shared outputs and context are cleared.
        output->stop();
        mirror->tearDown("test over");
        world.runUntilIdle();
        mirror.reset();
        world.runUntilIdle();
        platform::media::MediaOutputs::reset();
        OutputContextClass::shared().reset();
    }

    // The context routes to the receiver, and the device hears of it.
    void connectReceiver()
    {
        // The route must be in place before outputDeviceChanged(): a change that finds no output
        // device leaves the input dropped.
        routingContext->setOutputDevice(receiver);
        routingContext->setOutputDevices({receiver});
        mirror->outputDeviceChanged();
    }
    // One cycle of the graph: a tone or silence.
    void cycle(bool silent)
    {
        // New vectors are filled with zeros, so a silent cycle hands them over as they are.
        std::vector<float> left(kFrames), right(kFrames);
        if (!silent) {
            for (uint32_t i = 0; i < kFrames; ++i) {
                // The phase comes from the count of played cycles, so the 1 kHz tone runs on
                // without a jump from one buffer to the next. cycle() does not raise the count
                // itself; play() does.
                left[i] = right[i] = 0.25f * float(std::sin(2 * M_PI * 1000 * double(cycles * kFrames + i) / kRate));
            }
        }
        const float* channels[] = {left.data(), right.data()};
        // Waits for the graph queue, so the input has been handled when cycle() returns and the
        // pointers to the local vectors stay valid while it is read.
        mirror->graphQueue()->dispatchSync([&] { mirror->processGraphInput(channels, 2, kFrames); });
    }
    // Graph cycles at the graph's pace for `duration`; `until` (graph queue) ends it early, after the cycle it held for.
    template<typename Until>
    bool play(std::chrono::nanoseconds duration, bool silent, Until until)
    {
        // The end is inclusive: an input due exactly at the end is still played.
        const auto end = platform::dispatch::MonotonicClock::now() + duration;
        while (nextInput <= end) {
            world.advance(nextInput - platform::dispatch::MonotonicClock::now());
            cycle(silent);
            // Counted after the cycle, whose phase uses the old number, and before `until`, so a
            // caller reading `cycles` after an early end has the ending cycle included.
            ++cycles;
            // Worked out from the total count instead of adding a rounded period. A cycle is about
            // 92,879,818.6 ns, so adding rounded periods would drift by a fraction of a nanosecond
            // each time.
            nextInput = start + std::chrono::nanoseconds(std::llround(double(cycles) * kFrames / kRate * 1e9));
            // The condition is tested on the graph queue, behind whatever the cycle has queued
            // there already.
            if (onGraph([&] { return until(); }))
                return true;
        }
        return false;
    }
    void play(std::chrono::nanoseconds duration, bool silent = false)
    {
        play(duration, silent, [] { return false; });
    }
    // Plays the tone until the synchroniser runs.
    void playUntilRendering()
    {
        // Ten seconds is only an upper bound on virtual time; play() returns at the first cycle
        // that finds the synchroniser's rate above zero.
        ASSERT_TRUE(play(10s, false, [&] { return mirror->synchronizer()->rate() > 0; })) << "the renderer never started";
        world.runUntilIdle();
    }
    template<typename F>
    auto onGraph(F&& work)
    {
        using R = decltype(work());
        // The result is built empty and then assigned, so `work` must return a value of a
        // default-constructible type. Work that returns nothing cannot go through here.
        R result {};
        mirror->graphQueue()->dispatchSync([&] { result = work(); });
        return result;
    }
    // What was queued on the graph queue has run.
    void drainGraph()
    {
        mirror->graphQueue()->dispatchSync([] { });
    }
    int linesWith(const std::string& fragment) const
    {
        // Counts lines that hold the fragment, not occurrences, so a line holding it twice counts
        // once.
        int lines = 0;
        for (const auto& text : capture.texts())
            lines += text.find(fragment) != std::string::npos;
        return lines;
    }
    // The flag is atomic, so it can be read from the test's thread without going through the graph
    // queue.
    bool isStarting() const { return mirror->feeder()->flags()->isStartingPlayback.load(); }

    // Declared first so that it is built before everything that runs on its clock and destroyed
    // after it.
    platform::testing::World world;
    ZLLogCapture capture;
    std::shared_ptr<platform::media::SimulatedOutput> output;
    std::shared_ptr<ReceiverDevice> device = std::make_shared<ReceiverDevice>();
    std::shared_ptr<platform::routing::OutputContext> routingContext;
    std::shared_ptr<OutputDevice> receiver;
    // Starts with no value, which is neither playing nor paused. Tests that depend on the source's
    // state set it themselves.
    platform::combine::Published<std::optional<bool>> sourcePlaying {std::nullopt};
    std::shared_ptr<int> updates = std::make_shared<int>(0);
    std::shared_ptr<RLYMirrorDeviceRenderer> mirror;
    platform::dispatch::TimePoint start;
    platform::dispatch::TimePoint nextInput;
    // Cycles run by play(). A direct call to cycle() leaves this and nextInput as they were.
    int64_t cycles = 0;
};

} // namespace

TEST(RLYMirrorDeviceRenderer, DropsInputUntilTheContextHasAnOutputDeviceThenResyncs)
{
    MirrorRig rig;
    rig.play(1s);
    // The largest double means that no input has been measured yet. It changes to a real figure
    // with the first input that is accepted, and is 0 after sound.
    EXPECT_EQ(rig.mirror->silentSeconds(), std::numeric_limits<double>::max()) << "dropped input is not measured";
    EXPECT_FALSE(rig.isStarting());
    EXPECT_EQ(rig.mirror->synchronizer()->rate(), 0);
    EXPECT_EQ(rig.linesWith("resync"), 0);

    // A change with no output device yet still leaves the input dropped.
    rig.mirror->outputDeviceChanged();
    rig.play(200ms);
    EXPECT_FALSE(rig.isStarting());
    EXPECT_EQ(rig.linesWith("Output device connected - forcing resync"), 0);

    rig.connectReceiver();
    EXPECT_EQ(rig.linesWith("Output device connected - forcing resync"), 1);
    rig.mirror->outputDeviceChanged();
    EXPECT_EQ(rig.linesWith("Output device connected - forcing resync"), 1) << "only the first connection forces one";
    // Connecting only requests the resync. The timeline is reset by the next input on the graph
    // queue, so the reset line can be expected only after this cycle.
    rig.cycle(false);
    EXPECT_TRUE(rig.isStarting());
    EXPECT_EQ(rig.linesWith("reset renderer timeline: resync: requested"), 1);
    EXPECT_EQ(rig.mirror->silentSeconds(), 0);
    // The owner's callback is counted only after the world has run, so that a call still waiting
    // in a queue is included.
    rig.world.runUntilIdle();
    EXPECT_GE(*rig.updates, 1) << "the owner hears of the start";
    rig.playUntilRendering();
    EXPECT_TRUE(rig.mirror->isRendering());
}

TEST(RLYMirrorDeviceRenderer, StopsOnSilenceAfterThreeSecondsOrAfterTheLatencyWhenTheSourcePausedJustBefore)
{
    struct Row {
        const char* name;
        std::optional<double> pauseAfterSound;     // The source pauses, and the sound goes on this long.
        std::optional<double> pauseAfterSilence;   // The source pauses this long into the silence.
        double stopAfter;                          // Seconds of silence the stop comes after.
        const char* reason;
    };
    // Two limits are at work: 3 s of silence in general, and the reported latency of 1 s when the
    // source's pause belongs to the silence. In the last row the sound goes on for 1.5 s after the
    // pause, longer than the 1 s latency, so the pause no longer explains the silence and the 3 s
    // limit holds.
    const Row rows[] = {
        {"the source plays on", {}, {}, 3.0, "silent stop: silentAndStopped=false, silentSeconds=3.0"},
        {"the source paused in the silence", {}, 0.5, kReportedLatency, "silent stop: silentAndStopped=true, silentSeconds=1.0"},
        {"the source paused longer ago than the latency", 1.5, {}, 3.0, "silent stop: silentAndStopped=false, silentSeconds=3.0"},
    };
    const double cycleSeconds = double(kFrames) / kRate;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MirrorRig rig;
        rig.connectReceiver();
        rig.sourcePlaying.set(true);
        rig.playUntilRendering();
        if (row.pauseAfterSound) {
            rig.sourcePlaying.set(false);
            rig.play(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*row.pauseAfterSound)));
        }
        // Taken before the silence that leads up to a pause, so that its 0.5 s counts towards the
        // limit.
        const int64_t silenceBegins = rig.cycles;
        if (row.pauseAfterSilence) {
            rig.play(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*row.pauseAfterSilence)), true);
            rig.sourcePlaying.set(false);
            // Runs what the pause queued on the graph queue before the pending flag is read there.
            rig.drainGraph();
            EXPECT_TRUE(rig.onGraph([&] { return rig.mirror->sourcePausePending(); }));
        }
        ASSERT_TRUE(rig.play(6s, true, [&] { return rig.mirror->synchronizer()->rate() == 0; })) << "no silent stop";
        // Silence is measured in whole cycles, which leaves one possible count between the two
        // bounds below. For 3 s it is 33 cycles, 3.065 s, as 32 make only 2.972 s. For 1 s it is
        // 11 cycles, 1.022 s.
        const double silence = double(rig.cycles - silenceBegins) * cycleSeconds;
        EXPECT_GT(silence, row.stopAfter);
        EXPECT_LT(silence, row.stopAfter + cycleSeconds + 1e-9) << "it stops at the first cycle past the limit";
        EXPECT_EQ(rig.linesWith(std::string("reset renderer timeline: ") + row.reason), 1);
        // Checks the total as well as the expected reason, so an extra stop for another reason
        // would show.
        EXPECT_EQ(rig.linesWith("reset renderer timeline: silent stop"), 1);
        // More silence keeps it stopped without another stop; sound starts it again.
        rig.play(1s, true);
        EXPECT_EQ(rig.linesWith("reset renderer timeline: silent stop"), 1);
        EXPECT_FALSE(rig.isStarting());
        // Delivers the callbacks still queued from the stop before the count is taken; otherwise
        // they could pass for the restart's.
        rig.world.runUntilIdle();
        const int updates = *rig.updates;
        rig.cycle(false);
        EXPECT_EQ(rig.linesWith("reset renderer timeline: resync: playback stopped"), 1);
        EXPECT_TRUE(rig.isStarting());
        rig.world.runUntilIdle();
        EXPECT_GT(*rig.updates, updates) << "the owner hears of the restart";
    }
}

TEST(RLYMirrorDeviceRenderer, SoundAfterAShortSourcePauseRecoversTheReceiver)
{
    struct Row {
        const char* name;
        bool playsAgainFirst;   // The source reports playing before its sound returns.
    };
    for (const Row& row : {Row {"sound returns", false}, Row {"the source plays again, then its sound returns", true}}) {
        SCOPED_TRACE(row.name);
        MirrorRig rig;
        rig.connectReceiver();
        rig.sourcePlaying.set(true);
        rig.playUntilRendering();
        rig.sourcePlaying.set(false);
        // Half a second is below the 1 s limit for a paused source, so playback is not stopped and
        // the rate stays up. The pause leaves only a mark that the renderer needs a reset when
        // sound returns.
        rig.play(500ms, true);
        EXPECT_TRUE(rig.onGraph([&] { return rig.mirror->needsRendererResetOnResume(); }));
        if (row.playsAgainFirst)
            rig.sourcePlaying.set(true);
        // The first sound does the reset and clears the mark, whether or not the source has
        // reported playing by then.
        rig.cycle(false);
        EXPECT_EQ(rig.linesWith("reset renderer timeline: recovering receiver pause"), 1);
        EXPECT_EQ(rig.linesWith("silent stop"), 0);
        EXPECT_TRUE(rig.isStarting());
        EXPECT_FALSE(rig.onGraph([&] { return rig.mirror->needsRendererResetOnResume(); }));
        // Plays on until the synchroniser runs again, to show that later cycles do not repeat the
        // reset.
        rig.playUntilRendering();
        EXPECT_EQ(rig.linesWith("reset renderer timeline: recovering receiver pause"), 1) << "once";
    }
}

TEST(RLYMirrorDeviceRenderer, ShortSilenceAndSilenceWhileStoppedNeverStop)
{
    MirrorRig rig;
    rig.connectReceiver();
    rig.playUntilRendering();
    // Just under the 3 s limit. The source never reported a pause here, so the shorter limit does
    // not apply.
    rig.play(2900ms, true);
    // Sound sets the measured silence back to zero, so the two stretches of input do not add up to
    // a stop.
    rig.play(500ms);
    EXPECT_GT(rig.mirror->synchronizer()->rate(), 0);
    EXPECT_EQ(rig.linesWith("silent stop"), 0);
    EXPECT_EQ(rig.mirror->silentSeconds(), 0);
}

TEST(RLYMirrorDeviceRenderer, MuteChangesAndLosingTheDefaultOutputResetTheRenderer)
{
    struct Row {
        const char* name;
        std::function<void(ReceiverDevice&)> change;
        const char* reason;   // Null: no reset.
    };
    const Row rows[] = {
        {"muted", [](ReceiverDevice& device) { device.setMuted(true); }, "contextDevice.isMuted changed"},
        {"unmuted", [](ReceiverDevice& device) { device.setMuted(true), device.setMuted(false); }, "contextDevice.isMuted changed"},
        {"another default output", [](ReceiverDevice& device) { device.setDefault(false); }, "contextDevice.isDefault changed"},
        {"becoming the default again", [](ReceiverDevice& device) { device.setDefault(true); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MirrorRig rig;
        rig.connectReceiver();
        rig.playUntilRendering();
        // Starting playback logs lines of its own; clearing them leaves only what the change
        // causes.
        rig.capture.clear();
        row.change(*rig.device);
        // The reset is done on the graph queue, so it has to run before the lines and the rate are
        // checked.
        rig.drainGraph();
        if (row.reason) {
            EXPECT_GE(rig.linesWith(row.reason), 1);
            EXPECT_EQ(rig.mirror->synchronizer()->rate(), 0);
            // The next sound starts playback again.
            rig.cycle(false);
            EXPECT_TRUE(rig.isStarting());
        } else {
            // Looks for the bare word "changed", so a reset for either property would be found.
            EXPECT_EQ(rig.linesWith("changed"), 0);
            EXPECT_GT(rig.mirror->synchronizer()->rate(), 0);
        }
    }
}

TEST(RLYMirrorDeviceRenderer, GrandmasterChangeResyncsOnlyWhilePlaying)
{
    MirrorRig rig;
    rig.connectReceiver();
    rig.playUntilRendering();
    // Stopped by silence: a new grandmaster changes nothing, and sound restarts as after any stop.
    ASSERT_TRUE(rig.play(4s, true, [&] { return rig.mirror->synchronizer()->rate() == 0; }));
    rig.mirror->handleGrandmasterChange();
    rig.drainGraph();
    EXPECT_EQ(rig.linesWith("grandmaster changed"), 0);
    // The request must stay unset. If it were set, the next sound would reset with the reason
    // "requested" and not "playback stopped", as the two line counts below check.
    EXPECT_FALSE(rig.onGraph([&] { return rig.mirror->feeder()->flags()->needsResync.load(); }));
    rig.capture.clear();
    rig.cycle(false);
    EXPECT_EQ(rig.linesWith("reset renderer timeline: resync: playback stopped"), 1);
    EXPECT_EQ(rig.linesWith("resync: requested"), 0);

    // The renderer has to be running again, because a grandmaster change is acted on only during
    // playback.
    rig.playUntilRendering();
    rig.capture.clear();
    rig.mirror->handleGrandmasterChange();
    rig.drainGraph();
    EXPECT_EQ(rig.linesWith("Network clock grandmaster changed - forcing resync"), 1);
    // The change itself only logs and requests; the reset comes with the next input, as it does
    // after a connection.
    rig.cycle(false);
    EXPECT_EQ(rig.linesWith("reset renderer timeline: resync: requested"), 1);
    EXPECT_TRUE(rig.isStarting());
}

TEST(RLYMirrorDeviceRenderer, RunningFalseStopsPlaybackAsTheGraphGoesIdle)
{
    MirrorRig rig;
    rig.connectReceiver();
    rig.playUntilRendering();
    rig.mirror->setRunning(false);
    // The stop is carried out on the graph queue, so the state is checked only after that queue
    // has been emptied.
    rig.drainGraph();
    EXPECT_FALSE(rig.mirror->running());
    EXPECT_EQ(rig.mirror->synchronizer()->rate(), 0);
    EXPECT_GE(rig.linesWith("mirror graph idle"), 1);
}

TEST(RLYMirrorDeviceRenderer, TearsDownOnce)
{
    MirrorRig rig;
    rig.connectReceiver();
    rig.playUntilRendering();
    rig.mirror->tearDown("first");
    // The second call must do nothing, and only the first reason is logged. The rig's destructor
    // makes one more call, which relies on the same rule.
    rig.mirror->tearDown("second");
    EXPECT_TRUE(rig.mirror->isTearingDown());
    EXPECT_FALSE(rig.mirror->running());
    EXPECT_EQ(rig.linesWith("RLYMirrorDevice tearDown: "), 1);
    EXPECT_EQ(rig.linesWith("RLYMirrorDevice tearDown: first"), 1);
    // Nothing is drained between tearDown() and these checks, so the stopped rate, the empty
    // pending queue and the released graph must be in place when it returns.
    EXPECT_EQ(rig.mirror->synchronizer()->rate(), 0);
    EXPECT_EQ(rig.mirror->feeder()->pendingSampleBufferCount(), 0u);
    EXPECT_EQ(rig.mirror->graph(), nullptr);
    // Nothing acts after it.
    rig.mirror->outputDeviceChanged();
    rig.mirror->setRunning(true);
    EXPECT_FALSE(rig.mirror->running() && !rig.mirror->isTearingDown());
}

TEST(RLYMirrorDeviceRenderer, ChecksEveryGraphBufferBeforeCopyingIt)
{
    MirrorRig rig;
    rig.connectReceiver();
    // One accepted input gives silentSeconds a measured value to compare with, instead of the
    // largest double it starts from.
    rig.cycle(false);
    const double silentBefore = rig.mirror->silentSeconds();
    // Has room for the longest row, kFrames + 1, so even that length stays inside the vector.
    std::vector<float> big((kFrames + 1) * 2, 0.5f);
    const float* two[] = {big.data(), big.data()};
    const float* three[] = {big.data(), big.data(), big.data()};
    const float* oneMissing[] = {big.data(), nullptr};
    struct Row {
        const char* name;
        const float* const* channels;
        uint32_t channelCount;
        uint32_t frames;
    };
    // Each row breaks one condition and keeps the others valid, so a drop can be traced to that
    // condition alone.
    const Row rows[] = {
        {"mono", two, 1, kFrames},
        {"three channels", three, 3, kFrames},
        {"no frames", two, 2, 0},
        {"longer than a graph cycle", two, 2, kFrames + 1},
        {"no channel list", nullptr, 2, kFrames},
        {"a channel missing", oneMissing, 2, kFrames},
    };
    // Read here, not assumed to be zero, so only the rows' own buffers are counted.
    uint64_t dropped = rig.mirror->droppedGraphInputCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.capture.clear();
        rig.mirror->graphQueue()->dispatchSync([&] { rig.mirror->processGraphInput(row.channels, row.channelCount, row.frames); });
        // The expected count goes up by exactly one per row: a bad buffer is counted once and not
        // handled any further.
        EXPECT_EQ(rig.mirror->droppedGraphInputCount(), ++dropped);
        EXPECT_EQ(rig.mirror->silentSeconds(), silentBefore);
        EXPECT_TRUE(rig.capture.texts().empty()) << "no line from the real-time queue";
    }
}

TEST(RLYMirrorDeviceRenderer, GraphInputAllocatesNothingAndLogsNothingOutsideItsNamedSteps)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    MirrorRig rig;
    rig.connectReceiver();
    // Measuring starts with playback already running, so the work of starting it stays out of the
    // counts.
    rig.playUntilRendering();
    rig.capture.clear();
    // Per cycle: heap calls and locks, and whether the cycle finished a chunk (which makes its sample buffer).
    struct Cycle {
        uint64_t heapCalls;
        uint64_t locks;
        std::vector<std::string> lines;
        bool finishedChunk;
    };
    std::vector<Cycle> seen;
    seen.reserve(200);
    for (int i = 0; i < 100; ++i) {
        // The position in the current chunk, read before and after the cycle, tells whether the
        // cycle finished one. Both reads are outside the guard's scope, so they are not counted.
        const uint32_t before = rig.onGraph([&] { return rig.mirror->feeder()->timeline()->renderChunkSampleTime(); });
        uint64_t heap = 0, locks = 0;
        const size_t linesBefore = rig.capture.texts().size();
        {
            RealTimeGuard guard;
            // Every tenth input is silent, so the silent path is measured too. A single cycle of
            // 0.093 s is far from the 3 s that would stop playback.
            rig.cycle(i % 10 == 9);
            heap = guard.heapCalls();
            locks = guard.locks();
        }
        const uint32_t after = rig.onGraph([&] { return rig.mirror->feeder()->timeline()->renderChunkSampleTime(); });
        // The renderer queue feeds and the drift steps run meanwhile on their own; their lines are not the cycle's.
        std::vector<std::string> lines;
        // The lines are copied after the guard has gone, so the copying is not counted against the
        // cycle.
        const auto texts = rig.capture.texts();
        for (size_t line = linesBefore; line < texts.size(); ++line) {
            if (texts[line].find(" feed chunk: ") == std::string::npos && texts[line].find(" HDX drift correction: ") == std::string::npos)
                lines.push_back(texts[line]);
        }
        // A plain cycle moves the position on by about 4096; finishing a chunk makes it fall back.
        // From 0 to 4096 is not below 4032, so the cycle is plain. From 4096 to 0 is below 8128,
        // so a chunk was finished. The 64 frames allow for the converter giving slightly fewer
        // frames than it got.
        seen.push_back({heap, locks, lines, after < before + kFrames - 64});
        // Moves the clock by one cycle outside the guard, so the timers and the renderer's feeding
        // run without being counted.
        rig.world.advance(std::chrono::nanoseconds(std::llround(kFrames / kRate * 1e9)));
    }
    int plainCycles = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        EXPECT_EQ(seen[i].lines, std::vector<std::string> {}) << "no line from the real-time queue";
        if (seen[i].finishedChunk) {
            // The pending queue's hand-off wakes a pool worker: the pool's list and that worker's own monitor.
            EXPECT_LE(seen[i].locks, 4u) << "the timeline's lock (its check and the chunk's stamp), the pending queue's and the pool's";
            continue;
        }
        ++plainCycles;
        EXPECT_EQ(seen[i].heapCalls, 0u);
        EXPECT_LE(seen[i].locks, 1u) << "the timeline's lock only";
    }
    // About half of the 100 cycles finish a chunk. This makes sure enough of the others were left
    // for the strict limits to have been tested.
    EXPECT_GT(plainCycles, 20);
    EXPECT_GT(rig.mirror->synchronizer()->rate(), 0) << "it played throughout";
}
