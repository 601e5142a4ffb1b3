// SplitViewTests: the divider's thickness by style, panes shared out on a resize with the delegate told afterwards,
// a window's cursor rectangles switched off and made again, and points carried between the layers of two views.
#include "platform/AppKit/SplitView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/LayerPointConversion.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowCursorRects.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

using namespace platform::appkit;

namespace {

// Checks geometry by small sums that can be followed by hand, with two helper classes. The
// recorder notes the first pane's width at the moment the delegate is told, which reveals whether
// layout had already happened. The other helper is a view whose cursor rectangle depends on a
// field the test changes, so stale rectangles show up. Layer conversion is compared with the route
// through the window.
class Recorder : public SplitViewDelegate {
public:
    void splitViewDidResizeSubviews(SplitView& view) override { widths.push_back(view.subviews().front()->frame().size.width); }
    std::vector<CGFloat> widths;
};

// A view whose cursor rectangle sits where `x` says, made again when asked.
class Handle : public View {
public:
    using View::View;
    // Adds a rectangle and removes none, so whoever asks for new ones has to clear the old ones
    // first.
    void resetCursorRects() override { addCursorRect(CGRectMake(x, 0, 10, 10), "resizeLeftRight"); }
    CGFloat x = 0;
};

} // namespace

TEST(SplitView, DividerThicknessFollowsTheStyle)
{
    auto split = SplitView::create();
    EXPECT_DOUBLE_EQ(split->dividerThickness(), 9);
    split->setDividerStyle(SplitView::DividerStyle::Thin);
    EXPECT_DOUBLE_EQ(split->dividerThickness(), 1);
    split->setDividerStyle(SplitView::DividerStyle::PaneSplitter);
    EXPECT_DOUBLE_EQ(split->dividerThickness(), 10);
    EXPECT_TRUE(split->isFlipped());
}

TEST(SplitView, ResizeSharesTheRoomOutAndThenTellsTheDelegate)
{
    platform::testing::World world;
    // The width is exactly filled: 30 for the left pane, 1 for the thin divider and 70 for the
    // right pane.
    auto split = SplitView::create(CGRectMake(0, 0, 101, 50));
    split->setVertical(true);
    split->setDividerStyle(SplitView::DividerStyle::Thin);
    auto recorder = std::make_shared<Recorder>();
    split->setDelegate(recorder);
    auto left = View::create(CGRectMake(0, 0, 30, 50)), right = View::create(CGRectMake(31, 0, 70, 50));
    split->addSubview(left);
    split->addSubview(right);
    // The divider keeps its 1 point, leaving 200 to share in the old ratio of 30 to 70: 60 on the
    // left and 140 on the right, which starts at 60 + 1 = 61.
    split->setFrameSize(CGSizeMake(201, 60));
    EXPECT_DOUBLE_EQ(left->frame().size.width, 60) << "the same share of the room";
    EXPECT_DOUBLE_EQ(right->frame().origin.x, 61);
    EXPECT_DOUBLE_EQ(right->frame().size.width, 140);
    EXPECT_DOUBLE_EQ(right->frame().size.height, 60);
    // A recorded 30 would mean the delegate was called before the layout.
    EXPECT_EQ(recorder->widths, std::vector<CGFloat> {60}) << "told once, after the panes moved";
    split->setFrame(CGRectMake(5, 5, 201, 60));
    EXPECT_EQ(recorder->widths.size(), 1u) << "a move alone resizes nothing";
}

TEST(WindowCursorRects, DisabledRectanglesGiveNoCursorAndInvalidatingMakesThemAgain)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    auto handle = std::make_shared<Handle>(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(handle);
    handle->resetCursorRects();
    EXPECT_EQ(cursorForPoint(*window, CGPointMake(5, 5)), "resizeLeftRight");
    disableCursorRects(*window);
    EXPECT_FALSE(areCursorRectsEnabled(*window));
    EXPECT_EQ(cursorForPoint(*window, CGPointMake(5, 5)), std::nullopt);
    enableCursorRects(*window);
    // Changing x does not move the existing rectangle, which still covers 0 to 10 until it is
    // invalidated. Afterwards it covers 50 to 60, so the point at 5 finds nothing and the one at
    // 55 does.
    handle->x = 50;
    invalidateCursorRectsForView(*window, *handle);
    ASSERT_EQ(handle->cursorRects().size(), 1u) << "the old rectangle went";
    EXPECT_EQ(cursorForPoint(*window, CGPointMake(5, 5)), std::nullopt);
    EXPECT_EQ(cursorForPoint(*window, CGPointMake(55, 5)), "resizeLeftRight");
    window->close();
}

TEST(LayerPointConversion, PointsCrossFromOneViewsLayersToAnothers)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto content = window->contentView();
    auto flipped = View::create(CGRectMake(10, 20, 100, 50));
    // One view counts y downwards and the other upwards, so a conversion that merely adds origins
    // would get y wrong.
    flipped->setFlipped(true);
    auto plain = View::create(CGRectMake(150, 30, 100, 80));
    content->addSubview(flipped);
    content->addSubview(plain);
    // The views need their layers before layer() is used below.
    flipped->adoptBackingLayer();
    plain->adoptBackingLayer();
    auto inner = platform::quartz::Layer::create();
    inner->setFrame(CGRectMake(4, 6, 20, 20));
    flipped->layer()->addSublayer(inner);
    // The expectation goes the long way round: through the views' own conversions to and from the window.
    const CGPoint there = convertPointBetweenLayers(CGPointMake(0, 0), *inner, *plain->layer());
    const CGPoint inWindow = flipped->convertPointToView(CGPointMake(4, 6), nullptr);
    const CGPoint expected = plain->convertPointToLayer(plain->convertPointFromView(inWindow, nullptr));
    EXPECT_DOUBLE_EQ(there.x, expected.x);
    EXPECT_DOUBLE_EQ(there.y, expected.y);
    // The inner layer starts at 10 + 4 = 14 in the window and the plain view at 150, so the result
    // is -136. Negative is right, as the point lies left of that view.
    EXPECT_DOUBLE_EQ(there.x, 14 - 150);
    const CGPoint back = convertPointBetweenLayers(there, *plain->layer(), *inner);
    // Going there and back may leave a rounding error, hence the tolerance.
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    window->close();
}
