// TNQXCompactExpandingSlotViewTests: the slot's width between its compact and expanded widths, its children pinned to
// the right edge and cut off at the left, only the collected views touched between the end points and the whole tree
// at them, a relayout asked only past half a point, and the registry following the slot's window, which a resize of
// the window or the flex host's follow call brings up to date.
#include "TNQXCompactExpandingSlotView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "PopoverWidgetsTesting.h"
#include "QXDrawView.h"
#include "TNQXCompactExpandingSlots.h"

using namespace popoverwidgets;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// The content width at which the progress is `progress`.
CGFloat widthAt(CGFloat progress)
{
    // The progress runs from 0 at a content width of 430 to 1 at 696. So 0.25 gives 496.5, 0.5
    // gives 563 and 0.75 gives 629.5.
    return 430 + progress * 266;
}

std::shared_ptr<TNQXCompactExpandingSlotView> slot(Dictionary keys = {})
{
    // The frame is 74 wide because that is the width desired at progress 0.5, where the fixture's
    // window starts, so a new slot needs no relayout there.
    return makeView<TNQXCompactExpandingSlotView>("TNQXCompactExpandingSlotView", std::move(keys), CGRectMake(0, 0, 74, 20));
}

std::shared_ptr<QXDrawView> child(Dictionary keys)
{
    return makeView<QXDrawView>("QXDrawView", std::move(keys));
}

Value flex(Dictionary keys)
{
    return Value(std::move(keys));
}

// The world is declared first and so destroyed last, after the window and the view that may still
// have work on its queue.
class Slot : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = Window::create(CGRectMake(0, 0, widthAt(0.5), 300));
        view = slot();
    }
    void TearDown() override
    {
        // A resize is heard on the main queue, so what the closed window left there is run before
        // the members go.
        window->close();
        world.runUntilIdle();
    }
    // Only resizes the window. The slot's applied progress follows when the test calls the slot or
    // lets the queue run.
    void setProgress(CGFloat progress) { window->setContentSize(CGSizeMake(widthAt(progress), 300)); }

    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<Window> window;
    std::shared_ptr<TNQXCompactExpandingSlotView> view;
};

} // namespace

TEST_F(Slot, DesiresAWidthBetweenItsCompactAndExpandedWidths)
{
    window->contentView()->addSubview(view);
    struct Case {
        CGFloat progress;
        CGFloat width;
    };
    // The default widths are 48 and 100, so the desired width is 48 + progress * 52, which is 74
    // at 0.5.
    for (const Case c : {Case {0, 48}, Case {0.5, 74}, Case {1, 100}}) {
        setProgress(c.progress);
        EXPECT_DOUBLE_EQ(view->vlDesiredSize().width, c.width) << "at " << c.progress;
    }
    // With its own widths the slot desires 20 + 0.25 * 40 = 30.
    auto custom = slot({{"qxCompactWidth", 20}, {"qxExpandedWidth", 60}});
    window->contentView()->addSubview(custom);
    setProgress(0.25);
    EXPECT_DOUBLE_EQ(custom->vlDesiredSize().width, 30);
    // The slot doesn't hug across its width although no "sizex" is given; its height hugs until a
    // "sizey" fixes it.
    EXPECT_FALSE(custom->vlFlexLayout()->style().hugs(QXFlexAxis::Horizontal));
    EXPECT_TRUE(custom->vlFlexLayout()->style().hugs(QXFlexAxis::Vertical)) << "no \"sizey\"";
    auto sized = slot({{"qxFlex", flex({{"sizey", 20}})}});
    EXPECT_FALSE(sized->vlFlexLayout()->style().hugs(QXFlexAxis::Vertical));
    EXPECT_TRUE(sized->clipsToBounds());
}

TEST_F(Slot, ChildrenArePinnedToTheRightEdgeAndCentredAcross)
{
    window->contentView()->addSubview(view);
    // The 90-point child ends at the slot's right edge, so its x is 74 - 90 = -16; a height of 10
    // centred in 20 puts its y at 5. The 30-point child is widened to 74, which puts its x at 0.
    auto wide = child({{"qxFlex", flex({{"sizex", 90}, {"sizey", 10}})}});
    auto narrow = child({{"qxFlex", flex({{"sizex", 30}, {"sizey", 10}})}});
    auto stretched = child({{"qxFlex", flex({{"hugx", false}})}});
    auto hidden = child({{"qxFlex", flex({{"sizex", 10}})}});
    for (const auto& each : {wide, narrow, stretched, hidden})
        view->addSubview(each);
    hidden->setHidden(true);
    // An odd frame that no layout would produce, so that it shows the hidden child was skipped
    // although it is in the list passed on.
    hidden->setFrame(CGRectMake(1, 2, 3, 4));

    view->layoutChildren(view->subviews(), CGRectMake(0, 0, 74, 20), false);
    EXPECT_EQ(wide->frame(), CGRectMake(-16, 5, 90, 10)) << "wider than the slot: cut off at the left";
    EXPECT_EQ(narrow->frame(), CGRectMake(0, 5, 74, 10)) << "narrower: the slot's width";
    EXPECT_EQ(stretched->frame(), CGRectMake(0, 0, 74, 20)) << "not hugging: the slot's rectangle";
    EXPECT_EQ(hidden->frame(), CGRectMake(1, 2, 3, 4));
}

TEST_F(Slot, BetweenTheEndPointsOnlyTheCollectedViewsAreTouched)
{
    // Added before the slot enters the window, because entering it is what collects the views that
    // carry a content key.
    auto compact = child({{"qxCompactContent", true}});
    view->addSubview(compact);
    window->contentView()->addSubview(view);
    ASSERT_TRUE(view->progressViews());
    EXPECT_EQ(view->progressViews()->size(), 1u);
    EXPECT_DOUBLE_EQ(compact->alphaValue(), 0.5);

    // Joins after the collection was made. Had it been collected, its alpha at 0.75 would be 0.75
    // and not the untouched 1.
    auto late = child({{"qxExpandedContent", true}});
    view->addSubview(late);
    setProgress(0.75);
    view->applyOpacityProgress();
    EXPECT_DOUBLE_EQ(compact->alphaValue(), 0.25);
    EXPECT_DOUBLE_EQ(late->alphaValue(), 1) << "added after the collection: left for the end point";

    // At 0 the slot walks its whole tree, which is how the late child is reached at last: expanded
    // content is hidden and compact content is opaque.
    setProgress(0);
    view->applyOpacityProgress();
    EXPECT_FALSE(view->progressViews()) << "the end point drops the collection";
    EXPECT_TRUE(late->isHidden()) << "the whole tree at the end point";
    EXPECT_DOUBLE_EQ(compact->alphaValue(), 1);

    // Leaving the end point builds a new collection that now holds both children, and the expanded
    // one is shown again.
    setProgress(0.5);
    view->applyOpacityProgress();
    ASSERT_TRUE(view->progressViews());
    EXPECT_EQ(view->progressViews()->size(), 2u) << "collected again";
    EXPECT_FALSE(late->isHidden());
}

TEST_F(Slot, AsksForARelayoutOnlyPastHalfAPoint)
{
    window->contentView()->addSubview(view);
    const auto& node = view->vlFlexLayout();
    struct Case {
        CGFloat desired;
        bool relayout;
    };
    // Each case is measured against the frame's 74 and not against the case before it: 73.6
    // follows 74.4, which is 0.8 away, yet asks for nothing because it is only 0.4 from 74.
    for (const Case c : {Case {74.4, false}, Case {73.6, false}, Case {74.6, true}, Case {73.4, true}}) {
        // Solves 48 + progress * 52 for the progress that yields the desired width.
        setProgress((c.desired - 48) / 52);
        // Cleared after the resize, so that a mark found below can only come from refreshProgress.
        node->clearNeedsLayout();
        view->refreshProgress();
        EXPECT_EQ(node->needsLayout(), c.relayout) << "desired " << c.desired << " in 74";
    }
}

TEST_F(Slot, TheRegistryFollowsTheWindowAndItsSlotsFollowItsWidth)
{
    // A second window of the same width, so both slots start at 0.5 and any later difference comes
    // from which window was updated.
    auto other = Window::create(CGRectMake(0, 0, widthAt(0.5), 300));
    auto elsewhere = slot();
    other->contentView()->addSubview(elsewhere);
    window->contentView()->addSubview(view);
    auto registered = [](const std::shared_ptr<TNQXCompactExpandingSlotView>& which) {
        const auto slots = TNQXCompactExpandingSlotView::registeredSlots();
        return std::find(slots.begin(), slots.end(), which) != slots.end();
    };
    EXPECT_TRUE(registered(view));
    EXPECT_TRUE(registered(elsewhere));
    EXPECT_DOUBLE_EQ(view->appliedOpacityProgress(), 0.5) << "moving into the window brings it up to date";

    // The queue is not run here, so the new progress has to come from the direct call.
    setProgress(0.25);
    TNQXCompactExpandingSlotView::updateSlots(window.get());
    EXPECT_DOUBLE_EQ(view->appliedOpacityProgress(), 0.25);
    EXPECT_DOUBLE_EQ(elsewhere->appliedOpacityProgress(), 0.5) << "a slot of another window is left";

    setProgress(0.75);
    followWindowContentWidth(*window);
    EXPECT_DOUBLE_EQ(view->appliedOpacityProgress(), 0.75) << "the flex host's follow call is the same";

    setProgress(0.5);
    world.runUntilIdle();
    EXPECT_DOUBLE_EQ(view->appliedOpacityProgress(), 0.5) << "the window's resize, heard on the main queue";

    view->removeFromSuperview();
    EXPECT_FALSE(registered(view));
    // Kept as found rather than assumed, since the test only claims that later updates leave it
    // alone.
    const CGFloat outside = view->appliedOpacityProgress();
    setProgress(1);
    TNQXCompactExpandingSlotView::updateSlots(window.get());
    world.runUntilIdle();
    EXPECT_DOUBLE_EQ(view->appliedOpacityProgress(), outside) << "out of the window: skipped";
    // TearDown closes only the fixture's own window.
    other->close();
}
