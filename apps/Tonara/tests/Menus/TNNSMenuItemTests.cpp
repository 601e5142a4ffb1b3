// TNNSMenuItemTests: the highlight our delegate announced first, then a view's mouse-inside rule, then the
// platform's answer; and what the teardown releases.
#include "MenuTestWorld.h"

#include "MenuItemActionHandler.h"
#include "MenuItemObjectStorage.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MouseLocationHook.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

using platform::appkit::Menu;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Returns a reference to one point, so a test moves the mouse by assigning to the call and the
// installed hook reads the new place at its next question.
CGPoint& mouse()
{
    static CGPoint point {0, 0};
    return point;
}

} // namespace

TEST(TNNSMenuItem, HighlightFollowsTheDelegateThenTheViewThenThePlatform)
{
    MenuTestWorld world;
    // The hook is shared by the process and is taken out again under the same name at the end of
    // the test.
    platform::appkit::mouseLocationHook().install("menu item tests", [](const auto&) { return mouse(); });
    auto window = Window::create(CGRectMake(0, 0, 200, 200));
    struct Row {
        const char* name;
        bool delegateHighlightsOther;
        bool delegateHighlightsThis;
        bool withView;
        bool viewHidden;
        bool mouseInside;
        bool enabled;
        bool platformHighlighted;
        bool highlighted;
    };
    // With a view and nothing announced, four conditions must all hold: mouse inside, view shown,
    // item enabled, platform highlight. The third row meets them all, and the four after it each
    // break exactly one. In the first row all four hold too, yet the announced other item wins.
    const Row rows[] = {
        {"another item announced, though the mouse is over this one", true, false, true, false, true, true, true, false},
        {"this item announced, though the platform says no", false, true, false, false, false, true, false, true},
        {"a view with the mouse inside", false, false, true, false, true, true, true, true},
        {"a view with the mouse outside", false, false, true, false, false, true, true, false},
        {"a hidden view", false, false, true, true, true, true, true, false},
        {"a disabled item with a view", false, false, true, false, true, false, true, false},
        {"a view the platform does not highlight", false, false, true, false, true, true, false, false},
        {"no view: the platform's answer", false, false, false, false, false, true, true, true},
        {"no view, not highlighted", false, false, false, false, false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto menu = Menu::create();
        auto item = TNNSMenuItem::create("Row");
        auto other = TNNSMenuItem::create("Other");
        menu->addItem(item);
        menu->addItem(other);
        if (row.withView) {
            auto view = View::create(CGRectMake(0, 0, 100, 20));
            view->setHidden(row.viewHidden);
            // The view needs a window before its place can be compared with the mouse.
            window->contentView()->addSubview(view);
            item->setView(view);
        }
        // The window's origin is (0, 0) and the view covers 100 by 20 from there, so (10, 10) is
        // over the view while (150, 150) is in the window but off the view.
        mouse() = row.mouseInside ? CGPoint {10, 10} : CGPoint {150, 150};
        item->setEnabled(row.enabled);
        menu->setHighlightedItem(row.platformHighlighted ? item : nullptr);
        TNMenuDelegate::setHighlightedItem(row.delegateHighlightsOther ? other
                : row.delegateHighlightsThis                          ? item
                                                                      : nullptr);
        EXPECT_EQ(item->isHighlighted(), row.highlighted);
        // The announced highlight is static, so it is cleared before this row's items go.
        TNMenuDelegate::setHighlightedItem(nullptr);
    }
    platform::appkit::mouseLocationHook().restore("menu item tests");
    window->close();
}

TEST(TNNSMenuItem, TeardownReleasesTheViewSubmenuActionAndRegistration)
{
    MenuTestWorld world;
    auto window = Window::create(CGRectMake(0, 0, 200, 200));
    auto view = View::create(CGRectMake(0, 0, 100, 20));
    auto inner = View::create(CGRectMake(0, 0, 10, 10));
    view->addSubview(inner);
    window->contentView()->addSubview(view);
    auto submenu = Menu::create("Sub");
    // The test keeps its own reference, so the submenu found empty later was emptied by the
    // teardown and not by this item's end.
    auto below = TNNSMenuItem::create("Below");
    submenu->addItem(below);
    {
        // The end of this block drops the test's only reference to the item, and that sets off the
        // teardown checked below.
        auto item = TNNSMenuItem::create("Row");
        item->setView(view);
        item->setSubmenu(submenu);
        setMenuItemID(*item, "row");
        MenuItemActionHandler::shared()->setAction([]() -> platform::concurrency::Async<void> { co_return; }, *item, true);
        EXPECT_TRUE(MenuItemActionHandler::shared()->hasActionFor(*item));
    }
    EXPECT_EQ(view->superview(), nullptr);
    // The teardown reaches below the row's view: the nested view is taken out of its parent as
    // well.
    EXPECT_EQ(inner->superview(), nullptr);
    EXPECT_EQ(submenu->numberOfItems(), 0) << "the submenu was cleaned up";
    EXPECT_EQ(submenu->parentItem(), nullptr);
    EXPECT_EQ(MenuItemActionHandler::shared()->actionCount(), 0u);
    // The registration outlasts the item for a moment. Its removal waits for a later turn, so it
    // is still there now and gone only after the world has run until idle.
    EXPECT_TRUE(MenuStorage::registry().contains(MenuIdentity("row")));
    world.world.runUntilIdle();
    EXPECT_FALSE(MenuStorage::registry().contains(MenuIdentity("row")));
    window->close();
}
