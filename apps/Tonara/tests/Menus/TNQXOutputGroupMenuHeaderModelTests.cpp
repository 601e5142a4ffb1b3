// TNQXOutputGroupMenuHeaderModelTests: an output group's header model subscribes only while its menu is open, once
// for one group and selection (kept on the group's old device when configured again with the same pair), and drops
// everything on closing; its status and spoken texts per state of the group's device; the expansion toggle flips the
// group and asks the menu to rebuild, without a menu or a group doing what is left.
#include "TNQXOutputGroupMenuHeaderModel.h"

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"
#include "OutputGroupMenuTesting.h"
#include "RLYDeviceConnectionState.h"

using output_group_menu_test::OutputGroupMenuTest;
using output_group_menu_test::RebuildCountingMenu;

namespace {

// The group, the selection, the devices and the world come from the base fixture. Each test gets a
// new model, whose menu counts as closed until it is told otherwise.
class HeaderModel : public OutputGroupMenuTest {
protected:
    std::shared_ptr<TNQXOutputGroupMenuHeaderModel> model = TNQXOutputGroupMenuHeaderModel::create();
};

} // namespace

TEST_F(HeaderModel, SubscribesOnlyWhileOpenOnceForTheSamePairAndDropsAllOnClose)
{
    model->configure(group, selection, nullptr);
    EXPECT_EQ(model->subscriptionCount(), 0u) << "configured while closed";
    EXPECT_EQ(model->name(), group->device()->displayName()) << "still refreshed once";

    model->setMenuOpen(true);
    // The number itself is not fixed here. It serves as the baseline that later counts must equal,
    // so adding a subscription to the model does not break the test.
    const size_t open = model->subscriptionCount();
    EXPECT_GT(open, 0u);
    model->configure(group, selection, nullptr);
    // The menu is already open at this point, so the second notice of opening must not subscribe
    // again either.
    model->menuDidOpen();
    EXPECT_EQ(model->subscriptionCount(), open) << "the same pair again: no second set";

    // Another selection while open: the set replaced, not added to.
    auto other = DeviceSelectionController::create(DeviceList::systemOutput(), false, [this] { return device("BuiltIn"); });
    model->configure(group, other, nullptr);
    // An equal count shows that the old set was released when the new one was made. Adding to it
    // would have given a larger number.
    EXPECT_EQ(model->subscriptionCount(), open);

    model->menuDidClose();
    EXPECT_EQ(model->subscriptionCount(), 0u);
    EXPECT_FALSE(model->menuOpen());
    // A made-up name acts as a marker: any refresh overwrites it with the device's display name,
    // so reading it back tells whether a refresh took place.
    model->setName("kept");
    model->setMenuOpen(false);
    EXPECT_EQ(model->name(), "kept") << "closing again neither subscribes nor refreshes";
    model->setMenuOpen(true);
    EXPECT_EQ(model->name(), group->device()->displayName()) << "opening refreshes";
}

TEST_F(HeaderModel, OpenItFollowsTheGroupAndItsDeviceAndAGroupThatWentDropsTheSubscriptions)
{
    model->configure(group, selection, nullptr);
    model->menuDidOpen();
    EXPECT_TRUE(model->hasSubdevices());
    group->setDevices({});
    // Changes reach the model through queued work, so the world has to run before the result is
    // read.
    world.runUntilIdle();
    EXPECT_FALSE(model->hasSubdevices()) << "the members' change reached the model";

    model->setName("stale");
    notifyChanged(group->device());
    world.runUntilIdle();
    EXPECT_EQ(model->name(), group->device()->displayName()) << "the device's change reached the model";

    // The same pair with the group on another device keeps the subscriptions on the first device.
    const std::shared_ptr<HDXDevice> first = group->device();
    // The device is changed inside the group while group and selection stay the same objects. The
    // configure call that follows therefore sees an unchanged pair and leaves the subscriptions
    // alone.
    group->setDevice(device("BuiltIn"));
    model->configure(group, selection, nullptr);
    model->setName("stale");
    notifyChanged(first);
    world.runUntilIdle();
    // The notice comes from the first device, but the refresh reads the group's current one, hence
    // the name of BuiltIn.
    EXPECT_EQ(model->name(), device("BuiltIn")->displayName()) << "the old device's change still refreshes";
    model->setName("stale");
    notifyChanged(device("BuiltIn"));
    world.runUntilIdle();
    EXPECT_EQ(model->name(), "stale") << "the new device is not observed until the pair changes or the menu reopens";
    // Closing drops the set, and opening builds a new one from the device the group holds at that
    // moment.
    model->menuDidClose();
    model->menuDidOpen();
    model->setName("stale");
    notifyChanged(device("BuiltIn"));
    world.runUntilIdle();
    EXPECT_EQ(model->name(), device("BuiltIn")->displayName()) << "reopened: observing the device the group has now";

    group = nullptr;
    // The menu is still open, so the count of 0 comes from the missing group and not from closing.
    model->configure(nullptr, selection, nullptr);
    EXPECT_EQ(model->subscriptionCount(), 0u);
    EXPECT_EQ(model->name(), device("BuiltIn")->displayName()) << "values stay as they were";
}

TEST_F(HeaderModel, StatusAndSpokenValuePerStateOfTheGroupsDevice)
{
    // The spoken text joins three parts in a fixed order: selection, status, expansion. Each row
    // therefore sets all three inputs, even where only one is of interest.
    struct Case {
        const char* what;
        const char* uid;
        bool connecting;
        bool chosen;
        bool expanded;
        const char* status;
        const char* spoken;
    };
    const Case cases[] = {
        {"chosen, reachable, collapsed", "BuiltIn", false, true, false, "Available", "Selected, Available, Collapsed"},
        {"connecting comes before reachability", "BuiltIn", true, false, true, "Connecting", "Not selected, Connecting, Expanded"},
        {"a receiver not reached", output_group_menu_test::kUnreachableUID, false, false, false, "Not connected",
            "Not selected, Not connected, Collapsed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Created without members, so hasSubdevices must be false in each row.
        auto shown = makeGroup(test.uid, {});
        shown->setExpandedInMenu(test.expanded);
        setConnecting(*device(test.uid), test.connecting);
        // A row that is not chosen selects another device instead of leaving the selection empty,
        // so the model has to compare devices and cannot just look for any selection.
        selection->setSelectedDevices({test.chosen ? device(test.uid) : device("Studio8")});
        // The menu stays closed in this test, so nothing is observed and configure's single
        // refresh is the one that counts. The expansion, connecting and selection states must all
        // be set before it.
        model->configure(shown, selection, nullptr);
        EXPECT_EQ(model->connecting(), test.connecting);
        EXPECT_EQ(model->connectionStatus(), test.status);
        EXPECT_EQ(model->accessibilityValue(), test.spoken);
        EXPECT_EQ(model->expansionValue(), test.expanded ? "Expanded" : "Collapsed");
        EXPECT_FALSE(model->hasSubdevices());
        // BuiltIn is used by more than one row, so the connecting flag is cleared before the next
        // row can see it.
        setConnecting(*device(test.uid), false);
    }
}

TEST_F(HeaderModel, ToggleExpandedFlipsTheGroupAndAsksItsMenuToRebuild)
{
    auto counting = RebuildCountingMenu::create();
    model->configure(group, selection, counting);
    const bool first = group->expandedInMenu();
    model->toggleExpanded();
    EXPECT_NE(group->expandedInMenu(), first);
    model->toggleExpanded();
    EXPECT_EQ(group->expandedInMenu(), first);
    // One rebuild per toggle, in both directions, and without the menu having been opened.
    EXPECT_EQ(counting->rebuilds, 2);

    counting = nullptr;
    model->toggleExpanded();
    EXPECT_NE(group->expandedInMenu(), first) << "a menu that went: the flag still turns";

    auto gone = makeGroup("BuiltIn", {});
    auto menu = RebuildCountingMenu::create();
    model->configure(gone, selection, menu);
    // The group is released only after configure, so the model knew it and must notice that it has
    // gone. The menu is still alive, and its count of 0 shows that the missing group stops the
    // toggle before the menu is asked.
    gone = nullptr;
    model->toggleExpanded();
    EXPECT_EQ(menu->rebuilds, 0) << "a group that went: nothing";
}
