// ViewLayerBackingTests: views backed by layers of their own: drawing into the layer at the backing scale before a
// commit, updateLayer, the redraw policies, layer coordinates, the visible-rectangle slot and cached drawing.
#include "platform/AppKit/View.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::graphics::Color;
using platform::graphics::DrawingContext;

namespace {

// Red across its top quarter; counts its drawing passes.
class Painted : public View {
public:
    using View::View;
    // Mutable because drawRect is const yet has to count its passes.
    mutable int draws = 0;
    int updates = 0;
    // Chooses between the two ways of filling a layer: false draws through drawRect, true calls
    // updateLayer instead.
    bool updatesLayer = false;
    // Ignores the dirty rectangle and paints from the bounds, so the result doesn't depend on what
    // was marked. For a 40 by 20 view the red band is 5 points high, which is 10 pixel rows at
    // scale 2.
    void drawRect(DrawingContext& context, CGRect) const override
    {
        ++draws;
        context.setFillColor(Color{1, 0, 0, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height / 4));
        context.fillPath();
    }
    bool wantsUpdateLayer() const override { return updatesLayer; }
    void updateLayer() override { ++updates; }
};

// Gives each test a window on a screen of scale 2 with a 40 by 20 view in it. The view starts
// without a backing layer, so tests choose when to adopt one.
class OnAScaleTwoScreen : public ::testing::Test {
protected:
    OnAScaleTwoScreen()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": 2}]})");
        platform::check(scene.ok(), "scene");
        // Set before the window is created, so that the window comes up with the scale 2 screen
        // already there.
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        window = Window::create(CGRectMake(0, 0, 200, 200));
        view = std::make_shared<Painted>(CGRectMake(10, 10, 40, 20));
        window->contentView()->addSubview(view);
    }
    // Closes the window and lets the queued work finish while the screen still exists, then clears
    // the scene, which is shared state and would otherwise reach the next test.
    ~OnAScaleTwoScreen() override
    {
        window->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }
    // Declared first, so it is built before the window and view and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Window> window;
    std::shared_ptr<Painted> view;
};

} // namespace

TEST_F(OnAScaleTwoScreen, ABackingLayerHoldsTheViewsDrawingAtTheBackingScaleAfterTheNextCommit)
{
    // Adopting marks the layer for display but draws nothing yet; the drawing waits for the
    // commit.
    view->adoptBackingLayer();
    ASSERT_TRUE(view->hasBackingLayer());
    EXPECT_EQ(view->layer()->className(), "NSViewBackingLayer");
    EXPECT_EQ(ViewLayerDelegate::viewOf(*view->layer()), view);
    EXPECT_EQ(view->draws, 0);
    world.runUntilIdle();   // The implicit transaction commits.
    EXPECT_EQ(view->draws, 1);
    const auto& contents = view->layer()->contents();
    ASSERT_TRUE(contents);
    // 40 by 20 points at scale 2 give 80 by 40 pixels.
    EXPECT_EQ(contents->width(), 80);
    EXPECT_EQ(contents->height(), 40);
    // Row 4 falls in the red band of rows 0 to 9; row 30 lies below it and stays transparent. The
    // bitmap's rows therefore count from the top.
    EXPECT_EQ(contents->pixel(40, 4).red, 255);
    EXPECT_EQ(contents->pixel(40, 30).alpha, 0);
    // Marked twice before one commit: one display.
    platform::quartz::Transaction::begin();
    // Policy 1 redraws when the view is marked. The explicit transaction keeps both marks inside
    // one commit, and the commit itself displays, with no turn of the run loop.
    view->setLayerContentsRedrawPolicy(1);
    view->setNeedsDisplay(true);
    view->setNeedsDisplay(true);
    platform::quartz::Transaction::commit();
    EXPECT_EQ(view->draws, 2);
    EXPECT_FALSE(view->needsDisplay());
    // A view that owns a layer already keeps it.
    auto owned = View::create(CGRectMake(0, 0, 10, 10));
    auto layer = platform::quartz::Layer::create();
    owned->setLayer(layer);
    // Adopting does nothing here: the layer set by the caller stays, and it doesn't count as a
    // backing layer.
    owned->adoptBackingLayer();
    EXPECT_EQ(owned->layer(), layer);
    EXPECT_FALSE(owned->hasBackingLayer());
}

TEST_F(OnAScaleTwoScreen, AViewThatWantsUpdateLayerIsNotDrawn)
{
    // Set before the first commit, since that is when the view is asked which way it wants to fill
    // its layer.
    view->updatesLayer = true;
    view->adoptBackingLayer();
    world.runUntilIdle();
    EXPECT_EQ(view->updates, 1);
    EXPECT_EQ(view->draws, 0);
}

TEST_F(OnAScaleTwoScreen, TheRedrawPolicyDecidesWhatRedraws)
{
    struct Row {
        const char* name;
        int64_t policy;
        bool marked, resized;
        // Passes beyond the first one, which happens under all the policies: a row with 0 expects
        // a total of 1.
        int draws;   // After the first.
    };
    const Row rows[] = {
        {"never: not when marked", 0, true, false, 0},
        {"never: nor on a new size", 0, false, true, 0},
        {"on setNeedsDisplay: when marked", 1, true, false, 1},
        {"on setNeedsDisplay: not on a new size", 1, false, true, 0},
        {"during resize: on a new size", 2, false, true, 1},
        {"during resize: when marked", 2, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh view for each row, so that counts and policies don't carry over.
        auto drawn = std::make_shared<Painted>(CGRectMake(0, 0, 40, 20));
        window->contentView()->addSubview(drawn);
        drawn->setLayerContentsRedrawPolicy(row.policy);
        drawn->adoptBackingLayer();
        world.runUntilIdle();
        // Even policy 0 draws once, because a new layer has no contents to keep.
        ASSERT_EQ(drawn->draws, 1);
        if (row.marked)
            drawn->setNeedsDisplay(true);
        // Goes from 40 to 60 points wide. The layer's frame follows under each policy; the policy
        // decides only whether the contents are drawn again.
        if (row.resized)
            drawn->setFrameSize(CGSize{60, 20});
        world.runUntilIdle();
        EXPECT_EQ(drawn->draws, 1 + row.draws);
        EXPECT_EQ(drawn->layer()->frame().size.width, row.resized ? 60 : 40);
        drawn->removeFromSuperview();
    }
}

TEST_F(OnAScaleTwoScreen, PointsConvertToTheLayersTopLeftCoordinates)
{
    struct Row {
        const char* name;
        bool flipped;
        CGPoint point, inLayer;
    };
    // The view is 20 points high, so unflipped y 5 becomes 20 - 5 = 15 from the top, while flipped
    // y 5 already counts from the top.
    const Row rows[] = {
        {"unflipped: y from the bottom", false, {5, 5}, {5, 15}},
        {"flipped: y from the top", true, {5, 5}, {5, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->setFlipped(row.flipped);
        // No layer has been adopted at this point, so the conversion doesn't depend on one.
        const CGPoint converted = view->convertPointToLayer(row.point);
        EXPECT_DOUBLE_EQ(converted.x, row.inLayer.x);
        EXPECT_DOUBLE_EQ(converted.y, row.inLayer.y);
    }
}

TEST_F(OnAScaleTwoScreen, TheVisibleRectangleSlotHearsABackedViewMoveUnlessMissing)
{
    auto& slot = View::visibleRectDidChangeHook();
    EXPECT_EQ(slot.selector(), "NS_viewVisibleRectDidChange");
    int heard = 0;
    ASSERT_TRUE(slot.install("test", [&](const auto& previous, View& moved) {
        // Adds 1 for this view and 0 for others, so moves of other views don't upset the count.
        heard += &moved == view.get();
        previous(moved);
    }));
    view->setFrameOrigin(CGPointMake(20, 20));   // Not backed yet: nothing.
    view->adoptBackingLayer();
    // Moving the frame counts once and scrolling the bounds once, which makes two; the move before
    // adoption wasn't heard.
    view->setFrameOrigin(CGPointMake(30, 20));
    view->setBounds(CGRectMake(0, 5, 40, 20));
    EXPECT_EQ(heard, 2);
    // While the slot is missing a move still takes place but nothing is called, so the count stays
    // at 2.
    slot.setMissing(true);
    view->setFrameOrigin(CGPointMake(40, 20));
    EXPECT_EQ(heard, 2);
    slot.setMissing(false);
}

TEST_F(OnAScaleTwoScreen, ARectangleOfTheViewIsCachedIntoABitmap)
{
    auto child = std::make_shared<Painted>(CGRectMake(0, 0, 40, 4));   // At the parent's bottom: y upwards.
    view->addSubview(child);
    // Draws the view and its subviews straight into a bitmap at the scale passed in, with no
    // backing layer and no commit.
    auto cached = view->cacheDisplayInRect(view->bounds(), 2);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached.value().width(), 80);
    EXPECT_EQ(cached.value().pixel(40, 4).red, 255);    // The view's own top quarter.
    // The child covers the lowest 4 points, pixel rows 32 to 39. Its own top quarter is 1 point,
    // rows 32 and 33, so row 33 is red and row 37 clear. Row 20 lies between the two red bands.
    EXPECT_EQ(cached.value().pixel(40, 33).red, 255);   // The child's top quarter, near the bottom.
    EXPECT_EQ(cached.value().pixel(40, 37).alpha, 0);
    EXPECT_EQ(cached.value().pixel(40, 20).alpha, 0);
    // A rectangle without area and one far too large for a bitmap both return a failed result
    // instead of an image.
    for (CGRect empty : {CGRectMake(0, 0, 0, 10), CGRectMake(0, 0, 1e9, 10)})
        EXPECT_FALSE(view->cacheDisplayInRect(empty, 2).ok());
}
