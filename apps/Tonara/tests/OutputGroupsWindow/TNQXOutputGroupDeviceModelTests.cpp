// TNQXOutputGroupDeviceModelTests: one device's row in the Output Groups window: the latency text and offset in both
// directions, with a text that reads as not a number kept from the device; synchronising without writing back;
// one membership change per choice; the Option switch to the device's own volume and its glide; the readout while a
// number is typed; the reset; a device that has gone.
#include "TNQXOutputGroupDeviceModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HDXDevice+TNAudioOverrides.h"
#include "OutputGroupsWindowTesting.h"
#include "TNDeviceVolumeController.h"
#include "TNQXSliderKeyedEntry.h"
#include "VolumeController.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;

namespace {

// The rows under test belong to one group whose only member at the start is Desk. The offset lives
// on the device and not in the row, so it is set to zero before and after each test to keep one
// test's latency out of the next.
class MemberRow : public groups_window_test::OutputGroupsWindowTest {
protected:
    MemberRow() { setSyncOffset(*desk, 0); }
    ~MemberRow() override { setSyncOffset(*device("Desk"), 0); }

    const DevicePtr desk = device("Desk");
    const GroupPtr group = groupWith("Living Room", {desk});
};

// The field takes milliseconds and the device holds seconds, so 250 becomes 0.25 and 9999, which
// would be 9.999, is held at 4. A text that does not read as a number in full, such as "12ms",
// gives 0 and does not keep the earlier offset.
TEST_F(MemberRow, ALatencyTextSetsTheOffsetInSecondsWithinFourAndWhatDoesNotReadSetsNone)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    struct Case {
        const char* text;
        double seconds;
    };
    const Case cases[] = {
        {" \n250\t\n", 0.25},
        {"-12", -0.012},
        {"+7", 0.007},
        {"1e3", 1},
        {"9999", 4},
        {"-9999", -4},
        {"12ms", 0},
        {"letters", 0},
        {"", 0},
        {"1,5", 0},
        // A C-locale reading takes these as numbers; clamping would keep the one that is none.
        {"nan", 0},
        {"inf", 0},
        {"-inf", 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        // Neither this offset nor the text set next matches an expected result, so an expected 0
        // can only come from the case's own text having been written.
        setSyncOffset(*desk, 0.5);
        row->setLatencyMS("0.5");  // A text of its own, so the case's text is always a change.
        row->setLatencyMS(each.text);
        EXPECT_DOUBLE_EQ(syncOffset(*desk), each.seconds);
        EXPECT_TRUE(std::isfinite(syncOffset(*desk)));
        EXPECT_EQ(row->latencyMS(), each.text) << "the text shows what was typed";
    }
}

// A number, unlike a typed text, is rounded and bounded before it is shown, and the device gets
// the same whole number: 12.5 shows "13" and stores 0.013 seconds. A small negative value shows
// "0" without a sign, and not-a-number counts as 0.
TEST_F(MemberRow, ALatencyValueRoundsHalvesAwayFromZeroAndStaysWithinTheBounds)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    struct Case {
        double milliseconds;
        const char* text;
    };
    const Case cases[] = {
        {12.5, "13"},
        {-12.5, "-13"},
        {5000, "4000"},
        {-4000.4, "-4000"},
        {-0.4, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.milliseconds);
        // One second is none of the expected results, so a value that was ignored would show up as
        // a leftover 1000.
        setSyncOffset(*desk, 1);
        row->setLatencyMS("1000");
        row->setLatencyValue(each.milliseconds);
        EXPECT_EQ(row->latencyMS(), each.text);
        EXPECT_DOUBLE_EQ(syncOffset(*desk) * 1000, std::stod(each.text));
    }
}

TEST_F(MemberRow, ALatencyValueReachesTheDeviceEvenWhenTheTextAlreadyShowsIt)
{
    setSyncOffset(*desk, 0.251);
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    ASSERT_EQ(row->latencyMS(), "251");
    setSyncOffset(*desk, 0.25);  // Changed elsewhere; the row's text is not synchronised yet.
    // latencyValue() reads the device, which gives 250, and adding 1 makes 251, the text already
    // shown. A setter that stopped at an unchanged text would leave the device at 0.25.
    row->setLatencyValue(row->latencyValue() + 1);
    EXPECT_DOUBLE_EQ(syncOffset(*desk), 0.251) << "a step from 250 ms lands on 251 ms";
    EXPECT_EQ(row->latencyMS(), "251");
}

TEST_F(MemberRow, SynchronisingTakesMembershipAndTheRoundedOffsetWithoutWritingEitherBack)
{
    // 12.6 ms separates the two numbers: the text rounds to "13", and writing that back would move
    // the device to 0.013 seconds.
    setSyncOffset(*desk, 0.0126);
    const auto member = TNQXOutputGroupDeviceModel::create(group, desk);
    const auto other = TNQXOutputGroupDeviceModel::create(group, device("Attic"));
    world.runUntilIdle();
    // Counted after the first idle run, so that work pending from the set-up is not mistaken for a
    // change. The second run would bring out a membership change made late by synchronising.
    const uint64_t requests = group->updateRequests();
    world.runUntilIdle();
    EXPECT_TRUE(member->selected());
    EXPECT_FALSE(other->selected());
    EXPECT_EQ(member->latencyMS(), "13");
    EXPECT_DOUBLE_EQ(syncOffset(*desk), 0.0126) << "the rounded text is not written back";
    EXPECT_DOUBLE_EQ(member->latencyValue(), 12.6);
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk}));
    EXPECT_EQ(group->updateRequests(), requests) << "no membership change";
}

// Setting selected queues the membership change, and a sync may put the row back to the group's
// state before that task runs. The task therefore has to carry the choice that was made and not
// read selected when it runs, or the click would be lost.
TEST_F(MemberRow, ChoosingChangesTheMembersOnceEvenWhenASyncComesFirst)
{
    const DevicePtr attic = device("Attic");
    const auto row = TNQXOutputGroupDeviceModel::create(group, attic);
    row->setSelected(true);
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk})) << "the change waits for its task";
    row->syncFrom(group, attic);
    EXPECT_FALSE(row->selected()) << "the sync shows the group as it is";
    world.runUntilIdle();
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk, attic}));
    // This sync turns selected on by itself. It must not count as a choice, or Attic would be
    // asked for again.
    row->syncFrom(group, attic);
    world.runUntilIdle();
    EXPECT_TRUE(row->selected());
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk, attic})) << "no second change";

    row->setSelected(false);
    world.runUntilIdle();
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk}));
}

// The row is never synchronised after Attic joins, so it still shows the device as unselected and
// the choice is a real change to the row. Its task has to look at the group's present members,
// find Attic there and leave the group without another update request.
TEST_F(MemberRow, ChoosingADeviceAnotherWindowAlreadyAddedChangesNothing)
{
    const DevicePtr attic = device("Attic");
    const auto row = TNQXOutputGroupDeviceModel::create(group, attic);
    group->setDevices({desk, attic});
    world.runUntilIdle();
    const uint64_t requests = group->updateRequests();
    row->setSelected(true);
    world.runUntilIdle();
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk, attic}));
    EXPECT_EQ(group->updateRequests(), requests);
}

// The member's volume in the group is 0.25 and the device's own is 0.75, so the value read tells
// which of the two is shown. Each change between them starts a glide for the slider.
TEST_F(MemberRow, OptionShowsTheDevicesOwnVolumeAndGlidesSlowlyOnlyWithShiftAlone)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    group->volumeControllerWithDevice(desk)->setUserSetVolume(0.25);
    VolumeController::forDevice(desk)->setUserSetVolume(0.75);
    world.runUntilIdle();
    ASSERT_FLOAT_EQ(row->volume(), 0.25f);
    const auto identity = row->volumeIdentity();

    struct Step {
        const char* what;
        uint64_t flags;
        bool usesDeviceVolume;
        std::optional<double> glide;  // None: no new glide.
    };
    const uint64_t option = ModifierFlagMonitor::kOptionKeyMask;
    const uint64_t shift = ModifierFlagMonitor::kShiftKeyMask;
    // The glide is chosen by the modifiers held at the moment the volume switches. Adding Shift
    // while Option stays down switches nothing, so the earlier glide stands; letting go of Option
    // with Shift still down switches back slowly; pressing Option with Shift already down glides
    // at the ordinary speed.
    const Step steps[] = {
        {"Option down", option, true, TNQXOutputGroupDeviceModel::kGlideSeconds},
        {"Shift added", option | shift, true, std::nullopt},
        {"Option up, Shift held alone", shift, false, TNQXOutputGroupDeviceModel::kShiftGlideSeconds},
        {"Option with Shift", option | shift, true, TNQXOutputGroupDeviceModel::kGlideSeconds},
        {"all up", 0, false, TNQXOutputGroupDeviceModel::kGlideSeconds},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = row->optionSwapGlide();
        // The clock moves on before each step so that a new glide has a start time of its own.
        // Without this, a glide wrongly begun again could equal the one before it and go unseen.
        world.advance(std::chrono::seconds(1));
        ModifierFlagMonitor::shared().modifiersPressed.set(step.flags);
        world.runUntilIdle();
        EXPECT_EQ(row->usesDeviceVolume(), step.usesDeviceVolume);
        EXPECT_FLOAT_EQ(row->volume(), step.usesDeviceVolume ? 0.75f : 0.25f);
        EXPECT_EQ(row->volumeIdentity(), identity) << "the slider follows the member's controller either way";
        if (step.glide) {
            ASSERT_TRUE(row->optionSwapGlide());
            EXPECT_DOUBLE_EQ(row->optionSwapGlide()->duration, *step.glide);
            EXPECT_DOUBLE_EQ(row->optionSwapGlide()->start, VolumeController::mediaTime());
            EXPECT_EQ(row->runningVolumeFade(), row->optionSwapGlide());
        } else {
            EXPECT_EQ(row->optionSwapGlide(), before);
        }
    }
    world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(row->runningVolumeFade()) << "the glide has ended";

    // Option is held as in the first step, so VoiceOver alone accounts for the member's volume
    // being kept.
    MWSetVoiceOverActive(true);
    ModifierFlagMonitor::shared().modifiersPressed.set(option);
    world.runUntilIdle();
    EXPECT_FALSE(row->usesDeviceVolume()) << "VoiceOver keeps the member's volume";
}

TEST_F(MemberRow, TheReadoutShowsATypedNumberWhileItIsTypedAndTheResetGoesToFull)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    // As a float, 0.285 lies just under its decimal value, a little less than 28.5 percent, and
    // reads 28. The typed 42.5 is an exact half and goes up to 43.
    row->setVolume(0.285f);
    EXPECT_EQ(row->volumeReadout(), "28");
    EXPECT_EQ(row->volumeAccessibilityValue(), "28%");
    TNQXSliderKeyedEntry::set(42.5, row, "volume");
    EXPECT_EQ(row->volumeReadout(), "43");
    // Ending the entry brings back 28, which shows that the typed number replaced only the readout
    // and never the volume.
    TNQXSliderKeyedEntry::set(std::nullopt, row, "volume");
    EXPECT_EQ(row->volumeReadout(), "28");

    // The reset works as a trigger and not as a stored state: false does nothing, true sets the
    // volume to 1.0, and it reads false again straight away.
    row->setVolumeReadoutReset(false);
    EXPECT_FLOAT_EQ(row->volume(), 0.285f);
    row->setVolumeReadoutReset(true);
    EXPECT_FLOAT_EQ(row->volume(), 1.0f);
    EXPECT_FALSE(row->volumeReadoutReset());
}

TEST_F(MemberRow, AReceiverConnectsOnlyWhileItsRouteConnects)
{
    const DevicePtr kitchen = device(groups_test::kKitchen);
    const auto row = TNQXOutputGroupDeviceModel::create(group, kitchen);
    EXPECT_FALSE(row->deviceConnecting()) << "a route not asked to connect";
    // No sync or idle run follows, so the row must ask the device each time it is read.
    setConnecting(*kitchen, true);
    EXPECT_TRUE(row->deviceConnecting());
    setConnecting(*kitchen, false);
    EXPECT_FALSE(row->deviceConnecting());
}

TEST_F(MemberRow, MuteFollowsTheControllerAndASilentVolumeLooksMuted)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, desk);
    row->setMuted(true);
    EXPECT_TRUE(group->volumeControllerWithDevice(desk)->muted());
    EXPECT_EQ(row->volumeStyles(), (std::vector<std::string> {"muted"}));
    row->setMuted(false);
    EXPECT_TRUE(row->volumeStyles().empty());
    // Mute has just been turned off, so the muted look here comes from a volume too small to
    // matter.
    row->setVolume(0.0005f);
    EXPECT_TRUE(row->visualMuted());
}

// The row can outlive its device, so each reader needs an answer without one: empty names, zero
// latency, full volume, no controls. Typed text is still kept, while a choice ends in its task
// without touching the group.
TEST_F(MemberRow, ADeviceThatHasGoneLeavesDefaultsAndChangesNothing)
{
    const auto row = TNQXOutputGroupDeviceModel::create(group, device("Attic"));
    row->setDevice(nullptr);  // As a weak reference reads once its device is freed.

    EXPECT_FALSE(row->deviceConnecting());
    EXPECT_EQ(row->name(), "");
    EXPECT_EQ(row->deviceID(), "");
    EXPECT_EQ(row->latencyValue(), 0);
    EXPECT_FLOAT_EQ(row->volume(), 1.0f);
    EXPECT_FALSE(row->muted());
    EXPECT_FALSE(row->volumeIdentity());
    EXPECT_FALSE(row->controlsVisible());
    row->setLatencyMS("100");
    EXPECT_EQ(row->latencyMS(), "100");
    row->setSelected(true);
    world.runUntilIdle();
    EXPECT_EQ(group->devices(), (std::vector<DevicePtr> {desk}));
}

} // namespace
