// StatusItemMenuTests: each call makes a new menu with an empty title holding only its placeholder until built, and
// menus of two contents differ in nothing but the items their content builds.
#include "StatusItemMenu.h"

#include <gtest/gtest.h>

#include "MenuGroup.h"
#include "MenuOutline.h"
#include "NSBackingMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// One item against two in the other content, with different titles, so a mix-up between menus
// shows in both the count and the text.
struct FirstContent : MenuComponent<FirstContent> {
    AnyMenuView body() const override { return MenuGroup::build({MenuItem("One").view()}); }
};
struct SecondContent : MenuComponent<SecondContent> {
    AnyMenuView body() const override { return MenuGroup::build({MenuItem("Two").view(), MenuItem("Three").view()}); }
};

} // namespace

// The content would also build exactly one item, "One", so the count alone could not tell an
// unbuilt menu from a built one. The separator check does that.
TEST(StatusItemMenu, EachCallMakesANewUntitledMenuHoldingOnlyItsPlaceholderUntilBuilt)
{
    // Declared first so that it is destroyed last, after both menus.
    platform::testing::World world;
    const auto content = [] { return MenuGroup::build({FirstContent().view()}); };
    const auto first = statusItemMenu(content);
    const auto second = statusItemMenu(content);
    EXPECT_NE(first, second);
    for (const auto& menu : {first, second}) {
        EXPECT_EQ(menu->title(), "");
        ASSERT_EQ(menu->items().size(), 1u);
        EXPECT_TRUE(menu->items().front()->isSeparatorItem());
    }
}

TEST(StatusItemMenu, TwoContentsGiveMenusThatDifferOnlyInTheirItems)
{
    platform::testing::World world;
    const auto first = statusItemMenu([] { return MenuGroup::build({FirstContent().view()}); });
    const auto second = statusItemMenu([] { return MenuGroup::build({SecondContent().view()}); });
    for (const auto& menu : {first, second}) {
        EXPECT_EQ(menu->title(), "");
        EXPECT_FALSE(menu->autoenablesItems());
        EXPECT_FALSE(menu->showsStateColumn());
        // The item content is built only here. The unchecked cast relies on statusItemMenu
        // returning an NSBackingMenu. The properties above are read before the rebuild, the
        // outlines after it.
        static_cast<NSBackingMenu&>(*menu).rebuild();
    }
    // The whole outline is compared, so a placeholder left behind would fail the test. Items given
    // no action are printed as disabled.
    EXPECT_EQ(menuOutline(*first), "  One (disabled)\n");
    EXPECT_EQ(menuOutline(*second), "  Two (disabled)\n  Three (disabled)\n");
}
