// WidthChangeGateAndLabelsTests: when a width change of the main popover may animate, the controller's two calls
// around the rows' rebuild (a transition made before and played after), and a shrinking label shown by its old
// drawing until its value changes.
#include "TNQXPopoverWidthTransition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "MWVoiceOver.h"
#include "MarkupFlexHostView.h"
#include "QXMotion.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXPopover.h"
#include "TNQXLabelView.h"
#include "TNQXMainPopoverWidthChange.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXWidthProgress.h"
#include "TNQXWidthToggleIconView.h"
#include "WindowMode.h"
#include "testing/WindowModeKept.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A main popover on screen with a material container as its content, the state in which a width
// change may animate. Tests spoil one condition at a time or drive a transition by hand, and the
// clock moves only when they advance the world. The destructor puts back the process-wide
// settings, so that the next test starts from the same state.
class ShownPopover : public ::testing::Test {
protected:
    ShownPopover()
    {
        popover = QXPopover::make<TNQXMainPopoverWindow>();
        material = TNQXMaterialContainerView::create(CGRectMake(0, 0, 430, 200));
        popover->setContentView(material);
        popover->orderFront();
    }
    ~ShownPopover() override
    {
        // The running transition is reached through a static call, so one left behind by a test
        // that stopped early would still be there for the next test, which may expect none. It is
        // finished while its popover is still open.
        if (auto running = TNQXWidthTransition::running())
            running->finish(true);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
        popover->close();
        // Work queued by the close runs here, while the popover, the material and the world are
        // all still members of a live fixture.
        world.runUntilIdle();
    }

    // Declared first and so destroyed last: the popover and the material are released while the
    // simulated clock and queues still exist.
    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<TNQXMainPopoverWindow> popover;
    std::shared_ptr<TNQXMaterialContainerView> material;
};

// Builds a label the way markup does, from an info dictionary that names its class and its text
// painter. The label gets its backing layer here because the tests look it up by that layer and
// ask the layer for its animations.
std::shared_ptr<TNQXLabelView> makeLabel(const char* text, CGRect frame)
{
    TNQXRegisterLabelViews();
    Dictionary painter {{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10}};
    Dictionary info {{"nsClass", Value(QXClass("TNQXLabelView"))}, {"qxForePainter", Value(std::move(painter))}};
    auto made = vlObjectFromInfo<TNQXLabelView>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXLabelView");
    EXPECT_TRUE(made.ok());
    auto label = made.value();
    label->setFrame(frame);
    label->adoptBackingLayer();
    label->vlHelper().setDisplayValue(Value(text));
    return label;
}

} // namespace

// Each obstacle is set up alone, must refuse the animation, and is then taken away again.
TEST_F(ShownPopover, AWidthChangeAnimatesOnlyWhenNothingStandsInItsWay)
{
    // The starting point has to allow the animation, or the refusals below would prove nothing
    // about their own cause.
    EXPECT_TRUE(TNQXPopoverWidthTransition::canAnimate(popover.get()));
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
    };
    // Every refusal carries its own undo. The popover's own move is not cancelled but waited out:
    // two seconds of simulated time let it arrive.
    const Case refusals[] = {
        {"Reduce Motion", [] { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); },
            [] { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false); }},
        {"VoiceOver", [] { MWSetVoiceOverActive(true); }, [] { MWSetVoiceOverActive(false); }},
        {"the popover hidden", [this] { popover->orderOut(); }, [this] { popover->orderFront(); }},
        {"the popover moving on its own", [this] { popover->setFrameTarget(CGRectMake(40, 40, 500, 300), true); },
            [this] { world.advance(std::chrono::seconds(2)); }},
        {"content that is no material", [this] { popover->setContentView(platform::appkit::View::create(CGRectMake(0, 0, 430, 200))); },
            [this] { popover->setContentView(material); }},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_FALSE(TNQXPopoverWidthTransition::canAnimate(popover.get()));
        c.undo();
        // Checking after the undo also protects the next case, which must start with no obstacle
        // left, or it could pass because of the one before it.
        EXPECT_TRUE(TNQXPopoverWidthTransition::canAnimate(popover.get())) << "and again once it is gone";
    }
    auto plain = platform::appkit::Window::create(CGRectMake(0, 0, 430, 200));
    // The plain window gets the same size and the same kind of content and is also on screen,
    // which leaves the window's own class as the reason for the refusal.
    plain->setContentView(TNQXMaterialContainerView::create(CGRectMake(0, 0, 430, 200)));
    plain->orderFront();
    EXPECT_FALSE(TNQXPopoverWidthTransition::canAnimate(plain.get())) << "only the main popover";
    plain->close();
}

TEST_F(ShownPopover, TheCallsAroundTheRebuildMakeATransitionBeforeAndPlayItAfter)
{
    // Without this the call before the rebuild would have nothing to make a transition with. What
    // is installed outlives the test, hence the empty install at its end.
    TNQXPopoverWidthTransition::install();
    // The first call returns the captured state and the second takes it back, so the caller holds
    // the pending transition while the rows are rebuilt. A null result is a valid answer and means
    // that nothing was captured.
    auto pending = mainPopoverWidthWillChange(popover);
    ASSERT_NE(pending, nullptr) << "captured while the popover may animate";
    EXPECT_EQ(TNQXWidthTransition::running(), nullptr) << "pending, not running, until the rows are rebuilt";
    mainPopoverWidthDidChange(*popover, pending);
    EXPECT_EQ(TNQXWidthTransition::running(), nullptr) << "a popover without a payload has nothing to lay out";

    MWSetVoiceOverActive(true);
    EXPECT_EQ(mainPopoverWidthWillChange(popover), nullptr) << "none is made while it may not animate";
    TNQXWidthTransition::install({});
}

// The order matters throughout: the label is drawn, the transition captures it, the label gets its
// new frame, and only then does the transition run from the old state to the new one.
TEST_F(ShownPopover, AShrinkingLabelShowsItsOldDrawingCutOffUntilItsValueChanges)
{
    // The compact mode is set before the payload gets its 696 points, so the payload counts as
    // wider than the mode it is going to.
    WindowMode::shared().setWindowExpanded(false);
    material->adoptBackingLayer();
    auto label = makeLabel("Speakers and headphones", CGRectMake(10, 10, 300, 20));
    material->addSubview(label);
    // Draws the label now, so that there is an old drawing to read when the transition starts.
    label->layer()->display();
    // Labels are drawn only when the popover is about to narrow: the payload is wider than the new mode.
    ASSERT_NE(popover->payloadView(), nullptr);
    popover->payloadView()->setFrame(CGRectMake(0, 0, 696, 200));
    auto transition = TNQXPopoverWidthTransition::make(popover);
    ASSERT_EQ(transition->startLayers().count(label->layer().get()), 1u);
    // The frame changes between make and run, as it would in a rebuild: 300 points wide when
    // captured, 120 when the transition plays. Setting it before make would leave no difference to
    // animate.
    label->setFrame(CGRectMake(10, 10, 120, 20));
    transition->run(430, 200);

    ASSERT_NE(transition->startLayers().at(label->layer().get()).drawing, nullptr) << "its drawing was read";
    ASSERT_NE(label->layer()->animationForKey(TNQXWidthTransition::kHeldAnimationKey), nullptr) << "the live label is kept invisible";
    ASSERT_EQ(transition->standIns().size(), 1u);
    const auto proxy = transition->standIns().front();
    EXPECT_EQ(proxy->superlayer(), material->layer());
    EXPECT_NE(proxy->animationForKey("tnWidthBounds"), nullptr) << "the stand-in narrows, cutting the old text off";
    // The value is set and the update called directly, with no time passing in between, so the
    // checks that follow show that the swap does not wait for the animation to end.
    label->vlHelper().setDisplayValue(Value("Speakers"));
    (void)label->vlUpdateCustom();
    EXPECT_EQ(label->layer()->animationForKey(TNQXWidthTransition::kHeldAnimationKey), nullptr) << "the new value shows at once";
    EXPECT_TRUE(transition->standIns().empty());
    EXPECT_EQ(proxy->superlayer(), nullptr);
    EXPECT_TRUE(label->layer()->masksToBounds()) << "clipped while its bounds move";
    world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(label->layer()->masksToBounds()) << "its settings are put back";
    EXPECT_EQ(label->layer()->animationForKey(TNQXWidthTransition::kHeldAnimationKey), nullptr);
}

// While the popover narrows, its window spans the old and the new shape together, and wider
// margins make up the difference. The finish sets the end frame and the old margins.
TEST_F(ShownPopover, ANarrowingPopoverCoversBothShapesWithHeldMarginsUntilTheFinishPutsThemBack)
{
    material->adoptBackingLayer();
    popover->setFrame(CGRectMake(100, 100, 760, 300));
    // Read before the run, because during the transition the popover reports the widened margins.
    // These are the ones that must come back.
    const QXEdgeInsets margins = popover->tnMargins();
    auto transition = TNQXPopoverWidthTransition::make(popover);
    transition->run(430, 200);
    const CGRect end = transition->endFrame();
    // Everything below applies to a narrowing only, so the test stops here if the end frame is not
    // narrower than the starting 760 points.
    ASSERT_LT(end.size.width, 760);
    ASSERT_TRUE(transition->restMargins().has_value()) << "the window keeps covering the old popover";
    EXPECT_EQ(*transition->restMargins(), margins);
    EXPECT_TRUE(popover->tnHoldsMargins());
    EXPECT_DOUBLE_EQ(popover->frame().origin.x, std::min(100.0, end.origin.x));
    // The old popover reached from 100 to 860, which is 100 plus 760. Together with the left edge
    // above, this makes the window the horizontal union of the old and the end frame.
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(popover->frame()), std::max(860.0, CGRectGetMaxX(end)));
    // The margins grow by as much as the window is wider than the end frame. With an end frame 450
    // wide inside the old one, the window would stay 760 wide and the margins would gain 310.
    EXPECT_DOUBLE_EQ(popover->tnMargins().left + popover->tnMargins().right,
        margins.left + margins.right + popover->frame().size.width - end.size.width) << "the drawn popover has its new shape";

    world.advance(std::chrono::seconds(1));
    EXPECT_TRUE(transition->isFinished());
    EXPECT_FALSE(transition->restMargins().has_value());
    EXPECT_FALSE(popover->tnHoldsMargins());
    EXPECT_EQ(popover->tnMargins(), margins);
    EXPECT_EQ(popover->frame(), end) << "exactly the end frame";
}

// A main popover whose payload is a flex host, as the application's markup makes it.
class HostedPopover : public ::testing::Test {
protected:
    // The payload's class is registered before the info that names it is applied. The child list
    // is empty because these tests need only the host itself and add what else they want.
    HostedPopover()
    {
        TNQXRegisterMarkupFlexHostView();
        popover = QXPopover::make<TNQXMainPopoverWindow>(CGRectMake(0, 0, 430, 120));
        auto info = QXInfo::infoWithDictionary(
            Value(Dictionary {{"qxPayloadClass", Value("MarkupFlexHostView")}, {"qxChildren", Value(platform::foundation::Array {})}}));
        EXPECT_TRUE(popover->vlSetInfo(info).ok());
        // The cast gives null if the payload is of another class, which is why the tests assert
        // the host before they use it.
        host = std::dynamic_pointer_cast<MarkupFlexHostView>(popover->payloadView());
        popover->orderFront();
    }
    ~HostedPopover() override
    {
        MWSetVoiceOverActive(false);
        popover->close();
        world.runUntilIdle();
    }

    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<TNQXMainPopoverWindow> popover;
    std::shared_ptr<MarkupFlexHostView> host;
};

// Both calls pass no pending transition, so the only thing that decides between a jump and a glide
// is whether the popover may animate at that moment.
TEST_F(HostedPopover, WithoutATransitionThePayloadGlidesLiveWhenItMayAndTakesItsWidthAtOnceWhenNot)
{
    ASSERT_NE(host, nullptr);
    WindowMode::shared().setWindowExpanded(true);
    // The expected payload width is the mode's width plus 20 points. It is read after the mode is
    // set, since the current width follows the expanded flag, and it is read again after the flag
    // changes below.
    const double wide = WindowMode::shared().currentWidth() + 20;
    MWSetVoiceOverActive(true);
    mainPopoverWidthDidChange(*popover, nullptr);
    EXPECT_DOUBLE_EQ(host->frame().size.width, wide) << "at once";

    // VoiceOver goes off before the second change, or the narrowing would be applied at once like
    // the widening before it.
    MWSetVoiceOverActive(false);
    WindowMode::shared().setWindowExpanded(false);
    const double narrow = WindowMode::shared().currentWidth() + 20;
    mainPopoverWidthDidChange(*popover, nullptr);
    EXPECT_TRUE(host->synchronizeLayoutToBoundaryWhileMoving()) << "its children follow the boundary while it moves";
    EXPECT_TRUE(host->vlHelper().motion().moving()) << "it glides on its spring";
    // The target already has the narrow width while the motion is still under way, so code that
    // needs the final size has to read the target and not the moving frame.
    EXPECT_DOUBLE_EQ(host->vlHelper().motion().targetFrame().size.width, narrow);
    EXPECT_TRUE(host->boundaryLayoutState().boundarySyncPending) << "the moving boundary is synchronised afresh";
    world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(host->vlHelper().motion().moving());
}

// The icon's progress has to come from the running bounds animation. The host's frame already has
// its final width during the glide, so reading that alone would give the end value.
TEST_F(HostedPopover, TheToggleIconReadsThePayloadsSpringWhereItStandsNow)
{
    ASSERT_NE(host, nullptr);
    host->adoptBackingLayer();
    auto icon = [] {
        TNQXWidthToggleIconView::install();
        auto made = vlObjectFromInfo<TNQXWidthToggleIconView>(
            QXInfo::infoWithDictionary(Value(makeWidthToggleIconMarkup().compileInfo())), "TNQXWidthToggleIconView");
        EXPECT_TRUE(made.ok());
        return made.value();
    }();
    // The icon finds the payload's width through the view it sits in, so it must be inside the
    // host before it is asked for its progress.
    host->addSubview(icon);
    host->setFrame(CGRectMake(0, 0, 696, 120));
    EXPECT_DOUBLE_EQ(icon->currentWidthProgress(), widthProgressForContentWidth(696)) << "at rest: the payload's width";

    const auto spring = QXSpringMake(0.25, 0.9);
    // The spring is added by hand over a frame that is already 696 wide. That separates the width
    // on screen from the width in the model, which is the difference being tested.
    auto glide = platform::quartz::SpringAnimation::animationWithKeyPath("bounds");
    glide->setStiffness(spring.stiffness);
    glide->setDamping(spring.damping);
    glide->setMass(spring.mass);
    glide->setFromValue(CGRectMake(0, 0, 430, 120));
    glide->setToValue(CGRectMake(0, 0, 696, 120));
    host->layer()->addAnimation(glide, "widthGlide");
    world.advance(std::chrono::milliseconds(60));
    // The elapsed time is counted from the begin time stored on the layer's animation, so the
    // prediction does not assume that the spring began exactly 60 milliseconds ago.
    const double elapsed = CACurrentMediaTime() - host->layer()->animationForKey("widthGlide")->beginTime();
    // The 266 is 696 minus 430: a response of 0 gives 430, 0.5 gives 563 and 1 gives 696.
    const double width = 430 + 266 * springStepResponse(elapsed, spring.stiffness, spring.damping, spring.mass, 0);
    EXPECT_NEAR(icon->currentWidthProgress(), widthProgressForContentWidth(width), 1e-9);
    EXPECT_GT(icon->currentWidthProgress(), 0);
    // Strictly between the ends, which rules out an icon that reads only the start or only the end
    // of the glide.
    EXPECT_LT(icon->currentWidthProgress(), 1);
}
