// MarkupFlexHostViewRevealTests: fresh views revealed in place and the height they are laid out at, disclosures
// among them, views pinned to the bottom, the window's content fit and the bounded re-runs of the layout pass.
#include "MarkupFlexHostView.h"

#include <cmath>

#include "MarkupFlexHostFixtures.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupTransition.h"
#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

#include <gtest/gtest.h>

using namespace flexhost;
using layerpainting::makeView;
using platform::appkit::View;

namespace {

std::shared_ptr<QXWindow> runtimeWindow(CGRect frame = CGRectMake(100, 100, 300, 200))
{
    // Created as a QXWindow, since the tests need its frame target and its animating state.
    return platform::appkit::Window::create<QXWindow>(frame);
}

bool placedInFull(QXView& view)
{
    // Both the target and the actual alpha must be 1. A view still fading in has the target but
    // not the alpha, and so does not count as placed.
    auto* motion = view.vlHelper().motionIfExists();
    return motion && !motion->fresh() && motion->targetValueForChannel(QXMotion::kOpacity) == 1.0
        && view.alphaValue() == 1.0;
}

// A host that counts its layout passes.
class CountingHost : public MarkupFlexHostView {
public:
    using MarkupFlexHostView::MarkupFlexHostView;
    void layout() override
    {
        // Counted on entry, so the total covers the first pass as well as the re-runs.
        ++passes;
        MarkupFlexHostView::layout();
    }
    int passes = 0;
};

// A clipping disclosure whose every step leaves its host's layout dirty while asked to.
class DirtyingDisclosure : public QXMarkupDisclosureView {
public:
    using QXMarkupDisclosureView::QXMarkupDisclosureView;
    void clipStep() override
    {
        // The base step runs first and the layout is marked afterwards, so nothing the step does
        // to the layout can clear the mark.
        QXMarkupDisclosureView::clipStep();
        if (auto host = dirties.lock())
            host->vlFlexLayout()->markNeedsLayout();
    }
    // Weak because the host already owns this view as its subview; a strong reference back would
    // keep both alive. Resetting it also serves as the test's switch to stop the dirtying.
    std::weak_ptr<MarkupFlexHostView> dirties;
};

} // namespace

TEST_F(HostLayout, FreshViewsAreLaidOutAtTheOuterHostsTheWindowFitsOrTheMeasuredHeight)
{
    struct Row {
        const char* name;
        bool nested;
        bool fittingWindow;
        CGFloat expected;
    };
    // The heights differ so that each result names its source. The fresh child measures 120: the
    // nested host keeps its 100 even so, the recorded 150 wins over both 120 and the window's
    // target of 250, and the last host grows from 50 to 120.
    const Row rows[] = {
        {"below an outer host of another height: its own height", true, false, 100},
        {"in a runtime window fitting: the recorded height", false, true, 150},
        {"otherwise at least the measured height", false, false, 120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = runtimeWindow();
        auto outer = column(CGRectMake(0, 0, 300, 200));
        // Off the origin, the nested host does not fill the outer one.
        auto host = row.nested ? column(CGRectMake(0, 50, 300, 100)) : column(CGRectMake(0, 0, 300, 50));
        if (row.nested) {
            outer->addSubview(host);
            window->setContentView(outer);
        } else {
            window->setContentView(host);
            // Set again after the host becomes the content view, so that it is 50 high whatever
            // the window made of its size.
            host->setFrame(CGRectMake(0, 0, 300, 50));
        }
        if (row.fittingWindow) {
            // The recorded height goes on the outermost host, which is the host itself when
            // nothing is nested.
            window->setFrameTarget(CGRectMake(100, 50, 300, 250), true);
            (row.nested ? *outer : *host).boundaryLayoutState().windowFitDestinationHeight = 150;
        }
        auto fresh = freshChild(*host, CGRectMake(0, 0, 300, 40), Dictionary{{"qxFlex", Value(Dictionary{{"sizey", 120}})}});
        // The child has to be among the flex children before the layout runs, or its 120 would not
        // be measured.
        host->vlSyncFlexChildren();
        host->layoutForFreshMotions();
        EXPECT_EQ(host->vlFlexLayout()->frame().size.height, row.expected);
        EXPECT_TRUE(placedInFull(*fresh));
        // Aiming the window at its own frame without animation ends the fit, so neither it nor a
        // running motion reaches into the next row.
        window->setFrameTarget(window->frame(), false);
        stopMotions(*host);
    }
}

TEST_F(HostLayout, FreshViewsTheTransitionsTakeAreNotPlaced)
{
    auto host = column(CGRectMake(0, 0, 300, 200));
    auto animates = freshChild(*host, CGRectMake(0, 0, 300, 40));
    auto inserts = freshChild(*host, CGRectMake(0, 40, 300, 40));
    auto plain = freshChild(*host, CGRectMake(0, 80, 300, 40));
    // Both replacements pick their view by identity, which leaves `plain` as the one neither
    // transition claims. They capture locals by reference and are therefore restored before the
    // test ends.
    QXMarkupTransition::flexHostShouldAnimateSlot().install(
        "test", [&](const auto&, View& view) { return &view == animates.get(); });
    QXMarkupTransition::insertOnFirstFrameSlot().install(
        "test", [&](const auto&, View& view) { return &view == inserts.get(); });
    MarkupFlexHostView::flushRevealOfFreshMotions(*host);
    QXMarkupTransition::flexHostShouldAnimateSlot().restore("test");
    QXMarkupTransition::insertOnFirstFrameSlot().restore("test");
    // Still fresh means left alone: the transition that took the view is to give it its first
    // frame.
    EXPECT_TRUE(animates->vlHelper().motionIfExists()->fresh());
    EXPECT_TRUE(inserts->vlHelper().motionIfExists()->fresh());
    EXPECT_TRUE(placedInFull(*plain));
}

TEST_F(HostLayout, AFreshDisclosureIsClippedOrRevealedAfterItIsPlaced)
{
    struct Row {
        const char* name;
        bool clipAway;
        bool pendingReveal;
        bool insertionStarts;
        bool placed;
        double opacity;
    };
    // A clip frame applied shows the part uncovered: none of a view with no full size, wanted hidden.
    const Row rows[] = {
        {"in a clip-away: its clip frame again", true, true, false, true, 0},
        {"in a clip-away, an insertion is not asked", true, false, true, true, 0},
        {"a reveal owed: shown", false, true, false, true, 1},
        {"nothing owed: placed in place, opaque", false, false, false, true, 1},
        {"an insertion starts: left to it", false, true, true, false, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = column(CGRectMake(0, 0, 300, 200));
        auto disclosure = std::make_shared<QXMarkupDisclosureView>(CGRectMake(0, 0, 300, 60));
        host->addSubview(disclosure);
        disclosure->vlHelper().motion().markFresh();
        // 0.5 is neither of the values a placement sets, so a view that was left alone can be told
        // from one hidden at 0 or shown at 1.
        disclosure->setAlphaValue(0.5);
        disclosure->setClipAwayActive(row.clipAway);
        disclosure->setPendingAnimatedReveal(row.pendingReveal);
        QXMarkupTransition::insertOnFirstFrameSlot().install(
            "test", [&](const auto&, View& view) { return row.insertionStarts && &view == disclosure.get(); });
        MarkupFlexHostView::flushRevealOfFreshMotions(*host);
        QXMarkupTransition::insertOnFirstFrameSlot().restore("test");
        EXPECT_EQ(!disclosure->vlHelper().motionIfExists()->fresh(), row.placed);
        EXPECT_EQ(disclosure->alphaValue(), row.opacity);
        disclosure->setClipAwayActive(false);
        // Whatever path the row took, no reveal may remain owed, or a later pass would start it
        // again.
        EXPECT_FALSE(disclosure->pendingAnimatedReveal());
    }
}

TEST_F(HostLayout, PinnedViewsKeepTheirDistanceFromTheActualBottomWhileTheBoundaryMoves)
{
    // A flipped host of 300 × 200 holding, at its top, a flipped column of 150 whose first child
    // (40 high, at 0) is pinned: 110 above the column's bottom.
    auto window = runtimeWindow();
    auto host = column(CGRectMake(0, 0, 300, 200));
    host->setFlipped(true);
    window->setContentView(host);
    auto container = makeView<QXView>("QXDrawView", Dictionary{{"qxFlex", Value(Dictionary{{"flow", "top"}, {"sizey", 150}})}});
    container->setFlipped(true);
    host->addSubview(container);
    auto pinned = makeView<QXView>("QXDrawView",
        Dictionary{{"qxPinnedToWindowBottom", true}, {"qxFlex", Value(Dictionary{{"sizey", 40}})}});
    container->addSubview(pinned);
    // Both levels are synced before the layout, so that one pass places the column and the pinned
    // view inside it.
    container->vlSyncFlexChildren();
    host->vlSyncFlexChildren();
    host->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 300, 200));
    ASSERT_EQ(pinned->frame().origin.y, 0);

    struct Row {
        const char* name;
        std::function<void()> set;
        CGFloat startY;
        bool startsMoving;
        CGFloat expectedY;
    };
    // The expected place is the host's height less 110 below the view and 40 for the view itself:
    // 200 gives 50, and 260 gives 110. The window's target height of 210 does not enter into it.
    // At rest, the rows at 0.2 and 0.3 enclose the tolerance.
    const Row rows[] = {
        {"at rest, at its place: left", [] {}, 0, false, 0},
        {"the switch set: 110 above the host's bottom", [&] { host->setSynchronizeLayoutToBoundaryWhileMoving(true); }, 0,
            false, 50},
        {"the window animating", [&] { window->setFrameTarget(CGRectMake(100, 90, 300, 210), true); }, 0, false, 50},
        {"a taller host than its layout", [&] {
             host->setFrameSize(CGSizeMake(300, 260));
             host->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 300, 200));
         }, 0, false, 110},
        {"back at rest: its layout place again", [] {}, 50, false, 0},
        {"0.2 off at rest: left", [] {}, 0.2, false, 0.2},
        {"0.3 off at rest: placed", [] {}, 0.3, false, 0},
        {"at its place but moving: stopped there", [] {}, 0, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The size and the layout are put back for each row, which undoes the 260 of the taller
        // one.
        host->setFrameSize(CGSizeMake(300, 200));
        host->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 300, 200));
        row.set();
        // The start comes after the layout and the row's own setup, because a layout would put the
        // view back at 0.
        pinned->setFrameOrigin(CGPointMake(0, row.startY));
        if (row.startsMoving)
            glide(*pinned, CGRectMake(0, 30, 300, 40));
        host->layoutBottomPinnedViews();
        EXPECT_NEAR(pinned->frame().origin.y, row.expectedY, 1e-9);
        // The position alone would not show this case, since the view is already where it belongs;
        // the motion must have been stopped too.
        if (row.startsMoving) {
            EXPECT_FALSE(pinned->vlHelper().motionIfExists()->moving());
        }
        host->setSynchronizeLayoutToBoundaryWhileMoving(false);
        window->setFrameTarget(window->frame(), false);
    }

    // Collected once: a view pinned later is not looked for.
    auto later = makeView<QXView>("QXDrawView", Dictionary{{"qxPinnedToWindowBottom", true}});
    container->addSubview(later);
    host->layoutBottomPinnedViews();
    // The list is filled by the first call and kept, so the view added since is not in it.
    EXPECT_EQ(host->boundaryLayoutState().bottomPinnedViews->size(), 1u);

    // Under an unflipped superview, or one without a flex layout, a pinned view is never moved.
    container->setFlipped(false);
    // The switch is on, so under the flipped column the view would go to 50. Staying at 0 shows
    // that the flipping decides.
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    host->layoutBottomPinnedViews();
    EXPECT_EQ(pinned->frame().origin.y, 0);
    auto plain = View::create(CGRectMake(0, 0, 300, 150));
    // Flipped like the column before, so the missing flex layout is the only thing left that can
    // keep the view in place.
    plain->setFlipped(true);
    host->addSubview(plain);
    plain->addSubview(pinned);
    host->layoutBottomPinnedViews();
    EXPECT_EQ(pinned->frame().origin.y, 0);
    host->setSynchronizeLayoutToBoundaryWhileMoving(false);
}

TEST_F(HostLayout, TheWindowIsAskedToFitOnlyPastHalfAPointAndNeverWhileTheHostSynchronises)
{
    struct SizedHost : MarkupFlexHostView {
        using MarkupFlexHostView::MarkupFlexHostView;
        CGSize vlDesiredSize() const override { return desired; }
        CGSize desired = CGSizeMake(300, 200);
    };
    // The fitting height is in whole points (200 here, the window's content 199): the host's own height is what is off.
    struct Row {
        const char* name;
        CGFloat height;
        bool synchronizing;
        bool asked;
    };
    // The difference is taken from a desired height of 200: 200.4 is 0.4 over and 199.4 is 0.6
    // under. The last two rows share a height, so synchronising alone separates them.
    const Row rows[] = {
        {"0.4 off: not asked", 200.4, false, false},
        {"0.6 off: asked", 199.4, false, true},
        {"0.6 off while synchronising: not asked", 199.4, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = runtimeWindow(CGRectMake(100, 100, 300, 199));
        auto host = column<SizedHost>(CGRectMake(0, 0, 300, 199));
        window->setContentView(host);
        // Set after the host becomes the content view, so that the fraction is what the check
        // finds.
        host->setFrameSize(CGSizeMake(300, row.height));
        if (row.synchronizing) {
            host->setSynchronizeLayoutToBoundaryWhileMoving(true);
            glide(*host, CGRectMake(0, 0, 300, 240));   // The settle check leaves a moving host synchronising.
        }
        host->scheduleContentFitCheck();
        // The check is only scheduled by the call above; the window can have been asked only once
        // the pending work has run.
        world.runUntilIdle();
        EXPECT_EQ(window->animating(), row.asked);
        stopMotions(*host);
        window->setFrameTarget(window->frame(), false);
        host->setSynchronizeLayoutToBoundaryWhileMoving(false);
    }
}

TEST_F(HostLayout, ADirtyLayoutIsRunAgainAtMostThreeTimesInARow)
{
    auto host = column<CountingHost>(CGRectMake(0, 0, 300, 200));
    auto disclosure = std::make_shared<DirtyingDisclosure>(CGRectMake(0, 0, 300, 60));
    host->addSubview(disclosure);
    // Being a subview is not enough: the disclosure is stepped, and so dirties the layout, through
    // this registration. It is shared beyond the host, which is why the test removes it at the
    // end.
    QXMarkupDisclosureView::addClippingDisclosure(disclosure);
    disclosure->dirties = host;
    host->setNeedsLayout(true);
    world.runUntilIdle();
    // Each pass steps the disclosure, which marks the layout dirty again, so without the limit of
    // three this would never come to rest.
    EXPECT_EQ(host->passes, 4) << "the pass and three re-runs";
    EXPECT_EQ(host->boundaryLayoutState().consecutiveLayoutRerings, 3);

    // A pass that leaves the layout clean starts the count afresh.
    disclosure->dirties.reset();
    host->passes = 0;
    host->setNeedsLayout(true);
    world.runUntilIdle();
    EXPECT_EQ(host->passes, 1);
    EXPECT_EQ(host->boundaryLayoutState().consecutiveLayoutRerings, 0);
    QXMarkupDisclosureView::removeClippingDisclosure(*disclosure);
}
