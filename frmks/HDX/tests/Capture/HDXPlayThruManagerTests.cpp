// HDXPlayThruManagerTests: local sessions for the channels captures leave free, updates in place or restarts, and the hand-over to the daemon and back.
#include "HDXPlayThruManager.h"

#include "CaptureTestWorld.h"
#include "HDXCapture.h"
#include "HDXCaptureDaemon.h"
#include "HDXDevice.h"
#include "HDXSessionRunner.h"

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

using namespace capture_test;

namespace {

// Stands in for the daemon by logging what it is told as text, a verb and the capture's uid such
// as "create x". The mutex guards the log and the two status values are atomic, so calls may
// arrive on one thread while the test reads on another.
class FakeDaemon : public HDXCaptureDaemon {
public:
    bool isConnected() const override { return connected; }
    int32_t processID() const override { return pid; }
    void createCapture(const std::shared_ptr<HDXCapture>& capture) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("create " + capture->uid());
    }
    void updateCapture(const std::shared_ptr<HDXCapture>& capture) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("update " + capture->uid());
    }
    void deleteCapture(const std::string& uid) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("delete " + uid);
    }
    // Reads and empties the log in one step under the lock, so an expectation covers just the
    // calls since the previous one. Work still pending would be missed, which is why the tests
    // settle through sessions() first.
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    // Stores both values before it posts, so an observer that asks for them in its handler sees
    // the new state. It posts even when nothing changed, which lets a test repeat the same status.
    void set(bool isConnected, int32_t processID)
    {
        connected = isConnected;
        pid = processID;
        platform::observation::NotificationCenter::defaultCenter().post(std::string(HDXCaptureDaemon::kStatusDidChangeNotification));
    }

    std::atomic<bool> connected = false;
    std::atomic<int32_t> pid = -1;
    std::mutex mutex;
    std::vector<std::string> calls;
};

// The uid names the source; the device is "Dock" throughout. The capturing mode matters, because a
// source that never mutes gets no play-through.
HDXSource muting(const char* uid, bool exclusive, std::vector<std::string> bundleIDs, std::vector<HDXChannelMappingPtr> mappings)
{
    auto made = source(uid, "Dock", exclusive, std::move(bundleIDs), std::move(mappings));
    made.setMutingMode(HDXMutingModeCapturing);
    return made;
}

class PlayThruManagerTest : public ::testing::Test {
protected:
    // The decision for audio capture and the manager are shared by the whole process, so both are
    // reset here to keep one test's state out of the next.
    PlayThruManagerTest()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
        manager = HDXPlayThruManager::sharedManager();
        manager->reset();
    }
    // The shared daemon is taken away first, then the manager forgets its captures, and settling
    // drains what that set off. The fixture's members are still alive while this body runs, so the
    // world can be used.
    ~PlayThruManagerTest() override
    {
        HDXCaptureDaemon::setShared(nullptr);
        manager->reset();
        world.settle();
        platform::system::Privacy::shared().reset();
    }
    // Settles before it reads, so creates, updates, deletes and daemon notifications made just
    // before are reflected in the list. Some tests drop the result and call it just to let that
    // work finish.
    std::vector<std::shared_ptr<HDXPlayThruSession>> sessions()
    {
        world.settle();
        auto list = manager->sessions();
        world.settle();
        return list;
    }

    // Declared first and so destroyed last: the fixture lets go of the daemon and the manager
    // while the world still stands.
    CaptureTestWorld world;
    std::shared_ptr<HDXPlayThruManager> manager;
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
};

} // namespace

TEST_F(PlayThruManagerTest, UnclaimedChannelsGetASessionThatChangesInPlaceOrRestarts)
{
    auto capture = HDXCapture::initWithChannelCount(2, {}, {muting("a", true, {}, {mapping(1, 1), mapping(2, 2)})}, nullptr);
    manager->createCapture(capture);
    auto running = sessions();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->device(), world.device("Dock"));
    // The dock has four channels; the capture claims 1 and 2, which leaves 3 and 4.
    EXPECT_EQ(running[0]->unusedChannelNumbers(), std::vector<uint32_t>({3, 4}));
    // Kept for identity checks below: the same runner afterwards means an update in place, another
    // one means a restart.
    const auto runner = running[0]->runner();
    ASSERT_TRUE(runner);
    EXPECT_TRUE(runner->isRunning());

    // The session's own capture reports too, and is ignored.
    manager->createCapture(running[0]->capture());
    EXPECT_EQ(sessions().size(), 1u);

    // Only the claimed channels change: the capture is updated in place.
    capture->updateSource(muting("a", true, {}, {mapping(1, 1)}));
    manager->updateCapture(capture);
    running = sessions();
    ASSERT_EQ(running.size(), 1u);
    // Source "a" was replaced by one of the same uid that claims just channel 1, so channel 2
    // joins 3 and 4.
    EXPECT_EQ(running[0]->unusedChannelNumbers(), std::vector<uint32_t>({2, 3, 4}));
    EXPECT_EQ(running[0]->runner(), runner);

    // Another selection makes another tap: the session starts again.
    capture->addSource(muting("b", false, {"com.example.radio"}, {mapping(4, 1)}));
    manager->updateCapture(capture);
    running = sessions();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0]->runner(), runner);
    EXPECT_FALSE(runner->isRunning());

    // Every channel claimed by every tap: no session.
    capture->updateSource(muting("a", true, {}, {mapping(1, 1), mapping(2, 2), mapping(3, 1), mapping(4, 2)}));
    // Both sources have to claim all four channels. A channel that even one tap leaves free would
    // still need play-through and keep a session alive.
    capture->updateSource(muting("b", false, {"com.example.radio"}, {mapping(1, 1), mapping(2, 2), mapping(3, 1), mapping(4, 2)}));
    manager->updateCapture(capture);
    EXPECT_TRUE(sessions().empty());

    manager->deleteCapture(capture->uid());
    EXPECT_TRUE(sessions().empty());
}

TEST_F(PlayThruManagerTest, TheDaemonTakesOverWhileConnectedAndLocalSessionsComeBack)
{
    auto capture = HDXCapture::initWithChannelCount(2, {}, {muting("a", true, {}, {mapping(1, 1)})}, nullptr);
    manager->createCapture(capture);
    ASSERT_EQ(sessions().size(), 1u);

    HDXCaptureDaemon::setShared(daemon);
    // The capture was created before the daemon connected, so the manager has to pass it on
    // itself, as one "create".
    daemon->set(true, 100);
    EXPECT_TRUE(sessions().empty()) << "no local session while the daemon plays through";
    EXPECT_EQ(daemon->taken(), std::vector<std::string>({"create " + capture->uid()}));

    manager->updateCapture(capture);
    sessions();
    EXPECT_EQ(daemon->taken(), std::vector<std::string>({"update " + capture->uid()}));

    // The same daemon again is no news; a new one gets every capture once.
    daemon->set(true, 100);
    sessions();
    EXPECT_TRUE(daemon->taken().empty());
    // The process ID tells daemons apart: going from 100 to 200 while still connected counts as a
    // new daemon and brings one "create". The second post with 200 adds none.
    daemon->set(true, 200);
    daemon->set(true, 200);
    sessions();
    EXPECT_EQ(daemon->taken(), std::vector<std::string>({"create " + capture->uid()}));

    // Losing the daemon sends it nothing, not even a delete; the manager just starts its own
    // session again.
    daemon->set(false, -1);
    EXPECT_EQ(sessions().size(), 1u) << "local play-through resumes from the captures remembered";
    EXPECT_TRUE(daemon->taken().empty());

    daemon->set(true, 300);
    sessions();
    manager->deleteCapture(capture->uid());
    sessions();
    // Process 300 is new, so the remembered capture is created there before its deletion is
    // forwarded.
    EXPECT_EQ(daemon->taken(), std::vector<std::string>({"create " + capture->uid(), "delete " + capture->uid()}));
    daemon->set(false, -1);
    EXPECT_TRUE(sessions().empty()) << "a deleted capture is forgotten";
}

// The player's tone on the speakers: a capture that takes and mutes channel 1
// leaves channel 2 to play-through, which taps the player unmuted and plays
// that channel back; nothing else is heard.
TEST_F(PlayThruManagerTest, AMutingCaptureOfOneChannelLeavesTheOtherAudible)
{
    // An inclusive selection of the player alone, with channel 1 as its one route.
    auto captured = source("player", "Speakers", false, {"com.example.player"}, {mapping(1, 1)});
    captured.setMutingMode(HDXMutingModeCapturing);
    auto capture = HDXCapture::initWithChannelCount(1, {}, {captured}, nullptr);
    auto runner = HDXSessionRunner::init();
    // The capture is added on the runner's own queue and before the start, so it is in place when
    // the runner begins. The manager is not called in this test.
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    runner->start();
    auto running = sessions();
    ASSERT_EQ(running.size(), 1u) << "the capture reported itself as it started";
    EXPECT_EQ(running[0]->unusedChannelNumbers(), std::vector<uint32_t>({2}));
    world.settle();

    const AudioObjectID speakers = world.devices.id("Speakers");
    // Lets 60 ms pass before recording, so the start of the streams is not part of the
    // measurement.
    world.devices.world.advance(std::chrono::milliseconds(60));
    world.devices.hal->io().setRecording(speakers, true);
    // At 48 kHz 250 ms are about 12000 frames, enough for the 9216 measured below.
    world.devices.world.advance(std::chrono::milliseconds(250));
    const auto recorded = world.devices.hal->io().takeRecording(speakers);
    world.devices.hal->io().setRecording(speakers, false);
    // The recording has been taken by now, so stopping cannot disturb it.
    runner->stop();
    runner->queue()->dispatchSync([&] { runner->removeCapture(capture); });
    EXPECT_TRUE(sessions().empty()) << "the capture that stopped took its play-through with it";

    std::vector<float> heard;
    // Joins the cycles into one run of interleaved samples; a device with more than one stream per
    // cycle would break that layout, hence the check.
    for (const auto& cycle : recorded) {
        ASSERT_EQ(cycle.streams.size(), 1u);
        heard.insert(heard.end(), cycle.streams[0].begin(), cycle.streams[0].end());
    }
    // At 48 kHz 9216 frames last 192 ms, exactly 192 periods of the 1000 Hz tone, so the amplitude
    // is measured over whole periods. The sample count is twice that, for two interleaved
    // channels.
    constexpr size_t kFrames = 9216;
    ASSERT_GE(heard.size(), kFrames * 2);
    heard.resize(kFrames * 2);
    using platform::coreaudio::testing::amplitudeAt;
    using platform::coreaudio::testing::decibels;
    EXPECT_LT(amplitudeAt(heard, 2, 0, 1000, 48000), 1e-3) << "channel 1 is muted while captured";
    // -6 dB is an amplitude of about 0.5. A second copy of the tone in phase, from the player
    // itself, would add some 6 dB and fall outside the 0.3 dB allowed.
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 1, 1000, 48000)), -6.0, 0.3) << "channel 2 plays through";
    // The runner is released before the last settle, so work left by its teardown is drained
    // within the test.
    runner.reset();
    world.settle();
}
