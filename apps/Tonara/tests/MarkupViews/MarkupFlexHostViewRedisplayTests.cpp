// MarkupFlexHostViewRedisplayTests: fresh motions given a visible target and found under hosts, and visible-rectangle
// changes skipped, held while boundaries move and flushed.
#include "MarkupFlexHostView.h"

#include <cmath>
#include <limits>

#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "LayerPaintingFixtures.h"
#include "QXMotion.h"
#include "TNQXContainerLayerClass.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::appkit::View;
using platform::runtime::MemberTable;

namespace {

// Stands for the platform's own visible-rectangle change: installed first, it is what the patch reaches.
struct OwnChanges {
    // The handler captures this object by address, so the object must stay in place while
    // installed; the destructor takes the handler out before that address goes stale.
    OwnChanges()
    {
        View::visibleRectDidChangeHook().install("platform", [this](const auto&, View& view) {
            ++runs;
            // Read from inside the call: the flag is expected to be set only while a change runs,
            // so a reading taken afterwards could not show it.
            sawFlag = MarkupFlexHostView::visibleRectChangeInProgress();
            last = &view;
        });
    }
    ~OwnChanges() { View::visibleRectDidChangeHook().restore("platform"); }
    int runs = 0;
    bool sawFlag = false;
    View* last = nullptr;
};

std::shared_ptr<const platform::graphics::Bitmap> someContents()
{
    // The pixels are of no interest. What matters to the tests is that the layer's contents are
    // not null, since only a layer with contents is held back.
    return platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(2, 2).value());
}

// A container in a 200 × 200 window at `frame`, displayed through its layer.
std::shared_ptr<TNQXContainerView> shownContainer(ScaledWindow& window, CGRect frame)
{
    auto view = makeView<TNQXContainerView>("TNQXContainerView",
        Dictionary{{"qxForePainter", Value(Dictionary{{"qxFillColor", "#336699"}})}}, frame);
    window.contentView()->addSubview(view);
    view->adoptBackingLayer();
    // Displaying comes last, once the layer is adopted and the view has its frame, so that a
    // complete display is recorded at that size: a width of 100 for the container below.
    view->layer()->display();
    return view;
}

// A drawing view in the window with a layer that shows contents, which no display of the patch recorded.
std::shared_ptr<QXDrawView> drawnView(ScaledWindow& window, CGRect frame)
{
    auto view = makeView<QXDrawView>("QXDrawView", plainBack(), frame);
    window.contentView()->addSubview(view);
    view->adoptBackingLayer();
    view->layer()->setContents(someContents());
    return view;
}

} // namespace

// Each row sets an opacity target, marks the motion fresh through the exchanged slot and reads the
// target back: 0 becomes 1, while 0.5 stays as it is.
TEST(MarkupFlexHostView, AFreshMotionGetsAVisibleOpacityTargetUnlessItHasOne)
{
    platform::testing::World world;
    MarkupFlexHostView::installFreshMotionExchange();
    // The repeated call must add nothing; a second layer of the exchange would show as an install
    // count of 2.
    MarkupFlexHostView::installFreshMotionExchange();
    EXPECT_EQ(QXMotion::markFreshSlot().installCount(), 1u) << "installed once";
    struct Row { const char* name; double target; double after; };
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"clear", 0, 1},
        {"half", 0.5, 0.5},
        {"not a number counts as above 0", notANumber, notANumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = View::create(CGRectMake(0, 0, 10, 10));
        auto motion = QXMotion::create(view);
        // Seeding a frame ends the fresh state. Without it the motion could be fresh from the
        // start, and the check after markFresh() would prove nothing.
        motion->seedFrame(CGRectMake(0, 0, 10, 10));
        motion->setTarget(row.target, QXMotion::kOpacity, false);
        ASSERT_FALSE(motion->fresh());
        motion->markFresh();
        EXPECT_TRUE(motion->fresh()) << "the framework's own ran";
        const double after = motion->targetValueForChannel(QXMotion::kOpacity);
        // NaN is unequal to itself, so a plain comparison would fail even where the target was
        // left alone; that row is compared through isnan instead.
        EXPECT_TRUE(std::isnan(row.after) ? std::isnan(after) : after == row.after);
    }
}

TEST(MarkupFlexHostView, FreshMotionsAreFoundUnderTheirHostsUntilTheyAreNoLongerFresh)
{
    platform::testing::World world;
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 100));
    auto other = View::create(CGRectMake(0, 0, 100, 100));
    auto inside = View::create(CGRectMake(0, 0, 10, 10));
    auto elsewhere = View::create(CGRectMake(0, 0, 10, 10));
    host->addSubview(inside);
    other->addSubview(elsewhere);

    auto away = QXMotion::create(elsewhere);
    away->seedFrame(CGRectMake(0, 0, 10, 10));
    away->markFresh();   // installs the exchange on first use? Not yet: the query installs it.
    EXPECT_FALSE(MarkupFlexHostView::hasFreshMotion(*host)) << "marked before the exchange: not remembered";
    // The same motion is marked again now that the query above has installed the exchange. This
    // time it is remembered, so the next false answer comes from where its owner lies.
    away->markFresh();
    EXPECT_FALSE(MarkupFlexHostView::hasFreshMotion(*host)) << "fresh, but under another view";

    auto below = QXMotion::create(inside);
    below->seedFrame(CGRectMake(0, 0, 10, 10));
    below->markFresh();
    EXPECT_TRUE(MarkupFlexHostView::hasFreshMotion(*host));
    EXPECT_TRUE(MarkupFlexHostView::hasFreshMotion(*inside)) << "the host itself counts";

    below->seedFrame(CGRectMake(0, 0, 10, 10));   // placed: no longer fresh
    EXPECT_FALSE(MarkupFlexHostView::hasFreshMotion(*host));

    // `below` has been placed by now, so the motion that turns the answer to true is `away`: still
    // fresh, and with its owner unreadable it cannot be ruled out as lying under this host.
    QXMotion::setFieldMissing("_owner", true);
    EXPECT_TRUE(MarkupFlexHostView::hasFreshMotion(*host)) << "an owner that cannot be read counts as under every host";
    QXMotion::setFieldMissing("_owner", false);
    // The owner field is readable again, which excludes `away` once more. Only the motion created
    // without an owner is left to give true.
    auto orphan = QXMotion::create(nullptr);
    orphan->markFresh();
    EXPECT_TRUE(MarkupFlexHostView::hasFreshMotion(*host)) << "nor can one without owner";
}

TEST(MarkupFlexHostView, VisibleRectangleChangesOfCompleteOrHiddenLayersAreSkipped)
{
    platform::testing::World world;
    // The patch goes over the stand-in below, even where an earlier host of the process installed it.
    MarkupFlexHostView::restoreLayerRedisplayPatchesForTesting();
    OwnChanges own;
    MarkupFlexHostView::installLayerRedisplayPatches();
    MarkupFlexHostView::installLayerRedisplayPatches();
    EXPECT_EQ(View::visibleRectDidChangeHook().installCount(), 2u) << "the platform's stand-in and the patch, once";
    auto window = windowAtScale(1);
    window->contentView()->setFrame(CGRectMake(0, 0, 200, 200));

    // The view spans 150 to 250 in a window 200 wide, so only half of its width is visible.
    auto partly = drawnView(*window, CGRectMake(150, 0, 100, 20));
    // Two rounds, because a first change that ran must not cause the second to be skipped.
    for (int change = 1; change <= 2; ++change) {
        View::visibleRectDidChangeHook()(*partly);
        EXPECT_EQ(own.runs, change) << "partly scrolled out: every change runs";
    }
    EXPECT_TRUE(own.sawFlag);
    EXPECT_FALSE(MarkupFlexHostView::visibleRectChangeInProgress());

    // A container displays complete: its layer update draws the whole of it.
    auto whole = shownContainer(*window, CGRectMake(0, 0, 100, 20));
    // A missing record reads as width 0 here, so the assertion fails cleanly instead of reading an
    // empty optional.
    ASSERT_EQ(MarkupFlexHostView::completedDisplaySize(*whole->layer()).value_or(CGSizeZero).width, 100);
    own.runs = 0;
    View::visibleRectDidChangeHook()(*whole);
    EXPECT_EQ(own.runs, 0) << "complete at its size";
    // No explicit hook call follows: the resize triggers the change itself, and the new width of
    // 120 no longer matches the 100 that was recorded.
    whole->setFrameSize(CGSizeMake(120, 20));   // tells the layer of its change itself
    EXPECT_EQ(own.runs, 1) << "after its size changed";
    own.runs = 0;
    // Nothing has displayed the layer since the resize, so the recorded size is still the old one
    // and the change may not be skipped.
    View::visibleRectDidChangeHook()(*whole);
    EXPECT_EQ(own.runs, 1) << "and again until it displays complete at the new size";

    // While a popover follows its content, a layer with contents waits, as during a boundary move.
    own.runs = 0;
    MarkupFlexHostView::setPopoverFollowInProgress(true);
    View::visibleRectDidChangeHook()(*partly);
    // Ending the follow does not run what was held. The change stays counted as deferred until the
    // flush is called.
    MarkupFlexHostView::setPopoverFollowInProgress(false);
    EXPECT_EQ(own.runs, 0);
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u);
    MarkupFlexHostView::flushDeferredLayerRedisplays();
    EXPECT_EQ(own.runs, 1) << "run once the follow settles";

    own.runs = 0;
    // This view ran its changes while shown, so being hidden is what accounts for the count of 0.
    partly->setHidden(true);
    View::visibleRectDidChangeHook()(*partly);
    EXPECT_EQ(own.runs, 0) << "a hidden markup view";
}

TEST(MarkupFlexHostView, ChangesHeldDuringAMoveAreFlushedRowByRow)
{
    platform::testing::World world;
    // The patch goes over the stand-in below, even where an earlier host of the process installed it.
    MarkupFlexHostView::restoreLayerRedisplayPatchesForTesting();
    OwnChanges own;
    MarkupFlexHostView::installLayerRedisplayPatches();
    auto window = windowAtScale(1);
    window->contentView()->setFrame(CGRectMake(0, 0, 200, 200));
    auto view = drawnView(*window, CGRectMake(150, 0, 100, 20));
    auto& layer = *view->layer();
    ASSERT_NE(layer.contents(), nullptr);

    // One layer through successive movements: each row holds its change (unless still held), then flushes.
    struct Row { const char* name; CGRect frame; bool hidden; int runs; bool stillHeld; std::optional<bool> flag; };
    const CGRect partlyOut = CGRectMake(150, 0, 100, 20), inside = CGRectMake(0, 0, 100, 20);
    // The rows depend on their order, as each starts from the flag the one before it left. Row
    // three, for example, is held on only because row two noted true, and row four then flushes
    // that same held change.
    const Row rows[] = {
        {"partly visible, never noted: runs", partlyOut, false, 1, false, std::nullopt},
        {"wholly visible, never noted: runs and is noted", inside, false, 1, false, true},
        {"wholly visible as noted: held on, complete", inside, false, 0, true, true},
        {"partly visible now: runs and is noted", partlyOut, false, 1, false, false},
        {"partly visible as noted: runs", partlyOut, false, 1, false, false},
        {"wholly visible again: runs and is noted", inside, false, 1, false, true},
        {"hidden: dropped, no longer wholly visible", inside, true, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        view->setHidden(false);
        // After the row that stays held, a change is already waiting. Holding another is skipped,
        // so the next row shows what becomes of the old one.
        if (MarkupFlexHostView::deferredLayerRedisplayCount() == 0) {
            MarkupFlexHostView::setBoundaryMoveInProgress(true);
            own.runs = 0;
            View::visibleRectDidChangeHook()(*view);
            MarkupFlexHostView::setBoundaryMoveInProgress(false);
            ASSERT_EQ(own.runs, 0) << "held while the boundary moves";
            ASSERT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u);
        }
        // The frame changes after the move has ended and before the flush, because the outcome
        // depends on what is visible at the flush and not on what was visible when the change was
        // held.
        view->setFrame(row.frame);
        view->setHidden(row.hidden);
        // Cleared after the frame and the hidden state are set, so that changes these setters
        // trigger by themselves are not counted as the flush's.
        own.runs = 0;
        MarkupFlexHostView::flushDeferredLayerRedisplays();
        EXPECT_EQ(own.runs, row.runs);
        EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), row.stillHeld ? 1u : 0u);
        EXPECT_EQ(MarkupFlexHostView::fullyVisibleFlag(layer), row.flag);
    }
}

TEST(MarkupFlexHostView, WithoutThePlatformsMembersThePatchesStayOut)
{
    platform::testing::World world;
    // The hook is missing only during the install attempt. It is put back before the checks, so
    // the later attempt fails for a different reason: one was already made.
    View::visibleRectDidChangeHook().setMissing(true);
    MarkupFlexHostView::installLayerRedisplayPatches();
    View::visibleRectDidChangeHook().setMissing(false);
    EXPECT_EQ(View::visibleRectDidChangeHook().installCount(), 0u);
    // The two patches go in together or not at all: with the visible-rectangle hook absent, the
    // layer's display must not be replaced either.
    EXPECT_FALSE(MemberTable::defines(*QXClass("NSViewBackingLayer"), "display")) << "neither patch";

    MarkupFlexHostView::installLayerRedisplayPatches();
    EXPECT_EQ(View::visibleRectDidChangeHook().installCount(), 0u) << "the attempt counts: installed once per process";

    // The host's info installs what it relies on.
    TNQXRegisterMarkupFlexHostView();
    auto host = makeView<MarkupFlexHostView>("MarkupFlexHostView", {});
    EXPECT_EQ(QXMotion::markFreshSlot().installCount(), 1u);
    EXPECT_TRUE(MemberTable::defines(*QXClass("TNQXLabelView"), "updateLayer"));
}
