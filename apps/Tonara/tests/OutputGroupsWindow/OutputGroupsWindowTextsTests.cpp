// OutputGroupsWindowTextsTests: what the window says of the displayed group, of a group row and of a member row, per
// state: no group, a group connecting, a member and a candidate, a device that has gone, and the mute value following
// the controller the row drives.
#include "OutputGroupsWindowTexts.h"

#include <gtest/gtest.h>

#include "OutputGroupsWindowTesting.h"
#include "RLYDeviceConnectionState.h"
#include "TNDeviceVolumeController.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupsModel.h"
#include "VolumeController.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;

namespace {

// The empty subclass gives these tests a suite name of their own while they keep the shared world
// and its helpers.
class OutputGroupsWindowTexts : public groups_window_test::OutputGroupsWindowTest { };

TEST_F(OutputGroupsWindowTexts, TheDisplayedGroupsTextsWithAndWithoutAGroup)
{
    // The fixture has just reset the list, so the model starts without a selected group.
    const auto model = TNQXOutputGroupsModel::create(list);
    struct Texts {
        std::string remove, selection, icon, details;
    };
    // Reads all four texts anew on each call, so the same model can be compared before and after a
    // group is selected.
    const auto texts = [&] {
        return Texts {model->removeGroupLabel(), model->deviceSelectionLabel(), model->groupIconLabel(), model->axGroupDetailsLabel()};
    };
    Texts none = texts();
    EXPECT_EQ(none.remove, "Remove Group");
    // Without a group, the selection and icon texts keep their quotes around an empty name, while
    // the remove and details texts switch to wording without a name.
    EXPECT_EQ(none.selection, "“” device selection");
    EXPECT_EQ(none.icon, "“” icon");
    EXPECT_EQ(none.details, "Output group details");
    EXPECT_TRUE(model->removeGroupDisabled());

    model->select(groupWith("Living Room", {}));
    Texts room = texts();
    EXPECT_EQ(room.remove, "Remove “Living Room” Group");
    EXPECT_EQ(room.selection, "“Living Room” device selection");
    EXPECT_EQ(room.icon, "“Living Room” icon");
    EXPECT_EQ(room.details, "“Living Room” output group details");
    EXPECT_FALSE(model->removeGroupDisabled());
}

TEST_F(OutputGroupsWindowTexts, AGroupRowSaysConnectingWhileItsDeviceIsMade)
{
    const GroupPtr room = groupWith("Living Room", {});
    // The flag is set by hand, so the label is checked without a device really being made.
    // Clearing it must bring back the bare name.
    room->setDeviceConnecting(true);
    EXPECT_EQ(groupRowLabel(*room), "Living Room, Connecting");
    room->setDeviceConnecting(false);
    EXPECT_EQ(groupRowLabel(*room), "Living Room");
}

TEST_F(OutputGroupsWindowTexts, MemberRowTextsPerState)
{
    const DevicePtr desk = device("Desk");
    const DevicePtr kitchen = device(groups_test::kKitchen);
    const GroupPtr room = groupWith("Living Room", {desk});
    // Both rows belong to the same group. Only Desk is in it, which makes the first row a member
    // and the second a candidate.
    const auto member = TNQXOutputGroupDeviceModel::create(room, desk);
    const auto candidate = TNQXOutputGroupDeviceModel::create(room, kitchen);
    setConnecting(*kitchen, true);
    // The candidate's expected label depends on this state, so the test stops here if it did not
    // take hold.
    ASSERT_EQ(connectionState(*kitchen), RLYDeviceConnectionState::connecting);

    struct Row {
        const char* what;
        std::shared_ptr<TNQXOutputGroupDeviceModel> row;
        std::string label, help, muteTitle, muteToolTip, volumeTitle;
    };
    const Row rows[] = {
        {"a member", member, "Desk", "Remove “Desk” from the group", "“Desk”, sub device, mute status", "Mute “Desk”",
            "“Desk”, sub device, volume"},
        {"a candidate connecting", candidate, "Kitchen, Connecting", "Add “Kitchen” to the group",
            "“Kitchen”, sub device, mute status", "Mute “Kitchen”", "“Kitchen”, sub device, volume"},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(memberLabel(*each.row), each.label);
        EXPECT_EQ(memberSelectionHelp(*each.row), each.help);
        EXPECT_EQ(memberMuteTitle(*each.row), each.muteTitle);
        EXPECT_EQ(memberMuteToolTip(*each.row), each.muteToolTip);
        EXPECT_EQ(memberVolumeTitle(*each.row), each.volumeTitle);
        // Type selection uses the bare name: the connecting candidate is still "Kitchen" here,
        // although its label reads "Kitchen, Connecting".
        EXPECT_EQ(each.row->qxTypeSelectLabel(), each.row->name());
    }
    setConnecting(*kitchen, false);
    EXPECT_EQ(memberLabel(*candidate), "Kitchen");

    // No mute is set here. Volume 0 alone turns the tooltip's offer from mute to unmute.
    member->setVolume(0);
    EXPECT_EQ(memberMuteToolTip(*member), "Unmute “Desk”") << "a silent member looks muted";
}

TEST_F(OutputGroupsWindowTexts, TheMuteValueFollowsTheControllerTheRowDrives)
{
    const DevicePtr desk = device("Desk");
    const GroupPtr room = groupWith("Living Room", {desk});
    const auto member = TNQXOutputGroupDeviceModel::create(room, desk);
    EXPECT_EQ(memberMuteValue(*member), "Unmuted");
    // This mutes the group's controller for Desk, which is separate from the device's own.
    room->volumeControllerWithDevice(desk)->setMuted(true);
    EXPECT_EQ(memberMuteValue(*member), "Muted");
    member->setUsesDeviceVolume(true);
    // The device itself must be unmuted at this point, or the next expectation could not tell
    // which of the two controllers the row reads.
    EXPECT_FALSE(VolumeController::forDevice(desk)->muted());
    EXPECT_EQ(memberMuteValue(*member), "Unmuted") << "the device's own mute";
    // Switching back shows the group's mute again, so changing the source did not alter it.
    member->setUsesDeviceVolume(false);
    EXPECT_EQ(memberMuteValue(*member), "Muted");

    member->setDevice(nullptr);  // As a weak reference reads once its device is freed.
    // Without a device the row falls back to "Unmuted" and an empty name, although the group's
    // controller for Desk was muted just before.
    EXPECT_EQ(memberMuteValue(*member), "Unmuted");
    EXPECT_EQ(memberMuteTitle(*member), "“”, sub device, mute status");
    EXPECT_EQ(member->name(), "");
}

} // namespace
