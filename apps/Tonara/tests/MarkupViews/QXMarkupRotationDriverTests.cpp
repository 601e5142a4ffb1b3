// QXMarkupRotationDriverTests: the animation driver's first value and later changes; the rotation driver's installer,
// repeat and Boolean modes, jumps, sweeps at 60 and 120 Hz, the frame-by-frame fallback and a target changed mid-sweep.
#include "QXMarkupAnimationDriver.h"
#include "QXMarkupRotationDriver.h"

#include <cstdio>

#include "platform/AppKit/View.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/System/testing/ProgramRun.h"

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXMarkupSpringSampling.h"
#include "TNAnimationStatus.h"
#include "TNContentsSweep.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;

namespace {

// Degrees are the angle for YES in Boolean mode, the turn added per change in repeat mode, and the
// fixed angle when not value-driven.
Dictionary rotation(double degrees, bool valueDriven, bool repeats = false, double response = 0.25)
{
    return Dictionary{{"qxRotationDegrees", degrees}, {"qxRotationValueDriven", valueDriven},
        {"qxRotationRepeatsOnChange", repeats}, {"qxAnimationResponse", response}};
}

// Attaches and then looks the driver up from the view. A value the view should start with has to
// be set before this call, since the driver reads it when it is made.
std::shared_ptr<QXMarkupRotationDriver> rotated(QXView& view, Dictionary info)
{
    QXMarkupRotationDriver::attachIfNeededTo(view, *QXInfo::infoWithDictionary(Value(std::move(info))));
    return QXMarkupRotationDriver::driverFor(view);
}

} // namespace

TEST_F(ViewMotionTest, TheAnimationDriverLetsTheFirstValuePassAndAnimatesTheLayoutAboveLaterOnes)
{
    auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 100, 100));
    auto column = markupView();
    auto view = markupView();
    host->addSubview(column);
    column->addSubview(view);
    // A response alone is not enough: without the value-driven flag no driver is attached, so the
    // second call below starts from a bare view.
    QXMarkupAnimationDriver::attachIfNeededTo(*view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxAnimationResponse", 0.5}})));
    EXPECT_FALSE(QXMarkupAnimationDriver::driverFor(*view)) << "only when value-driven";
    QXMarkupAnimationDriver::attachIfNeededTo(*view,
        *QXInfo::infoWithDictionary(Value(Dictionary{{"qxAnimationValueDriven", true}, {"qxAnimationResponse", 0.5}})));
    auto driver = QXMarkupAnimationDriver::driverFor(*view);
    ASSERT_TRUE(driver);

    driver->valueDidUpdate(Value(1));
    EXPECT_TRUE(driver->hasSeenValue());
    EXPECT_FALSE(column->vlFlexLayout()->animatesNextLayout()) << "the first value never animates";
    EXPECT_FALSE(host->animatesNextBoundaryChange());

    // Shift is held before the value arrives, as the tempo is chosen at the update. The response
    // 0.5 becomes 0.5 * 4 = 2.0.
    hold(kShift);
    driver->valueDidUpdate(Value(2));
    // The mark goes upwards from the view: the column's next layout and the host's next boundary
    // change are both to be animated.
    EXPECT_TRUE(column->vlFlexLayout()->animatesNextLayout());
    EXPECT_TRUE(host->animatesNextBoundaryChange());
    auto* motion = view->vlHelper().motionIfExists();
    ASSERT_TRUE(motion);
    EXPECT_EQ(MarkupAnimationTempo::currentSpring(*motion), QXSpringMake(2.0, 0.9)) << "four times slower with Shift alone";
    // The marks serve one layout only, so a later, unrelated layout is not animated by this value.
    world.runUntilIdle();
    EXPECT_FALSE(host->vlFlexLayout()->animatesNextLayout()) << "the host laid its content out at the next turn";
}

TEST_F(ViewMotionTest, RepeatModeTurnsOnceMoreForEachNewNumberOnly)
{
    auto view = markupView();
    auto driver = rotated(*view, rotation(360, true, true));
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->currentDegrees(), 0);
    struct Step {
        const char* name;
        std::optional<Value> value;
        double target;
    };
    // The rows share one driver, so their order counts and targets add up. Had the string or the
    // missing value reset the driver, the 3 after them would be a first number and leave the
    // target at 360 instead of 720.
    const Step steps[] = {
        {"not a number before the first", Value("x"), 0},
        {"the first number", Value(1), 0},
        {"a new number", Value(2), 360},
        {"the same number again", Value(2), 360},
        {"a string", Value("3"), 360},
        {"none", std::nullopt, 360},
        {"another number", Value(3), 720},
        {"a Boolean counts as a number", Value(true), 1080},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        driver->valueDidUpdate(step.value);
        EXPECT_EQ(driver->targetDegrees(), step.target);
    }
    EXPECT_TRUE(driver->isMoving()) << "off screen: frame by frame";
    // Movement needs the world's clock to advance; the 10 s limit turns a spring that doesn't
    // settle into a failure instead of an endless loop.
    ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 10s));
    EXPECT_EQ(driver->currentDegrees(), 1080) << "the per-frame spring settles on the target";
    EXPECT_EQ(driver->velocity(), 0);
    // Once settled the driver has left the shared animation driver and is no longer stepped.
    EXPECT_FALSE(QXAnimationDriver::driver()->isAnimatingObject(driver.get()));
}

TEST_F(ViewMotionTest, BooleanModeJumpsUntilItCanAnimateAndIgnoresATargetItIsAtOrMovingTo)
{
    auto window = shownWindow();
    auto view = markupView();
    window->contentView()->addSubview(view);
    auto driver = rotated(*view, rotation(90, true));
    driver->valueDidUpdate(Value(true));
    EXPECT_EQ(driver->currentDegrees(), 90) << "the first value jumps";
    driver->valueDidUpdate(Value(false));
    EXPECT_EQ(driver->currentDegrees(), 0) << "never drawn visibly: a jump";
    EXPECT_FALSE(driver->isMoving());

    // Stands in for a real drawing pass. From here on a new Boolean value may animate, where the
    // same change above jumped.
    driver->noteVisibleDraw();
    driver->valueDidUpdate(Value(true));
    EXPECT_TRUE(driver->isMoving());
    EXPECT_EQ(driver->targetDegrees(), 90);
    // Kept from before Shift goes down: if the repeated value started the motion anew, its
    // response would turn from 0.25 into 1.0 and the comparison would fail.
    const QXSpring spring = driver->spring();
    hold(kShift);
    driver->valueDidUpdate(Value(true));
    EXPECT_EQ(driver->spring(), spring) << "the target it moves to: nothing new";
    ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 10s));

    struct Row {
        const char* name;
        double from;
        bool moves;
    };
    // The target is 90, so the distances are 0.04 and 0.06, one on each side of the tolerance.
    const Row rows[] = {{"within 0.05 degrees", 89.96, false}, {"beyond 0.05 degrees", 89.94, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Moves the angle away without a new value, so the following 1, which counts as YES, asks
        // for the target the driver already had.
        driver->setCurrentDegrees(row.from);
        driver->valueDidUpdate(Value(1));
        EXPECT_EQ(driver->isMoving(), row.moves);
        if (row.moves) {
            EXPECT_EQ(driver->spring(), QXSpringMake(1.0, 0.9)) << "slow with Shift alone";
        }
        // Returns at once for the row that doesn't move; the other must settle before the next
        // step changes the keys.
        ASSERT_TRUE(world.advanceUntil([&] { return !driver->isMoving(); }, 10s));
    }
    hold(kShift | kCommand);
    driver->valueDidUpdate(Value("no"));
    EXPECT_EQ(driver->targetDegrees(), 0) << "not a number counts as NO";
    EXPECT_EQ(driver->spring(), QXSpringMake(0.25, 0.9)) << "Shift with Command: the normal tempo";

    // Hidden right after a change of target, so the next value has to end the motion towards 0 as
    // well as set 90 directly.
    view->setHidden(true);
    driver->valueDidUpdate(Value(true));
    EXPECT_FALSE(driver->isMoving()) << "hidden: a jump, the motion stopped";
    EXPECT_EQ(driver->currentDegrees(), 90);
    window->close();
}

TEST_F(ViewMotionTest, AStaticRotationHoldsItsAngleWhateverTheValue)
{
    auto view = markupView();
    // Set to NO before attaching: a value-driven rotation would start at 0 here, a static one must
    // ignore it.
    view->vlSetViewValue(Value(false));
    auto driver = rotated(*view, rotation(45, false));
    EXPECT_EQ(driver->currentDegrees(), 45);
    EXPECT_EQ(driver->drawDegrees(), 45);
    driver->valueDidUpdate(Value(false));
    world.runUntilIdle();
    EXPECT_EQ(driver->currentDegrees(), 45);

    auto driven = markupView();
    driven->vlSetViewValue(Value(true));
    EXPECT_EQ(rotated(*driven, rotation(30, true))->currentDegrees(), 30) << "a new driver starts at the value's angle";
}

TEST_F(ViewMotionTest, OnScreenASpringIsSampledPerFrameWithinItsCapTheTargetLast)
{
    struct Row {
        const char* name;
        int framesPerSecond;
        double response;
        bool capped;
    };
    const Row rows[] = {
        {"60 Hz", 60, 0.25, false},
        {"120 Hz", 120, 0.25, false},
        {"120 Hz, a spring slower than the cap", 120, 10, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rate is set before the window is made, so the window and its view belong to a screen
        // with that rate.
        useScreenAt(row.framesPerSecond);
        auto window = shownWindow();
        auto view = markupView();
        window->contentView()->addSubview(view);
        // With a backing layer the change is played as a sweep, so isMoving() stays false; the
        // Boolean test above has none and moves frame by frame.
        view->adoptBackingLayer();
        auto driver = rotated(*view, rotation(90, true, false, row.response));
        driver->valueDidUpdate(Value(false));
        driver->noteVisibleDraw();
        driver->valueDidUpdate(Value(true));
        EXPECT_FALSE(driver->isMoving()) << "played by the sweep";
        EXPECT_EQ(driver->currentDegrees(), 90) << "the model is at the end at once";
        ASSERT_TRUE(driver->sweep() && driver->sweep()->path());
        const TNSweepPath& path = *driver->sweep()->path();
        EXPECT_DOUBLE_EQ(path.step, 1.0 / row.framesPerSecond);
        // Five seconds of frames plus the starting sample: 301 at 60 Hz and 601 at 120 Hz. A
        // response of 10 s hasn't settled by then, so its path is cut at the cap, yet its last
        // sample must still be 90.
        const size_t cap = 5 * size_t(row.framesPerSecond) + 1;
        EXPECT_LE(path.samples.size(), cap);
        EXPECT_EQ(path.samples.size() == cap, row.capped);
        EXPECT_EQ(path.samples.front(), 0);
        EXPECT_EQ(path.samples.back(), 90);
        // Rules out a path that merely holds the two ends and would pass the checks above.
        if (!row.capped) {
            EXPECT_GT(path.samples.size(), 5u);
        }
        window->close();
    }
}

TEST_F(ViewMotionTest, ANewTargetMidSweepStartsFromTheSweepsValueAndVelocity)
{
    installRuntime();
    auto window = shownWindow();
    auto view = markupView();
    window->contentView()->addSubview(view);
    view->adoptBackingLayer();
    auto driver = rotated(*view, rotation(180, true));
    driver->valueDidUpdate(Value(false));
    driver->noteVisibleDraw();
    driver->valueDidUpdate(Value(true));
    view->displayLayer();   // The drawing pass renders the sweep's frames and starts it.
    ASSERT_TRUE(driver->sweep()->path());
    // A copy, not a reference as in the test above, because the next value replaces the sweep's
    // path while the old one is still needed for comparison.
    const TNSweepPath first = *driver->sweep()->path();
    world.advance(100ms);
    const double now = CACurrentMediaTime();
    const CGFloat shown = first.value(now);
    // The angle must be well inside the turn, between 10 and 170 of 180 degrees; near either end a
    // restart from 0 or 180 could hardly be told from a continuation.
    ASSERT_GT(shown, 10);
    ASSERT_LT(shown, 170);

    driver->valueDidUpdate(Value(false));
    ASSERT_TRUE(driver->sweep()->path());
    const TNSweepPath second = *driver->sweep()->path();
    EXPECT_NEAR(second.samples.front(), shown, 1e-9) << "no jump";
    // The old motion's speed is carried on: ahead of the same spring let go from rest there.
    ASSERT_GT(first.slope(now), 0);
    // The same spring from the same angle to 0, but with no initial velocity. The old sweep was
    // still rising towards 180, so one frame later the real path must lie above this one.
    const auto fromRest = QXMarkupSampleSpring(driver->spring(), shown, 0, 0, 60, {0.5, 0.05});
    EXPECT_GT(second.samples[1], fromRest[1]);
    EXPECT_EQ(second.samples.back(), 0);
    EXPECT_EQ(driver->currentDegrees(), 0);
    window->close();
}

// The prefix makes GoogleTest skip this in a normal run. The test below runs it in a child process
// and reads the printed line, so the two formats must stay in step.
TEST(RotationWithAnimationsDisabled, DISABLED_ReportsWhatChangesDo)
{
    platform::testing::World world;
    auto view = std::make_shared<QXDrawView>(CGRectMake(0, 0, 40, 40));
    auto repeat = rotated(*view, rotation(360, true, true));
    repeat->valueDidUpdate(Value(1));
    repeat->valueDidUpdate(Value(2));
    auto other = std::make_shared<QXDrawView>(CGRectMake(0, 0, 40, 40));
    auto boolean = rotated(*other, rotation(90, true));
    // Marked as drawn, so that the jump to 90 comes from the disabled animations and not from a
    // view that was never shown.
    boolean->noteVisibleDraw();
    boolean->valueDidUpdate(Value(false));
    boolean->valueDidUpdate(Value(true));
    std::printf("disabled %d repeat %g %g %d boolean %g %d\n", int(TNAnimationStatus::disabledByLaunch()), repeat->currentDegrees(),
        repeat->targetDegrees(), int(repeat->isMoving()), boolean->currentDegrees(), int(boolean->isMoving()));
}

TEST(RotationWithAnimationsDisabled, EveryChangeJumps)
{
    platform::system::testing::ProgramRun run;
    // Whether animations are off is settled at launch, so a second process is needed. The filter
    // picks the one reporting test, and the next flag lifts its disabled state.
    run.arguments = {"--gtest_filter=RotationWithAnimationsDisabled.DISABLED_ReportsWhatChangesDo",
        "--gtest_also_run_disabled_tests", "--disable-animations"};
    // On Linux this path is the running executable, so the child is this same test program.
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // Read in order: animations disabled, the repeat driver at 360 with target 360 and not moving,
    // the Boolean one at 90 and not moving. It is searched for, as GoogleTest prints its own lines
    // around it.
    EXPECT_NE(result.output.find("disabled 1 repeat 360 360 0 boolean 90 0"), std::string::npos) << result.output;
}
