/*
 * Runs graph control's observers against simulated devices and a daemon connection that the tests
 * switch by hand, and checks which updates each change makes them ask for. A handler set by the
 * fixture records every request as a bool, true for an immediate one. A test typically calls
 * install(), discards the start-up requests with take(), causes one change and reads what take()
 * then returns. Passes are counted separately, from the debugger's lines. Time is the simulated
 * world's, so a delay is checked to the millisecond by advancing the clock and then draining the
 * update queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GraphControlTesting.h"
#include "TNGraphControlObservers.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/Dispatch/RunLoop.h"

using namespace graphtesting;
using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::RunLoop;

namespace {

// Graph control's observers over this test's devices and a daemon whose
// connection the test decides; the requests they make are recorded.
class GraphStartupTest : public CaptureSwitchTest {
protected:
    GraphStartupTest()
    {
        // Installed for the process: the base's tear-down still causes requests once this
        // part of the test is gone, so the handler shares the list it keeps.
        TNGraphController::setUpdateRequestHandler([asked = asked](bool immediately) {
            std::lock_guard lock(asked->mutex);
            asked->requests.push_back(immediately);
        });
        // With no model sources, a pass that does run finds no source to work on.
        TNGraphController::setModelSourcesProvider([] { return std::vector<std::shared_ptr<TNModelSource>>(); });
    }
    // The observers go first because their callbacks capture this fixture, and members declared
    // after them would otherwise be destroyed earlier. The sleep and preview flags belong to the
    // process and would carry over into the next test. Two seconds on the clock let delayed work
    // run out while the empty provider is still in place.
    ~GraphStartupTest() override
    {
        observers.reset();
        TNGraphController::classState().asleep = false;
        TNGraphController::classState().runningForPreviews = false;
        devices.world.advance(2s);
        drainUpdateQueue();
        TNGraphController::setModelSourcesProvider(nullptr);
    }

    // The callbacks capture this, so the observers must not outlive the fixture. Assigning over
    // existing observers would create the new ones before destroying the old, so a test that
    // installs repeatedly resets them in between.
    void install()
    {
        TNGraphControlObservers::Sources sources;
        sources.processes = TNAudioProcessManager::shared();
        sources.devices = devices.manager;
        sources.engine = TNAudio::shared();
        sources.daemon = daemonObject;
        sources.daemonIsConnected = [this] { return daemonConnected.load(); };
        sources.requestStateUpdate = [this](TNGraphController::StateUpdateRequest request) {
            // Only requests for the whole state count towards stateRequests; narrower ones are
            // ignored.
            if (request == TNGraphController::StateUpdateRequest::all)
                ++stateRequests;
        };
        observers = TNGraphControlObservers::install(std::move(sources));
    }
    // The requests since the last call, once everything the change started has run.
    std::vector<bool> take()
    {
        // Work on the update queue can hand more back to the simulated world, so the world runs
        // once more before the list is read.
        devices.world.runUntilIdle();
        drainUpdateQueue();
        devices.world.runUntilIdle();
        std::lock_guard lock(asked->mutex);
        return std::exchange(asked->requests, {});
    }
    // The flag changes before the notification is posted, so an observer that asks about the
    // connection in response sees the new value. Draining afterwards lets the caller check the
    // registry straight away.
    void postDaemonStatus(bool connected)
    {
        daemonConnected = connected;
        platform::observation::NotificationCenter::defaultCenter().post(
            std::string(KSAudiodStatusDidChangeNotification), daemonObject);
        drainUpdateQueue();
    }
    // The registry is read on the update queue, where its other accesses here take place too.
    // Calling this from that queue would wait on itself.
    size_t registrySize()
    {
        return TNGraphController::updateQueue()->sync([] { return TNGraphController::controllers().size(); });
    }
    // Counts since the debugger's lines were last cleared, not since the last call.
    size_t passes() { return debugLines("TNGraphController updating controllers").size(); }

    std::unique_ptr<TNGraphControlObservers> observers;
    std::shared_ptr<int> daemonObject = std::make_shared<int>(0);
    std::atomic<bool> daemonConnected{true};
    std::atomic<int> stateRequests{0};
    struct Asked {
        std::mutex mutex;
        std::vector<bool> requests;  // Guarded by mutex.
    };
    std::shared_ptr<Asked> asked = std::make_shared<Asked>();
};

// How urgent the recorded requests must be. "coalesced" needs at least one request and no
// immediate one, "immediate" tolerates coalesced ones beside it, and "some" accepts either kind.
// For example, {false, true} satisfies "immediate" and "some" but not "coalesced".
enum class Asks { nothing, coalesced, immediate, some };

void expectAsks(const std::vector<bool>& requests, Asks expected)
{
    const bool anyImmediate = std::find(requests.begin(), requests.end(), true) != requests.end();
    switch (expected) {
    case Asks::nothing:
        EXPECT_TRUE(requests.empty()) << requests.size() << " requests";
        break;
    case Asks::coalesced:
        EXPECT_FALSE(requests.empty());
        EXPECT_FALSE(anyImmediate);
        break;
    case Asks::immediate:
        EXPECT_TRUE(anyImmediate);
        break;
    case Asks::some:
        EXPECT_FALSE(requests.empty());
        break;
    }
}

} // namespace

TEST_F(GraphStartupTest, StartUpAsksOnceForEachInitialSetAndEachLaterChangeSaysWhetherItIsUrgent)
{
    install();
    // The connected devices, the processes and the screen capture; the engine's settings ask for nothing yet.
    const auto initial = take();
    EXPECT_GE(initial.size(), 3U);
    EXPECT_EQ(std::count(initial.begin(), initial.end(), true), 0);
    EXPECT_EQ(observers->observedDevices(), devices.manager->connectedDevices());

    const bool tapsWereOn = engine->tapsEnabled();
    struct Row {
        const char* event;
        std::function<void()> cause;
        Asks asks;
    };
    // The rows run in order on the same devices and build on each other: unmuting needs the mute
    // before it, waking ends the sleep, and the last row is no change only because the first
    // already set 0.25.
    const std::vector<Row> rows = {
        {"a device's volume", [&] { EXPECT_TRUE(device("Speakers")->setVolume(0.25)); }, Asks::coalesced},
        {"a device's mute", [&] { EXPECT_TRUE(device("Speakers")->setMuted(true)); }, Asks::immediate},
        {"a device's unmute", [&] { EXPECT_TRUE(device("Speakers")->setMuted(false)); }, Asks::immediate},
        {"another device's volume", [&] { EXPECT_TRUE(device("Mic", true)->setVolume(0.5)); }, Asks::coalesced},
        {"the engine's taps", [&] { engine->setTapsEnabled(!tapsWereOn); }, Asks::coalesced},
        {"the engine's taps back", [&] { engine->setTapsEnabled(tapsWereOn); }, Asks::coalesced},
        {"screen capture", [] { TNAudioProcessManager::shared()->setHasActiveScreenCapture(true); }, Asks::coalesced},
        {"screen capture ends", [] { TNAudioProcessManager::shared()->setHasActiveScreenCapture(false); }, Asks::coalesced},
        {"will sleep", [] { platform::appkit::Workspace::shared().postWillSleep(); }, Asks::nothing},
        // The engine answers a wake of its own, urgently at times.
        {"did wake", [] { platform::appkit::Workspace::shared().postDidWake(); }, Asks::some},
        {"the same volume again", [&] { device("Speakers")->setVolume(0.25); }, Asks::nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        row.cause();
        expectAsks(take(), row.asks);
    }
}

TEST_F(GraphStartupTest, SleepAndWakeAreToldOnTheUpdateQueue)
{
    install();
    take();
    platform::appkit::Workspace::shared().postWillSleep();
    // The notification only gets the flag's change onto the update queue, so the queue is drained
    // before the flag is read.
    drainUpdateQueue();
    EXPECT_TRUE(TNGraphController::classState().asleep.load());
    platform::appkit::Workspace::shared().postDidWake();
    drainUpdateQueue();
    EXPECT_FALSE(TNGraphController::classState().asleep.load());
}

TEST_F(GraphStartupTest, ADeviceThatLeavesLosesItsStreamAndGetsAFreshOneWhenItComesBack)
{
    install();
    take();
    const auto usb = device("Speakers2");
    ASSERT_TRUE(usb);
    ASSERT_EQ(observers->observedDevices().count(usb), 1U);

    // The world's description is read again so that the device can be added back later exactly as
    // it was first described.
    const auto world = platform::coreaudio::AudioWorldReader::read(kGraphDeviceWorld);
    ASSERT_TRUE(world);
    const auto description = std::find_if(world.value().devices.begin(), world.value().devices.end(),
        [](const auto& entry) { return entry.uid == "Speakers2"; });
    // The iterator is dereferenced when the device is added back, so the test stops here if the
    // entry is not found.
    ASSERT_NE(description, world.value().devices.end());

    devices.hal->removeDevice(devices.id("Speakers2"));
    expectAsks(take(), Asks::coalesced);
    EXPECT_EQ(observers->observedDevices().count(usb), 0U);
    EXPECT_EQ(observers->observedDevices(), devices.manager->connectedDevices());

    devices.hal->addDevice(*description);
    expectAsks(take(), Asks::coalesced);
    const auto back = device("Speakers2");
    ASSERT_TRUE(back);
    EXPECT_EQ(back, usb) << "the manager hands out the same object again";
    ASSERT_EQ(observers->observedDevices().count(back), 1U);
    // The fresh stream hears the device's changes, once each.
    EXPECT_TRUE(back->setMuted(true));
    expectAsks(take(), Asks::immediate);
    EXPECT_TRUE(back->setVolume(0.1));
    expectAsks(take(), Asks::coalesced);
}

TEST_F(GraphStartupTest, TheDaemonsReturnEmptiesTheRegistryOnceWithItsDump)
{
    struct Step {
        bool connected;
        size_t registryAfter;
        // Counted over the whole row, not per step: the lines are cleared once, before the first
        // step.
        size_t dumpsAfter;
        Asks asks;
    };
    struct Row {
        const char* name;
        bool connectedAtStart;
        std::vector<Step> steps;
    };
    // The registry empties only when a connected status follows a disconnected one. In the first
    // row the fourth step takes it from 1 controller to 0 with one dump; the fifth, connected
    // again, adds no second dump.
    const std::vector<Row> rows = {
        {"a daemon that goes and comes back", true,
            {{true, 1, 0, Asks::coalesced}, {false, 1, 0, Asks::nothing}, {false, 1, 0, Asks::nothing},
                {true, 0, 1, Asks::coalesced}, {true, 0, 1, Asks::coalesced}}},
        {"a daemon not there at start", false, {{false, 1, 0, Asks::nothing}, {true, 0, 1, Asks::coalesced}}},
    };
    auto source = std::make_shared<TestSource>("Player");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before installing, so the observers start from this row's connection state.
        daemonConnected = row.connectedAtStart;
        install();
        take();
        debugger()->clearLines();
        auto controller = TNGraphController::make(source, device("Speakers"), false);
        TNGraphController::updateQueue()->sync(
            [&] { TNGraphController::controllers()[ControllerKey::forDevice(source, device("Speakers"))] = controller; });
        // Leaves the registry holding the controller without a second reference from the test.
        controller.reset();
        for (size_t index = 0; index < row.steps.size(); ++index) {
            const Step& step = row.steps[index];
            SCOPED_TRACE(index);
            postDaemonStatus(step.connected);
            EXPECT_EQ(observers->daemonWasDisconnected(), !step.connected);
            EXPECT_EQ(registrySize(), step.registryAfter);
            EXPECT_EQ(debugLines("active controllers:").size(), step.dumpsAfter);
            expectAsks(take(), step.asks);
        }
        observers.reset();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
    }
}

// An output switch is followed by one pass 1.05 s later: none at 1049 ms, one at 1050 ms. Asleep,
// the urgent request and the one-second hold still happen but the pass does not; in a preview none
// of the three does.
TEST_F(GraphStartupTest, SleepHoldsBackThePassThatFollowsAnOutputSwitch)
{
    struct Row {
        const char* name;
        bool asleep;
        bool previews;
        size_t passesAfter;
    };
    const std::vector<Row> rows = {
        {"awake", false, false, 1},
        {"asleep", true, false, 0},
        {"a preview", false, true, 0},
    };
    install();
    take();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNGraphController::classState().asleep = row.asleep;
        TNGraphController::classState().runningForPreviews = row.previews;
        debugger()->clearLines();
        // Clears what the previous row's switch left, so the preview row can show that nothing was
        // written.
        TNAudioProcess::setSystemOutputChangeDate({});
        TNGraphController::classState().systemOutputSwitchHoldUntil = 0;

        // The simulated clock stands still until it is advanced below, so the change date can be
        // compared for equality.
        const auto switchedAt = MonotonicClock::now();
        systemOutputSwitching().send(device("Speakers2"));
        const auto requests = take();
        if (row.previews) {
            EXPECT_EQ(std::count(requests.begin(), requests.end(), true), 0);
            EXPECT_EQ(TNAudioProcess::systemOutputChangeDate(), platform::dispatch::TimePoint());
            EXPECT_EQ(TNGraphController::classState().systemOutputSwitchHoldUntil.load(), 0.0);
        } else {
            // Other observers may ask for coalesced updates meanwhile; the switch asks once, urgently.
            EXPECT_EQ(std::count(requests.begin(), requests.end(), true), 1);
            EXPECT_EQ(TNAudioProcess::systemOutputChangeDate(), switchedAt);
            EXPECT_DOUBLE_EQ(TNGraphController::classState().systemOutputSwitchHoldUntil.load(), TNGraphController::mediaTime() + 1.0);
        }
        devices.world.advance(1049ms);
        drainUpdateQueue();
        EXPECT_EQ(passes(), 0U);
        devices.world.advance(1ms);
        drainUpdateQueue();
        EXPECT_EQ(passes(), row.passesAfter);
        // Two more seconds show that no second pass follows.
        devices.world.advance(2s);
        drainUpdateQueue();
        EXPECT_EQ(passes(), row.passesAfter);
    }
}

TEST_F(GraphStartupTest, TheStateTimerAsksEverySecondAlsoWhileAMenuTracks)
{
    install();
    take();
    // The timer ticks on whole seconds: 1 at 1 s and 3 at 3 s. The 2.5 s of menu tracking add the
    // ticks at 4 s and 5 s.
    devices.world.advance(999ms);
    EXPECT_EQ(stateRequests.load(), 0);
    devices.world.advance(1ms);
    EXPECT_EQ(stateRequests.load(), 1);
    devices.world.advance(2s);
    EXPECT_EQ(stateRequests.load(), 3);
    // A menu tracks: the main loop runs in the event-tracking mode alone.
    RunLoop::main().runInMode(RunLoop::kEventTrackingMode, MonotonicClock::now() + 2500ms);
    EXPECT_EQ(stateRequests.load(), 5);
    observers.reset();
    // A timer still alive would tick three more times here.
    devices.world.advance(3s);
    EXPECT_EQ(stateRequests.load(), 5) << "the timer ends with its observers";
}

// Two deliveries of the connected devices at once, as when the first set comes on
// the installing thread while the manager announces a change on the main thread.
TEST_F(GraphStartupTest, ConnectedDeviceSetsFromTwoThreadsKeepOneStreamPerDevice)
{
    install();
    take();
    const HDXDeviceSet all = devices.manager->connectedDevices();
    HDXDeviceSet fewer = all;
    fewer.erase(device("Speakers2"));
    // The two threads run in opposite phase: in round 0 one delivers the set without Speakers2
    // while the other delivers the full set, then they swap. Over 200 rounds each, the device
    // keeps leaving and returning from both sides.
    auto deliver = [&](const HDXDeviceSet& first, const HDXDeviceSet& second) {
        for (int round = 0; round < 200; ++round)
            observers->connectedDevicesChanged(round % 2 ? first : second);
    };
    std::thread other(deliver, all, fewer);
    deliver(fewer, all);
    // Joined before the last delivery, so the full set is certain to be the final one.
    other.join();
    observers->connectedDevicesChanged(all);
    EXPECT_EQ(observers->observedDevices(), all);
    take();
    EXPECT_TRUE(device("Speakers2")->setMuted(true));
    const auto requests = take();
    // Each stream on the device would make its own immediate request for the mute, so a duplicate
    // would show as 2.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), true), 1) << "one stream for the device, not two";
}
