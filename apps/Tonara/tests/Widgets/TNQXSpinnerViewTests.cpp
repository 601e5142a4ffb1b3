// TNQXSpinnerViewTests: the spokes' geometry from the bounds, the values that turn it, its timer only while active
// and in a window (restarting at step 0), the same value twice redrawing once, and its colours.
#include "TNQXSpinnerView.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/Dispatch/testing/World.h"

#include "QXColor.h"
#include "QXElement.h"
#include "QXPainter.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using namespace std::chrono_literals;
using platform::graphics::Color;

namespace {

// Every spinner starts at its own desired size, 20 by 16, so the geometry and drawing tests share
// one shape; info carries whatever markup keys a test needs.
std::shared_ptr<TNQXSpinnerView> spinner(Dictionary info = {})
{
    return makeWidget<TNQXSpinnerView>("TNQXSpinnerView", std::move(info), CGRectMake(0, 0, 20, 16));
}

void expectColour(Color actual, Color expected)
{
    // Channels are compared within a millionth, because a colour that went through hex or a
    // conversion need not come back bit for bit.
    EXPECT_NEAR(actual.red, expected.red, 1e-6);
    EXPECT_NEAR(actual.green, expected.green, 1e-6);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-6);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6);
}

} // namespace

TEST(TNQXSpinnerView, TheSpokesAreMeasuredFromTheBounds)
{
    struct Case {
        const char* name;
        CGRect bounds;
        CGPoint centre;
        double outer;
        double inner;
    };
    // The outer radius is half the smaller side less 1, and the inner one 3 less than that but not
    // below 0. For 20 × 16 that is 16 / 2 - 1 = 7 and 4; for 6 × 30 it is 2, and 2 - 3 would be
    // negative, so the spokes start at the centre.
    const Case cases[] = {
        {"its own 20 × 16: spokes 3 long", CGRectMake(0, 0, 20, 16), CGPointMake(10, 8), 7, 4},
        {"8 × 8: from the centre", CGRectMake(0, 0, 8, 8), CGPointMake(4, 4), 3, 0},
        {"narrow: the smaller side, from the centre", CGRectMake(0, 0, 6, 30), CGPointMake(3, 15), 2, 0},
        {"40 × 40", CGRectMake(0, 0, 40, 40), CGPointMake(20, 20), 19, 16},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto ring = TNQXSpinnerView::geometry(row.bounds);
        EXPECT_DOUBLE_EQ(ring.centre.x, row.centre.x);
        EXPECT_DOUBLE_EQ(ring.centre.y, row.centre.y);
        EXPECT_DOUBLE_EQ(ring.outerRadius, row.outer);
        EXPECT_DOUBLE_EQ(ring.innerRadius, row.inner);
    }
    // Each spoke is an eighth fainter than the one before: 1 - 1/8 = 0.875 for index 1 and 1 - 7/8
    // = 0.125 for index 7, so the last of the eight is still visible.
    EXPECT_DOUBLE_EQ(TNQXSpinnerView::spokeAlpha(0), 1);
    EXPECT_DOUBLE_EQ(TNQXSpinnerView::spokeAlpha(1), 0.875);
    EXPECT_DOUBLE_EQ(TNQXSpinnerView::spokeAlpha(7), 0.125);
    EXPECT_DOUBLE_EQ(spinner()->vlDesiredSize().width, 20);
    EXPECT_DOUBLE_EQ(spinner()->vlDesiredSize().height, 16);
}

TEST(TNQXSpinnerView, OnlyTrueAndNonZeroNumbersTurnIt)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        std::optional<Value> value;
        bool active;
    };
    // A text does not count, whatever it says, and a fraction is not cut to a whole number first,
    // or 0.5 would read as off.
    const Case cases[] = {
        {"true", Value(true), true},
        {"the number 1", Value(1), true},
        {"the number 0.5", Value(0.5), true},
        {"false", Value(false), false},
        {"the number 0", Value(0), false},
        {"a text", Value("YES"), false},
        {"none", std::nullopt, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new view for each row starts inactive, so one row's value cannot carry over into the
        // next.
        auto view = spinner();
        view->vlSetViewValue(row.value);
        EXPECT_EQ(view->isActive(), row.active);
    }
}

TEST(TNQXSpinnerView, ItTurnsOnlyWhileActiveAndInAWindowAndRestartsAtTheFirstStep)
{
    platform::testing::World world;
    auto window = windowAtScale(1);
    auto view = spinner();
    // The value arrives before there is a window, so the view has to remember being active and
    // start turning when it is added.
    view->vlSetViewValue(Value(true));
    EXPECT_FALSE(view->isTurning()) << "no window";

    window->contentView()->addSubview(view);
    ASSERT_TRUE(view->isTurning());
    EXPECT_EQ(view->step(), 0);
    // The two advances sit on either side of the tenth of a second: nothing moves at 99 ms, and
    // the first step comes at exactly 100 ms.
    world.advance(99ms);
    EXPECT_EQ(view->step(), 0);
    world.advance(1ms);
    EXPECT_EQ(view->step(), 1);
    world.advance(1s);
    EXPECT_EQ(view->step(), 11 % 8) << "an eighth every tenth of a second, round again";

    view->removeFromSuperview();
    EXPECT_FALSE(view->isTurning());
    // Leaving the window keeps the step at 3; the return to 0 belongs to coming back, not to the
    // removal.
    world.advance(300ms);
    EXPECT_EQ(view->step(), 3) << "stopped while out of the window";
    window->contentView()->addSubview(view);
    EXPECT_EQ(view->step(), 0) << "back in the window: from the first step";
    world.advance(200ms);
    EXPECT_EQ(view->step(), 2);

    // Turning it off stops the timer but leaves the step where it was, here 2, though the view is
    // still in the window.
    view->vlSetViewValue(Value(false));
    EXPECT_FALSE(view->isTurning());
    world.advance(1s);
    EXPECT_EQ(view->step(), 2);

    window->close();
    world.runUntilIdle();
}

TEST(TNQXSpinnerView, TheSameValueTwiceRedrawsOnce)
{
    platform::testing::World world;
    auto window = windowAtScale(1);
    auto view = spinner();
    window->contentView()->addSubview(view);
    // Adding the view may already have asked for a redraw, so the flag is cleared for the next
    // check to see the value's effect alone.
    view->setNeedsDisplay(false);
    EXPECT_TRUE(view->vlSetViewValue(Value(true)));
    EXPECT_TRUE(view->needsDisplay());
    view->setNeedsDisplay(false);
    EXPECT_FALSE(view->vlSetViewValue(Value(true)));
    EXPECT_FALSE(view->needsDisplay());
    // The number 1 differs from true as a value, yet both mean active; the answer and the redraw
    // follow the change of activity, not of the value.
    EXPECT_FALSE(view->vlSetViewValue(Value(1))) << "still true";
    EXPECT_FALSE(view->needsDisplay());
    EXPECT_TRUE(view->vlSetViewValue(Value(0)));
    EXPECT_TRUE(view->needsDisplay());
    window->close();
    world.runUntilIdle();
}

TEST(TNQXSpinnerView, SpokesTakeTheNormalTheSelectedOrTheFallbackColour)
{
    platform::testing::World world;
    const Dictionary colours{{"qxSpinnerColor", Value(Dictionary{{"qxHexColor", "#FF0000"}})},
        {"qxSpinnerSelectedColor", Value(Dictionary{{"qxHexColor", "#0000FF"}})}};
    auto view = spinner(colours);
    expectColour(view->spokeColor(), Color::sRGB(1, 0, 0));
    view->vlHelper().setSelected(true);
    expectColour(view->spokeColor(), Color::sRGB(0, 0, 1));
    // The selected flag is cleared before the style is set, so blue can now come from the style
    // alone.
    view->vlHelper().setSelected(false);
    view->vlHelper().setStyles({"selected"});
    SCOPED_TRACE("the style counts as selected");
    expectColour(view->spokeColor(), Color::sRGB(0, 0, 1));

    auto plain = spinner();
    plain->vlHelper().setSelected(true);
    SCOPED_TRACE("selected without a colour");
    expectColour(plain->spokeColor(), Color::white());
    plain->vlHelper().setSelected(false);
    // The named colour may be missing, so the expectation follows the same order as the spinner:
    // the content colour if there is one, otherwise the system's label colour.
    const auto content = QXColor::namedColor("content");
    if (content)
        expectColour(plain->spokeColor(), QXPainter::color(*content));
    else
        expectColour(plain->spokeColor(), platform::appkit::SystemColors::labelColor().resolved());
}
