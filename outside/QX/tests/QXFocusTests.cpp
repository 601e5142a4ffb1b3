// QXFocusTests: the elements standing for views, and a window's step from an element to the stop beyond it along
// the key-view loop, either way.
#include "QXFocus.h"

#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"

#include "QXWindow.h"

#include <gtest/gtest.h>

using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Tests flip accepts on a stop already in the window, without recalculating the loop, so a refusal
// has to be noticed when the step is taken.
class Stop : public View {
public:
    explicit Stop(CGRect frame) : View(frame) { }
    bool acceptsFirstResponder() const override { return accepts; }
    bool accepts = true;
};

// Top to bottom in a window 200 points high: a stop, a group of two stops side by side, a stop.
class FocusWorld : public ::testing::Test {
protected:
    // The whole tree is in place before the loop is calculated; a stop added afterwards would not
    // be part of that calculation.
    FocusWorld()
    {
        auto content = window->contentView();
        content->addSubview(above);
        content->addSubview(group);
        group->addSubview(inner[0]);
        group->addSubview(inner[1]);
        content->addSubview(below);
        window->makeKeyAndOrderFront();
        window->recalculateKeyViewLoop();
    }
    ~FocusWorld() override
    {
        window->close();
        world.runUntilIdle();
    }

    // Declared first, so it is built before the window and destroyed after the window and views.
    platform::testing::World world;
    std::shared_ptr<QXWindow> window = Window::create<QXWindow>(CGRectMake(0, 0, 200, 200));
    // The y axis points up, so y 160 is the top stop and y 20 the bottom one. The inner frames are
    // relative to the group: their y 30 lies at 60 + 30 = 90 in the window.
    std::shared_ptr<Stop> above = std::make_shared<Stop>(CGRectMake(10, 160, 20, 20));
    std::shared_ptr<Stop> group = std::make_shared<Stop>(CGRectMake(0, 60, 200, 80));
    std::shared_ptr<Stop> inner[2] = {std::make_shared<Stop>(CGRectMake(10, 30, 20, 20)), std::make_shared<Stop>(CGRectMake(50, 30, 20, 20))};
    std::shared_ptr<Stop> below = std::make_shared<Stop>(CGRectMake(10, 20, 20, 20));
};

} // namespace

TEST_F(FocusWorld, AnElementStandsForItsOwnViewWhileTheViewLives)
{
    // Looking up an element does not make one: the answer stays null until makeElement has run for
    // that very view.
    EXPECT_EQ(QXFocus::elementForResponder(*group), nullptr);
    auto element = QXFocus::makeElement(group);
    EXPECT_EQ(QXFocus::makeElement(group), element) << "one element a view";
    EXPECT_EQ(QXFocus::elementForResponder(*group), element);
    EXPECT_EQ(QXFocus::elementForResponder(*inner[0]), nullptr) << "a view inside it has none of its own";
    EXPECT_EQ(QXFocus::elementForResponder(*window), nullptr);

    QXFocus::removeElement(*group);
    EXPECT_EQ(QXFocus::elementForResponder(*group), nullptr);
    EXPECT_EQ(element->view(), group) << "an element handed out still names its view";
}

TEST_F(FocusWorld, TheStepFromAnElementLandsOnTheNearestStopOutsideIt)
{
    auto element = QXFocus::makeElement(group);
    struct Row {
        const char* name;
        bool forward;
        bool innerAccept;
        bool belowAccepts;
        std::shared_ptr<View> landsOn;
    };
    // Each row starts at inner[0]. Forward, inner[1] is passed over because it lies inside the
    // group, giving below; if below refuses, the loop wraps round to above. Backward, the group
    // accepts focus too but is the element's own view, so the step reaches above.
    const Row rows[] = {
        {"forward past the group's own stops", true, true, true, below},
        {"backward", false, true, true, above},
        {"forward past a stop that refuses, round the loop", true, true, false, above},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        below->accepts = row.belowAccepts;
        // The previous row moved the focus, so it is put back inside the group before each step.
        ASSERT_TRUE(window->makeFirstResponder(inner[0]));
        EXPECT_TRUE(window->focus().focusNextStopFrom(*element, row.forward));
        EXPECT_EQ(window->firstResponder(), row.landsOn);
    }
    QXFocus::removeElement(*group);
}

TEST_F(FocusWorld, AStepWithNowhereToGoLeavesTheFocusWhereItIs)
{
    auto element = QXFocus::makeElement(group);
    ASSERT_TRUE(window->makeFirstResponder(inner[1]));

    above->accepts = false;
    below->accepts = false;
    EXPECT_FALSE(window->focus().focusNextStopFrom(*element, true)) << "only the group's own stops along the loop";
    EXPECT_EQ(window->firstResponder(), inner[1]);

    // With above accepting again, a stop outside the group exists, so the next two refusals can
    // come only from the window not holding the element's view.
    above->accepts = true;
    auto elsewhere = Window::create<QXWindow>(CGRectMake(300, 0, 100, 100));
    EXPECT_FALSE(elsewhere->focus().focusNextStopFrom(*element, true)) << "an element of another window";
    EXPECT_EQ(window->firstResponder(), inner[1]);

    group->removeFromSuperview();
    EXPECT_FALSE(window->focus().focusNextStopFrom(*element, true)) << "out of the window";
    // The fixture closes only its own window, so this one is closed here.
    elsewhere->close();
    QXFocus::removeElement(*group);
}
