// VolumeControllerTests: the shared volume rules (clamp, silence mutes, fades, the user's gesture, the timed mute,
// the smoothing hint, the VoiceOver question), a controller bound to a device, and the constrain helper.
#include "VolumeController.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "MWVoiceOver.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNDeviceMaxVolume.h"
#include "VoiceOverEnvironment.h"
#include "VolumeEnvironment.h"
#include "platform/AppKit/Application.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Event.h"
#include "HDXDeviceManager.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/ObservationTracking.h"

using namespace std::chrono_literals;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A world with one output whose volume and mute the controller drives, and a second one to switch to.
const char* kDeviceWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Focal Audio", "modelUID": "Duo:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": 0.25}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

// The environment a test sets, emptied again at its end, with the sounds it was asked to play.
class VolumeControllerTest : public ::testing::Test {
protected:
    // The recorder captures this fixture, so the destructor has to replace the shared environment
    // before the list of sounds goes away.
    VolumeControllerTest()
    {
        VolumeEnvironment::shared().playHotkeySound = [this](const std::string& name) { sounds.push_back(name); };
    }
    // Undoes everything a test may have left in shared state: a held button, VoiceOver and both
    // environments with their closures, many of which capture a test's locals. The queue is
    // drained last, so that leftover work runs with the environments already reset, and while the
    // world still exists, since members are destroyed only after this body.
    ~VolumeControllerTest() override
    {
        platform::appkit::Pointer::release(0);
        MWSetVoiceOverActive(false);
        VolumeEnvironment::shared() = VolumeEnvironment();
        VoiceOverEnvironment::shared() = VoiceOverEnvironment();
        world.runUntilIdle();
    }

    // Whether `change` announces the key that `read` reads.
    static bool announces(const std::function<void()>& read, const std::function<void()>& change)
    {
        // The flag is read as soon as the change returns. An announcement that travels through the
        // queue is therefore seen only when the change itself runs the world, as the device-bound
        // test does.
        bool announced = false;
        platform::observation::withObservationTracking(read, [&] { announced = true; });
        change();
        return announced;
    }

    // The device manager starts only where a test binds a controller to a device.
    devices_test::DeviceTestWorld devices{kDeviceWorld, false};
    // A reference into the device world, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    platform::testing::World& world = devices.world;
    std::vector<std::string> sounds;
};

// Fixes the starting state that the other tests build on, such as the volume of 1.0 they lower and
// the unmuted state they change.
TEST_F(VolumeControllerTest, ANewControllerStartsAtUnityUnmutedWithALimitOfFour)
{
    VolumeController controller;
    EXPECT_EQ(controller.volume(), 1.0);
    EXPECT_FALSE(controller.muted());
    EXPECT_EQ(controller.effectiveVolume(), 1.0);
    EXPECT_EQ(controller.limit(), 4.0);
    EXPECT_EQ(controller.userSetVolume(), 1.0);
    EXPECT_EQ(controller.rangeMin(), 0.0);
    EXPECT_EQ(controller.rangeMax(), 1.0);
    EXPECT_EQ(controller.tapVolume(), 1.0);
    EXPECT_EQ(controller.routeVolume(), 1.0);
    EXPECT_FALSE(controller.volumeFade());
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());
    EXPECT_FALSE(controller.muteTimer()->active.get());
    EXPECT_FALSE(controller.uuid().empty());
    EXPECT_NE(controller.uuid(), VolumeController().uuid());
}

// Each row sets up a fresh controller, makes one request and checks four results together: the
// stored volume, the mute, how often the volume was applied and the fade.
TEST_F(VolumeControllerTest, AVolumeIsClampedToTheRangeAndMutesAtOrBelowTheThreshold)
{
    struct Row {
        const char* name;
        double from;
        bool mutedBefore;
        double requested;
        double stored;
        bool muted;
        bool fade;
    };
    // The mute threshold is 0.001 inclusive, so 0.001 mutes and 0.0011 does not. A step of
    // 0.00005, as from 0.5 to 0.50005, is stored but counts as no real change: it neither touches
    // the mute nor records a fade. That holds even when the step lands on the threshold, as from
    // 0.00105 to 0.001. NaN is refused outright and the old volume stays.
    const Row rows[] = {
        {"above the range", 0.5, false, 1.5, 1.0, false, true},
        {"below the range mutes", 0.5, false, -0.2, 0.0, true, true},
        {"raised again unmutes", 0.0, true, 0.5, 0.5, false, true},
        {"at the threshold mutes", 0.5, false, 0.001, 0.001, true, true},
        {"just above the threshold does not", 0.5, false, 0.0011, 0.0011, false, true},
        {"a negligible change leaves the mute alone", 0.5, true, 0.50005, 0.50005, true, false},
        {"a negligible change to silence mutes nothing", 0.00105, false, 0.001, 0.001, false, false},
        {"not a number changes nothing", 0.5, false, kNaN, 0.5, false, false},
        {"not a number keeps a mute", 0.5, true, kNaN, 0.5, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VolumeController controller;
        // The volume comes before the mute because a volume change can itself mute or unmute. The
        // other way round, going from 1.0 to 0.5 would lift the mute that a row asks for.
        controller.setVolume(row.from);
        controller.setMuted(row.mutedBefore);
        // Setting up the row may already have left a fade or none, so rows without a new fade are
        // compared with this value and not with an empty one.
        const std::optional<TNVolumeFade> fadeBefore = controller.volumeFade();
        int applied = 0;
        // The original closure is kept and called from the counting one, because it does the
        // actual storing. Without that call the volume would never change.
        auto apply = controller.setVolumeClosure;
        controller.setVolumeClosure = [&](double value) {
            ++applied;
            apply(value);
        };
        // Moves the clock past the set-up, so a fade whose start equals the present media time can
        // only come from the request below.
        world.advance(1s);
        TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.25, [&] { controller.setVolume(row.requested); });
        EXPECT_DOUBLE_EQ(controller.volume(), row.stored);
        EXPECT_EQ(controller.muted(), row.muted);
        // A negligible change is still applied exactly once; only NaN stops before the closure is
        // reached.
        EXPECT_EQ(applied, std::isnan(row.requested) ? 0 : 1);
        if (row.fade) {
            ASSERT_TRUE(controller.volumeFade());
            EXPECT_EQ(controller.volumeFade()->start, VolumeController::mediaTime());
            EXPECT_EQ(controller.volumeFade()->duration, 0.25);
        } else {
            EXPECT_EQ(controller.volumeFade(), fadeBefore) << "no fade recorded";
        }
    }
}

// A duration of zero removes the fade left by the earlier change instead of recording one of no
// length or keeping the old one.
TEST_F(VolumeControllerTest, WithoutSmoothingAVolumeChangeClearsTheFade)
{
    VolumeController controller;
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.5, [&] { controller.setVolume(0.5); });
    ASSERT_TRUE(controller.volumeFade());
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0, [&] { controller.setVolume(0.8); });
    EXPECT_FALSE(controller.volumeFade());
}

// Each check reads one property and then changes something that it depends on, which need not be
// the property itself: the effective volume is announced by a mute change, and the user's volume
// by a change of the limit.
TEST_F(VolumeControllerTest, VolumeAndMuteChangesAreAnnouncedToTheirReaders)
{
    VolumeController controller;
    EXPECT_TRUE(announces([&] { (void)controller.volume(); }, [&] { controller.setVolume(0.4); }));
    EXPECT_TRUE(announces([&] { (void)controller.muted(); }, [&] { controller.setMuted(true); }));
    EXPECT_TRUE(announces([&] { (void)controller.effectiveVolume(); }, [&] { controller.setMuted(false); }));
    // The volume is 0.4 at this point, so lowering the limit from 4.0 to 0.2 brings the user's
    // volume down from 0.4 to 0.2, although the volume itself was not set.
    EXPECT_TRUE(announces([&] { (void)controller.userSetVolume(); }, [&] { controller.setLimit(0.2); }));
    EXPECT_FALSE(announces([&] { (void)controller.limit(); }, [&] { controller.setLimit(0.2); })) << "an equal limit is stored silently";
    EXPECT_EQ(controller.userSetVolume(), 0.2) << "at most the limit";
}

// The hint can end in two ways: its own time runs out, or a mute uses it up. An unmute is neither.
TEST_F(VolumeControllerTest, TheSmoothingHintLastsItsTimeAndEndsWithAMute)
{
    VolumeController controller;
    controller.prepareMuteSmoothing(2.0);
    EXPECT_EQ(controller.pendingMuteSmoothingDuration(), 2.0);
    controller.setMuted(false);
    // One millisecond short of the two seconds the hint is still there, and the next millisecond
    // ends it.
    world.advance(1999ms);
    EXPECT_EQ(controller.pendingMuteSmoothingDuration(), 2.0) << "an unmute leaves it";
    world.advance(1ms);
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());

    std::optional<double> seenByTheMute;
    // Wraps the closure that makes the mute, to look at the hint at the moment of muting. It must
    // still be set then, and be cleared only after the closure has returned.
    controller.setMute = [&, apply = controller.setMute](bool muted) {
        seenByTheMute = controller.pendingMuteSmoothingDuration();
        apply(muted);
    };
    controller.prepareMuteSmoothing(0.5);
    controller.setMuted(true);
    EXPECT_EQ(seenByTheMute, 0.5) << "what the mute triggers sees it";
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration()) << "gone once the mute is made";
    // Passes the half second at which the used hint would have run out, to show that its expiry
    // changes nothing afterwards.
    world.advance(1s);
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());
}

// Follows a timed mute through the same closure as a mute by hand, recording with each call the
// smoothing hint in force. The ramps are 0.1 seconds into the mute and 2.0 seconds out of it.
TEST_F(VolumeControllerTest, TheMuteTimerMutesWithAShortRampAndUnmutesWithALongOne)
{
    VolumeController controller;
    std::vector<std::pair<bool, std::optional<double>>> mutes;
    controller.setMute = [&, apply = controller.setMute](bool muted) {
        mutes.emplace_back(muted, controller.pendingMuteSmoothingDuration());
        apply(muted);
    };
    controller.muteTimer()->start(10);
    // The timer mutes through the queue, so the mute is visible only after the world has run; the
    // ten seconds do not pass here.
    world.runUntilIdle();
    ASSERT_TRUE(controller.muted());
    EXPECT_EQ(mutes.back().second, 0.1);
    world.advance(10s);
    EXPECT_FALSE(controller.muted());
    EXPECT_EQ(mutes.back().second, 2.0);
    world.advance(1999ms);
    EXPECT_EQ(controller.pendingMuteSmoothingDuration(), 2.0) << "the unmute's ramp stays for graph control";
    world.advance(1ms);
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());
    EXPECT_TRUE(sounds.empty()) << "a timed mute plays no sound";

    controller.muteTimer()->start(10);
    world.runUntilIdle();
    ASSERT_TRUE(controller.muted());
    controller.setMuted(false);
    EXPECT_FALSE(controller.muteTimer()->active.get()) << "an unmute by hand ends the timer";
    // Counted after the unmute by hand, which goes through the closure as well. Any further entry
    // could come only from the timer, and the 20 seconds below go well past its ten.
    const size_t before = mutes.size();
    world.advance(20s);
    EXPECT_EQ(mutes.size(), before) << "the timer's end finds the item unmuted";
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());
}

// Separates two effects of a user's change: the volume is set immediately, while the callback
// hears one level only, once the gesture has settled.
TEST_F(VolumeControllerTest, AUsersGestureIsToldOnceAfterTheButtonIsReleased)
{
    VolumeController controller;
    // Half volume on the route makes the told level differ from the set one: 0.8 is told as 0.4,
    // 0.3 as 0.15 and 0.6 as 0.3. Halving is exact in binary, so comparing for equality is sound.
    controller.routeVolume = [] { return 0.5; };
    std::vector<double> told;
    controller.userSetVolumeCB = [&](double level) { told.push_back(level); };

    platform::appkit::Pointer::press(0);
    controller.setUserSetVolume(0.6);
    controller.setUserSetVolume(0.8);
    world.advance(1s);
    EXPECT_TRUE(told.empty()) << "nothing while the button is held";
    EXPECT_EQ(controller.volume(), 0.8) << "the volume itself follows at once";
    platform::appkit::Pointer::release(0);
    // The level has to be told by 100 ms after the release; nothing is checked between the two
    // steps.
    world.advance(99ms);
    world.advance(1ms);
    EXPECT_EQ(told, std::vector<double>{0.4}) << "the last value times the route's volume";

    told.clear();
    // No button is held now, so both changes fall into the same turn of the queue and the second
    // replaces the first before anyone is told.
    controller.setUserSetVolume(0.2);
    controller.setUserSetVolume(0.3);
    world.runUntilIdle();
    EXPECT_EQ(told, std::vector<double>{0.15}) << "keyed changes at the next turn, the later one alone";

    told.clear();
    // Both conditions have to hold to keep a change from the callback: the slider is being
    // adjusted and Shift is down. The volume still moves to 0.7.
    VolumeEnvironment::shared().sliderIsAdjusting = [] { return true; };
    VolumeEnvironment::shared().modifiersPressed = [] { return VolumeController::kShiftKeyMask; };
    controller.setUserSetVolume(0.7);
    world.advance(1s);
    EXPECT_EQ(controller.volume(), 0.7);
    EXPECT_TRUE(told.empty()) << "Shift on an adjusting slider tells nobody";
    // Shift stays down and only the slider's state changes. The callback then hears 0.6 times 0.5,
    // and the 0.7 withheld before is not delivered late.
    VolumeEnvironment::shared().sliderIsAdjusting = [] { return false; };
    controller.setUserSetVolume(0.6);
    world.runUntilIdle();
    EXPECT_EQ(told, std::vector<double>{0.3}) << "Shift alone does not hold it back";
}

// The callback is told after a delay, so the wait for the release must not keep the controller
// alive or use it once it is gone.
TEST_F(VolumeControllerTest, AControllerGoneBeforeTheReleaseTellsNobody)
{
    std::vector<double> told;
    {
        auto controller = std::make_shared<VolumeController>();
        controller->userSetVolumeCB = [&](double level) { told.push_back(level); };
        platform::appkit::Pointer::press(0);
        controller->setUserSetVolume(0.5);
        // Lets the wait get under way with the button still down; the controller is then destroyed
        // at the end of this block, before the release.
        world.advance(200ms);
    }
    platform::appkit::Pointer::release(0);
    world.advance(1s);
    EXPECT_TRUE(told.empty());
}

// An explicit choice of sound wins over the item's own setting, which counts only when the choice
// is unset. Which sound is played depends on the state after the request, so a mute that the user
// declines plays "unmute".
TEST_F(VolumeControllerTest, TheMuteSoundFollowsTheChoiceAndTheStateAfterwards)
{
    struct Row {
        const char* name;
        bool mute;
        std::optional<bool> sound;
        bool playsSFX;
        bool voiceOverDeclines;
        std::vector<std::string> played;
    };
    const Row rows[] = {
        {"unset, the item plays none", true, std::nullopt, false, false, {}},
        {"unset, the item plays its sounds", true, std::nullopt, true, false, {"mute"}},
        {"asked for", true, true, false, false, {"mute"}},
        {"refused", true, false, true, false, {}},
        {"an unmute", false, true, false, false, {"unmute"}},
        {"a declined mute", true, true, false, true, {"unmute"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sounds.clear();
        VolumeController controller;
        // Starts from the opposite state, so the request is a real change. This call goes around
        // the user's path and adds no sound, or the rows that expect none would fail.
        controller.setMuted(!row.mute);
        controller.playsSFX = row.playsSFX;
        // The question needs both a name to show and VoiceOver running; response 0 then picks
        // "Cancel".
        if (row.voiceOverDeclines) {
            controller.VOMuteRejection = "Music";
            MWSetVoiceOverActive(true);
            platform::appkit::Application::shared().setAlertResponse(0);
        }
        controller.setUserMuted(row.mute, row.sound);
        EXPECT_EQ(sounds, row.played);
        MWSetVoiceOverActive(false);
    }
}

// Goes through the user's mute property, which asks only when three things come together: it is a
// mute, VoiceOver is running and the item has a name.
TEST_F(VolumeControllerTest, AMuteUnderVoiceOverIsAskedForFirst)
{
    platform::appkit::Application& application = platform::appkit::Application::shared();
    // The application object is shared and keeps its alerts, so the test counts from what is
    // already there.
    const size_t alertsBefore = application.alerts().size();
    VolumeController controller;
    controller.VOMuteRejection = "Music";

    controller.setUserSetMuted(true);
    EXPECT_TRUE(controller.muted()) << "without VoiceOver at once";
    EXPECT_EQ(application.alerts().size(), alertsBefore) << "no alert without VoiceOver";
    controller.setUserSetMuted(false);

    MWSetVoiceOverActive(true);
    // The response is an index into the alert's buttons, "Cancel" at 0 and "Mute" at 1.
    application.setAlertResponse(0);
    controller.setUserSetMuted(true);
    EXPECT_FALSE(controller.muted()) << "\"Cancel\"";
    application.setAlertResponse(1);
    controller.setUserSetMuted(true);
    EXPECT_TRUE(controller.muted()) << "\"Mute\"";
    controller.setUserSetMuted(false);
    EXPECT_FALSE(controller.muted());
    // Two mutes were requested under VoiceOver and each asked once, the declined one too. The
    // unmutes before and after add nothing.
    const std::vector<platform::appkit::AlertRecord> alerts = application.alerts();
    ASSERT_EQ(alerts.size(), alertsBefore + 2) << "an unmute never asks";
    EXPECT_EQ(alerts.back().messageText, "Are you sure you want to mute \u201CMusic\u201D?");
    EXPECT_EQ(alerts.back().informativeText, "Muting will silence all VoiceOver reading.");
    EXPECT_EQ(alerts.back().buttons, (std::vector<std::string>{"Cancel", "Mute"}));
    EXPECT_EQ(alerts.back().style, "informational");

    // VoiceOver is still on here, so the missing name alone is what keeps the question away.
    VolumeController unnamed;
    unnamed.setUserSetMuted(true);
    EXPECT_TRUE(unnamed.muted()) << "an item without a name never asks";
    EXPECT_EQ(application.alerts().size(), alertsBefore + 2);
    application.setAlertResponse(0);
}

// Covers the path on which the question is put off: the request closes the menu and returns
// unmuted, and the alert and the mute follow on a later turn of the queue.
TEST_F(VolumeControllerTest, AMuteAskedForWhileAMenuIsOpenWaitsForTheMenuToClose)
{
    MWSetVoiceOverActive(true);
    int openMenus = 1;
    // Reports whether a menu was open and marks it closed in the same step, so a second call
    // answers false and the question is not put off again.
    VoiceOverEnvironment::shared().closeTrackedMenus = [&] { return std::exchange(openMenus, 0) > 0; };
    platform::appkit::Application::shared().setAlertResponse(1);
    VolumeController controller;
    controller.VOMuteRejection = "Music";
    // Five seconds is far longer than the wait for the menu, so the hint's absence at the end is
    // the work of the delayed mute and not of its expiry.
    controller.prepareMuteSmoothing(5);
    controller.setUserSetMuted(true);
    EXPECT_EQ(openMenus, 0) << "the menu was closed";
    EXPECT_FALSE(controller.muted()) << "nothing before the question";
    world.runUntilIdle();
    EXPECT_TRUE(controller.muted()) << "muted once the user agreed";
    EXPECT_FALSE(controller.pendingMuteSmoothingDuration());
    platform::appkit::Application::shared().setAlertResponse(0);
}

// The interval is half open: a fade that starts at 100.0 and lasts 0.5 seconds runs at 100.4 and
// is over at exactly 100.5.
TEST_F(VolumeControllerTest, AFadeRunsUntilItsDurationHasPassed)
{
    const TNVolumeFade fade{100.0, 0.5};
    EXPECT_TRUE(fade.isRunning(100.0));
    EXPECT_TRUE(fade.isRunning(100.4));
    EXPECT_FALSE(fade.isRunning(100.5));
}

// Infinity gives 0 and not the maximum, unlike a finite value that is too large, where 2 becomes
// 1. A maximum that is NaN or negative gives 0 whatever the volume. This differs from setting a
// controller's volume, where NaN keeps the old value.
TEST_F(VolumeControllerTest, ConstrainMapsWhatIsNotAVolumeToSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float volume, max, expected;
    };
    const Row rows[] = {
        {"infinity", inf, 1, 0},
        {"not a number", nan, 1, 0},
        {"negative", -1, 1, 0},
        {"within", 0.5f, 1, 0.5f},
        {"above the maximum", 2, 1, 1},
        {"a maximum that is not a number", 0.5f, nan, 0},
        {"a negative maximum", 0.5f, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VolumeController::constrainVolumeWithVol(row.volume, row.max), row.expected);
    }
}

// Adds a running device manager to the fixture. The shared manager is reset before the devices
// start, so that no test works with one left by an earlier test.
class BoundVolumeControllerTest : public VolumeControllerTest {
protected:
    BoundVolumeControllerTest()
    {
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
    }
};

// Checks both directions of the binding: what the controller sets reaches the device, and what
// changes on the device or its maximum comes back to the controller's readers.
TEST_F(BoundVolumeControllerTest, ADeviceBoundControllerDrivesAndFollowsItsDevice)
{
    const std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    ASSERT_TRUE(speakers);
    // Set before the controller is made, which has to pick up 0.9 at its creation in place of the
    // usual limit of 4.0.
    maxVolumeOfDevice(*speakers)->set(0.9);
    auto controller = VolumeController::initWithDevice(speakers, "Speakers");
    EXPECT_EQ(controller->VOMuteRejection, "Speakers");
    EXPECT_EQ(controller->volume(), 0.5) << "the device's own volume";
    EXPECT_EQ(controller->limit(), 0.9) << "the device's maximum";
    EXPECT_EQ(controller->tapVolume(), 1.0) << "the device applies the volume, not the tap";
    EXPECT_EQ(controller->target(), std::shared_ptr<const void>(speakers));
    EXPECT_NE(controller->volumeIdentity(), VolumeController::initWithDevice(speakers, std::nullopt)->volumeIdentity());

    controller->setVolume(0.3);
    // The device is checked only after the queue has run, so the write need not arrive within the
    // setter.
    world.runUntilIdle();
    EXPECT_DOUBLE_EQ(speakers->volume(), 0.3);
    controller->setMuted(true);
    world.runUntilIdle();
    EXPECT_TRUE(speakers->isMuted());

    // The world runs inside the change, because news of a device's volume may reach the controller
    // through the queue and the flag is read directly afterwards.
    EXPECT_TRUE(announces([&] { (void)controller->volume(); }, [&] {
        ASSERT_TRUE(speakers->setVolume(0.7));
        world.runUntilIdle();
    })) << "a change made outside the controller";
    EXPECT_DOUBLE_EQ(controller->volume(), 0.7);
    // The volume is 0.7 under a limit of 0.9. Lowering the maximum to 0.6 makes the user's volume
    // 0.6, and this is announced without running the world.
    EXPECT_TRUE(announces([&] { (void)controller->userSetVolume(); }, [&] { maxVolumeOfDevice(*speakers)->set(0.6); }));
    EXPECT_EQ(controller->limit(), 0.6);
    EXPECT_DOUBLE_EQ(controller->userSetVolume(), 0.6) << "at most the new maximum";
}

// Asking twice for a device gives the same controller, so its users share one state. Such a
// controller has no name, and a mute under VoiceOver is therefore made without a question.
TEST_F(BoundVolumeControllerTest, OneControllerPerDeviceIsKept)
{
    const std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    const std::shared_ptr<HDXDevice> duo = devices.device("Duo", false);
    ASSERT_TRUE(speakers && duo);
    EXPECT_EQ(VolumeController::forDevice(speakers), VolumeController::forDevice(speakers));
    EXPECT_NE(VolumeController::forDevice(speakers), VolumeController::forDevice(duo));
    EXPECT_FALSE(VolumeController::forDevice(speakers)->VOMuteRejection);
    EXPECT_DOUBLE_EQ(VolumeController::forDevice(duo)->volume(), 0.25);
}

} // namespace
