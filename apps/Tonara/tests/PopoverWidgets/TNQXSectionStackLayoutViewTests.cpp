// TNQXSectionStackLayoutViewTests: the squeeze table (an excess absorbed from the last section up, each only to its
// smallest height; spare height left below; what cannot be absorbed overflowing at the bottom), the sections placed
// top to bottom, measuring again only past half a point of width change, and the content heights summed with the
// smallest heights set as the stack's own minimum.
#include "TNQXSectionStackLayoutView.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "PopoverWidgetsTesting.h"
#include "QXDrawView.h"

using namespace popoverwidgets;

namespace {

// Builds one section whose own height comes from the `sizey` key of `qxFlex`. The `miny` key is
// written only when a smallest height is passed, and a section without it counts as unable to
// shrink: the placement test expects such a section to keep its 100 points in every room.
std::shared_ptr<QXDrawView> section(double height, std::optional<double> smallest = std::nullopt)
{
    Dictionary flex {{"sizey", height}};
    if (smallest)
        flex.set("miny", *smallest);
    return makeView<QXDrawView>("QXDrawView", {{"qxFlex", Value(std::move(flex))}});
}

// Adds the sections in the order given, which is also the order the tests expect from top to
// bottom. The 300 by 300 frame is only a start, as the layout tests pass their own rectangle to
// `layoutChildren`.
std::shared_ptr<TNQXSectionStackLayoutView> stackOf(const std::vector<std::shared_ptr<QXDrawView>>& sections)
{
    auto stack = makeView<TNQXSectionStackLayoutView>("TNQXSectionStackLayoutView", {}, CGRectMake(0, 0, 300, 300));
    for (const auto& each : sections)
        stack->addSubview(each);
    return stack;
}

} // namespace

TEST(TNQXSectionStackLayoutView, AnExcessIsTakenFromTheLastSectionUpEachDownToItsSmallestHeight)
{
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::vector<double> smallest;
        double room;
        std::vector<double> squeezed;
    };
    // In the first case 300 points meet a room of 270, so 30 must go: the last section gives 100 -
    // 80 = 20, the middle one the other 10 and ends at 90, and the first is not touched. In the
    // fifth, 40 must go: 10 from the last, 10 from the middle and 20 from the first, leaving 80.
    // In the fourth, 50 must go but the sections hold only 30 + 10, so 10 points overflow.
    const Case cases[] = {
        {"30 too many: the last gives 20, the middle 10", {100, 100, 100}, {100, 50, 80}, 270, {100, 90, 80}},
        {"room to spare: nothing stretched", {50, 60}, {10, 10}, 200, {50, 60}},
        {"an exact fit", {50, 60}, {10, 10}, 110, {50, 60}},
        {"more than the sections give: the rest overflows", {100, 100}, {90, 70}, 150, {90, 70}},
        {"the first section gives last", {100, 100, 100}, {40, 90, 90}, 260, {80, 90, 90}},
        {"every section at its smallest, the rest overflowing", {100, 100, 100}, {40, 90, 90}, 200, {40, 90, 90}},
        {"no sections", {}, {}, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TNQXSectionStackLayoutView::squeezed(c.heights, c.smallest, c.room), c.squeezed);
    }
}

TEST(TNQXSectionStackLayoutView, SectionsArePlacedTopToBottomSqueezedAndOverflowingAtTheBottom)
{
    platform::testing::World world;
    auto first = section(100);
    auto middle = section(100, 50);
    auto hidden = section(40);
    auto last = section(100, 80);
    auto stack = stackOf({first, middle, hidden, last});
    // Hidden only after it was added, and given a frame no layout would produce, so any attempt to
    // place it shows in the checks below.
    hidden->setHidden(true);
    hidden->setFrame(CGRectMake(1, 2, 3, 4));

    // The hidden section's 40 points are left out, otherwise the sum would be 340.
    EXPECT_EQ(stack->contentHeightForWidth(300), 300) << "the shown sections' heights summed";
    // The first section has no smallest height, so its full 100 goes into the minimum.
    EXPECT_EQ(stack->vlFlexLayout()->style().minimum[int(QXFlexAxis::Vertical)], 100 + 50 + 80)
        << "the smallest heights set on the stack's own layout";
    EXPECT_EQ(stack->visibleSections(), (std::vector<std::shared_ptr<QXView>> {first, middle, last}));

    struct Case {
        const char* name;
        double room;
        CGRect middle;
        CGRect last;
    };
    // The room starts at y 5, so the first section ends at 105. Squeezed, the middle takes 90 and
    // the last 80, ending at 275, exactly 5 + 270. Overflowing, the smallest heights add up to 230
    // in a room of 200, so the last section ends at 235, 30 points past the bottom at 205.
    const Case cases[] = {
        {"squeezed", 270, CGRectMake(10, 105, 300, 90), CGRectMake(10, 195, 300, 80)},
        {"spare room stays below", 400, CGRectMake(10, 105, 300, 100), CGRectMake(10, 205, 300, 100)},
        {"overflowing", 200, CGRectMake(10, 105, 300, 50), CGRectMake(10, 155, 300, 80)},
    };
    // One stack goes through all the cases, so each layout has to start from the sections' own
    // heights: the middle one returns to 100 in the second case after being squeezed to 90 in the
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stack->layoutChildren({}, CGRectMake(10, 5, 300, c.room), false);
        EXPECT_EQ(first->frame(), CGRectMake(10, 5, 300, 100));
        EXPECT_EQ(middle->frame(), c.middle);
        EXPECT_EQ(last->frame(), c.last);
        EXPECT_EQ(hidden->frame(), CGRectMake(1, 2, 3, 4)) << "a hidden section is left where it is";
    }
}

TEST(TNQXSectionStackLayoutView, MeasuresAgainOnlyPastHalfAPointOfWidthChange)
{
    platform::testing::World world;
    auto stack = stackOf({section(100)});
    // Before the first layout the measured width is -1, which is no real width, so the first pass
    // at 300 measures.
    EXPECT_EQ(stack->measuredWidth(), -1);
    stack->layoutChildren({}, CGRectMake(0, 0, 300, 100), false);
    EXPECT_EQ(stack->measuredWidth(), 300);
    stack->layoutChildren({}, CGRectMake(0, 0, 300.5, 100), false);
    EXPECT_EQ(stack->measuredWidth(), 300) << "half a point";
    // This is a whole point from the 300.5 just laid out, yet nothing is measured, because the
    // comparison is with the width last measured, 300, and not with the width last laid out.
    // Exactly half a point still counts as unchanged; 0.6 does not.
    stack->layoutChildren({}, CGRectMake(0, 0, 299.5, 100), false);
    EXPECT_EQ(stack->measuredWidth(), 300);
    stack->layoutChildren({}, CGRectMake(0, 0, 300.6, 100), false);
    EXPECT_EQ(stack->measuredWidth(), 300.6);
}

TEST(TNQXSectionStackLayoutView, WantsTheMainWindowsWidthAndNoHeight)
{
    platform::testing::World world;
    WindowModeKept kept;
    auto stack = stackOf({});
    // The same stack is asked in both modes, so its width has to be read from the window mode at
    // each call and not kept from when it was made.
    for (const bool expanded : {false, true}) {
        WindowMode::shared().setWindowExpanded(expanded);
        EXPECT_EQ(stack->vlDesiredSize(), CGSizeMake(WindowMode::shared().currentWidth(), -1));
    }
    EXPECT_TRUE(stack->vlFlexLayout()->style().custom);
    // Sections may run past the bottom when their smallest heights do not fit, and clipping would
    // cut them off there.
    EXPECT_FALSE(stack->clipsToBounds());
}
