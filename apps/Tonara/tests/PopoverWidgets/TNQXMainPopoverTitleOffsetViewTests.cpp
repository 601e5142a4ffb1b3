// TNQXMainPopoverTitleOffsetViewTests: the title's offset from the authored one and the width progress; the first
// value and a repeated one never animated, a value that is no number ignored, a change while the popover's width
// transition may animate only marked for layout, and the spring of an animated change by the modifiers held, with
// its stamp.
#include "TNQXMainPopoverTitleOffsetView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "MarkupAnimationTempo.h"
#include "PopoverWidgetsTesting.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "QXPopover.h"
#include "QXSpring.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXWidthTransition.h"

using namespace popoverwidgets;
using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// A content width of 563 is progress 0.5, halfway from 430 to 696. The title sits in a parent
// because the mark for an animated layout is read from the parent's node, while the title's own
// node carries the need for layout.
class TitleOffset : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = Window::create(CGRectMake(0, 0, 563, 100));
        parent = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 563, 40));
        title = makeView<TNQXMainPopoverTitleOffsetView>("TNQXMainPopoverTitleOffsetView",
            {{"qxFlex", Value(Dictionary {{"offset", Value(Dictionary {{"x", 3}, {"y", 2}})}})}});
        parent->addSubview(title);
        window->contentView()->addSubview(parent);
    }
    void TearDown() override
    {
        // The modifier flags, the transition's hooks and the tempo are shared by the whole
        // process, so they are put back before the next test.
        platform::appkit::Pointer::setModifierFlags(0);
        TNQXWidthTransition::install({});
        MarkupAnimationTempo::resetForTesting();
        window->close();
        world.runUntilIdle();
    }
    // Index 0 is x and index 1 is y. The value is the authored offset plus the part of the shift
    // that applies at the current progress.
    double offsetX() { return title->vlFlexLayout()->style().offset[0]; }
    bool animated() { return parent->vlFlexLayout()->animatesNextLayout(); }
    void forgetMarks()
    {
        // Both marks are cleared, so the next expectations see only what the following call sets.
        parent->vlFlexLayout()->setAnimateNextLayout(false);
        title->vlFlexLayout()->clearNeedsLayout();
    }

    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<Window> window;
    std::shared_ptr<QXDrawView> parent;
    std::shared_ptr<TNQXMainPopoverTitleOffsetView> title;
};

} // namespace

TEST_F(TitleOffset, TheShiftAppliesInFullAtTheCompactWidthAndFadesOutAsThePopoverWidens)
{
    EXPECT_EQ(title->authoredOffset(), CGPointMake(3, 2));
    ASSERT_TRUE(title->vlSetViewValue(Value(20)));
    // The shift is scaled by 1 - progress: 3 + 20 * 0.5 = 13. The y offset stays as authored.
    EXPECT_DOUBLE_EQ(offsetX(), 3 + 10) << "half the shift at progress 0.5";
    EXPECT_DOUBLE_EQ(title->vlFlexLayout()->style().offset[1], 2);
    struct Case {
        CGFloat width;
        double x;
    };
    // At 430 the whole shift applies, 3 + 20 = 23, and at 696 none of it. The progress stops at 1:
    // carried on to about 1.77 at 900, it would pull the title left to about -12.
    for (const Case c : {Case {430, 23}, Case {696, 3}, Case {900, 3}}) {
        // The offset is read after a measuring call, made for its effect on the offset; the size
        // it returns is dropped.
        window->setContentSize(CGSizeMake(c.width, 100));
        (void)title->vlDesiredSize();
        EXPECT_DOUBLE_EQ(offsetX(), c.x) << "measured at a content width of " << c.width;
    }
}

TEST_F(TitleOffset, OnlyAChangeAfterAnEarlierValueAnimatesAndNumbersAloneCount)
{
    // Text made of digits is refused too. A refused value doesn't count as seen, so the 12 set
    // below is still the first one.
    EXPECT_FALSE(title->vlSetViewValue(Value("12"))) << "no number";
    EXPECT_FALSE(title->vlSetViewValue(std::nullopt));
    EXPECT_EQ(title->compactShift(), 0);
    EXPECT_FALSE(title->hasSeenValue());

    forgetMarks();
    ASSERT_TRUE(title->vlSetViewValue(Value(12)));
    EXPECT_FALSE(animated()) << "the first value, though it differs from 0";
    EXPECT_TRUE(title->vlFlexLayout()->needsLayout());
    EXPECT_TRUE(title->hasSeenValue());

    forgetMarks();
    // A repeated value answers false and leaves both marks alone, which is why they were cleared
    // just before.
    EXPECT_FALSE(title->vlSetViewValue(Value(12))) << "the same value";
    EXPECT_FALSE(animated());
    EXPECT_FALSE(title->vlFlexLayout()->needsLayout());

    ASSERT_TRUE(title->vlSetViewValue(Value(30)));
    EXPECT_TRUE(animated()) << "a change after an earlier value";
    EXPECT_TRUE(title->vlFlexLayout()->needsLayout());
}

TEST_F(TitleOffset, TheSpringFollowsTheModifiersAndShiftAloneStampsIt)
{
    // The first value never animates, so it is spent here and each case below is a real change.
    ASSERT_TRUE(title->vlSetViewValue(Value(10)));
    QXMotion& motion = title->vlHelper().motion();
    struct Case {
        const char* name;
        platform::appkit::EventModifierFlags flags;
        double response;
        bool stamped;
    };
    // Shift has to be the only modifier: adding Option brings back the short response of 0.25 and
    // leaves no stamp.
    const Case cases[] = {
        {"no modifier", 0, 0.25, false},
        {"Shift alone", platform::appkit::kEventModifierFlagShift, 1.0, true},
        {"Shift with Option", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagOption, 0.25, false},
    };
    double shift = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that the stamp of the Shift case can't be found in the one after
        // it.
        MarkupAnimationTempo::resetForTesting();
        // The flags have to be set before the value, because the change itself picks the spring.
        platform::appkit::Pointer::setModifierFlags(c.flags);
        forgetMarks();
        // The shift becomes 15, 20 and 25; a repeated value would be ignored and animate nothing.
        ASSERT_TRUE(title->vlSetViewValue(Value(shift += 5)));
        EXPECT_TRUE(animated());
        EXPECT_EQ(MarkupAnimationTempo::currentSpring(motion), QXSpringMake(c.response, 0.9));
        EXPECT_EQ(MarkupAnimationTempo::hasStampedSpring(motion), c.stamped);
    }
}

TEST_F(TitleOffset, WhileThePopoverWidthMayAnimateAChangeOnlyMarksTheLayout)
{
    auto popover = QXPopover::make<TNQXMainPopoverWindow>();
    popover->setContentSize(CGSizeMake(563, 100));
    // Moves the parent, and the title with it, out of the fixture's window and into the popover.
    popover->contentView()->addSubview(parent);
    // Uses up the first value while no hook is installed, so both rounds below are changes that
    // could animate.
    ASSERT_TRUE(title->vlSetViewValue(Value(10)));
    int questions = 0;
    for (const bool mayAnimate : {true, false}) {
        SCOPED_TRACE(mayAnimate ? "the transition may animate" : "it may not");
        // The hook counts how often it is asked and says yes only for this popover, so a question
        // about another window would show as an animated change.
        TNQXWidthTransition::install({.canAnimate = [&questions, &popover, mayAnimate](const Window* asked) {
            ++questions;
            return asked == popover.get() && mayAnimate;
        }});
        questions = 0;
        forgetMarks();
        // 20 and then 30, each different from the value before it, since a repeat would return
        // before asking.
        ASSERT_TRUE(title->vlSetViewValue(Value(mayAnimate ? 20 : 30)));
        EXPECT_EQ(questions, 1);
        // When the width transition may animate, the title leaves the movement to it and only
        // needs layout; otherwise it animates its own change.
        EXPECT_EQ(animated(), !mayAnimate);
        EXPECT_TRUE(title->vlFlexLayout()->needsLayout());
    }

    // This hook would say yes to anyone, so the animated change below shows that the title didn't
    // ask once it was back in an ordinary window.
    TNQXWidthTransition::install({.canAnimate = [&questions](const Window*) {
        ++questions;
        return true;
    }});
    window->contentView()->addSubview(parent);
    questions = 0;
    forgetMarks();
    ASSERT_TRUE(title->vlSetViewValue(Value(40)));
    EXPECT_EQ(questions, 0) << "another window is not asked";
    EXPECT_TRUE(animated());
    popover->close();
}
