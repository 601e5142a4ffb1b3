// DeviceControlTests: the application's volume, balance, mute, rate and override behaviour of every device, on the
// virtual clock: the cap, the ramp and its supersession, the software paths, and the held change signal.
#include "HDXDevice+TNDeviceControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice+TNDeviceAnnouncement.h"
#include "HDXDevice.h"
#include "MWDebugCenter.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNUserNotificationCenter.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Event.h"
#include "platform/Combine/AnyCancellable.h"

using namespace std::chrono_literals;
using platform::foundation::Value;

namespace {

// Comparisons of order with it are false, so limiting a value to a range does not reliably catch
// it. The setters have to refuse it explicitly, which the tests below check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whether debug lines are written is settled once per process: the debugger is active from the start.
const bool kDebuggerActive = [] {
    // Runs as a static initialiser, before the first test, because a debugger switched on later
    // would no longer change whether lines are written.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    return true;
}();

// Speakers with hardware volume, balance and mute; an output with none of them; an interface with both directions.
const char* kControlWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.2, "mute": false, "pan": 0.5}},
    {"uid": "Plain", "name": "Plain Output", "manufacturer": "Maker", "modelUID": "Plain:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}], "volume": 0.5},
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}}
  ],
  "defaults": {"input": "Duo", "output": "Speakers", "soundEffects": "Speakers"}
})";

// The replacements installed (once per process, as the application does) over a fresh world.
class DeviceControlTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the replacements are installed over a world
    // whose devices exist already.
    DeviceControlTest() { installDeviceSwizzles(); }
    ~DeviceControlTest() override
    {
        // The pointer's state is shared by the process. A test that stops early with the button
        // down would otherwise hold back the change signals of the next one.
        platform::appkit::Pointer::release(0);
        world.runUntilIdle();
    }

    // The flag picks the direction: false for the output, true for the input of the same UID.
    std::shared_ptr<HDXDevice> speakers() const { return devices.device("Speakers", false); }
    std::shared_ptr<HDXDevice> plain() const { return devices.device("Plain", false); }
    // What the hardware holds, past every replacement.
    static double hardwareVolume(const HDXDevice& device) { return tnVolume(device); }
    // Empty both when nothing is stored under the key and when the stored value has no reading as
    // a number.
    static std::optional<double> storedDouble(const HDXDevice& device, std::string_view key)
    {
        auto stored = device.overrideForKey(key);
        return stored ? stored->doubleValue() : std::nullopt;
    }

    devices_test::DeviceTestWorld devices{kControlWorld};
    // Refers into `devices` and so has to be declared after it.
    platform::testing::World& world = devices.world;
};

} // namespace

TEST_F(DeviceControlTest, VolumeIsClampedToTheMaximumAndToSilence)
{
    struct Row { const char* name; double requested; bool accepted; double applied; };
    const Row rows[] = {
        {"above the maximum", 1.5, true, 0.8},
        {"at the maximum", 0.8, true, 0.8},
        {"below it", 0.3, true, 0.3},
        {"below silence", -0.2, true, 0},
        {"not a number is refused", kNaN, false, 0.2},
    };
    auto device = speakers();
    ASSERT_TRUE(device);
    ASSERT_TRUE(setMaxVolume(*device, 0.8));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets the hardware directly, past the cap, so each row starts from 0.2. That makes the
        // refused row meaningful: 0.2 afterwards means nothing was written.
        ASSERT_TRUE(tnSetVolume(*device, 0.2));
        EXPECT_EQ(device->setVolume(row.requested), row.accepted);
        // With a maximum of 0.8, a request of 1.5 ends at 0.8 and one of -0.2 at 0. Both are
        // accepted, since out of range is limited and not refused.
        EXPECT_NEAR(hardwareVolume(*device), row.applied, 1e-6);
        EXPECT_FALSE(hasVolumeRamp(*device)) << "with smoothing off the change is applied at once";
    }
    EXPECT_FALSE(setMaxVolume(*device, kNaN)) << "a maximum that is not a number is refused";
    EXPECT_EQ(maxVolume(*device), 0.8);
    // The cap applies when a volume is set, not when the cap changes: 0.2 stays although it now
    // lies above 0.1.
    ASSERT_TRUE(setMaxVolume(*device, 0.1));
    EXPECT_NEAR(hardwareVolume(*device), 0.2, 1e-6) << "lowering the maximum leaves the volume";
}

TEST_F(DeviceControlTest, RaisingAMutedDeviceUnmutesItFirst)
{
    auto device = speakers();
    ASSERT_TRUE(device->setMuted(true));
    world.runUntilIdle();
    ASSERT_TRUE(device->isMuted());
    // Tried while the device is still muted: setting 0 is a valid change that succeeds, but only a
    // volume above silence may lift the mute.
    ASSERT_TRUE(device->setVolume(0));
    world.runUntilIdle();
    EXPECT_TRUE(device->isMuted()) << "silence does not unmute";
    ASSERT_TRUE(device->setVolume(0.4));
    world.runUntilIdle();
    EXPECT_FALSE(device->isMuted());
}

TEST_F(DeviceControlTest, RampGlidesToItsTargetWhichVolumeReportsMeanwhile)
{
    auto device = speakers();
    // The duration applies to volume changes made inside the callback. The call returns with the
    // ramp just started, so the clock has to be moved to see it progress.
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(1.0, [&] { return device->setVolume(0.8); });
    EXPECT_TRUE(hasVolumeRamp(*device));
    EXPECT_EQ(device->volume(), 0.8) << "the target, while the ramp runs";
    world.advance(500ms);
    // Half of the second has passed: 0.2 + (0.8 - 0.2) * 0.5 = 0.5. The tolerance allows for a
    // ramp that moves in steps.
    EXPECT_NEAR(hardwareVolume(*device), 0.5, 0.02);
    // Brings the total to 1.1 s, just past the end, by when the last step is written and the ramp
    // has detached itself.
    world.advance(600ms);
    EXPECT_NEAR(hardwareVolume(*device), 0.8, 1e-6);
    EXPECT_FALSE(hasVolumeRamp(*device));
}

TEST_F(DeviceControlTest, SupersedingRampStartsFromTheValueReachedNotTheOldTarget)
{
    auto device = speakers();
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(1.0, [&] { return device->setVolume(0.8); });
    world.advance(300ms);
    // After 0.3 s of the first ramp this is about 0.2 + 0.6 * 0.3 = 0.38. The second ramp has to
    // start here; starting from the reported volume would make it jump to 0.8 and come down.
    const double reached = hardwareVolume(*device);
    ASSERT_NEAR(reached, 0.38, 0.02);
    double highest = reached;
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(1.0, [&] { return device->setVolume(0.5); });
    // Twelve steps of 100 ms outlast the new ramp, and also the 0.7 s the old one had left. The
    // highest value is kept on the way, since a brief jump to the old target would not show in the
    // final volume.
    for (int step = 0; step < 12; ++step) {
        world.advance(100ms);
        highest = std::max(highest, hardwareVolume(*device));
    }
    EXPECT_LE(highest, 0.5 + 1e-6) << "the old target 0.8 is never applied";
    EXPECT_NEAR(hardwareVolume(*device), 0.5, 1e-6);
    EXPECT_FALSE(hasVolumeRamp(*device)) << "the superseded ramp left the newer one to finish and detach";
    EXPECT_EQ(device->volume(), hardwareVolume(*device));
}

TEST_F(DeviceControlTest, RampEndsExactlyOnItsTargetWhereTheSumMissesIt)
{
    // 0.3 + (0.9 - 0.3) is not 0.9 in binary floating point.
    auto device = plain();
    // This device has no hardware volume, so the ramp runs over the stored number. That keeps full
    // double precision, and the comparisons below can be exact.
    device->setOverride(Value(0.3), SVKVolumeKey);
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(0.5, [&] { return device->setVolume(0.9); });
    world.advance(600ms);
    EXPECT_FALSE(hasVolumeRamp(*device));
    // Holds only if the last step writes the target itself, not the start plus the whole
    // difference.
    EXPECT_EQ(storedDouble(*device, SVKVolumeKey), 0.9);
    EXPECT_EQ(device->volume(), 0.9);
}

TEST_F(DeviceControlTest, SoftwareVolumeStepWithinATenThousandthWritesNothing)
{
    struct Row { const char* name; double requested; double stored; };
    // From 0.5, a request of 0.50005 differs by 0.00005 and is dropped, while 0.5002 differs by
    // 0.0002 and is stored. The dropped request still counts as a success.
    const Row rows[] = {
        {"closer than 1e-4", 0.50005, 0.5},
        {"further", 0.5002, 0.5002},
    };
    auto device = plain();
    ASSERT_FALSE(device->hasVolume());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts back 0.5 before each row, since the distance is measured from the stored value.
        device->setOverride(Value(0.5), SVKVolumeKey);
        ASSERT_TRUE(device->setVolume(row.requested));
        EXPECT_EQ(storedDouble(*device, SVKVolumeKey), row.stored);
        EXPECT_FALSE(hasVolumeRamp(*device));
    }
}

TEST_F(DeviceControlTest, BalanceIsStoredAndReadBackWithoutHardwareBalance)
{
    struct Row { double balance; double stored; };
    // Balance runs from -1 to 1 and is stored from 0 to 1 as (balance + 1) / 2, so 0.5 becomes
    // 0.75. These numbers have exact binary forms, which permits comparison by equality in both
    // directions.
    const Row rows[] = {{-1, 0.0}, {0, 0.5}, {0.5, 0.75}, {1, 1.0}};
    auto device = plain();
    EXPECT_EQ(device->balance(), 0) << "centred while nothing is stored";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.balance);
        EXPECT_TRUE(device->setBalance(row.balance));
        EXPECT_EQ(storedDouble(*device, TNDeviceBalanceOverrideKey), row.stored);
        EXPECT_EQ(device->balance(), row.balance);
    }
    EXPECT_FALSE(device->setBalance(kNaN));
    // The 1 comes from the last row of the table above.
    EXPECT_EQ(device->balance(), 1) << "a refused balance changes nothing";

    auto hardware = speakers();
    ASSERT_TRUE(hardware->setBalance(-1));
    world.runUntilIdle();
    EXPECT_FALSE(hardware->overrideForKey(TNDeviceBalanceOverrideKey)) << "hardware balance stores nothing";
    EXPECT_NEAR(hardware->balance(), -1, 1e-6);
}

TEST_F(DeviceControlTest, MuteTakesTheHardwareOrTheSoftwarePath)
{
    auto hardware = speakers();
    ASSERT_TRUE(hardware->setMuted(true));
    world.runUntilIdle();
    EXPECT_TRUE(tnIsMuted(*hardware));
    // The state must live in one place: with a hardware mute, no software mute may be stored
    // beside it.
    EXPECT_FALSE(hardware->overrideForKey(SVKMutedKey));

    // Without a hardware mute the state is an override, which is there as soon as the call
    // returns; no run of the world is needed before reading it.
    auto software = plain();
    ASSERT_TRUE(software->setMuted(true));
    EXPECT_EQ(software->overrideForKey(SVKMutedKey), Value(true));
    EXPECT_TRUE(software->isMuted());
    ASSERT_TRUE(software->setMuted(false));
    EXPECT_FALSE(software->isMuted());
}

TEST_F(DeviceControlTest, ForcedSoftwareVolumeKeepsAMutedOutputMutedAndASoftwareUnmuteClearsTheHardware)
{
    auto device = speakers();
    // Muted in hardware first, so that the switch to software volume finds a state to take over.
    // Without that the output would become audible at the switch.
    ASSERT_TRUE(device->setMuted(true));
    world.runUntilIdle();
    setForceSoftwareVolume(*device, true);
    world.runUntilIdle();
    EXPECT_TRUE(forceSoftwareVolume(*device));
    EXPECT_FALSE(device->hasVolume());
    EXPECT_EQ(device->overrideForKey(SVKMutedKey), Value(true)) << "the software mute takes the hardware state over";
    EXPECT_TRUE(device->isMuted());

    // Two mutes are in force by now, the stored one and the one in the hardware. Clearing only the
    // stored one would report an audible device that stays silent.
    ASSERT_TRUE(device->setMuted(false));
    world.runUntilIdle();
    EXPECT_FALSE(device->isMuted());
    EXPECT_FALSE(tnIsMuted(*device)) << "the hardware mute from before is cleared too";

    setForceSoftwareVolume(*device, false);
    world.runUntilIdle();
    // Forced software volume hides the hardware's through this override; once it is removed, the
    // device reports its own volume again.
    EXPECT_FALSE(device->overrideForKey(HDXDeviceHasVolumeKey));
    EXPECT_TRUE(device->hasVolume());
}

TEST_F(DeviceControlTest, OutputOnlyAndForcedSoftwareVolumeReachTheOtherDirectionOnce)
{
    // One UID gives two device objects, one for each direction. A setting made on either has to
    // appear on both.
    auto output = devices.device("Duo", false);
    auto input = devices.device("Duo", true);
    ASSERT_TRUE(output && input);
    EXPECT_TRUE(isDualDevice(*output));
    EXPECT_FALSE(isBluetoothDual(*output));

    int inputAnnouncements = 0;
    auto token = input->observe("outputOnly", platform::observation::Observable::New, [&](const auto&) {
        ++inputAnnouncements;
    });
    setOutputOnly(*output, true);
    world.runUntilIdle();
    EXPECT_TRUE(outputOnly(*output));
    EXPECT_TRUE(outputOnly(*input));
    // Exactly one: the value is carried over to the input, and must not be passed back and forth
    // between the two as a fresh change.
    EXPECT_EQ(inputAnnouncements, 1);
    EXPECT_EQ(input->valueForKey("outputOnly"), platform::observation::AnyValue(true)) << "readable by key too";

    // Set from the input this time, to show that the transfer works in both directions.
    setForceSoftwareVolume(*input, true);
    world.runUntilIdle();
    EXPECT_TRUE(forceSoftwareVolume(*output));
    EXPECT_TRUE(forceSoftwareVolume(*input));
}

TEST_F(DeviceControlTest, OverrideWritesWhileAButtonIsDownAnnounceOnceAfterTheRelease)
{
    auto device = speakers();
    int signals = 0;
    // The token keeps the subscription alive; dropping it would cancel the subscription and leave
    // the counter at 0.
    auto token = changes(*device).sink([&](const auto&) { ++signals; });
    device->setOverride(Value(1), "first");
    world.runUntilIdle();
    EXPECT_EQ(signals, 1) << "at once while no button is held";

    platform::appkit::Pointer::press(0);
    // Three changes under the pressed button, two of them under different keys, so that neither
    // the key nor the kind of change earns a signal of its own.
    device->setOverride(Value(2), "first");
    device->setOverride(Value(3), "second");
    (void)device->setMuted(true);
    world.advance(1s);
    EXPECT_EQ(signals, 1) << "held while the button is down";
    platform::appkit::Pointer::release(0);
    // The release itself sends nothing at once. The held signal goes out when the button is next
    // looked at, which has to happen within these 50 ms.
    world.advance(50ms);
    EXPECT_EQ(signals, 2) << "one signal for all of them, at the next look";
    // A further second shows that no second signal was merely late.
    world.advance(1s);
    EXPECT_EQ(signals, 2);
}

TEST_F(DeviceControlTest, SampleRateChangeSwallowsItsOwnNotice)
{
    auto device = speakers();
    auto center = TNUserNotificationCenter::shared();
    (void)device->setSampleRate(48000);
    world.runUntilIdle();
    // The suspension has to be in place before the notice is posted, or the notice would be shown.
    EXPECT_TRUE(center->suspendedNotifications().contains(TNNotificationID::sampleRateChanged));
    // Posted by hand in place of the one the rate change causes. It uses up the suspension, so a
    // later change of the rate from elsewhere is announced again.
    TNUserNotification::create(TNNotificationID::sampleRateChanged, "Sample Rate", "", "Speakers", 5)->post();
    EXPECT_TRUE(center->notificationContainers.get().empty()) << "the application's own change tells nobody";
    EXPECT_FALSE(center->suspendedNotifications().contains(TNNotificationID::sampleRateChanged));
}

TEST_F(DeviceControlTest, RampWritesItsDebugLineWhileTheDebuggerIsActive)
{
    // The initialiser above is what activates the debugger; without it there would be no line to
    // find.
    ASSERT_TRUE(kDebuggerActive);
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ASSERT_TRUE(debugger);
    auto device = speakers();
    TNAudioVolumeSmoothing::performWithVolumeSmoothing(1.5, [&] { return device->setVolume(0.7); });
    world.advance(2s);
    // 0.2 is the volume the speakers start with in the world's description and 1.5 the smoothing
    // duration, so changing either there changes this text.
    const std::string expected = device->description() + " ramping volume from 0.2 -> 0.7 duration: 1.5";
    bool found = false;
    // The debugger is shared by the process and may hold lines of other tests, so all are
    // searched. Only a part of the line has to match, which leaves room for text around it.
    for (const std::string& line : debugger->lines())
        found = found || line.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << expected;
}
