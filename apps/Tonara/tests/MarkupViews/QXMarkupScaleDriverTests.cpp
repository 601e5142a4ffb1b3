// QXMarkupScaleDriverTests: pressing and releasing on the on and off springs, timed durations and their sampled path,
// the initial grow, hiding below the smallest scale, completions and their generations, the pivot and the baked scale.
#include "QXMarkupScaleDriver.h"

#include "platform/AppKit/View.h"
#include "platform/QuartzCore/Layer.h"

#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;

namespace {

// Builds the info the way markup would deliver it and returns the driver attached to the view. The
// result is null when the info holds no qxScale key, so callers that expect a driver must give
// one.
std::shared_ptr<QXMarkupScaleDriver> scaled(QXView& view, Dictionary info)
{
    QXMarkupScaleDriver::attachIfNeededTo(view, *QXInfo::infoWithDictionary(Value(std::move(info))));
    return QXMarkupScaleDriver::driverFor(view);
}

// Takes only the layer's transform into account, not its frame or position, so a result reads as a
// place in the view's own coordinates.
CGPoint mapped(const platform::quartz::Layer& layer, CGPoint point)
{
    return CGPointApplyAffineTransform(point, CATransform3DGetAffineTransform(layer.transform()));
}

} // namespace

// Puts a layer-backed view on screen, which lets the driver hand its motion to a layer sweep.
// Tests that need frame-by-frame motion use ViewMotionTest directly and adopt no layer. The
// members below are initialised before the constructor's body runs, so the window and the view
// already exist there.
class ScaleDriverOnScreen : public ViewMotionTest {
protected:
    ScaleDriverOnScreen()
    {
        window->contentView()->addSubview(view);
        view->adoptBackingLayer();
    }
    ~ScaleDriverOnScreen() override { window->close(); }

    std::shared_ptr<platform::appkit::Window> window = shownWindow();
    std::shared_ptr<QXDrawView> view = markupView();
};

TEST_F(ViewMotionTest, PressingAndReleasingSpringOnTheOnAndOffSprings)
{
    auto window = shownWindow();
    auto view = markupView();
    window->contentView()->addSubview(view);
    EXPECT_FALSE(scaled(*view, Dictionary{{"qxScaleOff", 0.5}})) << "only with a scale key";
    auto driver = scaled(*view,
        Dictionary{{"qxScale", 0.9}, {"qxScaleValueDriven", true}, {"qxScaleOffResponse", 0.4}, {"qxScaleOffDamping", 1.0}});
    ASSERT_TRUE(driver);
    EXPECT_TRUE(view->postsFrameChangedNotifications());
    // The first value only sets the starting state. With no qxScaleOff given, the off scale is 1,
    // and nothing moves yet.
    driver->valueDidUpdate(Value(false));
    EXPECT_EQ(driver->currentScale(), 1);

    driver->valueDidUpdate(Value(true));
    EXPECT_TRUE(driver->isMoving()) << "no layer: frame by frame";
    // No response or damping was given for the on direction, so this is the driver's own spring.
    // The two off keys must not leak into it.
    EXPECT_EQ(driver->spring(), QXSpringMake(0.25, 0.9));
    EXPECT_FLOAT_EQ(driver->targetScale(), 0.9);
    ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 5s));
    EXPECT_FLOAT_EQ(driver->currentScale(), 0.9);

    driver->valueDidUpdate(Value(false));
    EXPECT_EQ(driver->spring(), QXSpringMake(0.4f, 1.0)) << "the off spring";
    EXPECT_EQ(driver->targetScale(), 1);
    ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 5s));
    EXPECT_EQ(driver->currentScale(), 1);
    window->close();
}

TEST_F(ViewMotionTest, TimedDurationsTakeOneKeyForBothDirectionsAndGrowWithShift)
{
    struct Row {
        const char* name;
        Dictionary keys;
        platform::appkit::EventModifierFlags flags;
        bool timed;
        double on, off;
    };
    // Without an off duration the on duration serves both ways. Shift alone stretches it by four,
    // 0.12 s to 0.48 s. An explicit off duration wins for the release, and with no duration at all
    // the spring is used.
    const Row rows[] = {
        {"one duration", Dictionary{{"qxScaleDuration", 0.12}}, 0, true, 0.12, 0.12},
        {"one duration, Shift alone", Dictionary{{"qxScaleDuration", 0.12}}, kShift, true, 0.48, 0.48},
        {"both durations", Dictionary{{"qxScaleDuration", 0.12}, {"qxScaleOffDuration", 0.3}}, 0, true, 0.12, 0.3},
        {"neither: the spring", Dictionary{}, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows with no flags call this too, because it lets go of the Shift held by the row
        // before.
        hold(row.flags);
        auto window = shownWindow();
        auto view = markupView();
        window->contentView()->addSubview(view);
        Dictionary keys = row.keys;
        keys.set("qxScale", Value(0.5));
        keys.set("qxScaleValueDriven", Value(true));
        auto driver = scaled(*view, keys);
        // Without this first value, the true below would be the initial one and would be applied
        // without motion.
        driver->valueDidUpdate(Value(false));
        EXPECT_EQ(driver->usesTimedCurve(), row.timed);
        driver->valueDidUpdate(Value(true));
        if (row.timed) {
            EXPECT_NEAR(driver->timedDuration(), row.on, 1e-6);
        }
        // Asked while the view is pressed, yet the answer is the duration of the release: 0.3 s in
        // the row with both durations. A spring has no fixed duration, so 0.25 s stands in for it.
        EXPECT_NEAR(driver->removalDurationForBackup(), row.timed ? row.off : 0.25 * (row.flags ? 4 : 1), 1e-6);
        // No time has passed since the press, so the release interrupts it, and the timed duration
        // has to switch to the off value.
        driver->valueDidUpdate(Value(false));
        if (row.timed) {
            EXPECT_NEAR(driver->timedDuration(), row.off, 1e-6);
        }
        ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 5s));
        EXPECT_EQ(driver->currentScale(), 1);
        window->close();
    }
}

TEST_F(ScaleDriverOnScreen, ATimedPathHasItsEasedSamplesThenTheTarget)
{
    auto driver = scaled(*view, Dictionary{{"qxScale", 0.5}, {"qxScaleValueDriven", true}, {"qxScaleDuration", 0.12}});
    driver->valueDidUpdate(Value(false));
    driver->valueDidUpdate(Value(true));
    ASSERT_TRUE(driver->layerSweep());
    const TNSweepPath& path = *driver->layerSweep();
    // 0.12 × 60 is 7.2, rounded up to 8 eased samples, and the target makes 9. The step is then
    // stretched to 0.12 / 8 = 0.015 s, so that eight steps end exactly at the duration instead of
    // at a multiple of 1/60 s.
    ASSERT_EQ(path.samples.size(), 9u) << "⌈0.12 × 60⌉ eased samples and the target";
    EXPECT_NEAR(path.step, 0.12 / 8, 1e-6);
    EXPECT_EQ(path.samples.front(), 1);
    EXPECT_FLOAT_EQ(path.samples.back(), 0.5);
    // A linear path would be at 1 − 0.5 / 8 = 0.9375 after one step, so an eased one must already
    // be below that.
    EXPECT_LT(path.samples[1], 1 - 0.5 * (1.0 / 8)) << "eases out towards on: faster than linear at first";
    EXPECT_FLOAT_EQ(driver->currentScale(), 0.5) << "the model is at the end at once";
    // A sweep does not count as moving: only frame-by-frame motion does. Code that waits for a
    // layer-backed driver has to watch layerSweep instead.
    EXPECT_FALSE(driver->isMoving());
    EXPECT_TRUE(view->layer()->animationForKey(TNTransformSweepKey));
}

TEST_F(ScaleDriverOnScreen, TheInitialValueGrowsFromTheOffScaleOnlyWhenAsked)
{
    for (bool animateInitial : {true, false}) {
        SCOPED_TRACE(animateInitial ? "animated" : "not animated");
        auto other = markupView();
        window->contentView()->addSubview(other);
        other->adoptBackingLayer();
        auto driver = scaled(*other, Dictionary{{"qxScale", 1.0}, {"qxScaleOff", 0.5}, {"qxScaleValueDriven", true},
                                         {"qxScaleAnimateInitial", animateInitial}});
        // True is the very first value here, with no false before it. The on scale is reached
        // either way, and the key decides only whether a sweep leads there from 0.5.
        driver->valueDidUpdate(Value(true));
        EXPECT_EQ(driver->currentScale(), 1);
        EXPECT_EQ(driver->layerSweep().has_value(), animateInitial);
        if (animateInitial) {
            EXPECT_EQ(driver->layerSweep()->samples.front(), 0.5) << "shows up at the off scale";
            EXPECT_EQ(driver->layerSweep()->samples.back(), 1);
        }
    }
}

TEST_F(ScaleDriverOnScreen, BelowTheSmallestScaleTheLayerHidesOnceNoSweepShowsTheMotion)
{
    // A scale of 0.005 is small enough for the driver to hide the layer instead of drawing it. The
    // model reaches that scale at once, so hiding has to wait for the sweep or the shrinking would
    // not be seen.
    auto driver = scaled(*view, Dictionary{{"qxScale", 0.005}, {"qxScaleValueDriven", true}, {"qxScaleDuration", 0.1}});
    driver->valueDidUpdate(Value(false));
    driver->valueDidUpdate(Value(true));
    ASSERT_TRUE(driver->layerSweep());
    EXPECT_FALSE(view->layer()->isHidden()) << "the sweep still shows it shrinking";
    // Twice the 0.1 s duration, so the sweep's completion has run and hiding no longer cuts
    // anything off.
    world.advance(200ms);
    EXPECT_FALSE(driver->layerSweep());
    EXPECT_TRUE(view->layer()->isHidden());

    // The layer is hidden whatever the driver did before, so the release itself has to bring it
    // back. It follows the view's own hidden state, which was never set.
    view->layer()->setHidden(true);
    driver->valueDidUpdate(Value(false));
    EXPECT_FALSE(view->layer()->isHidden()) << "growing again shows it as the view is";
}

TEST_F(ScaleDriverOnScreen, CompletionsRunOnceAndALateSweepCompletionIsIgnored)
{
    auto driver = scaled(*view, Dictionary{{"qxScale", 0.5}, {"qxScaleValueDriven", true}, {"qxScaleDuration", 0.12},
                                    {"qxScaleOffDuration", 0.3}});
    driver->valueDidUpdate(Value(false));
    int atOnce = 0;
    driver->animateToOffWithCompletion([&] { ++atOnce; });
    EXPECT_EQ(atOnce, 1) << "already off: called at once";

    driver->valueDidUpdate(Value(true));
    // Waits for the press to finish, so that the release below starts a full 0.3 s sweep from the
    // on scale.
    ASSERT_TRUE(world.advanceUntil([&] { return !driver->layerSweep(); }, 5s));
    int settled = 0;
    int released = 0;
    driver->animateToOffWithCompletion([&] { ++released; });
    driver->animateToOffWithCompletion([&] { ++settled; });   // Replaces the first, which is never called.
    world.advance(100ms);
    // Counting from the release, this press comes at 100 ms and its sweep ends at 220 ms. The
    // pending completion is carried over to it: not yet called at 150 ms, called by 250 ms.
    driver->valueDidUpdate(Value(true));   // A new sweep, 0.12 s from now; the first would have ended at 0.3 s.
    world.advance(50ms);
    EXPECT_EQ(settled, 0);
    world.advance(100ms);
    EXPECT_EQ(settled, 1) << "at the end of the sweep that was running";
    // Passes 300 ms, where the replaced release sweep would have ended. Its late completion must
    // neither call the block again nor disturb the on scale.
    world.advance(500ms);
    EXPECT_EQ(settled, 1) << "exactly once";
    EXPECT_EQ(released, 0);
    EXPECT_FLOAT_EQ(driver->currentScale(), 0.5);
}

TEST_F(ScaleDriverOnScreen, TheTransformScalesAboutThePivotAndIsBakedWhenTheLayerLosesIt)
{
    auto driver = scaled(*view, Dictionary{{"qxScale", 0.5}});
    EXPECT_FLOAT_EQ(driver->currentScale(), 0.5) << "not value-driven: at the on scale";
    // The pivot is (20, 20), so the corner lands at 20 + 0.5 × (0 − 20) = 10.
    const CGPoint corner = mapped(*view->layer(), CGPointMake(0, 0));
    EXPECT_FLOAT_EQ(corner.x, 10) << "about the middle of 40 × 40";
    EXPECT_FLOAT_EQ(corner.y, 10);
    EXPECT_EQ(driver->bakeScale(), 1) << "the layer scales already";

    // With the pivot in the corner, 0 stays at 0 and 40 goes to 20. The layer has its new
    // transform once refreshTransform has run.
    driver->setPivotProvider([] { return CGPointMake(0, 0); });
    driver->refreshTransform();
    EXPECT_FLOAT_EQ(mapped(*view->layer(), CGPointMake(0, 0)).x, 0);
    EXPECT_FLOAT_EQ(mapped(*view->layer(), CGPointMake(40, 40)).x, 20);

    view->layer()->setTransform(CATransform3DIdentity);
    EXPECT_FLOAT_EQ(driver->bakeScale(), 0.5) << "the transform was lost";
    // Contents drawn at 0.5 under a layer that also scales by 0.5 would show at 0.25. So
    // refreshTransform clears the flag and asks for a new drawing. The display flag is cleared
    // first, so that the request can be seen.
    driver->setContentsHaveBakedScale(true);
    view->setNeedsDisplay(false);
    driver->refreshTransform();
    EXPECT_FALSE(driver->contentsHaveBakedScale()) << "the layer takes over from the drawing";
    EXPECT_TRUE(view->needsDisplay());

    view->setFrame(CGRectMake(0, 0, 80, 80));
    // Reset after the frame change, so the transform seen below was applied while the run loop
    // ran. The corner pivot still holds: about the middle of 80 × 80, the point at 40 would have
    // stayed at 40.
    view->layer()->setTransform(CATransform3DIdentity);
    world.runUntilIdle();
    EXPECT_FLOAT_EQ(mapped(*view->layer(), CGPointMake(40, 40)).x, 20) << "a frame change applies the transform again";
}
