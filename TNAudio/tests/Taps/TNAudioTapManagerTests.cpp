// TNAudioTapManagerTests: the tap manager's life (model and configuration changes, sleep, stop, invalidation) and its passes on the virtual clock: coalescing, device taps started, silenced and stopped, the final pass, the device walk and its observations.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceReference+TNAudioTap.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcess.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "TNAudioDummyTapRunner.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioTahoeSampleRate.h"
#include "TNAudioTapProcessor.h"
#include "TNTap.h"
#include "TNAudio/tests/Taps/TapManagerTestWorld.h"
#include "platform/AppKit/Workspace.h"
#include "platform/System/OperatingSystemVersion.h"

using namespace std::chrono_literals;

namespace {

// Adds two readers to the shared test world. GoogleTest builds a new fixture for each TEST_F, so a
// test starts with its own world and calls start() itself once its devices are in place.
class TapManager : public ::testing::Test, public TapManagerTestWorld {
protected:
    // The derived destructor's body runs before the base classes are torn down, so the debugger's
    // lines can still be read here. They are printed after a failed ASSERT as well as a failed
    // EXPECT.
    ~TapManager() override
    {
        if (HasFailure()) {
            for (const auto& line : debugger()->lines())
                std::cerr << line << "\n";
        }
    }
    // The model the dummy runner's processor holds.
    float dummyVolume()
    {
        // Stays at -1 when there is no dummy runner, a value none of the expected volumes has, so
        // a missing runner fails the comparison instead of passing for silence.
        float volume = -1;
        // The runner is read on the manager's context queue. The call waits for the block, so the
        // captured local is still alive when it is written.
        tap->contextQueue()->dispatchSync([&] {
            if (tap->dummyRunner())
                volume = tap->dummyRunner()->processor()->model().volume();
        });
        return volume;
    }
    // Gives null for a device without a tap, so tests can use the result as a yes or no and also
    // compare two taps by identity. The map is kept in a local, since find() and end() must refer
    // to the same container.
    std::shared_ptr<TNTap> tapOf(const std::shared_ptr<HDXDevice>& device)
    {
        const auto taps = tap->deviceTaps();
        const auto found = taps.find(device);
        return found == taps.end() ? nullptr : found->second;
    }
};

} // namespace

// Storing a model and passing it to the dummy runner are separate steps. The rows run in order on
// one tap: 1.0 to 1.00005 moves 0.00005 and stays unapplied, 0.5 is applied, and 0.50004 is only
// 0.00004 away, so the runner keeps 0.5.
TEST_F(TapManager, AppliesAModelOnlyPastItsToleranceAndNeverOnceInvalidated)
{
    start();
    ASSERT_FLOAT_EQ(dummyVolume(), 1.0f);
    struct Row { const char* name; float volume; float applied; };
    const Row rows[] = {
        {"a move under 0.0001", 1.00005f, 1.0f},
        {"a move past it", 0.5f, 0.5f},
        {"back within it", 0.50004f, 0.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tap->setModel(model(row.volume));
        EXPECT_FLOAT_EQ(tap->model().volume(), row.volume) << "the model is kept either way";
        EXPECT_FLOAT_EQ(dummyVolume(), row.applied);
    }
    // Held across the invalidation, because the manager gives up its own runner there. Through
    // this pointer the test can still see that the 0.25 set afterwards never reached the
    // processor, which stays at 0.5.
    auto runner = tap->dummyRunner();
    tap->invalidate();
    tap->setModel(model(0.25f));
    EXPECT_FLOAT_EQ(tap->model().volume(), 0.25f);
    EXPECT_EQ(tap->dummyRunner(), nullptr) << "stopping tore the dummy runner down";
    EXPECT_FLOAT_EQ(runner->processor()->model().volume(), 0.5f);
}

// The returned flag tells whether the configuration was taken, not whether a pass follows: an
// equal one returns true without a pass. A refused one leaves the current configuration as it was.
TEST_F(TapManager, TakesAnEqualOrCompatibleConfigurationAndRefusesAnIncompatibleOne)
{
    start();
    // Three seconds take the manager past its initial pass and the final one that follows about
    // 2.5 s later, so the counts below start from a settled state.
    world.advance(3s);
    ASSERT_EQ(passes("initial"), 1u);
    ASSERT_EQ(passes("final"), 1u);

    EXPECT_TRUE(tap->update(applicationConfig()));
    world.advance(50ms);
    EXPECT_EQ(passes("final"), 1u) << "an equal configuration asks for no pass";

    auto system = applicationConfig();
    system.variety = std::string(HDXTapVarietySystem);
    EXPECT_FALSE(tap->update(system));
    EXPECT_EQ(tap->tapConfig().variety, HDXTapVarietyApplication);

    // Only the process list grows and the variety stays the same, which makes this an acceptable
    // change, unlike the system variety above.
    auto more = applicationConfig();
    more.processes.push_back(HDXProcessReferenceWith(std::string("com.example.other"), std::nullopt, true));
    EXPECT_TRUE(tap->update(more));
    EXPECT_EQ(tap->tapConfig().processes.size(), 2u);
    world.advance(50ms);
    EXPECT_EQ(passes("final"), 2u) << "the pass keeps the pending kind, final since the last one";
    EXPECT_EQ(passes("primary"), 0u);

    // After invalidation even the configuration the tap was started with is refused.
    tap->invalidate();
    EXPECT_FALSE(tap->update(applicationConfig()));
}

// The two advances bracket the delay of the final pass: none by 2.4 s, one by 2.6 s. The later 5 s
// show that the chain ends there.
TEST_F(TapManager, RunsOnlyTheInitialPassAfterCreationThenTheFinalOne)
{
    start();
    world.advance(2400ms);
    EXPECT_EQ(passes("initial"), 1u) << "the observations' first values ask for nothing";
    EXPECT_EQ(passes("primary") + passes("final"), 0u);
    world.advance(200ms);
    EXPECT_EQ(passes("final"), 1u);
    world.advance(5s);
    EXPECT_EQ(passes("final"), 1u) << "a final pass asks for no further pass";
}

TEST_F(TapManager, ABurstOfChangesInsideTheDebounceMakesOnePass)
{
    start();
    auto& engine = *TNAudio::shared();
    // Lives outside the lambda so that each call makes a new uid, "Output 1" to "Output 10". A
    // repeated uid would not stand for ten separate devices.
    int plugged = 0;
    struct Row { const char* name; std::function<void(int)> change; };
    // Both kinds of change have to share one debounce. The switch goes on for even i and off for
    // odd i, so every call after the first is a real flip and the tenth leaves it off.
    const Row rows[] = {
        {"outputs plugged in", [&](int) {
             platform::coreaudio::DeviceDescription description;
             description.uid = description.name = "Output " + std::to_string(++plugged);
             platform::coreaudio::DeviceSideDescription side;
             platform::coreaudio::StreamDescription stream;
             // Two channels of 32 bits make the 8 bytes of a frame, and with one frame to a packet
             // the packet size is 8 as well. These fields have to agree if the channel count
             // changes.
             stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
             side.streams.push_back(stream);
             description.output = side;
             hal->addDevice(description);
         }},
        {"the double-capture switch flipped", [&](int i) { engine.setAllowDoubleCapture(i % 2 == 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Lets the passes of the start or of the previous row run out first. Their follow-up final
        // pass would otherwise land in this row's count.
        world.advance(3s);
        debugger()->clearLines();
        // Ten changes 1 ms apart take 10 ms, and the 100 ms afterwards leave time for the single
        // pass they share. A pass per change would give up to ten.
        for (int i = 0; i < 10; ++i) {
            row.change(i);
            world.advance(1ms);
        }
        world.advance(100ms);
        EXPECT_EQ(count(" pass:"), 1u);
    }
    engine.setAllowDoubleCapture(false);
}

TEST_F(TapManager, ThreeRequestsWhileARunIsQueuedMakeOnePassOfTheLastKindNamed)
{
    start();
    world.advance(3s);
    debugger()->clearLines();
    // Occupying the update queue keeps the queued run from starting between the requests. The
    // nullopt names no kind and so leaves the pending one alone, while Primary, named last,
    // replaces Initial.
    tap->updateQueue()->sync([&] {
        tap->scheduleUpdate(TNAudioTapUpdatePass::Initial);
        tap->scheduleUpdate(std::nullopt);
        tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    });
    world.advance(10ms);
    EXPECT_EQ(count(" pass:"), 1u);
    EXPECT_EQ(passes("primary"), 1u);
}

// A request made asleep is dropped as a pass but its kind is remembered. Waking asks for a pass
// without naming a kind, and so a primary one runs.
TEST_F(TapManager, SkipsPassesAsleepAndPassesAgainOnWaking)
{
    start();
    world.advance(3s);
    debugger()->clearLines();
    auto& workspace = platform::appkit::Workspace::shared();
    workspace.postWillSleep();
    // The sleep notice has to be handled before the request is made, or the pass could run as if
    // the machine were awake.
    world.runUntilIdle();
    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_EQ(count(" skipping update due to sleep"), 1u);
    EXPECT_EQ(count(" pass:"), 0u);

    workspace.postDidWake();
    world.advance(10ms);
    EXPECT_EQ(count(" skipping update due to sleep"), 1u) << "awake before the pass it asks for";
    EXPECT_EQ(passes("primary"), 1u) << "the pending kind";
}

// stop() empties the map at once, while the tap itself ends a second later with its leadout set to
// zero. Unlike invalidate(), it leaves the manager able to run passes and build taps again.
TEST_F(TapManager, StopEndsEveryDeviceTapOnceAndPassesMayStartThemAgain)
{
    start();
    const auto speakers = this->speakers();
    ASSERT_TRUE(tapOf(speakers));
    // Owning the old tap allows it to be watched after it has left the map. It also keeps its
    // address in use, so the inequality at the end really means another object.
    const auto running = tapOf(speakers);
    tap->stop();
    EXPECT_TRUE(tap->deviceTaps().empty());
    EXPECT_EQ(count(" stopping tap:"), 1u);
    EXPECT_TRUE(running->isStopPending());
    EXPECT_EQ(running->config().leadout(), 0.0);
    tap->stop();
    EXPECT_EQ(count(" stopping tap:"), 1u) << "no device tap left to stop";
    world.advance(1100ms);
    EXPECT_FALSE(running->isStopPending()) << "stopped a second later";

    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_TRUE(tapOf(speakers)) << "observation goes on after a stop";
    EXPECT_NE(tapOf(speakers), running) << "a new tap";
}

// Timeline counted from the request: at 1 ms the tap is gone from the map and silent, at 1901 ms
// its stop is still pending, at 2101 ms it has stopped, and at 2601 ms the pending kind has become
// final.
TEST_F(TapManager, ADroppedDeviceIsSilencedAtOnceStoppedLaterAndSettledByAFinalPass)
{
    start();
    world.advance(3s);
    const auto speakers = this->speakers();
    const auto previous = tapOf(speakers);
    ASSERT_TRUE(previous);
    debugger()->clearLines();

    // With taps disabled a pass finds no targets, so the speakers' tap is dropped although the
    // device itself is still connected.
    TNAudio::shared()->setTapsEnabled(false);
    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(1ms);
    EXPECT_FALSE(tapOf(speakers)) << "out of the device taps at once";
    EXPECT_EQ(count(" updating tracked devices.\nnew:[]\nremoved:[Speakers] \nignored:[]"), 1u);
    // One copy of the configuration serves both checks, so the player volumes and the leadout are
    // read from the same state.
    const HDXTapConfig silenced = previous->config();
    for (const auto& player : silenced.players())
        EXPECT_EQ(player.volume(), 0.0);
    EXPECT_EQ(silenced.leadout(), 0.0);
    EXPECT_EQ(count(" after:2s"), 1u);
    EXPECT_TRUE(previous->isStopPending());
    world.advance(1900ms);
    EXPECT_TRUE(previous->isStopPending());
    EXPECT_EQ(tap->pendingPass(), TNAudioTapUpdatePass::Primary);
    world.advance(200ms);
    EXPECT_FALSE(previous->isStopPending()) << "stopped 2 s after the pass";
    world.advance(500ms);
    EXPECT_EQ(tap->pendingPass(), TNAudioTapUpdatePass::Final) << "a final pass 2.5 s after the primary one";
}

// Changing the default output gives two taps for a while: the new default gets its own in the
// primary pass, and the old one goes only in the final pass, with a stop 1 s later.
TEST_F(TapManager, AFormerDefaultKeepsItsTapThroughThePrimaryPassAndLosesItInTheFinalOne)
{
    auto headphones = addOutput("Headphones");
    start();
    world.advance(3s);
    const auto speakers = this->speakers();
    const auto previous = tapOf(speakers);
    ASSERT_TRUE(previous);
    debugger()->clearLines();

    hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, lastAddedID);
    // Stops the clock as soon as the primary pass shows up, within 1 s at most. The 2.5 s to the
    // final pass are then counted from that pass and not from the device change.
    ASSERT_TRUE(world.advanceUntil([&] { return passes("primary") > 0; }, 1s));
    EXPECT_TRUE(tapOf(headphones));
    EXPECT_EQ(tapOf(speakers), previous) << "still tapped while its tap may carry the switch";
    world.advance(2500ms);
    // At least one is enough, since a change of default may ask for more than one round of passes.
    EXPECT_GE(passes("final"), 1u);
    EXPECT_FALSE(tapOf(speakers));
    EXPECT_EQ(count(" after:1s"), 1u);
    EXPECT_TRUE(previous->isStopPending());
    world.advance(1100ms);
    EXPECT_FALSE(previous->isStopPending());
}

// Differs from a primary pass in two ways: the dropped tap is stopped after 1 s instead of 2 s,
// and no other pass is queued behind it.
TEST_F(TapManager, AFinalPassStopsWhatIsLeftAfterASecondAndAsksForNoFurtherPass)
{
    start();
    world.advance(3s);
    const auto speakers = this->speakers();
    const auto previous = tapOf(speakers);
    ASSERT_TRUE(previous);
    debugger()->clearLines();
    TNAudio::shared()->setTapsEnabled(false);
    tap->scheduleUpdate(TNAudioTapUpdatePass::Final);
    // The pass is recognised by its stopping lines here. Together with the next second this makes
    // 1.1 s, just past the delay of the stop.
    world.advance(100ms);
    EXPECT_EQ(passes("final"), 0u) << "no targets, so no source line";
    EXPECT_FALSE(tapOf(speakers));
    EXPECT_EQ(count(" stopping tap:"), 1u);
    EXPECT_EQ(count(" after:1s"), 1u);
    world.advance(1s);
    EXPECT_FALSE(previous->isStopPending());
    debugger()->clearLines();
    world.advance(5s);
    EXPECT_EQ(count(" Updating tracked devices") + count("skipping"), 0u);
    EXPECT_TRUE(debugger()->lines().empty()) << "nothing ran after the final pass";
}

// The six-channel output is added before the start, so the first pass already knows of it. The
// dummy runner must still come out with two channels, as no target lends it a channel count.
TEST_F(TapManager, WithoutTargetsBuildsNoTapAndKeepsATwoChannelDummyRunner)
{
    addOutput("Interface", 6);
    TNAudio::shared()->setTapsEnabled(false);
    start();
    EXPECT_TRUE(tap->deviceTaps().empty());
    uint32_t channels = 0;
    // Zero stands for a missing runner, so the check for two channels also proves that the runner
    // exists.
    tap->contextQueue()->dispatchSync([&] { channels = tap->dummyRunner() ? tap->dummyRunner()->channels() : 0; });
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(count(" source:"), 0u);
}

TEST_F(TapManager, ADelayedStartIsMadeImmediateOnceAndNotArmedAgain)
{
    // A quiet default output with nothing of the source playing: the tap waits 10 s.
    start();
    const auto speakers = this->speakers();
    const auto pending = tapOf(speakers);
    ASSERT_TRUE(pending);
    EXPECT_EQ(count(" tap start Speakers->Player schecduled for 10.00 seconds from now"), 1u);
    EXPECT_TRUE(pending->isStartPending());
    // Kept to show whether a later pass arms the start anew, which the log count alone would not
    // tell.
    const auto armedFor = pending->startDate();

    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_EQ(pending->startDate(), armedFor) << "still 10 s: not armed again";
    EXPECT_EQ(count(" reschecduled to immediate"), 0u);

    tap->setModel(model(0.5f));  // a quiet source's tap is wanted at once
    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_EQ(count(" tap start Speakers->Player reschecduled to immediate"), 1u);
    EXPECT_FALSE(pending->isStartPending()) << "started";
    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_EQ(count(" reschecduled to immediate"), 1u) << "a started tap is left alone";
}

// The observed set follows the device list both ways, and the walk logs only when something in it
// changed. The first set is a copy, so later checks ask the tap again.
TEST_F(TapManager, ObservesConnectedOutputsOnlyAndForgetsThoseThatLeave)
{
    start();
    const auto speakers = this->speakers();
    auto observed = tap->observedDevices();
    EXPECT_TRUE(observed.count(speakers));
    EXPECT_FALSE(observed.count(microphone())) << "an input";
    EXPECT_EQ(count(" Updating tracked devices"), 1u);

    auto headphones = addOutput("Headphones");
    world.advance(100ms);
    EXPECT_TRUE(tap->observedDevices().count(headphones));
    ASSERT_TRUE(hal->removeDevice(lastAddedID));
    world.advance(100ms);
    EXPECT_FALSE(tap->observedDevices().count(headphones));

    debugger()->clearLines();
    tap->scheduleUpdate(TNAudioTapUpdatePass::Primary);
    world.advance(10ms);
    EXPECT_EQ(count(" Updating tracked devices"), 0u) << "nothing changed: the walk is silent";
}

// Where the change happens decides both the kind of pass and its delay. The second row checks at
// 15 ms that nothing has run, then at 35 ms that the 16 ms wait is over.
TEST_F(TapManager, ASampleRateChangeAsksForAnInitialPassOnTheDefaultAndAFinalOneElsewhere)
{
    auto headphones = addOutput("Headphones");
    start();
    world.advance(3s);
    struct Row { const char* name; AudioObjectID device; const char* pass; std::chrono::milliseconds before; };
    const Row rows[] = {
        {"the default at subscription, at once", speakersID, "initial", 0ms},
        {"another device, after 16 ms", lastAddedID, "final", 15ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        world.advance(3s);
        debugger()->clearLines();
        // 'nsrt' is Core Audio's nominal sample rate. Storing the new value and announcing it are
        // separate calls, and the value goes first so that a listener reading it back finds 44100.
        const AudioObjectPropertyAddress rate{kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0};
        hal->setProperty(row.device, rate, platform::coreaudio::HALPropertyStore::float64(44100));
        hal->propertiesChanged(row.device, {rate});
        world.advance(row.before);
        // Skipped for the default device, where the pass is due at once and may already have run.
        if (row.before.count() > 0) {
            EXPECT_EQ(count(" pass:"), 0u);
        }
        world.advance(20ms);
        EXPECT_GE(passes(row.pass), 1u);
    }
}

TEST_F(TapManager, RefreshesPlayersOnlyPastTheirThreshold)
{
    // A software volume: the player's volume is its square.
    auto headphones = addOutput("Headphones");
    // Played on the headphones from the speakers: the speakers' tap mutes there and plays to them.
    start(applicationConfig({headphones}));
    const auto speakersTap = tapOf(speakers());
    ASSERT_TRUE(speakersTap);
    ASSERT_EQ(speakersTap->config().players().size(), 1u);
    ASSERT_DOUBLE_EQ(speakersTap->config().players().front().volume(), 1.0);
    struct Row { const char* name; double volume; double sent; };
    const Row rows[] = {
        {"0.00005 down, kept", 0.99995, 1.0},
        {"0.0002 down, sent", 0.9998, 0.9998},
        {"half", 0.25, 0.25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The root undoes the squaring: for 0.25 the device is set to 0.5, and the player gets 0.5
        // * 0.5.
        setSVKVolume(*headphones, std::sqrt(row.volume));
        world.advance(50ms);
        EXPECT_NEAR(speakersTap->config().players().front().volume(), row.sent, 1e-6);
    }
}

// Needs devices but no tap, so it makes its own world instead of using the fixture. A uid that
// matches no device resolves to the dummy output and not to null.
TEST(TapDeviceReference, ResolvesVirtualReferencesToTheSystemDevicesAndVanishedOnesToPlaceholders)
{
    TapManagerTestWorld world;
    auto& manager = *HDXDeviceManager::sharedDeviceManager();
    EXPECT_EQ(resolved(HDXDeviceReference::initWithVirtualDefaultInputDevice()), currentSystemInput(manager));
    EXPECT_EQ(resolved(HDXDeviceReference::initWithVirtualDefaultOutputDevice()), currentSystemOutput(manager));
    EXPECT_EQ(resolved(HDXDeviceReference::initWithVirtualSoundEffectsDevice()), currentSystemOutput(manager))
        << "alerts follow the output";
    auto gone = HDXDeviceReference::initWithDeviceUID("Gone", false);
    ASSERT_TRUE(gone);
    EXPECT_EQ(resolved(*gone), dummySystemOutput());
    EXPECT_EQ(resolved(HDXReference(*world.speakers(), false)), world.speakers());
}

// The mode is on only while a device is being moved to another rate, but the memory of it stays.
// The configured leadout of 5.0 still reads as 0.0 at the end.
TEST_F(TapManager, RemembersThatItMatchedSampleRatesOnceAndKeepsLeadoutsAtZero)
{
    using platform::system::OperatingSystemVersion;
    // The version and the default are process-wide settings, so the last two lines set both back
    // with nullopt.
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{26, 0, 0});
    TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, platform::foundation::Value(true));
    platform::coreaudio::DeviceDescription description;
    description.uid = description.name = "Playing";
    // The device runs at 44100 and also lists 48000. Without the second rate it could not be moved
    // to the system output's.
    description.sampleRate = 44100;
    description.sampleRates = {{44100, 44100}, {48000, 48000}};
    platform::coreaudio::DeviceSideDescription side;
    platform::coreaudio::StreamDescription stream;
    stream.format = {44100, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    description.output = side;
    hal->addDevice(description);
    world.advance(100ms);
    addAudioProcess(401, "Player", kPlayerBundleID, {}, {"Playing"}, false, true);
    const auto reference = player();
    // The tap is created only once the process list shows the player active on this device.
    // Otherwise the first pass could find nothing to match and the mode would not switch on.
    ASSERT_TRUE(world.advanceUntil([&] {
        const auto playing = device("Playing");
        for (const auto& process : HDXProcessManager::sharedProcessManager()->processesWithReference(&reference)) {
            if (process->activeDevices().count(playing) && isActive(playing))
                return true;
        }
        return false;
    }, 1s));

    auto config = applicationConfig();
    config.leadout = 5.0;
    // Created here without start(), so that the sink is attached before the clock moves. It then
    // records the initial false, the true of the first pass and the false of a later one.
    tap = TNAudioTap::create(config, model());
    std::vector<bool> states;
    auto token = tap->isTahoeCompatibilityModeActivePublisher().sink([&](bool active) { states.push_back(active); });
    world.advance(3s);
    // The first pass moved the device to the system output's rate; the passes after it had nothing to move.
    EXPECT_EQ(device("Playing")->sampleRate(), 48000);
    EXPECT_EQ(states, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(tap->compatibilityModeFlags().isEmpty());
    EXPECT_TRUE(tap->hasEverEnabledTahoeCompatibilityMode()) << "never cleared";
    EXPECT_EQ(tap->leadout(*speakers()), 0.0);
    // The sink writes to a local by reference, so it is cut off before that local goes away.
    token.cancel();
    OperatingSystemVersion::setCurrent(std::nullopt);
    TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, std::nullopt);
}
