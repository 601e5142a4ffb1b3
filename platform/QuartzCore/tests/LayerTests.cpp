// LayerTests: the tree drawn as presented, changes animated inside transactions unless the delegate has no action for
// them, and their completions on the virtual clock.
#include "platform/QuartzCore/Layer.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace platform::graphics;
using namespace std::chrono_literals;

namespace {

// Draws layer trees into bitmaps to sample their pixels, and reads presented values while
// transactions animate them. The drawing tests call render() before and after a property changes
// and compare colours at points picked inside or outside a layer. The animation tests set a
// starting value outside any transaction, change it between begin and commit, then advance the
// World's virtual clock and compare the presented value with the straight line between the two.
// Completions are counted, to tell when a transaction is done.
Bitmap render(const Layer& layer, int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    // Bitmap creation can fail, and the context below dereferences the result.
    platform::check(bitmap.ok(), "test bitmap");
    CairoDrawingContext context(*bitmap);
    layer.render(context);
    return std::move(bitmap).value();
}

} // namespace

TEST(Layer, RendersBackgroundsContentsAndSublayersAtTheirPresentedOpacityAndScale)
{
    platform::testing::World world;
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 100, 100));
    auto box = Layer::create();
    box->setFrame(CGRectMake(20, 20, 60, 60));
    box->setBackgroundColor(Color{1, 0, 0, 1});
    auto dot = Layer::create();
    // In the root's coordinates the dot covers 30 to 40, its own 10 plus the box's 20. So (35, 35)
    // hits the dot and (50, 50) only the box.
    dot->setFrame(CGRectMake(10, 10, 10, 10));
    dot->setContentDrawer([](DrawingContext& context, CGRect bounds) {
        context.setFillColor(Color{0, 0, 1, 1});
        context.beginPath();
        context.addRect(bounds);
        context.fillPath();
    });
    root->addSublayer(box);
    box->addSublayer(dot);
    ASSERT_EQ(dot->superlayer(), box);

    Bitmap full = render(*root, 100, 100);
    EXPECT_EQ(full.pixel(50, 50), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(full.pixel(35, 35), (Pixel{0, 0, 255, 255})) << "sublayer frames are in their superlayer's coordinates";
    // The root has no background and this point is outside the box, so nothing was drawn there.
    EXPECT_EQ(full.pixel(10, 10).alpha, 0);

    // No transaction is open, so both changes are presented at once and the next drawing needs no
    // advance of the clock.
    box->setOpacity(0.5);
    box->setScale(0.5);   // About the centre: the box now spans 35…65.
    Bitmap halved = render(*root, 100, 100);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(halved.pixel(50, 50).alpha, 128, 1);
    // This point was inside the box while it spanned 20 to 80.
    EXPECT_EQ(halved.pixel(25, 25).alpha, 0);

    box->setHidden(true);
    EXPECT_EQ(render(*root, 100, 100).pixel(50, 50).alpha, 0) << "a hidden layer hides its sublayers too";
    // Removal must undo both directions of the link: the parent's list and the child's superlayer.
    dot->removeFromSuperlayer();
    EXPECT_TRUE(box->sublayers().empty());
    EXPECT_EQ(dot->superlayer(), nullptr);
}

TEST(Layer, TheSublayerTransformMovesTheSublayersAboutTheAnchorPointAndLeavesTheLayersOwnDrawing)
{
    platform::testing::World world;
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 40, 10));
    root->setBackgroundColor(Color{0, 0, 1, 1});
    auto left = Layer::create();
    left->setFrame(CGRectMake(0, 0, 10, 10));
    left->setBackgroundColor(Color{1, 0, 0, 1});
    root->addSublayer(left);
    EXPECT_EQ(render(*root, 40, 10).pixel(5, 5), (Pixel{255, 0, 0, 255}));

    // Mirrored about the anchor point (the middle): the sublayer lands on the right; the blue back stays.
    root->setSublayerTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(-1, 1)));
    // The anchor is at x = 20, so a point x goes to 40 - x and the sublayer's 0 to 10 becomes 30
    // to 40.
    Bitmap mirrored = render(*root, 40, 10);
    EXPECT_EQ(mirrored.pixel(35, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(mirrored.pixel(5, 5), (Pixel{0, 0, 255, 255}));

    // About an anchor at the left edge the same mirror takes it out of the bounds.
    root->setAnchorPoint(CGPointMake(0, 0.5));
    // The frame follows from position, bounds and anchor point, so moving the anchor shifts it;
    // setting it again brings the layer back to 0 to 40. Mirrored about x = 0 the sublayer spans
    // -10 to 0, and both samples below see only the blue background.
    root->setFrame(CGRectMake(0, 0, 40, 10));
    Bitmap outside = render(*root, 40, 10);
    EXPECT_EQ(outside.pixel(5, 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(outside.pixel(35, 5), (Pixel{0, 0, 255, 255}));
}

TEST(Layer, ADelegateThatHasNoActionForAPropertyMakesItsChangesJump)
{
    struct OpacityJumps : LayerDelegate {
        // Only the opacity key is turned down, so one transaction shows a jump and an animation
        // side by side.
        bool runsActionForKey(const Layer&, const std::string& key) const override { return key != "opacity"; }
    };
    platform::testing::World world;
    auto layer = Layer::create();
    auto delegate = std::make_shared<OpacityJumps>();
    layer->setDelegate(delegate);
    layer->setOpacity(0);
    Transaction::begin(Animation::linear(200ms));
    layer->setOpacity(1);
    layer->setScale(2);
    Transaction::commit();
    EXPECT_EQ(layer->presentationOpacity(), 1.0);
    EXPECT_EQ(layer->presentationScale(), 1.0) << "the scale still animates";
    world.advance(100ms);
    // From 1 to 2, 100 ms into 200 ms.
    EXPECT_NEAR(layer->presentationScale(), 1.5, 1e-9);
    // Held weakly: a delegate that went asks nothing.
    delegate.reset();
    // The test held the only shared pointer, so the reset destroyed the delegate, and the layer
    // must answer null and not a dangling pointer.
    EXPECT_EQ(layer->delegate(), nullptr);
}

TEST(Transaction, AnimatesChangesAndCompletesWhenTheLongestIsDone)
{
    platform::testing::World world;
    auto layer = Layer::create();
    layer->setOpacity(0);
    int completions = 0;
    // This completion also waits for animations started in transactions nested inside this one.
    Transaction::begin(Animation::linear(200ms), [&] { ++completions; });
    layer->setOpacity(1);
    // A change takes the animation of the innermost open transaction: the scale runs 300 ms, the
    // opacity set before it 200 ms.
    Transaction::begin(Animation::linear(300ms));
    layer->setScale(2);
    Transaction::commit();
    Transaction::commit();
    // The model has its new value at once; only the presented value travels.
    EXPECT_EQ(layer->opacity(), 1.0);
    EXPECT_EQ(layer->presentationOpacity(), 0.0);
    world.advance(100ms);
    EXPECT_NEAR(layer->presentationOpacity(), 0.5, 1e-9);
    // The scale is 100 ms into 300 ms, a third of the way from 1 to 2.
    EXPECT_NEAR(layer->presentationScale(), 1 + 1.0 / 3, 1e-9);
    // This makes 299 ms in all. The opacity ended at 200 ms, and the scale has 1 ms left.
    world.advance(199ms);
    EXPECT_EQ(completions, 0) << "the inner transaction's change runs 300 ms";
    world.advance(1ms);
    EXPECT_EQ(completions, 1);

    // Outside a transaction a change jumps; an empty transaction still completes, on the main queue.
    layer->setOpacity(0.25);
    EXPECT_EQ(layer->presentationOpacity(), 0.25);
    Transaction::begin(std::nullopt, [&] { ++completions; });
    Transaction::commit();
    // Still the count from before: with nothing to wait for, the completion is queued and does not
    // run inside commit().
    EXPECT_EQ(completions, 1);
    world.runUntilIdle();
    EXPECT_EQ(completions, 2);
}
