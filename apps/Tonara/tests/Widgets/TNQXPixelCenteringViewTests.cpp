// TNQXPixelCenteringViewTests: children centred with their origins on whole device pixels at scale 1 and 2, the
// vertical rounding following the favours-bottom key, oversize children given the rectangle, hidden children and
// plain subviews left alone, and a move to a screen of another scale laying the children out again.
#include "TNQXPixelCenteringView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

#include "QXDrawView.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using platform::appkit::Screen;
using platform::appkit::View;

namespace {

// A leaf that measures `size`.
std::shared_ptr<QXDrawView> child(CGSize size)
{
    // No expected centred frame starts at (100, 100), so a child still there was skipped by the
    // layout.
    return makeWidget<QXDrawView>("QXDrawView", Dictionary{{"qxFlex", Value(Dictionary{{"sizex", size.width}, {"sizey", size.height}})}},
        CGRectMake(100, 100, 1, 1));
}

std::shared_ptr<TNQXPixelCenteringView> centering(bool favorsBottom)
{
    return makeWidget<TNQXPixelCenteringView>("TNQXPixelCenteringView",
        Dictionary{{"tnPixelCenterFavorsBottom", favorsBottom}}, CGRectMake(0, 0, 40, 40));
}

void expectFrame(CGRect actual, CGRect expected)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

} // namespace

TEST(TNQXPixelCenteringView, ChildrenAreCentredOnWholeDevicePixelsRoundedAsTheKeySays)
{
    // Declared first, the world is destroyed last and outlives the views and windows made below
    // it.
    platform::testing::World world;
    struct Case {
        const char* name;
        double scale;   // 0: no window
        CGRect rect;
        CGSize child;
        bool favorsBottom;
        CGRect frame;
    };
    // Free space is halved, turned into device pixels and rounded. For 15.5 in 16 at 2×, 0.25
    // points is 0.5 pixels: down gives 0, up gives 1 pixel or 0.5 points. For 15 in 20 at 1×, 2.5
    // becomes 2 or 3. Only y follows the key; x is rounded down either way. A side larger than the
    // rectangle takes the rectangle's, while the other is still centred: (20 − 6) / 2 = 7.
    const Case cases[] = {
        {"2×, 15 high in 16: already on a pixel", 2, CGRectMake(0, 0, 16, 16), CGSizeMake(15, 15), false, CGRectMake(0.5, 0.5, 15, 15)},
        {"2×, 15 high in 16, favouring the bottom", 2, CGRectMake(0, 0, 16, 16), CGSizeMake(15, 15), true, CGRectMake(0.5, 0.5, 15, 15)},
        {"2×, 15.5 high: rounded down", 2, CGRectMake(0, 0, 16, 16), CGSizeMake(15.5, 15.5), false, CGRectMake(0, 0, 15.5, 15.5)},
        {"2×, 15.5 high: rounded up", 2, CGRectMake(0, 0, 16, 16), CGSizeMake(15.5, 15.5), true, CGRectMake(0, 0.5, 15.5, 15.5)},
        {"1×, an odd free height rounded down", 1, CGRectMake(0, 0, 20, 20), CGSizeMake(15, 15), false, CGRectMake(2, 2, 15, 15)},
        {"1×, an odd free height rounded up", 1, CGRectMake(0, 0, 20, 20), CGSizeMake(15, 15), true, CGRectMake(2, 3, 15, 15)},
        {"no window counts as 1×", 0, CGRectMake(0, 0, 20, 20), CGSizeMake(15, 15), true, CGRectMake(2, 3, 15, 15)},
        {"oversize: the rectangle", 2, CGRectMake(2, 3, 16, 16), CGSizeMake(30, 40), false, CGRectMake(2, 3, 16, 16)},
        {"wider only: the rectangle's width", 1, CGRectMake(4, 0, 10, 20), CGSizeMake(12, 6), false, CGRectMake(4, 7, 10, 6)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto view = centering(row.favorsBottom);
        auto inner = child(row.child);
        view->addSubview(inner);
        std::shared_ptr<ScaledWindow> window;
        // At scale 0 the pointer stays null and the view is laid out with no window to take a
        // scale from. Otherwise it joins the window before the layout, since the scale has to be
        // known by then.
        if (row.scale > 0) {
            window = windowAtScale(row.scale);
            window->contentView()->addSubview(view);
        }
        // Called directly with the row's rectangle, so the 40 × 40 frame from centering() plays no
        // part in the result.
        view->layoutChildren(view->subviews(), row.rect, false);
        expectFrame(inner->frame(), row.frame);
        if (window)
            window->close();
    }
    world.runUntilIdle();
}

TEST(TNQXPixelCenteringView, ItsNodeIsCustomAndHiddenChildrenAndPlainSubviewsKeepTheirFrames)
{
    platform::testing::World world;
    auto view = centering(false);
    EXPECT_TRUE(view->vlFlexLayout()->style().custom) << "the runtime leaves the children to the view";
    EXPECT_FALSE(view->clipsToBounds());
    auto shown = child(CGSizeMake(10, 10));
    auto hidden = child(CGSizeMake(10, 10));
    // It measures the same as the shown child, so only this flag can explain its being left out.
    hidden->setHidden(true);
    auto plain = View::create(CGRectMake(1, 2, 3, 4));
    view->addSubview(shown);
    view->addSubview(hidden);
    view->addSubview(plain);
    view->vlSyncFlexChildren();

    // Placed by the layout: the custom node hands its bounds to the view.
    view->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 40, 40));
    // (40 − 10) / 2 = 15 on both axes; the other two still have the frames they were created with.
    expectFrame(shown->frame(), CGRectMake(15, 15, 10, 10));
    expectFrame(hidden->frame(), CGRectMake(100, 100, 1, 1));
    expectFrame(plain->frame(), CGRectMake(1, 2, 3, 4));
    // It measures as its largest shown child.
    EXPECT_DOUBLE_EQ(view->contentHeightForWidth(40), 10);
}

TEST(TNQXPixelCenteringView, AMoveToAScreenOfAnotherScaleSnapsTheChildrenAgain)
{
    platform::testing::World world;
    // Two 800-point-wide screens side by side: x below 800 is at 1×, x from 800 on is at 2×.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": 1},
                        {"frame": [800, 0, 800, 600], "displayID": 2, "backingScaleFactor": 2}]})");
    ASSERT_TRUE(scene.ok());
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    auto window = platform::appkit::Window::create(CGRectMake(100, 100, 200, 200));
    auto view = centering(true);
    auto inner = child(CGSizeMake(15.5, 15.5));
    view->addSubview(inner);
    window->contentView()->addSubview(view);
    view->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 16, 16));
    EXPECT_DOUBLE_EQ(inner->frame().origin.y, 1) << "0.25 rounded up at 1×";

    // No layout is asked for here; the move itself has to cause it, and in the same 16-point
    // height: 0.25 points is 0.5 pixels at 2×, rounded up to 1 pixel, or 0.5 points. The 40-point
    // creation height would give 12.5.
    window->setFrame(CGRectMake(900, 100, 200, 200));
    EXPECT_DOUBLE_EQ(inner->frame().origin.y, 0.5) << "0.5 device pixels rounded up at 2×";
    window->setFrame(CGRectMake(100, 100, 200, 200));
    EXPECT_DOUBLE_EQ(inner->frame().origin.y, 1);
    window->close();
    world.runUntilIdle();
    // The scene is static state, so it is taken out again; otherwise later tests would see these
    // two screens.
    Screen::setScene(nullptr);
}
