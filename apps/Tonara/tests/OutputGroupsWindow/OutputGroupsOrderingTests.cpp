// OutputGroupsOrderingTests: groups and devices in the file browser's stable name order, and the three member filters:
// another group's virtual device never offered, hidden devices left out, a receiver reached only as the system output
// offered only to a group that holds it.
#include "OutputGroupsOrdering.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceNames.h"
#include "OutputGroupsWindowTesting.h"
#include "RLYUserDefaults.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;

namespace {

// Groups and devices are made in the fixture's world, handed to the sorting and filtering
// functions, and the results compared whole. The sorts work in place on a vector, while the
// filters return a new set and leave their input alone, so one set serves several checks. What a
// filter returns also depends on the devices' hidden marks and on a shared user default, which the
// test switches on and off around the calls.
class OutputGroupsOrdering : public groups_window_test::OutputGroupsWindowTest {
protected:
    static std::vector<std::string> names(const std::vector<GroupPtr>& groups)
    {
        std::vector<std::string> names;
        for (const GroupPtr& group : groups)
            names.push_back(group->name());
        return names;
    }
};

TEST_F(OutputGroupsOrdering, GroupsSortByNumberValueIgnoringCaseAndKeepEqualNamesInOrder)
{
    const GroupPtr lower = list->createGroup("desk");
    const GroupPtr ten = list->createGroup("Group 10");
    const GroupPtr upper = list->createGroup("Desk");
    const GroupPtr two = list->createGroup("Group 2");
    // Ignoring case, "desk" and "Desk" are equal and keep their input order. "Group 2" comes
    // before "Group 10" because 2 is less than 10; compared character by character, "1" would put
    // "Group 10" first.
    std::vector<GroupPtr> groups {lower, ten, upper, two};
    sortGroupsByName(groups);
    EXPECT_EQ(names(groups), (std::vector<std::string> {"desk", "Desk", "Group 2", "Group 10"}));
    EXPECT_EQ(groups[0], lower) << "equal names keep their order";

    // The same pair the other way round also stays as given. Together with the first case this
    // shows a stable sort and not a tie broken by letter case.
    std::vector<GroupPtr> reversed {upper, lower};
    sortGroupsByName(reversed);
    EXPECT_EQ(reversed, (std::vector<GroupPtr> {upper, lower})) << "letter case does not order";

    std::vector<GroupPtr> none;
    sortGroupsByName(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(OutputGroupsOrdering, DevicesSortByDisplayNameWithNumbersByValue)
{
    std::vector<DevicePtr> shown {device("Speaker10"), device("Desk"), device("Speaker9"), device("Attic")};
    sortDevicesByDisplayName(shown);
    // "Speaker9" precedes "Speaker10" by the same number rule, here applied to display names.
    EXPECT_EQ(shown, (std::vector<DevicePtr> {device("Attic"), device("Desk"), device("Speaker9"), device("Speaker10")}));
    std::vector<DevicePtr> none;
    sortDevicesByDisplayName(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(OutputGroupsOrdering, FiltersLeaveOutGroupDevicesHiddenDevicesAndSystemOnlyReceiversNotKept)
{
    const GroupPtr other = groupWith("Other", {device("Desk")});
    ASSERT_TRUE(other->device());
    const DevicePtr kitchen = device(groups_test::kKitchen);
    // Holds one device for each rule: two ordinary ones, a network receiver and the virtual device
    // of another group.
    const OutputGroupDeviceSet all {device("Desk"), device("Attic"), kitchen, other->device()};

    EXPECT_EQ(excludingOutputGroupDevices(all), (OutputGroupDeviceSet {device("Desk"), device("Attic"), kitchen}))
        << "another group's virtual device is never a member";

    setHiddenFromUI(*device("Attic"), true);
    EXPECT_FALSE(excludingHiddenDevices(all).contains(device("Attic")));
    // Taking the mark back brings the device in again from the same set, so the filter reads the
    // mark at each call.
    setHiddenFromUI(*device("Attic"), false);
    EXPECT_TRUE(excludingHiddenDevices(all).contains(device("Attic")));

    // With the older network route, a receiver without grouped play is reached only as the system output.
    RLYUserDefaults::shared().setLegacyAirPlay(true);
    EXPECT_FALSE(excludingSystemOutputOnlyAirPlay(all, {}).contains(kitchen)) << "not offered to a group without it";
    // The second argument is the set the group already holds; being in it exempts a receiver from
    // the filter.
    EXPECT_TRUE(excludingSystemOutputOnlyAirPlay(all, {kitchen}).contains(kitchen)) << "kept in the group that holds it";
    EXPECT_TRUE(excludingSystemOutputOnlyAirPlay(all, {}).contains(device("Desk")));
    // With the setting off the receiver passes even though no group holds it. This also leaves the
    // shared default off for later tests.
    RLYUserDefaults::shared().setLegacyAirPlay(false);
    EXPECT_TRUE(excludingSystemOutputOnlyAirPlay(all, {}).contains(kitchen));

    // Empty input gives an empty result. In the last case the kitchen is held but not in the
    // input, so holding a device only keeps it and does not add it.
    for (const auto& filtered : {excludingOutputGroupDevices({}), excludingHiddenDevices({}), excludingSystemOutputOnlyAirPlay({}, {kitchen})})
        EXPECT_TRUE(filtered.empty());
}

} // namespace
