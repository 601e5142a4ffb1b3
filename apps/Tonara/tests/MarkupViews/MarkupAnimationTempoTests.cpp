// MarkupAnimationTempoTests: the modifier spring and its stamps, the restore pass on the virtual clock, a window's
// springs, and the climb of the animated relayout above a changed view.
#include "MarkupAnimationTempo.h"

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXMarkupDisclosureView.h"
#include "QXMotion.h"
#include "QXWindow.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;

namespace {

// Equal to what `modifierSpring` gives while Shift alone is held, so the tests can compare against
// it directly.
QXSpring slowSpring()
{
    return QXSpringMake(1.0, 0.9);
}

// A motion gliding far enough that a slow spring is still on its way 0.25 s later.
std::shared_ptr<QXMotion> glidingMotion(const std::shared_ptr<View>& view)
{
    // The seed fixes where the motion starts and the target then lies 300 points to the right, so
    // the motion has a distance to travel.
    auto motion = QXMotion::create(view);
    motion->seedFrame(CGRectMake(0, 0, 40, 40));
    motion->setTargetFrame(CGRectMake(300, 0, 40, 40), QXMotion::kFrameChannels);
    return motion;
}

// A list stands for every flex driver that is not a host.
class RowDriver : public QXDrawView {
public:
    using QXDrawView::QXDrawView;
    // The override makes the climb treat this view as a driver, though it is no host.
    bool vlIsFlexDriver() const override { return true; }
    // Only counts and does not call the base class, so a test can tell a layout that was merely
    // marked from one that ran.
    void vlLayoutFlexNow() override { ++layouts; }
    int layouts = 0;
};

// Creates nothing on the way: a view without a markup helper, or a helper without a motion, gives
// null. Asking therefore cannot produce the motion that a test expects to be absent.
QXMotion* motionOf(View& view)
{
    auto* element = vlHelperMaybe(view);
    return element ? element->motionIfExists() : nullptr;
}

// False both for a view without a motion and for a motion with another spring.
bool carries(View& view, const QXSpring& spring)
{
    auto* motion = motionOf(view);
    return motion && MarkupAnimationTempo::currentSpring(*motion) == spring;
}

} // namespace

TEST_F(ViewMotionTest, TheModifierSpringIsSlowAndStampedOnlyWhileShiftAloneIsHeld)
{
    struct Row {
        const char* name;
        platform::appkit::EventModifierFlags flags;
        double response;
    };
    // Shift counts as alone beside Caps Lock and Fn, but not beside Option, Command or Control.
    // The response is 1.0 for the slow spring and 0.25 for the default.
    const Row rows[] = {
        {"no modifiers", 0, 0.25},
        {"Shift alone", kShift, 1.0},
        {"Shift with Option", kShift | kOption, 0.25},
        {"Shift with Command", kShift | kCommand, 0.25},
        {"Shift with Control", kShift | kControl, 0.25},
        {"Shift with Caps Lock and Fn", kShift | kCapsLock | kFunction, 1.0},
        {"Option alone", kOption, 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before `modifierSpring`, which takes no argument and answers for the modifiers
        // held at the time of the call.
        hold(row.flags);
        auto view = View::create(CGRectMake(0, 0, 40, 40));
        auto motion = QXMotion::create(view);
        const QXSpring spring = MarkupAnimationTempo::modifierSpring();
        EXPECT_EQ(spring, QXSpringMake(row.response, 0.9));
        // Setting and stamping are separate steps: the first changes the motion's spring, the
        // second enters it for the later restore. The stamp is made only under Shift, so the
        // default spring schedules nothing.
        MarkupAnimationTempo::setSpring(*motion, spring);
        if (MarkupAnimationTempo::shiftAloneHeld())
            MarkupAnimationTempo::stampSpring(*motion, spring);
        const bool slow = row.response == 1.0;
        EXPECT_EQ(spring == MarkupAnimationTempo::defaultSpring(), !slow);
        EXPECT_EQ(MarkupAnimationTempo::hasStampedSpring(*motion), slow) << "the default leaves no entry";
        EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), slow ? 1u : 0u);
        EXPECT_EQ(MarkupAnimationTempo::restoreScheduled(), slow);
        // The tables are static and outlive the row's motion. Without the reset one row's entry
        // could be counted in the next.
        MarkupAnimationTempo::resetForTesting();
    }
}

TEST_F(ViewMotionTest, TheRestoreWaitsForEveryStampedMotionToRestAndSparesASpringChangedMeanwhile)
{
    auto view = View::create(CGRectMake(0, 0, 40, 40));
    auto moving = glidingMotion(view);
    auto resting = QXMotion::create(view);
    auto changed = QXMotion::create(view);
    for (auto* motion : {moving.get(), resting.get(), changed.get()}) {
        MarkupAnimationTempo::setSpring(*motion, slowSpring());
        MarkupAnimationTempo::stampSpring(*motion, slowSpring());
    }
    // The fourth stamp, but for a motion already entered, so the count stays at 3.
    MarkupAnimationTempo::stampSpring(*resting, slowSpring());
    EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), 3u) << "a second stamp replaces the first";
    const QXSpring other = QXSpringMake(0.5, 0.7);
    // Changed without a new stamp, so the stamp still stands for the slow spring while the motion
    // carries another. That difference is what spares it at the restore.
    MarkupAnimationTempo::setSpring(*changed, other);

    // Stops 1 ms short of the delay, and the next step reaches exactly 250 ms, which pins the
    // restore to that moment.
    world.advance(249ms);
    EXPECT_EQ(MarkupAnimationTempo::currentSpring(*resting), slowSpring()) << "not before 0.25 s";
    world.advance(1ms);
    // Guards the checks that follow: had the motion come to rest already, they would say nothing
    // about waiting.
    ASSERT_TRUE(moving->moving());
    EXPECT_EQ(MarkupAnimationTempo::currentSpring(*resting), slowSpring()) << "the whole pass waits for the moving one";
    EXPECT_EQ(MarkupAnimationTempo::currentSpring(*moving), slowSpring());
    EXPECT_TRUE(MarkupAnimationTempo::restoreScheduled());
    EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), 3u);

    ASSERT_TRUE(world.advanceUntil([&] { return !moving->moving(); }, 10s));
    // Rest alone does not restore the springs. This allows one more full delay for the pass that
    // is still scheduled to find all the motions at rest.
    world.advance(250ms);
    for (auto* motion : {moving.get(), resting.get()}) {
        EXPECT_EQ(MarkupAnimationTempo::currentSpring(*motion), MarkupAnimationTempo::defaultSpring());
        EXPECT_FALSE(MarkupAnimationTempo::hasStampedSpring(*motion));
    }
    EXPECT_EQ(MarkupAnimationTempo::currentSpring(*changed), other) << "a spring changed meanwhile stays";
    // The entry of the changed motion is cleared as well, although its spring was left alone;
    // otherwise the pass would stay scheduled for it.
    EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), 0u);
    EXPECT_FALSE(MarkupAnimationTempo::restoreScheduled());
}

TEST_F(ViewMotionTest, AFreedMotionDropsOutOfBothTables)
{
    auto view = View::create(CGRectMake(0, 0, 40, 40));
    auto motion = QXMotion::create(view);
    MarkupAnimationTempo::setSpring(*motion, slowSpring());
    MarkupAnimationTempo::stampSpring(*motion, slowSpring());
    // Freed while its restore is pending, so the pass later meets an entry whose motion is gone.
    motion.reset();
    // The allocator may hand out the same address again, so an entry must not be matched by
    // address alone.
    auto later = QXMotion::create(view);
    EXPECT_FALSE(MarkupAnimationTempo::hasStampedSpring(*later)) << "even at the freed one's address";
    world.advance(250ms);
    EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), 0u);
    EXPECT_FALSE(MarkupAnimationTempo::restoreScheduled());

    // Motions that die with a spring of their own do not pile up.
    for (int i = 0; i < 1000; ++i)
        MarkupAnimationTempo::setSpring(*QXMotion::create(view), slowSpring());
    // An upper bound and not zero: dead entries may linger for a while, but 1000 short-lived
    // motions must not leave anything near 1000 entries.
    EXPECT_LT(MarkupAnimationTempo::stampedSpringCount(), 200u);
}

TEST_F(ViewMotionTest, AWindowSpringsItsContentUnlessItsMotionCarriesTheSpringAlready)
{
    struct Row {
        const char* name;
        bool animated;
        bool motionHasSpring;
        bool windowSprung, contentSprung;
    };
    // In the last row the window's motion already has the spring, and that alone keeps the content
    // from getting it.
    const Row rows[] = {
        {"not animated", false, false, false, false},
        {"a window without motion", true, false, true, true},
        {"a window whose motion has the spring", true, true, true, false},
    };
    // `springForModifiers` is given no spring, so the held Shift is what selects the slow one for
    // every row.
    hold(kShift);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 200, 100));
        auto content = markupView();
        auto child = markupView();
        content->addSubview(child);
        window->setContentView(content);
        if (row.motionHasSpring)
            MarkupAnimationTempo::setSpring(window->motion(), slowSpring());
        springForModifiers(*window, row.animated);
        auto* motion = window->motionIfExists();
        // The motion can be null here: a call that is not animated must not create one.
        EXPECT_EQ(motion && MarkupAnimationTempo::currentSpring(*motion) == slowSpring(), row.windowSprung);
        // In the last row the spring was set without a stamp, so a pending restore can come only
        // from the call under test.
        EXPECT_EQ(motion ? MarkupAnimationTempo::pendingRestoreCount() > 0 : false, row.windowSprung) << "stamped";
        // Checked on the content and on its child, since the spring has to reach below the content
        // view or stop before both.
        EXPECT_EQ(carries(*content, slowSpring()), row.contentSprung);
        EXPECT_EQ(carries(*child, slowSpring()), row.contentSprung);
        window->close();
        MarkupAnimationTempo::resetForTesting();
    }
}

TEST_F(ViewMotionTest, TheAnimatedRelayoutClimbsToTheFirstDriverThatIsNoHostOrToTheTop)
{
    // Differs from the default (0.25, 0.9) and from the slow spring (1.0, 0.9), so a view carries
    // it only if this call put it there.
    const QXSpring spring = QXSpringMake(0.5, 0.8);
    {
        SCOPED_TRACE("a plain parent");
        // With a parent that is no markup view there is no layout to animate, and even the view
        // itself gets no spring.
        auto parent = View::create(CGRectMake(0, 0, 100, 100));
        auto view = markupView();
        parent->addSubview(view);
        animateNextLayout(*view, spring);
        EXPECT_FALSE(carries(*view, spring));
    }
    // The same tree twice, differing only in the changed view: a synchronising host holds back the
    // climb for an ordinary view and lets it through for a disclosure view.
    for (bool disclosure : {false, true}) {
        SCOPED_TRACE(disclosure ? "a disclosure view in a synchronising host" : "a view in a synchronising host");
        auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 100, 100));
        auto column = markupView();
        // Both casts are needed to give the two branches of the conditional one common type.
        std::shared_ptr<QXView> view = disclosure ? std::static_pointer_cast<QXView>(markupView<QXMarkupDisclosureView>())
                                                  : std::static_pointer_cast<QXView>(markupView());
        host->addSubview(column);
        column->addSubview(view);
        host->setSynchronizeLayoutToBoundaryWhileMoving(true);
        animateNextLayout(*view, spring);
        EXPECT_EQ(column->vlFlexLayout()->animatesNextLayout(), disclosure);
        EXPECT_EQ(carries(*view, spring), disclosure);
        host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    }
    {
        SCOPED_TRACE("a flex driver that is not a host");
        // The tree is host, list, row, view. The climb starts at the view and has to end below the
        // list, leaving the list and the host above it untouched.
        auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 100, 100));
        auto list = markupView<RowDriver>();
        auto row = markupView();
        auto view = markupView();
        host->addSubview(list);
        list->addSubview(row);
        row->addSubview(view);
        animateNextLayout(*view, spring);
        // Called twice to show that the marks do not add up: the list is laid out once at the next
        // turn.
        animateNextLayout(*view, spring);
        EXPECT_TRUE(row->vlFlexLayout()->animatesNextLayout());
        EXPECT_FALSE(list->vlFlexLayout()->animatesNextLayout());
        EXPECT_FALSE(host->animatesNextBoundaryChange());
        EXPECT_TRUE(carries(*row, spring));
        EXPECT_TRUE(carries(*view, spring));
        EXPECT_FALSE(carries(*list, spring)) << "only below the driver";
        EXPECT_FALSE(carries(*host, spring));
        EXPECT_EQ(list->layouts, 0) << "marked, laid out at the next turn";
        world.runUntilIdle();
        EXPECT_EQ(list->layouts, 1) << "once, however often it was marked";
    }
    {
        SCOPED_TRACE("a host at the top");
        auto host = markupView<MarkupFlexHostView>({}, CGRectMake(0, 0, 100, 100));
        auto column = markupView();
        auto view = markupView();
        host->addSubview(column);
        column->addSubview(view);
        hold(kShift);
        // No spring is passed, so the one for the held modifiers applies.
        animateNextLayout(*view);
        EXPECT_TRUE(column->vlFlexLayout()->animatesNextLayout());
        EXPECT_TRUE(host->vlFlexLayout()->animatesNextLayout());
        EXPECT_TRUE(host->animatesNextBoundaryChange());
        EXPECT_TRUE(carries(*host, slowSpring())) << "the modifier spring, without one given";
        EXPECT_TRUE(carries(*view, slowSpring()));
        // One entry each for the view, the column and the host: with no other driver in the way,
        // the climb includes the topmost host.
        EXPECT_EQ(MarkupAnimationTempo::pendingRestoreCount(), 3u) << "stamped while Shift alone is held";
    }
}
