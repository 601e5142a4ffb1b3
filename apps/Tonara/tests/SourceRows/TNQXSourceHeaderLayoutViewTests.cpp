// TNQXSourceHeaderLayoutViewTests: the header's nine cells on the column grid at the compact and expanded widths,
// with the alert column and beyond both, in the columns of the titles above; the name's clip; the name's fade with
// the expanded flag, its lengths with and without Shift, and the relayout's own spring only where the popover's width
// change does not move the cells.
#include "TNQXSourceHeaderLayoutView.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerAnimation.h"

#include "MarkupAnimationTempo.h"
#include "ModifierFlagMonitor.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMotion.h"
#include "QXPopover.h"
#include "SourceRowsTesting.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverColumns.h"
#include "TNQXWidthTransition.h"

using namespace sourcerows;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Each test starts with nine 10 by 10 cells in a 676-point header that belongs to no window, so a
// test that expects a fade must first put the header in a window or popover. The mode, the
// modifier flags and the width transition are shared by the whole process, so a test must not
// leave them changed.
class Header : public ::testing::Test {
protected:
    void SetUp() override
    {
        header = makeView<TNQXSourceHeaderLayoutView>("TNQXSourceHeaderLayoutView", {}, CGRectMake(0, 0, 676, 40));
        for (size_t index = 0; index < TNQXSourceHeaderLayoutView::kCells; ++index) {
            cells.push_back(std::make_shared<QXDrawView>(CGRectMake(0, 0, 10, 10)));
            header->addSubview(cells.back());
        }
        // The name draws into a layer of its own, which the clip and the fade act on.
        cells[TNQXSourceHeaderLayoutView::kTitleCell]->adoptBackingLayer();
        // Draining the queue lets the work of construction finish, so that a later change is not
        // mixed up with the mode's first value.
        world.runUntilIdle();
    }
    void TearDown() override
    {
        if (window)
            window->close();
        // The monitor and the pointer each hold the flags separately, so both are cleared; a Shift
        // left behind would make the next test's fades four times longer.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Pointer::setModifierFlags(0);
        // An empty transition drops the callback of the popover test, which refers to a counter
        // local to that test.
        TNQXWidthTransition::install({});
        world.runUntilIdle();
    }
    // Keeps the header's frame and the rectangle given to layoutChildren at one width, since
    // updateWidthProgress takes no argument and has to find the width in the header itself.
    void layOut(CGFloat width, bool animated = false)
    {
        header->setFrame(CGRectMake(0, 0, width, 40));
        header->layoutChildren(cells, CGRectMake(0, 0, width, 40), animated);
    }
    platform::quartz::Layer& title() const { return *cells[TNQXSourceHeaderLayoutView::kTitleCell]->layer(); }
    // Null both before a fade starts and after it has run its time, so a test must check for it at
    // the right moment.
    std::shared_ptr<const platform::quartz::LayerAnimation> fade() const
    {
        return title().animationForKey(TNQXSourceHeaderLayoutView::kTitleFadeKey);
    }
    void showInWindow()
    {
        window = Window::create(CGRectMake(0, 0, 676, 40));
        window->contentView()->addSubview(header);
    }
    void setExpanded(bool expanded)
    {
        WindowMode::shared().setWindowExpanded(expanded);
        world.runUntilIdle();
    }

    // Declared first, so it is built before and destroyed after the header, the cells and the
    // window.
    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<TNQXSourceHeaderLayoutView> header;
    std::vector<std::shared_ptr<View>> cells;
    std::shared_ptr<Window> window;
};

} // namespace

// Without alerts the width progress is (width − 410) / 266. At 543 points it is 0.5: the slider
// stands at 90 + 130 × 0.5 = 155, the device cell is 54 + 136 × 0.5 = 122 wide, and the name shows
// 130 × 0.5 − 10 = 55 points. The last cell moves by the full 133 points of extra width.
TEST_F(Header, TheNineCellsStandOnTheGridAtEveryWidthInTheTitlesColumns)
{
    struct Row {
        const char* name;
        bool alerts;
        CGFloat width;
        double xs[9];
        double deviceWidth;
        std::optional<double> clip;  // The name's visible width; none: no mask.
    };
    // The alert column adds 24 points to both reference widths and puts the last two cells 25
    // points further right. The compact rows expect a clip of 0 rather than none: the formula
    // gives −10 there, and the name is masked to nothing. At the expanded width it gives 120, the
    // whole name cell, so no mask remains.
    const Row rows[] = {
        {"compact", false, 410, {15, 35, 55, 90, 90, 278, 312, 312, 376}, 54, 0},
        {"half way", false, 543, {15, 35, 55, 90, 155, 343, 377, 377, 509}, 122, 55},
        {"expanded", false, 676, {15, 35, 55, 90, 220, 408, 442, 442, 642}, 190, std::nullopt},
        {"compact with alerts", true, 434, {15, 35, 55, 90, 90, 278, 312, 337, 401}, 54, 0},
        {"expanded with alerts", true, 700, {15, 35, 55, 90, 220, 408, 442, 467, 667}, 190, std::nullopt},
        // Past the expanded width the grid goes on growing; the name is whole.
        {"beyond expanded", false, 809, {15, 35, 55, 90, 285, 473, 507, 507, 775}, 258, std::nullopt},
    };
    const double heights[] = {28, 25, 28, 28, 20, 24, 20, 24, 24};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowMode::shared().setShowingAlerts(row.alerts);
        layOut(row.width);
        // The device cell alone changes its width from row to row. The name's cell stays 120 wide,
        // because the mask narrows what is seen and not the frame.
        const double widths[] = {10, 10, 25, 120, 178, 24, 16, row.deviceWidth, 24};
        for (size_t index = 0; index < 9; ++index) {
            SCOPED_TRACE(index);
            const CGRect frame = cells[index]->frame();
            EXPECT_NEAR(frame.origin.x, row.xs[index], 1e-9);
            EXPECT_NEAR(frame.size.width, widths[index], 1e-9);
            EXPECT_DOUBLE_EQ(frame.size.height, heights[index]);
            EXPECT_DOUBLE_EQ(frame.origin.y, std::floor(20 - heights[index] / 2)) << "centred on whole points";
        }
        // Without alerts this cell has the same x as the device cell, 312 at the compact width, so
        // it has to be fully transparent.
        EXPECT_DOUBLE_EQ(cells[6]->alphaValue(), row.alerts ? 1 : 0) << "the alert column";
        if (row.clip) {
            ASSERT_TRUE(title().mask());
            EXPECT_NEAR(title().mask()->frame().size.width, *row.clip, 1e-9);
            EXPECT_DOUBLE_EQ(title().mask()->frame().size.height, 28);
        } else {
            EXPECT_FALSE(title().mask());
        }
        // The titles above the section start where the header's slider does.
        auto titles = std::make_shared<TNQXColumnTitlesLayoutView>(CGRectMake(0, 0, row.width, 40));
        std::vector<std::shared_ptr<View>> captions;
        for (int index = 0; index < 5; ++index) {
            captions.push_back(std::make_shared<QXDrawView>(CGRectMake(0, 0, 10, 10)));
            titles->addSubview(captions.back());
        }
        titles->layoutChildren(captions, CGRectMake(0, 0, row.width, 40), false);
        // Caption 0 belongs to the slider and caption 3 to the device cell. If the two layouts
        // measured their columns differently, the titles would drift away from the controls as the
        // width changes.
        EXPECT_NEAR(captions[0]->frame().origin.x, cells[4]->frame().origin.x, 1e-9);
        EXPECT_NEAR(captions[3]->frame().origin.x, cells[7]->frame().origin.x, 1e-9);
    }
}

// Between full layouts updateWidthProgress has to keep the mask and the alert cell right by
// itself: only the frame and the mode change here. 476.5 points give (476.5 − 410) / 266 = 0.25,
// and 130 × 0.25 − 10 = 22.5.
TEST_F(Header, TheWidthProgressWalkClipsTheNameAndShowsTheAlertColumn)
{
    layOut(676);
    EXPECT_FALSE(title().mask());
    header->setFrame(CGRectMake(0, 0, 476.5, 40));  // A quarter of the way: 22.5 points of the name.
    header->updateWidthProgress();
    ASSERT_TRUE(title().mask());
    EXPECT_NEAR(title().mask()->frame().size.width, 22.5, 1e-9);
    EXPECT_DOUBLE_EQ(cells[6]->alphaValue(), 0);
    WindowMode::shared().setShowingAlerts(true);
    header->updateWidthProgress();
    EXPECT_DOUBLE_EQ(cells[6]->alphaValue(), 1);
}

// With one cell short the layout must do nothing at all, instead of placing the eight it has; at
// 676 points the slider would otherwise move to 220.
TEST_F(Header, EightCellsAreLeftWhereTheyAre)
{
    std::vector<std::shared_ptr<View>> eight(cells.begin(), cells.begin() + 8);
    const CGRect before = cells[4]->frame();
    header->layoutChildren(eight, CGRectMake(0, 0, 676, 40), false);
    EXPECT_TRUE(CGRectEqualToRect(cells[4]->frame(), before));
    EXPECT_FALSE(title().mask());
}

TEST_F(Header, TheFirstValueOnlyMarksTheLayoutAndAFirstCompactOneHidesTheNameAtOnce)
{
    EXPECT_TRUE(header->hasSeenWindowMode()) << "the current value arrives as the header subscribes";
    EXPECT_TRUE(header->windowExpanded());
    layOut(676);
    EXPECT_DOUBLE_EQ(title().opacity(), 1);
    EXPECT_FALSE(fade());

    WindowMode::shared().setWindowExpanded(false);
    auto compact = makeView<TNQXSourceHeaderLayoutView>("TNQXSourceHeaderLayoutView", {}, CGRectMake(0, 0, 410, 40));
    std::vector<std::shared_ptr<View>> own;
    for (size_t index = 0; index < 9; ++index) {
        own.push_back(std::make_shared<QXDrawView>(CGRectMake(0, 0, 10, 10)));
        compact->addSubview(own.back());
    }
    own[3]->adoptBackingLayer();
    // Even an animated layout sets the name's first opacity directly.
    compact->layoutChildren(own, CGRectMake(0, 0, 410, 40), true);
    EXPECT_DOUBLE_EQ(own[3]->layer()->opacity(), 0) << "the layout puts the name where the flag says";
    EXPECT_FALSE(own[3]->layer()->animationForKey(TNQXSourceHeaderLayoutView::kTitleFadeKey)) << "without a fade";
}

// Shift alone multiplies both times by four, the fade from 0.15 to 0.6 s and the spring's response
// from 0.25 to 1.0 s; with Option added the plain values return. The window is needed, since
// outside one the name jumps and leaves no fade to measure.
TEST_F(Header, AChangeFadesTheNameFourTimesSlowerWithShiftAloneAndRelaysOutOnItsOwnSpring)
{
    showInWindow();
    layOut(676);
    struct Row {
        const char* name;
        uint64_t flags;
        double duration;
        double response;
    };
    const Row rows[] = {
        {"no modifier", 0, 0.15, 0.25},
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, 0.6, 1.0},
        {"Shift with Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, 0.15, 0.25},
    };
    // Flipped in each pass, so the three rows hide, show and hide the name, and each one is a real
    // change of the mode.
    bool expanded = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The keyboard as the monitor publishes it and as the springs read it.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.flags);
        platform::appkit::Pointer::setModifierFlags(row.flags);
        expanded = !expanded;
        setExpanded(expanded);
        ASSERT_TRUE(fade());
        EXPECT_DOUBLE_EQ(fade()->duration(), row.duration) << "one whole unit of opacity";
        EXPECT_DOUBLE_EQ(title().opacity(), expanded ? 1 : 0) << "the model value at once";
        EXPECT_TRUE(header->vlFlexLayout()->animatesNextLayout());
        const QXSpring spring = MarkupAnimationTempo::currentSpring(header->vlHelper().motion());
        const QXSpring expected = QXSpringMake(row.response, 0.9);
        EXPECT_DOUBLE_EQ(spring.stiffness, expected.stiffness);
        EXPECT_EQ(MarkupAnimationTempo::hasStampedSpring(header->vlHelper().motion()), row.flags == ModifierFlagMonitor::kShiftKeyMask);
        // The request for an animated layout is still pending, so it is withdrawn by hand; left
        // set, it would satisfy the next pass without a request of its own.
        header->vlFlexLayout()->setAnimateNextLayout(false);
        world.advance(std::chrono::seconds(1));
        EXPECT_FALSE(fade()) << "over";
        EXPECT_DOUBLE_EQ(title().opacity(), expanded ? 1 : 0);
    }
}

TEST_F(Header, OutsideAWindowTheNameJumps)
{
    layOut(676);
    setExpanded(false);
    EXPECT_DOUBLE_EQ(title().opacity(), 0);
    EXPECT_FALSE(fade());
}

// When the popover's width change animates, it already carries the cells, and a second spring
// would compete with it. The header therefore asks canAnimate once per change and requests its own
// animated layout only on a refusal.
TEST_F(Header, InTheMainPopoverTheWidthChangeMovesTheCellsWhenItMayAnimate)
{
    auto popover = QXPopover::make<TNQXMainPopoverWindow>();
    popover->contentView()->addSubview(header);
    layOut(676);
    int asked = 0;
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "the width change animates" : "it may not");
        TNQXWidthTransition::install({.canAnimate = [&asked, allowed](const platform::appkit::Window*) {
            ++asked;
            return allowed;
        }});
        asked = 0;
        header->vlFlexLayout()->setAnimateNextLayout(false);
        setExpanded(!WindowMode::shared().windowExpanded());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(fade()) << "the name fades either way";
        EXPECT_EQ(header->vlFlexLayout()->animatesNextLayout(), !allowed) << "a spring of the header's own only when not";
        // Lets the fade end, so that the next pass cannot pass its check on this one's animation.
        world.advance(std::chrono::seconds(1));
    }
    popover->close();
}

// The alert share grows from 0 to 1 over the 24 points above the base width, and the compact width
// grows with it. At 422 points the share is 12 / 24 = 0.5, the compact width is 410 + 12 = 422 and
// the progress is 0. At 900 the share stops at 1, while the progress reaches 466 / 266, about
// 1.75.
TEST_F(Header, PastTheEndsTheProgressGoesOnWhileTheAlertShareAndTheTitlesAlphaStop)
{
    WindowMode& mode = WindowMode::shared();
    mode.alertTransitionBaseWidth = 410;
    struct Row {
        const char* name;
        CGFloat width;
        double alertFraction;
        double widthProgress;
    };
    const Row rows[] = {
        {"below the transition's start", 380, 0, (380 - 410.0) / 266},
        {"half the alert column in", 422, 0.5, (422 - 422.0) / 266},
        {"far past the expanded width", 900, 1, (900 - 434.0) / 266},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TNQXColumnMetrics metrics = popoverColumnMetrics(row.width);
        EXPECT_DOUBLE_EQ(metrics.alertFraction, row.alertFraction) << "clamped to 0…1";
        EXPECT_NEAR(metrics.widthProgress, row.widthProgress, 1e-12) << "not clamped";
        // The metrics may be negative: at 380 points the progress is about −0.113 and the name's
        // width about −24.7. Code that uses them as a size has to stop at 0 itself.
        EXPECT_NEAR(metrics.titleWidth, 130 * row.widthProgress - 10, 1e-9);
        EXPECT_NEAR(metrics.wideColumnWidth, 136 * row.widthProgress + 54, 1e-9);
    }
    mode.alertTransitionBaseWidth.reset();
    auto titles = std::make_shared<TNQXColumnTitlesLayoutView>(CGRectMake(0, 0, 900, 40));
    std::vector<std::shared_ptr<View>> captions;
    for (int index = 0; index < 5; ++index) {
        captions.push_back(std::make_shared<QXDrawView>(CGRectMake(0, 0, 10, 10)));
        titles->addSubview(captions.back());
    }
    titles->layoutChildren(captions, CGRectMake(0, 0, 900, 40), false);
    EXPECT_DOUBLE_EQ(captions[0]->alphaValue(), 1) << "past the expanded width the titles stay opaque";
    titles->layoutChildren(captions, CGRectMake(0, 0, 300, 40), false);
    EXPECT_DOUBLE_EQ(captions[0]->alphaValue(), 0) << "below the compact one transparent";
}
