// TNQXHiddenSourceTabsLayoutViewTests: the tabs for sources scrolled out of a list stand right-aligned to the volume
// column at the grid of the popover's width and its alert column, never left of the names' end, at least 30 wide, the
// one above at the top and the one below at the bottom; ghosts of removed tabs are passed over.
#include "TNQXHiddenSourceTabsLayoutView.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXMarkupTransitionGhost.h"
#include "WindowMode.h"

using platform::appkit::View;

TEST(TNQXHiddenSourceTabsLayoutView, ATabStandsAtTheVolumeColumnOfTheGrid)
{
    WindowMode& mode = WindowMode::shared();
    struct Case {
        const char* what;
        bool alerts;
        CGFloat popoverWidth;
        int position;
        CGFloat tabWidth;
        CGRect frame;
    };
    // Bounds (5, 10, width, 200): the tabs take the bounds' origin.
    const Case cases[] = {
        {"compact: right edge 80", false, 410, 0, 20, CGRectMake(80, 10, 30, 20)},
        {"a narrow tab is widened to 30", false, 676, 0, 12, CGRectMake(205, 10, 30, 20)},
        {"expanded: right edge 210", false, 676, 1, 60, CGRectMake(175, 190, 60, 20)},
        {"a tab wider than the room stops at the names' end", false, 676, 0, 200, CGRectMake(115, 10, 200, 20)},
        {"halfway the names end at 72.5", false, 543, 0, 100, CGRectMake(97.5, 10, 100, 20)},
        {"the alert column shifts the grid", true, 434, 0, 40, CGRectMake(80, 10, 40, 20)},
        {"expanded with alerts", true, 700, 1, 60, CGRectMake(175, 190, 60, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode.setShowingAlerts(c.alerts);
        const CGRect bounds = CGRectMake(5, 10, c.popoverWidth, 200);
        const CGRect frame = TNQXHiddenSourceTabsLayoutView::tabFrame(bounds, popoverColumnMetrics(c.popoverWidth), c.position, c.tabWidth);
        EXPECT_TRUE(CGRectEqualToRect(frame, c.frame)) << frame.origin.x << ", " << frame.origin.y << ", " << frame.size.width;
    }
    mode.setShowingAlerts(false);
}

TEST(TNQXHiddenSourceTabsLayoutView, TheFirstTwoTabsArePlacedAndGhostsPassedOver)
{
    platform::testing::World world;
    WindowMode::shared().setShowingAlerts(false);
    auto view = std::make_shared<TNQXHiddenSourceTabsLayoutView>(CGRectMake(0, 0, 676, 300));
    auto ghost = std::make_shared<QXMarkupTransitionGhost>(CGRectMake(0, 0, 50, 20));
    auto above = std::make_shared<View>(CGRectMake(0, 0, 50, 20));
    auto below = std::make_shared<View>(CGRectMake(0, 0, 70, 20));
    auto third = std::make_shared<View>(CGRectMake(1, 2, 70, 20));
    const CGRect bounds = CGRectMake(0, 0, 676, 300);

    view->addSubview(above);
    view->addSubview(ghost);
    view->layoutChildren({above}, bounds, false);
    EXPECT_TRUE(CGRectEqualToRect(above->frame(), CGRectMake(0, 0, 50, 20))) << "a ghost is no second tab";

    for (const auto& tab : {below, third})
        view->addSubview(tab);
    view->layoutChildren({ghost, third, below, above}, bounds, false);
    EXPECT_TRUE(CGRectEqualToRect(above->frame(), CGRectMake(180, 0, 50, 20)));
    EXPECT_TRUE(CGRectEqualToRect(below->frame(), CGRectMake(160, 280, 70, 20)));
    EXPECT_TRUE(CGRectEqualToRect(third->frame(), CGRectMake(1, 2, 70, 20))) << "only two tabs";
    EXPECT_TRUE(CGRectEqualToRect(ghost->frame(), CGRectMake(0, 0, 50, 20)));
    EXPECT_EQ(view->tabWidths()[0], 50);
    EXPECT_EQ(view->tabWidths()[1], 70);

    // A narrower popover moves both tabs with it.
    view->layoutChildren({above, below}, CGRectMake(0, 0, 410, 300), false);
    EXPECT_TRUE(CGRectEqualToRect(above->frame(), CGRectMake(75, 0, 50, 20)));
    EXPECT_TRUE(CGRectEqualToRect(below->frame(), CGRectMake(75, 280, 70, 20)));
}
