// TNQXSectionResizeDraggerTests: a mouse drag on a handle against the controller: the travel reported in screen
// coordinates, rounded halves away from zero; a resize that cannot begin finished at once; one haptic tap each time
// a limit is passed and once on coming back, none while Command is held; the end reported once with the cursor and
// the window's cursor rectangles put back.
#include "TNQXSectionResizeDragger.h"

#include <gtest/gtest.h>

#include "platform/AppKit/WindowCursorRects.h"

#include "SectionHandlesTesting.h"

using namespace popoverwidgets;
using platform::appkit::EventType;
using platform::appkit::Pointer;

namespace {

constexpr auto kPair = TNQXSectionResizePair::BelowSystem;

class Dragging : public ::testing::Test {
protected:
    void press()
    {
        start = scene.onScreen(*scene.handle);
        Pointer::moveTo(start);
        scene.handle->mouseDown(SectionHandles::mouse(EventType::LeftMouseDown));
    }
    // The pointer `down` points below where the drag started.
    void dragBy(CGFloat down)
    {
        Pointer::moveTo(CGPointMake(start.x, start.y - down));
        scene.handle->mouseDragged(SectionHandles::mouse(EventType::LeftMouseDragged));
    }
    void release() { scene.handle->mouseUp(SectionHandles::mouse(EventType::LeftMouseUp)); }

    SectionHandles scene;
    CGPoint start = CGPointZero;
};

} // namespace

TEST_F(Dragging, TheTravelIsReportedInWholePointsRoundedHalvesAwayFromZero)
{
    auto& controller = *scene.controller;
    press();
    EXPECT_TRUE(scene.handle->isDragging());
    EXPECT_EQ(controller.sectionResizeUnderWay(), kPair);
    EXPECT_FALSE(platform::appkit::areCursorRectsEnabled(*scene.popover)) << "off while the drag shows its cursor";
    EXPECT_EQ(scene.cursor(), "resizeUpDown");
    // The lists of 160 and 150 trade what the handle moves, each step counted from the press.
    struct Step {
        CGFloat down;
        CGFloat system;
        CGFloat applications;
    };
    const Step steps[] = {{2.5, 163, 147}, {-2.5, 157, 153}, {2.4, 162, 148}, {-0.4, 160, 150}, {7, 167, 143}};
    for (const auto& step : steps) {
        dragBy(step.down);
        EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {step.system, step.applications})) << step.down << " down";
    }
    EXPECT_EQ(scene.model->stored[0], 200) << "stored only at the end";

    release();
    EXPECT_EQ(scene.model->stored[0], 207) << "with its 40-point header";
    EXPECT_EQ(scene.model->stored[1], 183);
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_EQ(scene.cursor(), "arrow");
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
    scene.model->stored = {};
    dragBy(20);
    release();
    EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {167, 143})) << "nothing moves after the end";
    EXPECT_FALSE(scene.model->stored[0]) << "nor is stored again";
}

TEST_F(Dragging, AResizeThatCannotBeginIsFinishedAtOnce)
{
    auto& controller = *scene.controller;
    // A resize of the whole window under way: no handle may begin.
    scene.popover->startLiveResize();
    press();
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
    dragBy(30);
    release();
    scene.popover->endLiveResize();
    EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {160, 150})) << "nothing moved";
    EXPECT_EQ(scene.model->stored[0], 200) << "nothing stored";

    SectionHandleActivity::active()[0] = false;
    press();
    EXPECT_FALSE(controller.sectionResizeUnderWay()) << "an inactive handle";
    EXPECT_FALSE(scene.handle->isDragging());

    auto dragger = std::make_shared<TNQXSectionResizeDragger>();
    auto plain = std::make_shared<QXDrawView>();
    dragger->dragStarted(SectionHandles::mouse(EventType::LeftMouseDown), *plain);
    EXPECT_TRUE(dragger->finished()) << "a drag on another view";
}

TEST_F(Dragging, EachPassingOfALimitTapsOnceAndCommandSilencesTheTaps)
{
    // The system list of 160 goes from 120 to its rows' 400 (the popover growing once the applications list is at
    // its 40); a limit counts once the pointer is 10 points past where the list stopped.
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command ? "Command held" : "no modifier");
        ModifierFlagMonitor::shared().modifiersPressed.set(command ? ModifierFlagMonitor::kCommandKeyMask : 0);
        scene.restoreHeights(200, 190);
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
        press();
        struct Step {
            CGFloat down;
            size_t taps;
        };
        const Step steps[] = {
            {50, 0}, {250, 0}, {251, 1}, {300, 1}, {200, 2}, {260, 3}, {-30, 4}, {-51, 5}, {-60, 5}, {-50, 6}, {-70, 7},
        };
        for (const auto& step : steps) {
            dragBy(step.down);
            EXPECT_EQ(scene.haptics(), command ? 0 : step.taps) << step.down << " down";
        }
        release();
    }
}

TEST_F(Dragging, ADraggerThatGoesFinishesTheResize)
{
    auto& controller = *scene.controller;
    auto dragger = std::make_shared<TNQXSectionResizeDragger>();
    Pointer::moveTo(scene.onScreen(*scene.handle));
    dragger->dragStarted(SectionHandles::mouse(EventType::LeftMouseDown), *scene.handle);
    ASSERT_TRUE(dragger->dragging());
    ASSERT_TRUE(controller.sectionResizeUnderWay());
    dragger.reset();
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
}
