// TNQXContextMenuButtonViewTests: the context-menu button built from its markup through the application's
// start-up: a click runs its action, a secondary click opens the menu made from its model's items.
#include "TNQXPopoverModifiers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"

#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXGestures.h"
#include "QXView.h"
#include "SubviewSearch.h"
#include "TNApplicationMarkup.h"
#include "TNQXContextMenuBuilderActionButtonView.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Value;

// Renders the button's markup to a view tree, finds the button's own view in it and hands mouse
// events straight to that view. A left click has to raise `presses`; a right click has to give a
// menu whose chosen item writes to `chosen`. Both counts are kept apart up to the end, so the last
// check can tell that choosing an item leaves the button's action alone.
TEST(TNQXContextMenuButtonView, AClickRunsItsActionAndASecondaryClickOpensItsMenu)
{
    platform::testing::World world;
    (void)platform::appkit::Application::shared();
    platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    TNInstallApplicationMarkup();
    int presses = 0;
    const QXMarkupNode button = TNQXPopoverModifiers::makeContextMenuButtonMarkup("Mute",
        [&](const std::shared_ptr<platform::appkit::View>&) { ++presses; }, {QXMarkupNode::drawView()});
    auto made = QXBuilderRenderer::viewFromMarkup(
        Value(QXMarkupNode::frameHost(150, 30, false, {QXMarkupNode::vstack({button})}).compileInfo()));
    ASSERT_TRUE(made) << made.error().message;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 60));
    made.value()->setFrame(CGRectMake(0, 0, 150, 30));
    window->contentView()->addSubview(made.value());
    auto view = firstSubviewOfKind<TNQXContextMenuBuilderActionButtonView>(*made.value());
    std::string classes;
    // Gathered before the check below, so that a failed search names the classes the markup did
    // produce.
    vlForViewAndSubviews(
        *made.value(), [&](platform::appkit::View& each) { classes += each.className() + " "; });
    ASSERT_TRUE(view) << "the button's own class, among " << classes;
    // Gives the button the whole 150 × 30 of its host, so the events' point (20, 15) falls inside
    // it.
    view->setFrame(CGRectMake(0, 0, 150, 30));
    EXPECT_EQ(view->accessibilityLabel(), "Mute");

    const double at = platform::dispatch::systemUptime();
    // The release is queued before the press is delivered: `presses` must already be 1 when
    // `mouseDown` returns, and nothing else in between could supply the mouse-up.
    platform::appkit::Application::shared().postEvent(
        Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(20, 15), 0, at, 0, 1, 1));
    view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(20, 15), 0, at, 0, 1, 1));
    EXPECT_EQ(presses, 1);

    const Event secondary = Event::mouseEvent(EventType::RightMouseDown, CGPointMake(20, 15), 0, at, 0, 1, 1);
    std::vector<std::string> chosen;
    auto unmute = QXMenuItem::itemWithTitle("Unmute All", Value(1));
    unmute->setAction([&](const QXMenuItem& item) { chosen.push_back(item.title()); });
    view->vlHelper().setContextMenu({unmute});
    auto menu = view->menuForEvent(secondary);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_EQ(menu->items()[0]->title(), "Unmute All");
    // Choosing is done by sending the menu item's sender to the view's action, so no menu has to
    // open on a screen.
    view->performAction(
        TNQXContextMenuBuilderActionButtonView::kChooseContextMenuItemAction, menu->items()[0]->sender());
    EXPECT_EQ(chosen, std::vector<std::string> {"Unmute All"});
    EXPECT_EQ(presses, 1) << "the menu runs its item, not the button's action";
    window->close();
    // Queued work runs while the locals captured by reference still exist.
    world.runUntilIdle();
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}
