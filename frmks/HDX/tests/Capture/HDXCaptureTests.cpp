// HDXCaptureTests: two simulated applications captured and played to a recorded device, and again after a restart of the audio service; channel filtering, player and source edits, the daemon's right.
#include "HDXCapture.h"

#include "CaptureTestWorld.h"
#include "HDXAudioAggregateContext.h"
#include "HDXSessionRunner.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/ProcessTap.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

using namespace capture_test;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;

namespace {

// The player (1 kHz, -6 dB) and the radio (3 kHz, -12 dB) play to the speakers; the capture plays to the headphones.
const char* kTwoApplicationsWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 3000, "level": -12}}
  ],
  "defaults": {"output": "Speakers"}
})";

constexpr double kRate = 48000;
// At 48000 frames a second, a period of 1 kHz is 48 frames and one of 3 kHz is 16, so 9216 frames
// hold 192 and 576 periods. A stretch that cut a period short would let one tone leak into the
// measurement of the other.
constexpr size_t kMeasuredFrames = 9216;   // Whole periods of 1 kHz and 3 kHz.

HDXSource unmuted(HDXSource source)
{
    source.setMutingMode(HDXMutingModeNever);
    return source;
}

// The UID is "out" for every player made here, so a test that needs two players in one capture has
// to give them UIDs of their own afterwards.
HDXPlayer playerOn(const char* uid, std::vector<HDXChannelMappingPtr> mappings, double volume = 1.0)
{
    HDXPlayer player;
    player.setUID("out");
    player.setDeviceReference(*HDXDeviceReference::initWithString(std::string("{\"uid\":\"") + uid + "\",\"i\":false}"));
    player.setChannelMappings(mappings);
    player.setVolume(volume);
    return player;
}

// What `device` plays over `kMeasuredFrames` from a fresh start, interleaved; empty when it falls short or plays
// other than one stream.
std::vector<float> heardOn(CaptureTestWorld& world, const char* device)
{
    const AudioObjectID id = world.devices.id(device);
    world.devices.world.advance(40ms);   // The first cycles carry the buffers from before the start.
    world.devices.hal->io().setRecording(id, true);
    // 250 ms at 48 kHz is 12000 frames, which leaves 2784 beyond the 9216 that are measured,
    // whatever the cycle size does at the edges.
    world.devices.world.advance(250ms);
    const auto recorded = world.devices.hal->io().takeRecording(id);
    world.devices.hal->io().setRecording(id, false);
    std::vector<float> heard;
    for (const auto& cycle : recorded) {
        // Returning nothing makes the caller's check for an empty result fail, instead of
        // measuring samples from a layout that was not expected.
        if (cycle.streams.size() != 1)
            return {};
        heard.insert(heard.end(), cycle.streams[0].begin(), cycle.streams[0].end());
    }
    // Two channels are interleaved, so 9216 frames take 18432 samples. The surplus is cut off to
    // keep the stretch at whole periods.
    if (heard.size() < kMeasuredFrames * 2)
        return {};
    heard.resize(kMeasuredFrames * 2);
    return heard;
}

// The privacy decisions are shared by the whole process, so they are cleared before and after.
// Declare this before the world: it is then in force before any tap is made and is taken back only
// once the world is gone.
struct GrantedCapture {
    GrantedCapture()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    }
    ~GrantedCapture() { platform::system::Privacy::shared().reset(); }
};

} // namespace

TEST(HDXCaptureEndToEnd, TwoApplicationsAreCapturedOntoTheirOwnChannelsAndPlayedToARecordedDevice)
{
    GrantedCapture granted;
    CaptureTestWorld world(kTwoApplicationsWorld);
    // Counted from the IO block and read by the test after the stop, hence atomic.
    std::atomic<uint64_t> cycles = 0;
    auto capture = HDXCapture::initWithChannelCount(2, {playerOn("Headphones", {mapping(1, 1), mapping(2, 2)})},
        {unmuted(source("player", "Speakers", false, {"com.example.player"}, {mapping(1, 1)})),
            unmuted(source("radio", "Speakers", false, {"com.example.radio"}, {mapping(2, 2)}))},
        [&](uint64_t, HDXBuffer&) { ++cycles; });

    auto runner = HDXSessionRunner::init();
    // Work on the runner's captures, nodes and context is done on its queue here, as in the other
    // tests that use a runner.
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    runner->start();
    world.settle();
    // settle() drains the queues of the process and device managers but not the runner's. This
    // empty block waits until the runner has dealt with what those notices put on its queue.
    runner->queue()->dispatchSync([] { });
    std::shared_ptr<HDXAudioAggregateContext> aggregate;
    // The cast gives null for any other kind of context, so the assertion below checks that the
    // runner really chose an aggregate.
    runner->queue()->dispatchSync([&] { aggregate = std::dynamic_pointer_cast<HDXAudioAggregateContext>(runner->context()); });
    ASSERT_NE(aggregate, nullptr) << "two taps and the headphones";
    size_t taps = 0;
    // Both applications play to the same device, yet each source has its own process selection and
    // therefore its own tap. The input scope is asked for since taps are read from; the headphones
    // are on the output side.
    runner->queue()->dispatchSync([&] {
        for (const auto& node : runner->deviceNodesForScope(true))
            taps += node->isTap();
    });
    EXPECT_EQ(taps, 2u) << "one tap per selection";

    // Recorded while the runner still runs; the stop and the removal come before the assertions,
    // so a failed measurement does not leave IO running.
    const std::vector<float> heard = heardOn(world, "Headphones");
    runner->stop();
    runner->queue()->dispatchSync([&] { runner->removeCapture(capture); });
    world.settle();
    EXPECT_GT(cycles.load(), 0u);

    ASSERT_FALSE(heard.empty()) << "the headphones played one stream for the whole stretch";
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 1000, kRate)), -6.0, 0.2) << "the player on channel 1";
    // An amplitude of 1e-3 is -60 dB, 54 dB below the player's tone on this channel, so even a
    // faint mix of the two sources would fail here.
    EXPECT_LT(amplitudeAt(heard, 2, 0, 3000, kRate), 1e-3) << "and not the radio";
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 1, 3000, kRate)), -12.0, 0.2) << "the radio on channel 2";
    EXPECT_LT(amplitudeAt(heard, 2, 1, 1000, kRate), 1e-3) << "and not the player";
    // The runner goes first and the world settles after it, so that notices from the teardown are
    // handled while the simulated devices still exist.
    runner.reset();
    world.settle();
}

// A restart of the audio service takes every tap and aggregate the process made with it; the capture makes its taps
// in the next one, that of a source added as the last one went (its tap refused) too, and both are heard again.
TEST(HDXCaptureEndToEnd, ARestartOfTheAudioServiceGivesEverySourceItsTapAgainOneRefusedAsTheServiceWentToo)
{
    GrantedCapture granted;
    CaptureTestWorld world(kTwoApplicationsWorld);
    auto capture = HDXCapture::initWithChannelCount(2, {playerOn("Headphones", {mapping(1, 1), mapping(2, 2)})},
        {unmuted(source("player", "Speakers", false, {"com.example.player"}, {mapping(1, 1)}))}, [](uint64_t, HDXBuffer&) { });
    auto runner = HDXSessionRunner::init();
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    runner->start();
    world.settle();
    // Counts the tap nodes afresh on each call, since the number is expected to go from one to two
    // over the restart.
    auto tapNodes = [&] {
        size_t taps = 0;
        runner->queue()->dispatchSync([&] {
            for (const auto& node : runner->deviceNodesForScope(true))
                taps += node->isTap();
        });
        return taps;
    };
    ASSERT_EQ(tapNodes(), 1u);

    // The service goes as the radio's source comes: its tap is refused, as a server that went answers.
    ZLLogCapture lines;
    // Set up after the player's tap exists and just before the radio's source is added, so that
    // the refusal hits the radio's tap.
    platform::coreaudio::failNextProcessTapCreations(kAudioHardwareNotRunningError);
    capture->addSource(unmuted(source("radio", "Speakers", false, {"com.example.radio"}, {mapping(2, 2)})));
    world.settle();
    runner->queue()->dispatchSync([] { });
    // The refused tap is logged and gets no node, but the source stays in the capture. That is
    // what lets the restart give it a tap later.
    ASSERT_TRUE(lines.contains("Failed to create node for target")) << ::testing::PrintToString(lines.texts());
    ASSERT_EQ(tapNodes(), 1u);
    // What the next service holds of the last one's: nothing this process made.
    for (AudioObjectID made : world.devices.hal->taps())
        ASSERT_TRUE(world.devices.hal->removeTap(made));
    std::shared_ptr<HDXAudioAggregateContext> aggregate;
    runner->queue()->dispatchSync([&] { aggregate = std::dynamic_pointer_cast<HDXAudioAggregateContext>(runner->context()); });
    ASSERT_NE(aggregate, nullptr);
    // The simulated service is emptied by hand: its taps are removed above and the aggregate is
    // destroyed here, before the restart is announced.
    ASSERT_EQ(world.devices.hal->destroyAggregateDevice(aggregate->deviceID()), kAudioHardwareNoError);
    // Drops the test's own reference, so that it does not keep the old context alive while the
    // runner replaces it.
    aggregate.reset();
    world.devices.hal->restartService();
    // The first settle brings the restart to the managers, the empty block lets the runner rebuild
    // on its queue, and the second settle delivers the notices caused by the new taps and
    // aggregate.
    world.settle();
    runner->queue()->dispatchSync([] { });
    world.settle();

    EXPECT_EQ(tapNodes(), 2u) << "one tap per selection, the refused one's too";
    // Counted in the audio system as well as in the runner: two here means that the player's tap
    // was not made twice and that none was left without a node.
    EXPECT_EQ(world.devices.hal->taps().size(), 2u);
    const std::vector<float> heard = heardOn(world, "Headphones");
    runner->stop();
    runner->queue()->dispatchSync([&] { runner->removeCapture(capture); });
    world.settle();
    ASSERT_FALSE(heard.empty()) << "the headphones played one stream for the whole stretch";
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 1000, kRate)), -6.0, 0.2) << "the player on channel 1";
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 1, 3000, kRate)), -12.0, 0.2) << "the radio on channel 2";
    runner.reset();
    world.settle();
}

// Node buffers are laid out in capture channels: a channel the node lacks, or
// one past the capture, leaves that capture channel as it was.
TEST(HDXCapture, InputCyclesMixOnlyChannelsBothBuffersHave)
{
    struct Row {
        const char* what;
        uint32_t nodeChannels;
        std::vector<uint32_t> channels;
        std::vector<float> expected;   // The capture's three channels in frame 0.
    };
    // Each node channel carries its own number as the sample value, so an expected value names the
    // channel it came from. In the second row the node has channels 1 and 2 and the list asks for
    // 1 and 3: channel 3 is not in the node, channel 2 was not asked for, and only the 1 arrives.
    const Row rows[] = {
        {"every channel", 3, {1, 2, 3}, {1, 2, 3}},
        {"the node lacks channel 3", 2, {1, 3}, {1, 0, 0}},
        {"a channel past the capture", 4, {2, 4}, {0, 2, 0}},
        {"channel 0 addresses none", 3, {0}, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<float> delivered;
        // Overwritten in every cycle, so the comparison sees the last one. If the mix were added
        // to the previous cycle's samples, the first row would give 2, 4, 6.
        auto capture = HDXCapture::initWithChannelCount(3, {}, {}, [&](uint64_t, HDXBuffer& buffer) {
            delivered.assign(buffer.samples(), buffer.samples() + buffer.channelCount());
        });
        capture->startIOWithFrameCount(4, 48000);
        auto node = HDXBuffer::create(row.nodeChannels, 4, 48000, true);
        for (uint32_t frame = 0; frame < 4; ++frame)
            for (uint32_t channel = 0; channel < row.nodeChannels; ++channel)
                node->samples()[frame * row.nodeChannels + channel] = float(channel + 1);
        for (int cycle = 0; cycle < 2; ++cycle) {   // The second cycle starts from silence again.
            capture->prepareIOCycle(cycle);
            capture->performInputCycle(cycle, *node, row.channels);
            capture->completeIOCycle(cycle);
        }
        EXPECT_EQ(delivered, row.expected);

        auto out = HDXBuffer::create(2, 4, 48000, true);
        // In the first row capture channel 3 holds 3 and is mapped to channel 2, yet output
        // channel 2 stays 0. This call places a sample by the mapping's source channel, and a
        // channel that the two-channel output lacks is skipped. The capture's samples remain
        // readable after completeIOCycle.
        capture->performOutputCycle(0, *out, std::vector<HDXChannelMappingPtr>{mapping(1, 1), mapping(3, 2)});
        EXPECT_EQ(out->samples()[0], row.expected[0]) << "copied to its own channel";
        EXPECT_EQ(out->samples()[1], 0.0f) << "channel 3 is past the output buffer";
        capture->stopIO();
    }
}

TEST(HDXCapture, PlayersWithBuffersOfTheirOwnPlayWhatTheIOBlockPutInEach)
{
    auto first = playerOn("Speakers", {mapping(1, 1)});
    first.setUID("first");
    auto second = playerOn("Speakers", {mapping(1, 1)});
    second.setUID("second");
    // The block needs the capture that is only being made here, so it goes through this pointer.
    // It must be set before the first cycle, as the block follows it without a check. Being a
    // plain pointer, it does not keep the capture alive from within its own block.
    HDXCapture* filled = nullptr;
    auto capture = HDXCapture::initWithChannelCount(1, {first, second}, {}, [&](uint64_t, HDXBuffer& buffer) {
        buffer.samples()[0] = 1;
        // Null in the first row, where players have no buffers of their own; the block then writes
        // only the shared 1.
        if (HDXBuffer* own = filled->playerBuffer("second"))
            own->samples()[0] = 2;
    });
    filled = capture.get();
    struct Row {
        const char* what;
        bool keeps;
        const char* player;
        float heard;
    };
    // The third row expects 0 and not 1: a player's own buffer takes the place of the capture's
    // and is not mixed with it. Only a player without such a buffer falls back to the shared one.
    const Row rows[] = {
        {"without buffers of their own, every player plays the capture's", false, "second", 1},
        {"the second player's own", true, "second", 2},
        {"the first player's own, which the block left silent", true, "first", 0},
        {"a player the capture does not hold plays the capture's", true, "third", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Set between runs, before the IO starts, so each row's start works with its own setting.
        capture->setKeepsPlayerBuffers(row.keeps);
        capture->startIOWithFrameCount(4, 48000);
        for (int cycle = 0; cycle < 2; ++cycle) {   // The second cycle starts from silence again.
            capture->prepareIOCycle(cycle);
            capture->completeIOCycle(cycle);
        }
        auto out = HDXBuffer::create(1, 4, 48000, true);
        capture->performPlayerOutputCycle(0, *out, std::vector<HDXChannelMappingPtr>{mapping(1, 1)}, row.player);
        EXPECT_EQ(out->samples()[0], row.heard);
        capture->stopIO();
        EXPECT_EQ(capture->playerBuffer(row.player), nullptr) << "no buffer outlives the IO";
    }
}

TEST(HDXCapture, PlayerAndSourceEditsOfUnknownOrRepeatedUIDsAreRefused)
{
    auto capture = HDXCapture::initWithChannelCount(2, {playerOn("Speakers", {mapping(1, 1)})}, {source("s", "Speakers", true)}, nullptr);
    struct Row {
        const char* what;
        std::function<void()> edit;
        const char* line;
    };
    auto other = playerOn("Speakers", {mapping(1, 1)});
    other.setUID("other");
    // The repeated player comes without mappings and the repeated source with another device. The
    // checks in the loop would therefore notice a refused edit that had replaced the entry after
    // all.
    const Row rows[] = {
        {"a second player of one uid", [&] { capture->addPlayer(playerOn("Speakers", {})); }, "Check failed: existingPlayer == nil"},
        {"an update of an unknown player", [&] { capture->updatePlayer(other); }, "Check failed: existingPlayer != nil"},
        {"removing an unknown player", [&] { capture->removePlayer("other"); }, "Check failed: existingPlayer != nil"},
        {"a second source of one uid", [&] { capture->addSource(source("s", "Dock", true)); }, "Check failed: existingSource == nil"},
        {"an update of an unknown source", [&] { capture->updateSource(source("t", "Dock", true)); }, "Check failed: existingSource != nil"},
        {"removing an unknown source", [&] { capture->removeSource("t"); }, "Check failed: existingSource != nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new log for each row, because several rows expect the same line and an earlier one
        // would otherwise satisfy a later check.
        ZLLogCapture log;
        row.edit();
        EXPECT_TRUE(log.contains(row.line));
        ASSERT_EQ(capture->players().size(), 1u);
        EXPECT_EQ(capture->players()[0].channelMappings().size(), 1u);
        ASSERT_EQ(capture->sources().size(), 1u);
        EXPECT_TRUE(capture->sources()[0].deviceReference().deviceUID() == std::optional<std::string>("Speakers"));
    }
    // A run-mode change alone is no update at all.
    auto sameButMode = playerOn("Speakers", {mapping(1, 1)});
    // The two players are equal but for the run mode. The update finds the UID and still leaves
    // the stored player as it was, so the mode has to be changed together with something else to
    // arrive by this call.
    sameButMode.setRunMode(HDXRunModeAlways);
    capture->updatePlayer(sameButMode);
    EXPECT_EQ(capture->players()[0].runMode(), HDXRunModeWhenActive);
}

TEST(HDXCapture, AWideCaptureRunsWideButItsConfigurationKeepsTheDefault)
{
    ZLLogCapture log;
    // Empty until the block runs, so a block that was never called cannot pass for one that saw
    // some count.
    std::optional<uint32_t> delivered;
    auto capture = HDXCapture::initWithChannelCount(2048, {}, {}, [&](uint64_t, HDXBuffer& buffer) { delivered = buffer.channelCount(); });
    capture->startIOWithFrameCount(8, 48000);
    capture->prepareIOCycle(0);
    capture->completeIOCycle(0);
    EXPECT_EQ(delivered, 2048u);
    // 2048 is above the 1024 a configuration accepts, so its setter refuses and logs while the IO
    // buffer is made at full width. Code that needs the running width must not take it from
    // config().
    EXPECT_EQ(capture->config().channelCount(), HDXCaptureConfig::defaultChannelCount);
    EXPECT_TRUE(log.contains("channel count not valid"));
    EXPECT_EQ(capture->config().uid(), capture->uid());
    capture->stopIO();
}

TEST(HDXCapture, TheDaemonsRightIsHeldOnceAndGivenUpOnDisconnect)
{
    using namespace platform::mach;
    auto capture = HDXCapture::initWithChannelCount(2, {}, {}, nullptr);
    // Makes a port name with a receive right that the test hands to connect() and does not release
    // itself: the capture owns it from then on.
    auto receiveRight = [] {
        PortName port = MACH_PORT_NULL;
        EXPECT_EQ(allocate(Right::Receive, &port), KERN_SUCCESS);
        return port;
    };
    const PortName first = receiveRight();
    capture->connect(first);
    EXPECT_TRUE(capture->isConnected());
    capture->disconnect();
    capture->disconnect();   // Harmless.
    EXPECT_FALSE(capture->isConnected());
    uint32_t type = 0;
    // Checked before the next port is allocated, as the system may give a freed name out again and
    // the lookup would then succeed.
    EXPECT_NE(typeOf(first, &type), KERN_SUCCESS) << "the right is destroyed";

    const PortName second = receiveRight();
    capture->connect(second);   // Allowed after a disconnect.
    EXPECT_TRUE(capture->isConnected());
    // No disconnect() this time: destroying the capture has to give up the right by itself.
    capture.reset();
    EXPECT_NE(typeOf(second, &type), KERN_SUCCESS) << "a capture that goes destroys its right";
}

namespace {

// Keeps every call in order, repeats included, so a change reported twice would show up in the
// comparison.
class RecordingDelegate : public HDXCaptureDelegate {
public:
    void captureDidUpdateSourceActive(HDXSessionCapture&, bool active) override { seen.push_back(active); }
    std::vector<bool> seen;
};

} // namespace

// The radio starting and stopping on the dock turns the capture active and
// inactive: its delegate hears of each change once, on the runner's queue,
// and the main queue posts the status with the capture's UID and a boolean.
TEST(HDXCaptureAttached, ActivityChangesReachTheDelegateAndTheNotificationOnce)
{
    CaptureTestWorld world;
    auto runner = std::make_shared<FakeCaptureRunner>();
    auto delegate = std::make_shared<RecordingDelegate>();
    // The source reads the dock and selects only the radio, which may play there but is silent at
    // first. The player's tone goes to the speakers and does not count.
    auto capture = HDXCapture::initWithChannelCount(2, {}, {source("radio", "Dock", false, {"com.example.radio"}, {mapping(1, 1)})}, nullptr);
    capture->setDelegate(delegate);
    std::vector<std::pair<std::string, bool>> posted;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        std::string(HDXCaptureStatusDidChangeNotification), nullptr, nullptr, [&](const platform::observation::Notification& note) {
            const auto* info = note.userInfo.dictionary();
            ASSERT_TRUE(info);
            posted.emplace_back(*info->find(platform::foundation::Value(std::string(HDXCaptureStatusCapture)))->string(),
                *info->find(platform::foundation::Value(std::string(HDXCaptureStatusSourceActive)))->boolValue());
            EXPECT_EQ(note.object.get(), capture.get());
        });
    // Attaching is done on the runner's queue, and so is detaching at the end. With the radio
    // silent, attaching alone must not call the delegate.
    runner->sync([&] { capture->setSessionRunnerLink(runner); });
    world.settle();
    EXPECT_TRUE(delegate->seen.empty());

    world.setPlaying(502, true);
    // setPlaying() settles by itself, but the capture reacts on the runner's queue. The empty
    // block waits for that, and the settle after it lets the posts to the main queue through.
    runner->sync([] { });
    world.settle();
    // An exclusive source with an empty list leaves no process out, but only the radio plays to
    // the dock. When the radio stops, both sources fall silent and the capture turns inactive
    // once.
    capture->addSource(source("other", "Dock", true, {}, {mapping(2, 2)}));   // Still active: no news.
    world.setPlaying(502, false);
    runner->sync([] { });
    world.settle();
    EXPECT_EQ(delegate->seen, std::vector<bool>({true, false}));
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, bool>>{{capture->uid(), true}, {capture->uid(), false}}));
    runner->sync([&] { capture->setSessionRunnerLink(nullptr); });
    world.settle();
}
