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
using Call = TNQXMainPopoverController::SectionResizeCall;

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
    for (const CGFloat down : {2.5, -2.5, 2.4, -0.4, 7.0})
        dragBy(down);
    EXPECT_EQ(updateDeltas(controller), (std::vector<CGFloat> {3, -3, 2, -0, 7}));
    EXPECT_EQ(controller.sectionList(kPair).height, 107) << "the stand-in list follows";

    release();
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 1u);
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_EQ(scene.cursor(), "arrow");
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
    dragBy(20);
    release();
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 1u) << "ended once";
    EXPECT_EQ(updateDeltas(controller).size(), 5u) << "nothing moves after the end";
}

TEST_F(Dragging, AResizeThatCannotBeginIsFinishedAtOnce)
{
    auto& controller = *scene.controller;
    controller.sectionList(kPair).canBegin = false;
    press();
    EXPECT_EQ(callsOf(controller, Call::Kind::Begin), 1u);
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
    dragBy(30);
    release();
    EXPECT_TRUE(updateDeltas(controller).empty());
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 0u);

    controller.clearSectionResizeCalls();
    controller.sectionList(kPair).canBegin = true;
    SectionHandleActivity::active()[0] = false;
    press();
    EXPECT_EQ(callsOf(controller, Call::Kind::Begin), 0u) << "an inactive handle does not ask";
    EXPECT_FALSE(scene.handle->isDragging());

    auto dragger = std::make_shared<TNQXSectionResizeDragger>();
    auto plain = std::make_shared<QXDrawView>();
    dragger->dragStarted(SectionHandles::mouse(EventType::LeftMouseDown), *plain);
    EXPECT_TRUE(dragger->finished()) << "a drag on another view";
}

TEST_F(Dragging, EachPassingOfALimitTapsOnceAndCommandSilencesTheTaps)
{
    // The stand-in list: 100 high, 40 to 200; a limit counts once asked 10 points past it.
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command ? "Command held" : "no modifier");
        ModifierFlagMonitor::shared().modifiersPressed.set(command ? ModifierFlagMonitor::kCommandKeyMask : 0);
        scene.controller->sectionList(kPair).height = 100;
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
        press();
        struct Step {
            CGFloat down;
            size_t taps;
        };
        const Step steps[] = {
            {50, 0}, {110, 0}, {111, 1}, {150, 1}, {60, 2}, {120, 3}, {-30, 4}, {-71, 5}, {-80, 5}, {-65, 6}, {-90, 7},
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
    dragger.reset();
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 1u);
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*scene.popover));
}
