// QXMarkupTransitionTests: insertions: their displacement by edge, direction and flipping, the gate, identity
// insertions, the scale driver's transform, the slow-motion spring, the sweep and its five-second cut, the per-frame
// fallback, the opacity set while one runs, and where a view finds its transition.
#include "QXMarkupTransition.h"

#include <cstdio>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Workspace.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/System/testing/ProgramRun.h"

#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXMarkupScaleDriver.h"
#include "QXMotion.h"
#include "QXWindow.h"
#include "TNAnimationStatus.h"
#include "TNSweeps.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;
using Effect = QXTransition::Effect;

namespace {

// Wraps the transition in its box and attaches it by way of an info, as markup does. Calling it
// again on the same view replaces what the view had.
void giveTransition(View& view, const QXTransition& transition)
{
    QXMarkupTransition::attachFromInfo(view,
        *QXInfo::infoWithDictionary(Value(Dictionary {{"qxTransition", Value(std::make_shared<QXMarkupTransitionBox>(transition))}})));
}

// The motion is fresh only until the view is first placed. After that the same call returns the
// same motion, no longer fresh, and an insertion is refused.
QXMotion& freshMotion(QXView& view)
{
    return view.vlHelper().motion();
}

} // namespace

// Gives each test a flipped, layer-backed container on screen, where an insertion can play as a
// layer sweep. The exchanged methods are installed for the length of one test.
class TransitionTest : public ViewMotionTest {
protected:
    TransitionTest()
    {
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        window->contentView()->addSubview(container);
        container->setFlipped(true);
        container->adoptBackingLayer();
    }
    ~TransitionTest() override
    {
        TNQXResetTransitionExchangesForTesting();
        // The driver is shared by all tests. Resetting it here and not at the end of the test that
        // changes it also covers a test that stops early on a failed assertion.
        QXAnimationDriver::driver()->setUseLowAnimation(false);
        window->close();
    }

    // A child of the container with `transition`, not placed yet.
    std::shared_ptr<QXDrawView> child(const QXTransition& transition, bool layer = true)
    {
        // The view comes with a frame of its own, so a test that needs an empty frame has to set
        // it.
        auto view = markupView();
        container->addSubview(view);
        if (layer)
            view->adoptBackingLayer();
        giveTransition(*view, transition);
        // Makes the motion before anything places the view. Without a fresh motion,
        // insertOnFirstFrame would return false.
        freshMotion(*view);
        return view;
    }

    std::shared_ptr<platform::appkit::Window> window = shownWindow(CGRectMake(100, 100, 300, 300));
    std::shared_ptr<QXDrawView> container = markupView(Dictionary {}, CGRectMake(0, 0, 300, 300));
};

// Needs no window or fixture: the displacement follows from the effect, the view's size and the
// superview's flipping and direction alone.
TEST(QXMarkupTransitionDisplacement, EdgesDisplaceByTheViewsSizeByDirectionAndFlipping)
{
    struct Row {
        const char* name;
        std::vector<QXEdge> edges;
        bool rightToLeft;
        bool flipped;
        CGSize expected;
    };
    // Horizontal edges move by the width, 40, and vertical ones by the height, 20. Layout
    // direction swaps the sign only for leading and trailing, flipping only for top and bottom.
    // Two edges add up, so leading and bottom together give (−40, 20).
    const Row rows[] = {
        {"leading, left to right", {QXEdge::leading}, false, true, CGSizeMake(-40, 0)},
        {"leading, right to left", {QXEdge::leading}, true, true, CGSizeMake(40, 0)},
        {"trailing, left to right", {QXEdge::trailing}, false, false, CGSizeMake(40, 0)},
        {"trailing, right to left", {QXEdge::trailing}, true, false, CGSizeMake(-40, 0)},
        {"top, flipped: up is y less", {QXEdge::top}, false, true, CGSizeMake(0, -20)},
        {"top, unflipped: up is y more", {QXEdge::top}, false, false, CGSizeMake(0, 20)},
        {"bottom, flipped", {QXEdge::bottom}, false, true, CGSizeMake(0, 20)},
        {"bottom, unflipped", {QXEdge::bottom}, false, false, CGSizeMake(0, -20)},
        {"two edges add", {QXEdge::leading, QXEdge::bottom}, false, true, CGSizeMake(-40, 20)},
    };
    for (const Row& row : rows) {
        View superview(CGRectMake(0, 0, 100, 100));
        superview.setFlipped(row.flipped);
        if (row.rightToLeft)
            superview.setUserInterfaceLayoutDirection(View::LayoutDirection::rightToLeft);
        const CGSize shown
            = QXMarkupTransition::displacement(Effect {true, row.edges, CGSizeZero, 1}, CGSizeMake(40, 20), &superview);
        EXPECT_TRUE(CGSizeEqualToSize(shown, row.expected))
            << row.name << ": " << shown.width << ", " << shown.height;
    }
    // The offset is screen-down in both flippings; without a superview, as unflipped.
    View flipped(CGRectMake(0, 0, 10, 10));
    flipped.setFlipped(true);
    // No edges here, so the result is the offset alone. Its y of 5 means five points down the
    // screen, which is +5 in a flipped superview and −5 in an unflipped one.
    const Effect down {false, {}, CGSizeMake(3, 5), 1};
    EXPECT_TRUE(CGSizeEqualToSize(QXMarkupTransition::displacement(down, CGSizeMake(1, 1), &flipped), CGSizeMake(3, 5)));
    EXPECT_TRUE(CGSizeEqualToSize(QXMarkupTransition::displacement(down, CGSizeMake(1, 1), nullptr), CGSizeMake(3, -5)));
}

TEST_F(TransitionTest, TheGateClosesForEachOfItsConditions)
{
    auto view = child(QXTransition::opacity());
    auto qxWindow = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 100, 100));
    struct Row {
        const char* name;
        std::function<void()> close;
        std::function<void()> reopen;
    };
    auto& workspace = platform::appkit::Workspace::shared();
    // Each row closes the gate in one way and opens it again. Checking after the reopening as well
    // shows that no earlier row keeps it closed and hides a condition that does nothing.
    const Row rows[] = {
        {"Reduce Motion", [&] { workspace.postAccessibilityDisplayOptions(false, true); },
            [&] { workspace.postAccessibilityDisplayOptions(false, false); }},
        {"VoiceOver", [] { MWSetVoiceOverActive(true); }, [] { MWSetVoiceOverActive(false); }},
        {"no window", [&] { view->removeFromSuperview(); }, [&] { container->addSubview(view); }},
        {"the view's element", [&] { view->vlHelper().setAnimDisabled(true); },
            [&] { view->vlHelper().setAnimDisabled(false); }},
        {"the container's element", [&] { container->vlHelper().setAnimDisabled(true); },
            [&] { container->vlHelper().setAnimDisabled(false); }},
        {"the QX window's view animations", [&] {
             // The view has to belong to the QX window for that window's switch to count.
             // Reopening clears only the switch, so the view keeps this window for the check after
             // the loop.
             view->vlSetWindow(qxWindow);
             qxWindow->setViewAnimationsDisabled(true);
         },
            [&] { qxWindow->setViewAnimationsDisabled(false); }},
    };
    ASSERT_TRUE(QXMarkupTransition::animationsAllowed(*view, container.get())) << "open to begin with";
    for (const Row& row : rows) {
        row.close();
        EXPECT_FALSE(QXMarkupTransition::animationsAllowed(*view, container.get())) << row.name;
        row.reopen();
        EXPECT_TRUE(QXMarkupTransition::animationsAllowed(*view, container.get())) << row.name << " reopened";
    }
    EXPECT_TRUE(QXMarkupTransition::animationsAllowed(*view, nullptr)) << "no container";

    // Reduce Motion closes the gate although the effect would have been reduced to a fade.
    workspace.postAccessibilityDisplayOptions(false, true);
    auto pushed = child(QXTransition::push(QXEdge::leading));
    // False with no insertion registered: the closed gate leaves the view alone and does not play
    // a shortened version.
    EXPECT_FALSE(QXMarkupTransition::insertOnFirstFrame(*pushed, CGRectMake(10, 10, 40, 40)));
    EXPECT_FALSE(QXMarkupTransition::runningInsertion(*pushed));
    // The display options belong to the shared workspace, so they are put back for the tests that
    // come after.
    workspace.postAccessibilityDisplayOptions(false, false);
}

// Run by the test below in a process of its own, launched with animations off.
TEST_F(TransitionTest, DISABLED_ReportsTheGateWithAnimationsOff)
{
    auto view = child(QXTransition::push(QXEdge::leading));
    const bool allowed = QXMarkupTransition::animationsAllowed(*view, container.get());
    const bool inserted = QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(10, 10, 40, 40));
    std::printf("disabled %d allowed %d inserted %d running %d\n", int(TNAnimationStatus::disabledByLaunch()), int(allowed),
        int(inserted), int(QXMarkupTransition::runningInsertion(*view) != nullptr));
}

TEST(TransitionWithAnimationsOff, TheLaunchSwitchClosesTheGate)
{
    // The switch is taken from the launch arguments, so it cannot be turned on for a single test
    // in a process that is already running. The test therefore starts its own executable again,
    // with a filter that picks out the reporting test.
    platform::system::testing::ProgramRun run;
    run.arguments = {"--gtest_filter=TransitionTest.DISABLED_ReportsTheGateWithAnimationsOff", "--gtest_also_run_disabled_tests",
        "--disable-animations"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // The exit status is not enough: a filter that matches no test can end with 0 too. Finding the
    // line proves that the reporting test ran.
    EXPECT_NE(result.output.find("disabled 1 allowed 0 inserted 0 running 0\n"), std::string::npos) << result.output;
}

TEST_F(TransitionTest, AnIdentityInsertionSnapsTheMotionWithoutAnInsertion)
{
    auto view = child(QXTransition::identity());
    auto& motion = freshMotion(*view);
    // True means that the view has been dealt with, not that something is playing. The frame is
    // applied in full and the motion is at rest with opacity 1, but no insertion is registered.
    EXPECT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(10, 20, 50, 30)));
    EXPECT_FALSE(QXMarkupTransition::runningInsertion(*view));
    EXPECT_FALSE(motion.fresh());
    EXPECT_FALSE(motion.moving());
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(10, 20, 50, 30)));
    EXPECT_EQ(motion.valueForChannel(QXMotion::kOpacity), 1);

    EXPECT_FALSE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 5, 5))) << "placed before: not fresh";
    auto plain = markupView();
    container->addSubview(plain);
    // The motion is made fresh first, so that the missing transition is the only reason left for
    // the refusal.
    freshMotion(*plain);
    EXPECT_FALSE(QXMarkupTransition::insertOnFirstFrame(*plain, CGRectMake(0, 0, 5, 5))) << "no transition";
}

TEST_F(TransitionTest, APushedInsertionSweepsFromTheLeadingEdgeWithItsModelAtRest)
{
    auto view = child(QXTransition::push(QXEdge::leading));
    // This alpha does not survive. The insertion takes its base opacity from the motion, which is
    // snapped to 1, and the view ends at 1 and not at 0.4.
    view->setAlphaValue(0.4);
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(100, 10, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    ASSERT_TRUE(insertion);
    EXPECT_TRUE(CGSizeEqualToSize(insertion->superviewOffset(), CGSizeMake(-40, 0)));
    EXPECT_EQ(insertion->baseOpacity(), 1) << "the motion's opacity, snapped to 1";
    ASSERT_TRUE(insertion->sweep()) << "on screen with a layer";
    // Running refers to the frame-by-frame path. While a sweep plays this is false, so use
    // runningInsertion to find out whether an insertion is still under way.
    EXPECT_FALSE(insertion->isRunning());
    // Progress counts down from 1, fully displaced, to 0, at rest. The tick's progress describes
    // the model, which is at rest already, while progress() follows the sweep on screen and still
    // reads 1. That gives the current offset of 1 × −40.
    EXPECT_EQ(insertion->tickProgress(), 0);
    EXPECT_EQ(view->alphaValue(), 1) << "the model at rest";
    EXPECT_TRUE(CATransform3DIsIdentity(view->layer()->transform()));
    EXPECT_TRUE(view->layer()->animationForKey(TNTransformSweepKey));
    EXPECT_TRUE(view->layer()->animationForKey(TNOpacitySweepKey));
    EXPECT_EQ(insertion->sweep()->samples.front(), 1);
    EXPECT_EQ(insertion->sweep()->samples.back(), 0);
    EXPECT_NEAR(insertion->progress(), 1, 1e-9) << "at the displaced start";
    EXPECT_FLOAT_EQ(insertion->currentSuperviewOffset().width, -40);

    // The end of the sweep unregisters the insertion and removes its animation from the layer. The
    // model was at rest all along, so nothing jumps.
    ASSERT_TRUE(world.advanceUntil([&] { return !QXMarkupTransition::runningInsertion(*view); }, 3s));
    EXPECT_FALSE(insertion->sweep());
    EXPECT_FALSE(view->layer()->animationForKey(TNTransformSweepKey));
    EXPECT_EQ(view->alphaValue(), 1);
}

TEST_F(TransitionTest, LowAnimationPlaysFrameByFrameAndTheDriverStopsItAtOnce)
{
    // Without a layer the insertion runs on the driver's frames.
    auto view = child(QXTransition::push(QXEdge::bottom), false);
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    ASSERT_TRUE(insertion);
    EXPECT_FALSE(insertion->sweep());
    EXPECT_TRUE(insertion->isRunning());
    // Here the view itself carries the fade, so its alpha starts at 0. With a sweep it would read
    // 1 from the start.
    EXPECT_EQ(view->alphaValue(), 0) << "faded at the start";
    world.advance(100ms);
    EXPECT_GT(view->alphaValue(), 0);
    EXPECT_LT(insertion->tickProgress(), 1);
    ASSERT_TRUE(world.advanceUntil([&] { return !insertion->isRunning(); }, 3s));
    EXPECT_EQ(view->alphaValue(), 1);
    EXPECT_FALSE(QXMarkupTransition::runningInsertion(*view));

    // Low animation: no sweep, and the driver's first frame asks it to stop.
    QXAnimationDriver::driver()->setUseLowAnimation(true);
    // This child has a layer and would otherwise get a sweep, so its absence comes from low
    // animation alone.
    auto other = child(QXTransition::opacity());
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*other, CGRectMake(0, 0, 40, 40)));
    auto low = QXMarkupTransition::runningInsertion(*other);
    ASSERT_TRUE(low);
    EXPECT_FALSE(low->sweep());
    // The limit of 100 ms is much shorter than the spring needs to settle, so only a stop by the
    // driver can meet it. Stopping goes to the end state, alpha 1, and not to wherever the fade
    // was.
    ASSERT_TRUE(world.advanceUntil([&] { return !low->isRunning(); }, 100ms));
    EXPECT_EQ(other->alphaValue(), 1);
}

TEST_F(TransitionTest, ShiftAloneSlowsTheSpringAndShiftWithOptionDoesNot)
{
    // The usual response of 0.3 becomes 1.2 when slowed by four. Option beside Shift cancels the
    // slowing, while Caps Lock is not counted as another modifier.
    const std::pair<platform::appkit::EventModifierFlags, double> rows[] = {
        {0, 0.3}, {kShift, 1.2}, {kShift | kOption, 0.3}, {kShift | kCapsLock, 1.2}};
    for (auto [flags, response] : rows) {
        // Held before the insertion starts, because the spring is chosen at that point. Each row
        // needs a new child, as a placed view cannot be inserted again.
        hold(flags);
        auto view = child(QXTransition::opacity());
        ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
        EXPECT_EQ(QXMarkupTransition::runningInsertion(*view)->spring(), QXSpringMake(response, 1.0)) << flags;
    }
}

TEST_F(TransitionTest, ASpringStillMovingAfterFiveSecondsIsCutThere)
{
    QXTransition slow = QXTransition::opacity();
    // A response of 30 seconds keeps the spring far from rest when the five-second limit comes.
    slow.customAnimation = QXAnimation {30, 1};
    auto view = child(slow);
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
    const auto& sweep = QXMarkupTransition::runningInsertion(*view)->sweep();
    ASSERT_TRUE(sweep);
    // 5 × 60 gives 300 samples, indexes 0 to 299, and the target follows at index 300. The path
    // therefore jumps from more than 0.5 to 0 in its last step, so the view still ends in its
    // proper place.
    ASSERT_EQ(sweep->samples.size(), 301u) << "five seconds at 60 Hz, then the target";
    EXPECT_GT(sweep->samples[299], 0.5) << "still far from rest";
    EXPECT_EQ(sweep->samples.back(), 0);
}

TEST_F(TransitionTest, AScaleDriverKeepsOnlyTheFade)
{
    auto view = child(QXTransition::push(QXEdge::top));
    // The scale of 1 changes nothing to be seen. The mere presence of a driver is enough to keep
    // the insertion off the transform.
    QXMarkupScaleDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary {{"qxScale", 1.0}})));
    ASSERT_TRUE(QXMarkupScaleDriver::driverFor(*view));
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    ASSERT_TRUE(insertion);
    EXPECT_TRUE(insertion->fades());
    // The scale driver writes the layer's transform, and a push would write the same property, so
    // the two would overwrite each other. The movement is dropped and the opacity, which the
    // driver leaves alone, still fades.
    EXPECT_FALSE(insertion->hasGeometry());
    EXPECT_TRUE(CGSizeEqualToSize(insertion->superviewOffset(), CGSizeZero));
    EXPECT_FALSE(view->layer()->animationForKey(TNTransformSweepKey));
    EXPECT_TRUE(view->layer()->animationForKey(TNOpacitySweepKey));
}

TEST_F(TransitionTest, AnOpacitySetDuringAnInsertionIsTheFinalAlpha)
{
    // Without a layer the fade shows in the view's own alpha, so the product of opacity and fade
    // can be read directly.
    auto view = child(QXTransition::opacity(), false);
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    world.advance(50ms);
    // Read before the opacity is set. No time passes in between, so the same factor applies to the
    // new alpha: a factor of 0.4 would give 0.5 × 0.4 = 0.2.
    const double factor = insertion->modelOpacityFactor();
    view->vlSetOpacity(0.5);
    EXPECT_FLOAT_EQ(insertion->baseOpacity(), 0.5f);
    EXPECT_NEAR(view->alphaValue(), 0.5 * factor, 1e-6) << "scaled by the fade";
    ASSERT_TRUE(world.advanceUntil([&] { return !insertion->isRunning(); }, 3s));
    // The fade's factor has reached 1, so what remains is the opacity set on the way, not the 1
    // the insertion began with.
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.5f);

    view->vlSetOpacity(0.25);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.25f) << "no insertion: the runtime's own";
}

TEST_F(TransitionTest, AnOlderSweepsCompletionDoesNothing)
{
    auto view = child(QXTransition::opacity());
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(0, 0, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    const double firstEnd = insertion->sweep()->endTime();
    world.advance(200ms);
    // Starts a second sweep 200 ms into the first. It has a new generation and a later end, and a
    // completion counts only if its generation is still the current one.
    ASSERT_TRUE(insertion->startSweep());
    const uint64_t generation = insertion->sweepGeneration();
    const double secondEnd = insertion->sweep()->endTime();
    ASSERT_GT(secondEnd, firstEnd);
    // Moves to 50 ms after the first sweep's end, worked out from the media clock the end time is
    // measured on. The second sweep ends later than the first, which leaves a moment where only
    // the older completion has come due.
    world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(
        std::chrono::duration<double>(firstEnd + 0.05 - CACurrentMediaTime())));
    EXPECT_TRUE(insertion->sweep()) << "the first sweep's completion came and went";
    EXPECT_EQ(insertion->sweepGeneration(), generation);
    EXPECT_EQ(QXMarkupTransition::runningInsertion(*view), insertion);
    // The second sweep's own completion does end the insertion, so ignoring the first does not
    // leave it registered for good.
    ASSERT_TRUE(world.advanceUntil([&] { return !QXMarkupTransition::runningInsertion(*view); }, 3s));
}

TEST_F(TransitionTest, AViewFindsItsOnlyChildsTransitionButNotOneOfTwo)
{
    auto wrapper = markupView();
    container->addSubview(wrapper);
    auto inner = markupView();
    wrapper->addSubview(inner);
    giveTransition(*inner, QXTransition::push(QXEdge::trailing));
    // The wrapper has no transition of its own, so the lookup goes down to its single child.
    // boxedTransition reports only what is attached to the view itself and stays empty.
    EXPECT_EQ(QXMarkupTransition::lookup(*wrapper), QXTransition::push(QXEdge::trailing));
    EXPECT_FALSE(QXMarkupTransition::boxedTransition(*wrapper));

    // Ghosts are counted like any other subview. While one is playing beside the child, the
    // wrapper therefore does not find the child's transition.
    wrapper->addSubview(std::make_shared<QXMarkupTransitionGhost>(CGRectMake(0, 0, 5, 5)));
    EXPECT_FALSE(QXMarkupTransition::lookup(*wrapper)) << "a ghost beside it still makes two subviews";
    wrapper->subviews().back()->removeFromSuperview();
    wrapper->addSubview(markupView());
    EXPECT_FALSE(QXMarkupTransition::lookup(*wrapper)) << "two children";

    // The wrapper still has two children here, but a transition of its own is taken before the
    // children are looked at.
    giveTransition(*wrapper, QXTransition::opacity());
    EXPECT_EQ(QXMarkupTransition::lookup(*wrapper), QXTransition::opacity()) << "its own first";
    QXMarkupTransition::attachFromInfo(*wrapper, *QXInfo::infoWithDictionary(Value(Dictionary {})));
    EXPECT_FALSE(QXMarkupTransition::boxedTransition(*wrapper)) << "new info without a box takes it away";
}

TEST_F(TransitionTest, FlexHostsAnimateOnlyUnplacedViewsWithAMovingOrFadingInsertion)
{
    auto fresh = child(QXTransition::opacity());
    // An empty frame marks the view as not placed yet. It has to be set here because the helper's
    // views come with a frame.
    fresh->setFrame(CGRectZero);
    EXPECT_TRUE(QXMarkupTransition::flexHostShouldAnimate(*fresh));
    auto identity = child(QXTransition::identity());
    identity->setFrame(CGRectZero);
    // An identity insertion neither moves nor fades, so there would be nothing for the host to
    // animate even though the view is unplaced.
    EXPECT_FALSE(QXMarkupTransition::flexHostShouldAnimate(*identity));
    auto placed = child(QXTransition::opacity());
    EXPECT_FALSE(QXMarkupTransition::flexHostShouldAnimate(*placed)) << "it has a frame";
}
