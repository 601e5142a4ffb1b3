// TNQXPopoverHelpersTests: the column grid at the compact, expanded and alert widths and the column titles
// laid out on it; the window helpers the cells rely on: a parent that looks key while its child popover is
// key, and the restyle climbing the parent chain to every key-styled window, at once or one turn later.
#include "TNQXPopoverColumns.h"

#include <gtest/gtest.h>

#include "TNKeyStyledWindow.h"
#include "TNWindowKeyStyles.h"
#include "WindowMode.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Window;

namespace {

// A key-styled window that draws nothing and only counts how often a restyle reaches it, so the
// chain test can tell an immediate refresh from a deferred one.
class StyledWindow : public Window, public TNKeyStyledWindow {
public:
    StyledWindow(Key key, CGRect frame)
        : Window(key, frame)
    {
    }
    void refreshKeyStyle() override { ++refreshes; }
    const std::vector<std::string>& contentStyles() const override { return m_styles; }
    void setContentStyles(std::vector<std::string> styles) override { m_styles = std::move(styles); }

    int refreshes = 0;

private:
    std::vector<std::string> m_styles;
};

} // namespace

TEST(TNQXPopoverColumns, TheGridFollowsTheWidthAndTheAlertColumn)
{
    // The mode is one shared object, so whatever is set here outlives the test. The last two lines
    // put it back, and EXPECT failures do not stop the test before them.
    WindowMode& mode = WindowMode::shared();
    struct Row {
        const char* name;
        bool alerts;
        double width;
        TNQXColumnMetrics metrics;
    };
    // Width progress runs over the 266 points from 410 to 676. At 543 it is 133 / 266 = 0.5, which
    // gives a title width of -10 + 0.5 * 130 = 55 and a wide column of 54 + 0.5 * 136 = 122. The
    // alert strip adds 24 points: 700 is 676 plus the strip, so the progress stays at 1.
    const Row rows[] = {
        {"compact", false, 410, {-10, 54, 0, 0}},
        {"expanded", false, 676, {120, 190, 0, 1}},
        {"halfway", false, 543, {55, 122, 0, 0.5}},
        {"expanded with alerts", true, 700, {120, 190, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mode.setShowingAlerts(row.alerts);
        const TNQXColumnMetrics metrics = popoverColumnMetrics(row.width);
        EXPECT_DOUBLE_EQ(metrics.titleWidth, row.metrics.titleWidth);
        EXPECT_DOUBLE_EQ(metrics.wideColumnWidth, row.metrics.wideColumnWidth);
        EXPECT_DOUBLE_EQ(metrics.alertFraction, row.metrics.alertFraction);
        EXPECT_DOUBLE_EQ(metrics.widthProgress, row.metrics.widthProgress);
    }
    // Halfway through the alert strip coming in.
    mode.alertTransitionBaseWidth = 676;
    // With a base width set, the fraction comes from how far the width has grown past it: (688 -
    // 676) / 24 = 0.5. Alerts are still showing from the last row of the table.
    EXPECT_DOUBLE_EQ(popoverColumnMetrics(688).alertFraction, 0.5);
    mode.alertTransitionBaseWidth.reset();
    mode.setShowingAlerts(false);
}

TEST(TNQXPopoverColumns, TheTitlesStandOnTheirColumnsAndShowOnlyPastFortyPercent)
{
    platform::testing::World world;
    auto view = std::make_shared<TNQXColumnTitlesLayoutView>(CGRectMake(0, 0, 676, 40));
    std::vector<std::shared_ptr<platform::appkit::View>> titles;
    for (int index = 0; index < 5; ++index) {
        titles.push_back(std::make_shared<QXDrawView>(CGRectMake(0, 0, 10, 10)));
        view->addSubview(titles.back());
    }
    view->layoutChildren(titles, CGRectMake(0, 0, 676, 40), false);
    // Each column starts 10 points after the one before it ends: 220 + 178 + 10 = 408, then 408 +
    // 24 + 10 = 442. The third column is the alert column, with no width while alerts are off, and
    // it takes no gap either, so the fourth starts at 442 too. The last ends at 666, 10 short of
    // the edge.
    const double xs[] = {220, 408, 442, 442, 642};
    const double widths[] = {178, 24, 0, 190, 24};
    for (size_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        EXPECT_DOUBLE_EQ(titles[index]->frame().origin.x, xs[index]);
        EXPECT_DOUBLE_EQ(titles[index]->frame().size.width, widths[index]);
        EXPECT_DOUBLE_EQ(titles[index]->frame().origin.y, 15) << "centred on the band";
        EXPECT_DOUBLE_EQ(titles[index]->alphaValue(), 1);
    }
    // (490 - 410) / 266 is just over 0.3, below the 0.4 where the titles start to appear.
    view->layoutChildren(titles, CGRectMake(0, 0, 490, 40), false);
    EXPECT_DOUBLE_EQ(titles[0]->alphaValue(), 0) << "30 % of the way: not yet";
    // From 0.4 to 1 the alpha rises evenly, so 0.7 gives (0.7 - 0.4) / 0.6 = 0.5. The width is
    // computed in floating point, hence the tolerance.
    view->layoutChildren(titles, CGRectMake(0, 0, 410 + 266 * 0.7, 40), false);
    EXPECT_NEAR(titles[0]->alphaValue(), 0.5, 1e-9);
    // Four titles are no grid to lay out.
    auto few = std::make_shared<TNQXColumnTitlesLayoutView>(CGRectMake(0, 0, 676, 40));
    std::vector<std::shared_ptr<platform::appkit::View>> four(titles.begin(), titles.begin() + 4);
    const CGRect before = titles[0]->frame();
    // The width differs from the 596.2 of the last layout, so a title that was laid out again
    // would show a changed frame.
    few->layoutChildren(four, CGRectMake(0, 0, 410, 40), false);
    EXPECT_TRUE(CGRectEqualToRect(titles[0]->frame(), before));
}

TEST(TNQXPopoverWindowHelpers, AParentLooksKeyWhileItsChildPopoverIsKeyAndRestylesClimbTheChain)
{
    platform::testing::World world;
    auto parent = Window::create<StyledWindow>(CGRectMake(0, 0, 300, 300));
    // The middle window is a plain one on purpose: both helpers have to pass through it to get
    // from the popover to the parent.
    auto middle = Window::create(CGRectMake(20, 20, 200, 200));
    auto popover = Window::create<StyledWindow>(CGRectMake(40, 40, 100, 100));
    auto stranger = Window::create(CGRectMake(400, 0, 100, 100));
    parent->orderFront();
    parent->addChildWindow(middle, platform::appkit::WindowOrderingMode::Above);
    middle->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
    stranger->orderFront();
    popover->makeKeyWindow();
    EXPECT_TRUE(appearsKey(*parent)) << "its grandchild popover is key";
    EXPECT_TRUE(appearsKey(*middle));
    EXPECT_FALSE(appearsKey(*stranger));

    // The walk starts at the given window itself, so the popover is refreshed as well. Counts of
    // exactly 1 also show that ordering the windows and making one key did not refresh them.
    refreshKeyStyledAncestors(*popover, false);
    EXPECT_EQ(popover->refreshes, 1);
    EXPECT_EQ(parent->refreshes, 1) << "past the window that is not key-styled";
    refreshKeyStyledAncestors(*popover, true);
    EXPECT_EQ(parent->refreshes, 1) << "deferred: on the next turn";
    // The deferred walk is queued on the test world and runs only when the world is run, which is
    // why the count above was still 1.
    world.runUntilIdle();
    EXPECT_EQ(parent->refreshes, 2);
    EXPECT_EQ(popover->refreshes, 2);
}
