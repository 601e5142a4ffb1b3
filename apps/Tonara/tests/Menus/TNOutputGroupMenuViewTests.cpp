// TNOutputGroupMenuViewTests: an output group's section of a device menu: one item collapsed or without members,
// the header and the members in display order expanded; the check mark on the header only, exactly while the group's
// device is chosen; member models kept by group and device across rebuilds, two for two groups sharing a device; no
// subscription left by a build while closed or after closing, the header opened once across builds while open; a
// fresh identity of the section and a stable one of the header per evaluation; with no menu of ours the section
// counts as closed and hands the header the placeholder menu.
#include "TNOutputGroupMenuView.h"

#include "HDXDevice.h"
#include "MenuGroup.h"
#include "MenuOutline.h"
#include "OrderingRules.h"
#include "OutputGroupMenuTesting.h"
#include "DeviceMenuItemView.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuItemObject.h"

using output_group_menu_test::OutputGroupMenuTest;

namespace {

class GroupSection : public OutputGroupMenuTest {
protected:
    GroupSection()
    {
        // The members in the reverse of their display order, so that an outline in display order shows the sorting.
        TNOutputGroup::Members sorted = sortedDevicesForDisplay(group->devices());
        group->setDevices(TNOutputGroup::Members(sorted.rbegin(), sorted.rend()));
        for (const auto& member : sorted)
            memberLines += "  " + member->displayName() + "\n";
    }
    void rebuild() { static_cast<NSBackingMenu&>(*menu).rebuild(); }
    std::string outline() const { return menuOutline(*menu); }
    std::string headerLine(bool checked) const { return (checked ? "✓ " : "  ") + group->device()->displayName() + "\n"; }

    std::string memberLines;
};

} // namespace

TEST_F(GroupSection, ShowsTheHeaderAloneUnlessExpandedWithMembersThenTheMembersInDisplayOrder)
{
    struct Case {
        const char* what;
        bool expanded;
        bool members;
        bool membersShown;
    };
    const Case cases[] = {
        {"collapsed with members", false, true, false},
        {"expanded with members", true, true, true},
        {"expanded without members", true, false, false},
    };
    const TNOutputGroup::Members members = group->devices();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        group->setExpandedInMenu(test.expanded);
        group->setDevices(test.members ? members : TNOutputGroup::Members {});
        makeMenu();
        openMenu();
        EXPECT_EQ(outline(), headerLine(false) + (test.membersShown ? memberLines : ""));
        EXPECT_EQ(header()->hasSubdevices(), test.members) << "the disclosure's key";
        closeMenu();
    }
}

TEST_F(GroupSection, OnlyTheHeaderCarriesTheCheckMarkAndOnlyWhileTheGroupsDeviceIsChosen)
{
    group->setExpandedInMenu(true);
    selection->setSelectedDevices({group->device()});
    openMenu();
    EXPECT_EQ(outline(), headerLine(true) + memberLines);
    selection->setSelectedDevices({device("BuiltIn")});
    rebuild();
    EXPECT_EQ(outline(), headerLine(false) + memberLines) << "a member chosen checks no row";
}

TEST_F(GroupSection, MemberModelsAreKeptByGroupAndDeviceAndTwoGroupsSharingADeviceHaveTwo)
{
    auto second = makeGroup("Encoded", {"BuiltIn"});
    group->setExpandedInMenu(true);
    second->setExpandedInMenu(true);
    makeMenu({group, second});
    openMenu();
    auto models = memberModels();
    ASSERT_EQ(models.size(), 3u);
    std::set<std::pair<std::shared_ptr<TNOutputGroup>, std::shared_ptr<HDXDevice>>> pairs;
    for (const auto& model : models)
        pairs.insert({model->group(), model->device()});
    EXPECT_EQ(pairs.size(), 3u) << "the shared device has a model per group";
    EXPECT_TRUE(pairs.contains({group, device("BuiltIn")}));
    EXPECT_TRUE(pairs.contains({second, device("BuiltIn")}));

    group->setDevices({device("BuiltIn")});
    rebuild();
    const auto kept = memberModels();
    EXPECT_EQ(kept, models) << "rebuilt: the same objects, the one that left the group kept in the cache";
    EXPECT_EQ(menu->items().size(), 4u) << "two headers and one member each";
    EXPECT_EQ(TNOutputGroupMenuView::memberKey(*group, *device("BuiltIn")), group->uuid() + "BuiltIn");
}

TEST_F(GroupSection, SubscriptionsLiveOnlyWhileTheMenuIsOpenAndTheHeaderOpensOnceAcrossBuilds)
{
    group->setExpandedInMenu(true);
    makeMenu();
    rebuild();
    ASSERT_TRUE(header());
    EXPECT_FALSE(header()->menuOpen());
    EXPECT_EQ(header()->subscriptionCount(), 0u);
    ASSERT_EQ(memberModels().size(), 2u);
    for (const auto& model : memberModels())
        EXPECT_FALSE(model->followsDeviceChanges()) << "built while closed";

    openMenu();
    const auto opened = header();
    EXPECT_TRUE(opened->menuOpen());
    const size_t subscriptions = opened->subscriptionCount();
    EXPECT_GT(subscriptions, 0u);
    for (const auto& model : memberModels())
        EXPECT_TRUE(model->followsDeviceChanges()) << "the open hook subscribed the member";
    rebuild();
    rebuild();
    EXPECT_EQ(header(), opened) << "the same model across builds";
    EXPECT_EQ(opened->subscriptionCount(), subscriptions) << "built again while open: reconfigured, not opened twice";

    closeMenu();
    EXPECT_FALSE(opened->menuOpen());
    EXPECT_EQ(opened->subscriptionCount(), 0u);
    for (const auto& model : memberModels())
        EXPECT_FALSE(model->followsDeviceChanges());
}

TEST_F(GroupSection, EachEvaluationHasAFreshIdentityWithTheHeaderKeepingItsOwn)
{
    MenuViewEnvironment::current() = MenuViewEnvironment();
    MenuViewEnvironment::current().storage = std::make_shared<std::map<std::string, std::any>>();
    const auto evaluate = [this] {
        MenuViewEnvironment::current().componentID = 0;
        AnyMenuView body = TNOutputGroupMenuView(group, selection).body();
        const auto* section = dynamic_cast<const MenuGroup*>(body.get());
        EXPECT_TRUE(section && !section->items().empty());
        return std::pair {section->mID(), section->items().front()->mID()};
    };
    const auto [firstSection, firstHeader] = evaluate();
    const auto [secondSection, secondHeader] = evaluate();
    EXPECT_NE(firstSection, secondSection);
    EXPECT_EQ(firstHeader, secondHeader);
    EXPECT_EQ(firstHeader, DeviceMenuItemView::identityOf(*group->device())) << "the group's device names the header";

    // No menu of ours around the build: closed, and the placeholder menu is the header's.
    std::shared_ptr<TNQXOutputGroupMenuHeaderModel> built;
    for (const auto& [key, value] : *MenuViewEnvironment::current().storage)
        if (const auto* held = std::any_cast<std::shared_ptr<TNQXOutputGroupMenuHeaderModel>>(&value))
            built = *held;
    ASSERT_TRUE(built);
    EXPECT_EQ(built->menu(), MenuViewEnvironment::placeholderMenu());
    EXPECT_FALSE(built->menuOpen());
    EXPECT_FALSE(TNOutputGroupMenuView::isMenuOpen());
    MenuViewEnvironment::current() = MenuViewEnvironment();
}

TEST_F(GroupSection, AMenuWhoseDelegateIsNotOursCountsAsClosed)
{
    class OtherDelegate : public platform::appkit::MenuDelegate { };
    auto other = std::make_shared<OtherDelegate>();
    makeMenu();
    menu->setDelegate(other);
    rebuild();
    EXPECT_FALSE(header()->menuOpen());
    EXPECT_EQ(header()->menu(), menu);
}
