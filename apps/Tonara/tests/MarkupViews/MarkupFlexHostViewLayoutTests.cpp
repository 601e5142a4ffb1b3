// MarkupFlexHostViewLayoutTests: the host's layout pass in its three cases, its filling children, the layout
// synchronised to a moving boundary with its participants, and the boundary's callback.
#include "MarkupFlexHostView.h"

#include <chrono>
#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "LayerPaintingFixtures.h"
#include "MarkupFlexHostFixtures.h"
#include "QXMarkupDisclosureView.h"
#include "QXMotion.h"
#include "QXPopover.h"
#include "QXWindow.h"
#include "TNQXCompactExpandingSlots.h"
#include "TNQXPopoverContentFollow.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using namespace flexhost;
using platform::appkit::View;

namespace {

// A markup popover as the application's popover window is one, as far as the hosts read it.
class FollowingPopover : public QXPopover, public TNQXPopoverContentFollow {
public:
    using QXPopover::QXPopover;
    // The class name and the TNQXPopoverContentFollow base are what set this popover apart from a
    // plain QXPopover.
    std::string className() const override { return "TNQXMarkupPopoverWindow"; }
};

} // namespace

TEST_F(HostLayout, ThePassRunsOneOfThreeCasesByTheSwitchTheMovementAndTheWindow)
{
    enum Case { Synchronising, Moving, AtRest };
    struct Row {
        const char* name;
        bool flag;
        bool hostMoves;
        bool outerSynchronizes;
        bool windowFits;
        bool popoverFollows;
        Case expected;
    };
    // The columns combine rather than exclude each other. The switch alone is not enough: without
    // movement the pass is the one at rest. Movement alone gives the moving case, and so does a
    // synchronising host above, even with the inner switch on. A fitting window counts as movement
    // although the host itself has no motion.
    const Row rows[] = {
        {"at rest", false, false, false, false, false, AtRest},
        {"the switch without movement", true, false, false, false, false, AtRest},
        {"moving without the switch", false, true, false, false, false, Moving},
        {"the switch while moving", true, true, false, false, false, Synchronising},
        {"under a synchronising host", false, false, true, false, false, Moving},
        {"the switch under a synchronising host", true, false, true, false, false, Moving},
        {"a runtime window fitting", false, false, false, true, false, Moving},
        {"the switch in a runtime window fitting", true, false, false, true, false, Synchronising},
        {"a markup popover following its content", true, false, false, false, true, Synchronising},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Window, popover and hosts are made anew for each row, so no frame, motion or switch
        // carries over from the row before.
        auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 300, 200));
        auto popover = QXPopover::make<FollowingPopover>(CGRectMake(0, 0, 300, 200));
        auto host = column(CGRectMake(0, 0, 300, 200));
        std::shared_ptr<MarkupFlexHostView> outer;
        if (row.outerSynchronizes) {
            outer = column(CGRectMake(0, 0, 300, 200));
            outer->addSubview(host);
            window->setContentView(outer);
            // The outer switch goes on only after the inner host is below it and both are in the
            // window, so the inner pass finds a synchronising host above.
            outer->setSynchronizeLayoutToBoundaryWhileMoving(true);
        } else if (row.popoverFollows) {
            // The host sits in the popover instead of the window here, and it must be the content
            // before the following begins. followDidSettle further down is the matching end.
            popover->setContentView(host);
            popover->beginFollowingContent();
        } else {
            window->setContentView(host);
        }
        if (row.windowFits)
            window->setFrameTarget(CGRectMake(100, 50, 300, 250), true);
        if (row.hostMoves)
            glide(*host, CGRectMake(0, 0, 300, 260));
        // Set after the movement has begun and before the marks below. Turning the switch on can
        // already act on the host, and the marks must be cleared by nothing but the layout() call
        // under test.
        host->setSynchronizeLayoutToBoundaryWhileMoving(row.flag);

        // Marks only the cases touch: an owed synchronised layout and the reveal-once mark.
        auto& state = host->boundaryLayoutState();
        state.boundarySyncPending = true;
        state.didFlushRevealThisFitSpring = true;
        host->layout();
        // The case is read from which mark was cleared: the pass at rest clears the reveal mark,
        // the synchronising one clears the owed layout, and the moving one leaves both. For "the
        // switch while moving" the reveal mark is still true and boundarySyncPending is false,
        // which gives Synchronising. The reveal mark is asked first, so a pass that cleared both
        // counts as at rest.
        const Case ran = !state.didFlushRevealThisFitSpring ? AtRest : state.boundarySyncPending ? Moving : Synchronising;
        EXPECT_EQ(ran, row.expected);
        if (row.expected == AtRest) {
            EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving()) << "the pass at rest ends a synchronisation";
        }

        // Each kind of movement a row started is ended before the next row: the follow, the outer
        // switch, the host's own switch, its motions and the window's fit. Some of this state
        // belongs to the class and not to a host, so it would outlive the row.
        if (row.popoverFollows)
            popover->followDidSettle();
        if (outer)
            outer->setSynchronizeLayoutToBoundaryWhileMoving(false);
        host->setSynchronizeLayoutToBoundaryWhileMoving(false);
        stopMotions(*host);
        window->setFrameTarget(window->frame(), false);
    }
    // The follow flag is shared by all hosts, so one check after the loop covers the popover row's
    // clean-up.
    EXPECT_FALSE(MarkupFlexHostView::popoverFollowInProgress());
}

TEST_F(HostLayout, ASwitchSetOnAHostThatNeverMovesEndsAtTheNextPass)
{
    // Without a synchronised layout nobody was collected, so nobody hears the end.
    auto window = shownWindow();
    auto host = column(CGRectMake(0, 0, 300, 200));
    window->setContentView(host);
    auto participant = addParticipant(*host, "list");
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // No motion was started, so running the queue dry is enough to turn the switch off.
    world.runUntilIdle();
    EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving());
    EXPECT_EQ(participant->log, std::vector<std::string> {});

    // With one, the participants begin, follow once a frame and hear the end when the movement stops.
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // The glide has to start before the world runs again. Otherwise the switch would end as it did
    // above, before a single synchronised layout.
    glide(*host, CGRectMake(0, 0, 300, 260));
    world.advance(kFrame);
    EXPECT_TRUE(host->synchronizeLayoutToBoundaryWhileMoving());
    // Long enough for a glide of 60 points in height to come to rest; the synchronisation then
    // ends without anyone turning the switch off.
    world.advance(2s);
    EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving());
    // The least possible log is one "begins", one "follows" and one "ends". The first half left
    // the log empty, so the front entry belongs to this synchronisation.
    ASSERT_GE(participant->log.size(), 3u);
    EXPECT_EQ(participant->log.front(), "list begins");
    EXPECT_EQ(participant->log.back(), "list ends");
    EXPECT_FALSE(host->boundaryLayoutState().boundarySynchronizers) << "forgotten between synchronisations";
    EXPECT_EQ(MarkupFlexHostView::boundarySyncDepth(), 0);
}

TEST_F(HostLayout, SizesWithinHalfAPointOfTheLastSynchronisedOneGiveNoNewLayout)
{
    auto window = shownWindow();
    auto host = column(CGRectMake(0, 0, 300, 200));
    window->setContentView(host);
    auto participant = addParticipant(*host, "list");
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // Only keeps the host moving, so that the switch stays on through the steps. The sizes
    // themselves are set by hand, and the clock is not advanced.
    glide(*host, CGRectMake(0, 0, 300, 400));
    struct Step { CGSize size; size_t follows; };
    // Each size is compared with the last synchronised one, not with the step before. After 300 x
    // 210, the size 300.3 x 210.4 is off by 0.3 and 0.4, so nobody follows, and going back to 300
    // x 210 changes nothing either. A height of 211 is a full point away and gives the second
    // follow. A width of 299.2 is 0.8 away and gives the third, so one axis is enough.
    const Step steps[] = {
        {CGSizeMake(300, 210), 1},
        {CGSizeMake(300.3, 210.4), 1},
        {CGSizeMake(300, 210), 1},
        {CGSizeMake(300, 211), 2},
        {CGSizeMake(299.2, 211), 3},
    };
    for (const auto& step : steps) {
        host->setFrameSize(step.size);
        // A follow may come from the resize or from this pass; the count covers both, so together
        // they may add one at most.
        host->layoutIfNeeded();
        EXPECT_EQ(participant->follows(), step.follows) << step.size.width << " x " << step.size.height;
    }
    stopMotions(*host);
}

TEST_F(HostLayout, AMovingStretchedChildIsRetargetedToTheBoundsAndFinished)
{
    auto host = column(CGRectMake(0, 0, 300, 200));
    auto child = anchoredChild(CGRectMake(0, 0, 300, 200));
    host->addSubview(child);
    // The target lies away from the host's bounds on purpose: if the glide went on, the child
    // would end in the wrong place.
    glide(*child, CGRectMake(20, 20, 120, 80));
    // Resizing the host alone does the work, with no frame of the world in between: the child's
    // motion is finished and its frame is the new bounds at once.
    host->setFrameSize(CGSizeMake(320, 240));
    EXPECT_FALSE(child->vlHelper().motionIfExists()->moving()) << "never left gliding";
    EXPECT_TRUE(CGRectEqualToRect(child->frame(), CGRectMake(0, 0, 320, 240)));

    // Its own stretched child follows it; one resting at the place already is left alone.
    auto inner = anchoredChild(CGRectMake(0, 0, 10, 10));
    child->addSubview(inner);
    // Works downwards from the given view: the inner child takes the 320 x 240 of its own parent,
    // not of the host.
    MarkupFlexHostView::fillAnchoredDescendants(*child);
    EXPECT_TRUE(CGRectEqualToRect(inner->frame(), CGRectMake(0, 0, 320, 240)));

    // A child that neither fills nor is stretched stays, unless the host synchronises.
    auto other = makeView<QXView>("QXDrawView", {}, CGRectMake(10, 10, 40, 20));
    host->addSubview(other);
    // Called directly with the size the host already has, so the only question is which children
    // it chooses.
    host->fillBoundary(CGSizeMake(320, 240));
    EXPECT_TRUE(CGRectEqualToRect(other->frame(), CGRectMake(10, 10, 40, 20)));
    // Turning the switch on fills the children at once, without a layout pass being asked for.
    // This also takes in a child that is neither anchored nor stretched.
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    EXPECT_TRUE(CGRectEqualToRect(other->frame(), CGRectMake(0, 0, 320, 240)));
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    stopMotions(*host);
}

TEST_F(HostLayout, AHostUnderASynchronisingHostLaysOutWithTheBaseLayoutOnly)
{
    auto window = shownWindow();
    auto outer = column(CGRectMake(0, 0, 300, 200));
    auto inner = column(CGRectMake(0, 0, 300, 100));
    outer->addSubview(inner);
    window->setContentView(outer);
    // The fresh mark serves as the probe: a layout that places fresh views clears it, the base
    // layout leaves it.
    auto fresh = freshChild(*inner, CGRectMake(0, 0, 300, 40));
    outer->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // The inner host's own switch stays off; what holds it back is the synchronising host above
    // it.
    inner->layout();
    EXPECT_TRUE(fresh->vlHelper().motionIfExists()->fresh()) << "no fresh-motion layout under a synchronising host";
    EXPECT_FALSE(inner->vlFlexLayout()->animatesNextLayout());

    outer->setSynchronizeLayoutToBoundaryWhileMoving(false);
    // The same call on the same tree as before, with only the outer switch changed, so the cleared
    // mark is due to that switch.
    inner->layout();
    EXPECT_FALSE(fresh->vlHelper().motionIfExists()->fresh()) << "at rest the fresh view is placed";
}

TEST_F(HostLayout, EveryFrameChangeTellsTheBoundarysCallbackItsSizeEmptyOnesToo)
{
    auto host = column(CGRectMake(0, 0, 300, 200));
    std::vector<CGSize> heard;
    host->setOnBoundarySizeChange([&](CGSize size) { heard.push_back(size); });
    // The second frame repeats the first and is reported all the same, so four frames give four
    // calls. The last two cover a size of zero on both axes and one of zero width only.
    const CGRect frames[] = {
        CGRectMake(0, 0, 320, 200), CGRectMake(0, 0, 320, 200), CGRectMake(0, 0, 0, 0), CGRectMake(5, 5, 0, 40)};
    for (const auto& frame : frames)
        host->setFrame(frame);
    // Stops the test on a wrong count, since the loop below uses the same index in both lists.
    ASSERT_EQ(heard.size(), 4u);
    for (size_t index = 0; index < heard.size(); ++index)
        EXPECT_TRUE(CGSizeEqualToSize(heard[index], frames[index].size)) << index;
}

TEST_F(HostLayout, ParticipantsAreCollectedOnceDepthFirstAndOnlyThoseInSightFollow)
{
    auto window = shownWindow();
    auto host = column(CGRectMake(0, 0, 300, 200));
    window->setContentView(host);
    std::vector<std::string> log;
    auto first = addParticipant(*host, "first", &log);
    // Placed below the first participant and not beside it, so that depth-first order puts it
    // ahead of "hidden", its parent's sibling.
    auto nested = addParticipant(*first, "nested", &log);
    auto hidden = addParticipant(*host, "hidden", &log);
    auto gone = addParticipant(*host, "gone", &log);
    hidden->setHidden(true);
    int depthSeen = -1;
    // The depth is above zero only while a synchronised layout runs, so it has to be read from
    // inside a participant's follow.
    first->onFollow = [&] { depthSeen = MarkupFlexHostView::boundarySyncDepth(); };
    std::vector<platform::appkit::Window*> widthFollowed;
    // Notes the window given at each synchronised layout. The two direct calls below must give the
    // same window twice.
    followWindowContentWidthSlot().install("test", [&](const auto&, platform::appkit::Window& followed) {
        widthFollowed.push_back(&followed);
    });

    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    host->synchronizeBoundary(300, 200);
    // Removed between the two layouts: it stays among those collected but is out of sight, so it
    // follows the first time and not the second.
    gone->removeFromSuperview();
    host->synchronizeBoundary(300, 260);
    EXPECT_EQ(depthSeen, 1) << "above zero inside the synchronised layout";
    EXPECT_EQ(MarkupFlexHostView::boundarySyncDepth(), 0);
    EXPECT_EQ(widthFollowed, (std::vector<platform::appkit::Window*> {window.get(), window.get()}));
    // The "begins" entries appear once although two layouts ran, because the participants are
    // collected only for the first. The hidden one is collected and told of the beginning, yet it
    // never follows. The log is compared before the switch goes off, so it holds no "ends".
    const std::vector<std::string> expected = {"first begins", "nested begins", "hidden begins", "gone begins",
        "first follows", "nested follows", "gone follows", "first follows", "nested follows"};
    EXPECT_EQ(log, expected);
    // The installed function writes to a local vector, so it must be out of the slot before the
    // test returns.
    followWindowContentWidthSlot().restore("test");
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
}

TEST_F(HostLayout, ARootHostHoldsRedisplaysWhileItSynchronisesAndRunsThemWhenItEnds)
{
    // Installed before the hook is called by hand below, because holding back redisplays is the
    // work of these patches.
    MarkupFlexHostView::installLayerRedisplayPatches();
    auto window = shownWindow();
    auto host = column(CGRectMake(0, 0, 300, 200));
    window->setContentView(host);
    auto nested = column(CGRectMake(0, 0, 300, 100));
    host->addSubview(nested);
    // Its right edge is at 350 in a host 300 wide, so with this frame it would not be in full
    // sight.
    auto drawn = layeredView(*host, CGRectMake(250, 0, 100, 20));

    nested->setSynchronizeLayoutToBoundaryWhileMoving(true);
    EXPECT_FALSE(MarkupFlexHostView::boundaryMoveInProgress()) << "only a root host holds redisplays";
    nested->setSynchronizeLayoutToBoundaryWhileMoving(false);

    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    EXPECT_TRUE(MarkupFlexHostView::boundaryMoveInProgress());
    // Reports a change of the visible rect by hand. While the root host synchronises, the change
    // is only counted as held, and the layer's flag is not set yet.
    View::visibleRectDidChangeHook()(*drawn);
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u);
    EXPECT_FALSE(MarkupFlexHostView::fullyVisibleFlag(*drawn->layer()));
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    EXPECT_FALSE(MarkupFlexHostView::boundaryMoveInProgress());
    EXPECT_EQ(MarkupFlexHostView::fullyVisibleFlag(*drawn->layer()), true) << "its change ran at the end, in full sight";
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 0u);

    // While a popover still follows its content, the end leaves the held changes to the popover.
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    View::visibleRectDidChangeHook()(*drawn);
    // Set by hand in place of a real popover. With it on, ending the switch keeps the held change,
    // where the first round ran it.
    MarkupFlexHostView::setPopoverFollowInProgress(true);
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u);
    MarkupFlexHostView::setPopoverFollowInProgress(false);
    // The held changes belong to the class, so one left here would still be counted in a later
    // test of the same process.
    MarkupFlexHostView::clearDeferredLayerRedisplays();
}

TEST_F(HostLayout, TheSettleCheckIsQueuedOnceAndLetsItsHostGo)
{
    auto host = column(CGRectMake(0, 0, 300, 200));
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // Heights 200, 201 and 202: several resizes while one check is already waiting, with a single
    // flag standing for it.
    for (int step = 0; step < 3; ++step)
        host->setFrameSize(CGSizeMake(300, 200 + step));
    EXPECT_TRUE(host->boundaryLayoutState().boundarySettleCheckScheduled);
    world.runUntilIdle();
    EXPECT_FALSE(host->boundaryLayoutState().boundarySettleCheckScheduled);
    EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving()) << "nothing moved: the check ended it";

    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    std::weak_ptr<MarkupFlexHostView> weak = host;
    // The host is in no window, so the test holds the only lasting reference. The pointer can
    // expire here only if the queued check holds none.
    host.reset();
    EXPECT_TRUE(weak.expired()) << "the queued check does not keep the host";
    // Runs the check that is still queued, now with its host gone; it has to cope with that.
    world.runUntilIdle();
}
