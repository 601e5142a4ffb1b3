// TNAudioTapIOContextsTests: the IO contexts a tap manager makes for its taps, as the daemon drives them: refusals, muting before start and on a wrong format, the format taken from the stream, the local player's positions, silence and activity, this process's own audio, the two process-wide tables; and a device tap's delayed start and stop.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "HDXBuffer.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXProcess.h"
#include "TNAudioDummyTapRunner.h"
#include "TNAudioMixBuffer.h"
#include "TNAudioPlayer.h"
#include "TNAudioTapContext.h"
#include "TNMixQueue.h"
#include "TNTap.h"
#include "TNAudio/tests/Taps/TapManagerTestWorld.h"

using namespace std::chrono_literals;

namespace {

// The rate can be chosen because a context compares it with its own and mutes a buffer that does
// not match.
std::shared_ptr<HDXBuffer> filled(uint32_t frames, float value, double rate = 48000)
{
    auto buffer = HDXBuffer::create(2, frames, rate, true);
    std::fill(buffer->samples(), buffer->samples() + buffer->sampleCount(), value);
    return buffer;
}

// Compares exactly, without a tolerance, and an empty buffer counts as equal to any value.
bool allEqual(const HDXBuffer& buffer, float value)
{
    return std::all_of(buffer.samples(), buffer.samples() + buffer.sampleCount(), [value](float sample) { return sample == value; });
}

class TapContexts : public ::testing::Test, public TapManagerTestWorld {
protected:
    // Prints the log lines of a failed test. This must happen here, because the base class that
    // holds the log is still alive while this body runs.
    ~TapContexts() override
    {
        if (HasFailure()) {
            for (const auto& line : debugger()->lines())
                std::cerr << line << "\n";
        }
    }
    TapContexts()
    {
        // Process 501, playing to the speakers, is the source for most streams below. The 100 ms
        // after it let the process become known before a test looks it up.
        addAudioProcess(501, "Player", kPlayerBundleID, {}, {"Speakers"}, false, true);
        world.advance(100ms);
    }

    std::shared_ptr<HDXProcess> process(int32_t pid) { return HDXProcessManager::sharedProcessManager()->processWithPID(pid); }
    // A tap of the manager's whose own format is unset, so that its contexts take the stream's.
    std::shared_ptr<TNTap> unsetTap(std::vector<HDXPlayer> players = {})
    {
        HDXTapConfig config;
        config.setFrameCount(0);
        config.setSampleRate(0);
        config.setPlayers(std::move(players));
        return TNTap::create(config, tap->tapQueue());
    }
    // Without a device the stream goes to the speakers. Frames and rate matter most here, since a
    // context on an unset tap takes them over as its own format.
    HDXTapIOContextConfig stream(std::vector<std::shared_ptr<HDXProcess>> processes, uint32_t frames = 256, double rate = 48000,
        std::shared_ptr<HDXDevice> device = nullptr)
    {
        HDXTapIOContextConfig config("stream", device ? device : speakers(), std::string(HDXTapVarietyApplication));
        config.setFrameCount(frames);
        config.setSampleRate(rate);
        config.setChannelCount(2);
        config.setProcesses(&processes);
        return config;
    }
    // Makes the context on the tap's queue and waits for it. A refusal stays null through the
    // cast, so tests can compare the result with nullptr.
    std::shared_ptr<TNAudioTapContext> context(const std::shared_ptr<TNTap>& on, const HDXTapIOContextConfig& config)
    {
        std::shared_ptr<HDXTapIOContext> made;
        tap->tapQueue()->dispatchSync([&] { made = tap->tapCreateIOContext(on, config); });
        return std::static_pointer_cast<TNAudioTapContext>(made);
    }
    // This call and the two below it return once their block on the tap's queue is done. Work that
    // the block passes on to the context queue may still be waiting then.
    void startIO(TNAudioTapContext& context) { tap->tapQueue()->dispatchSync([&] { context.willStartIO(); }); }
    void stopIO(TNAudioTapContext& context) { tap->tapQueue()->dispatchSync([&] { context.didStopIO(); }); }
    void cycle(TNAudioTapContext& context, HDXBuffer& buffer) { tap->tapQueue()->dispatchSync([&] { context.processIO(0, buffer); }); }
};

} // namespace

TEST_F(TapContexts, RefusesAStreamWithoutAProcessAndAnyOnceInvalidated)
{
    start();
    const auto on = unsetTap();
    // An empty process list is refused with null and one log line, not with a context that has no
    // source.
    EXPECT_EQ(context(on, stream({})), nullptr);
    EXPECT_EQ(count(" createIOContext without a process"), 1u);
    const auto made = context(on, stream({process(501)}));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->queue(), tap->tapQueue()) << "made on the tap's queue, whose ports it must not serve there too";
    tap->invalidate();
    // The same request succeeded a moment ago, so only the invalidation can be the cause of this
    // refusal.
    EXPECT_EQ(context(on, stream({process(501)})), nullptr);
    EXPECT_EQ(count(" createIOContext invalid"), 1u);
}

TEST_F(TapContexts, MutesBeforeIOStartsAndOnAnotherFormatTakingTheStreamsFormatWhenTheTapHasNone)
{
    start();
    // The tap has neither rate nor frame count, so the context takes 44100 and 256 from the
    // stream, and later buffers are measured against those.
    const auto made = context(unsetTap(), stream({process(501)}, 256, 44100));
    ASSERT_TRUE(made);
    auto before = filled(256, 0.5f, 44100);
    // The buffer already has the right format, so it is muted only because IO has not started.
    cycle(*made, *before);
    EXPECT_TRUE(allEqual(*before, 0.0f)) << "no processor before the start";

    startIO(*made);
    EXPECT_EQ(count(" starting:Player variety:application device:Speakers rate:44100.0 frames:256"), 1u);
    // Each wrong buffer differs in one respect: this one in frames, 512 against 256, and the next
    // in rate, 48000 against 44100. That way each log line belongs to one check.
    auto wider = filled(512, 0.5f, 44100);
    cycle(*made, *wider);
    EXPECT_TRUE(allEqual(*wider, 0.0f));
    EXPECT_EQ(count(" Mismatched frame count! - got:512, expected:256"), 1u);
    auto faster = filled(256, 0.5f, 48000);
    cycle(*made, *faster);
    EXPECT_TRUE(allEqual(*faster, 0.0f));
    EXPECT_EQ(count(" Mismatched rate! - got:"), 1u);
    // A mismatch mutes only its own buffer; the context goes on and processes the next one that
    // fits.
    auto fitting = filled(256, 0.5f, 44100);
    cycle(*made, *fitting);
    EXPECT_FALSE(allEqual(*fitting, 0.0f)) << "processed";
    stopIO(*made);
}

TEST_F(TapContexts, MarksTheSourceActiveUnlessABufferIsStrictlySilent)
{
    struct Row { const char* name; float value; bool active; };
    // There is no threshold for silence: 1e-7 is far too quiet to hear, yet it marks the source
    // active. Only exact zeros do not.
    const Row rows[] = {
        {"zeros", 0.0f, false},
        {"near silence", 1e-7f, true},
        {"a tone", 0.5f, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto config = applicationConfig();
        // Every row gets a new tracker and its own start and end, so that activity from one row
        // cannot show up in the next.
        config.tapActivity = TNAudioTapActivityTracker::create(60);
        start(config);
        const auto made = context(unsetTap(), stream({process(501)}));
        startIO(*made);
        auto buffer = filled(256, row.value);
        cycle(*made, *buffer);
        // The activity may arrive after the cycle returns, so the world moves on a little before
        // the tracker is read.
        world.advance(10ms);
        EXPECT_EQ(config.tapActivity->isActive(), row.active);
        stopIO(*made);
        end();
    }
}

TEST_F(TapContexts, NeverFeedsThisProcesssOwnAudioBackIntoItself)
{
    // Registers the test's own process as an audio source, so that a stream can carry the pid that
    // the tap itself runs under.
    addAudioProcess(int32_t(getpid()), "Tests", "org.example.tests", {}, {"Speakers"}, false, true);
    world.advance(100ms);
    ASSERT_TRUE(process(int32_t(getpid())));
    start();
    struct Row { const char* name; int32_t pid; bool mixed; };
    const Row rows[] = {
        {"another process", 501, true},
        {"this process", int32_t(getpid()), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto made = context(unsetTap(), stream({process(row.pid)}));
        startIO(*made);
        std::shared_ptr<TNAudioMixBuffer> mixBuffer;
        // The runner's buffers are read on the context queue. The loop keeps the last one, which
        // is this row's as long as the context of the row before has been stopped.
        tap->contextQueue()->dispatchSync([&] {
            for (const auto& buffer : tap->dummyRunner()->mixBuffers())
                mixBuffer = buffer;
        });
        ASSERT_TRUE(mixBuffer);
        auto buffer = filled(256, 0.5f);
        cycle(*made, *buffer);
        // An empty block that waits its turn: once it returns, anything the cycle put on the
        // context queue before it has run, and the stored bytes can be read.
        tap->contextQueue()->dispatchSync([] { });
        // Another process's audio reaches the mix buffer, while this process's own leaves it
        // empty.
        EXPECT_EQ(mixBuffer->storedBytes() > 0, row.mixed);
        EXPECT_FALSE(allEqual(*buffer, 0.0f)) << "still ramped and passed on";
        stopIO(*made);
    }
}

TEST_F(TapContexts, ALocalPlayerStartsWithTheFirstSoundAndTakesEachBufferAfterTheLast)
{
    auto config = applicationConfig();
    config.needsLocalPlayback = true;
    start(config);
    HDXPlayer player;
    // The player points at the speakers, the device the stream itself plays to.
    player.setDeviceReference(HDXReference(*speakers(), false));
    const auto made = context(unsetTap({player}), stream({process(501)}));
    ASSERT_TRUE(made);
    EXPECT_EQ(count(" TNAudioPlayer:Player -> "), 1u);
    const auto local = tap->localPlayer(*made);
    ASSERT_TRUE(local);
    startIO(*made);
    // The local player's state is read on the context queue, which also lets work queued there by
    // the last cycle finish first.
    const auto onContextQueue = [&](auto&& read) { return tap->contextQueue()->dispatchSync([&] { read(); }); };
    auto silence = filled(256, 0.0f);
    cycle(*made, *silence);
    // Starts as true, the opposite of what is expected, so a read that never happened would fail
    // the test.
    bool started = true;
    onContextQueue([&] { started = local->isStarted(); });
    EXPECT_FALSE(started) << "silence starts nothing";
    struct Row { const char* name; int64_t writtenAt; };
    // The second position is the first plus one buffer: 16384 + 256 = 16640. The sound therefore
    // follows on without a gap or an overlap.
    const Row rows[] = {{"the first sound", 16384}, {"the next buffer", 16640}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tone = filled(256, 0.5f);
        cycle(*made, *tone);
        int64_t writtenAt = -1;
        onContextQueue([&] { writtenAt = local->queue()->getLastWriteSampleTime(); });
        EXPECT_EQ(writtenAt, row.writtenAt);
    }
    onContextQueue([&] { started = local->isStarted(); });
    EXPECT_TRUE(started);
    stopIO(*made);
}

TEST_F(TapContexts, KeepsEachProcesssLastTwoDevicesAndCountsContextsPerProcessAndVariety)
{
    start();
    // These counts belong to the whole process and may include other contexts, so the totals are
    // compared with the values from before.
    const auto [totalBefore, tableBefore] = TNAudioTap::activeContextCounts();
    std::vector<std::shared_ptr<TNAudioTapContext>> made;
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const char* uid : {"First", "Second", "Third"})
        devices.push_back(addOutput(uid));
    // One process with three devices: every context falls under the same key of process name and
    // variety, so the table shows 3 for a single entry.
    for (const auto& device : devices) {
        made.push_back(context(unsetTap(), stream({process(501)}, 256, 48000, device)));
        startIO(*made.back());
    }
    EXPECT_EQ(TNAudioTap::recentDevices(player()), (std::vector<std::shared_ptr<HDXDevice>>{devices[0], devices[1]}));
    const auto [total, table] = TNAudioTap::activeContextCounts();
    EXPECT_EQ(total, totalBefore + 3);
    EXPECT_EQ(table.at("Player (application)"), 3);
    EXPECT_EQ(count("TNAudioTap: total active contexts: "), 3u);
    for (const auto& context : made)
        stopIO(*context);
    const auto [totalAfter, tableAfter] = TNAudioTap::activeContextCounts();
    EXPECT_EQ(totalAfter, totalBefore);
    // The entry is removed when its last context stops, rather than kept with a count of 0.
    EXPECT_FALSE(tableAfter.count("Player (application)")) << "gone at 0";
    int activeContexts = -1;
    tap->contextQueue()->dispatchSync([&] { activeContexts = tap->activeContexts(); });
    EXPECT_EQ(activeContexts, 0);
}

TEST_F(TapContexts, StopEndsEveryContextWhichThenLeavesTheList)
{
    start();
    const auto made = context(unsetTap(), stream({process(501)}));
    // The test never stops this IO itself, so stopping the manager has to end the context, empty
    // the list and take back its count in the process-wide table.
    startIO(*made);
    ASSERT_EQ(tap->contexts().size(), 1u);
    tap->stop();
    EXPECT_TRUE(tap->contexts().empty());
    EXPECT_EQ(count(" invalidate took: "), 1u);
    EXPECT_EQ(TNAudioTap::activeContextCounts().second.count("Player (application)"), 0u);
}

TEST_F(TapContexts, ADelayedStartAndADelayedStopCancelEachOther)
{
    start();
    const auto device = unsetTap();
    // The stop comes second and wins: the pending start is dropped together with its date,
    // although it was due later than the stop.
    device->startAfter(10);
    device->stopAfter(1);
    EXPECT_FALSE(device->isStartPending());
    EXPECT_FALSE(device->startDate());
    EXPECT_TRUE(device->isStopPending());
    world.advance(1100ms);
    EXPECT_FALSE(device->isStopPending()) << "stopped a second later";
    // With the 1.1 seconds above this makes 11.1, past the 10 at which the cancelled start was
    // due.
    world.advance(10s);
    EXPECT_FALSE(device->isStartPending()) << "and never started";

    // The reverse order: now the start comes second and cancels the stop.
    device->stopAfter(5);
    device->startAfter(2);
    EXPECT_FALSE(device->isStopPending());
    EXPECT_TRUE(device->isStartPending());
    world.advance(2100ms);
    EXPECT_FALSE(device->isStartPending());
    // 2.1 and 5 seconds make 7.1, past the 5 at which the cancelled stop was due.
    world.advance(5s);
    EXPECT_FALSE(device->isStopPending());
}
