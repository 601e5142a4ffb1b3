// LayerDisplayTests: layers marked for display drawn once in the next commit, members of a run-time class, and the
// tree drawn with transforms, masks, borders, shapes and flipped geometry.
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace platform::graphics;

namespace {

// A delegate that fills the layer's bounds with opaque blue and counts how often it was asked to
// draw, so that a test can tell one drawing from several.
struct Painter final : LayerDelegate {
    int draws = 0;
    bool displaysItself = false;
    bool runsActionForKey(const Layer&, const std::string&) const override { return true; }
    // Returning true tells the layer that its display is taken care of, and drawLayer is then not
    // called.
    bool displayLayer(Layer&) override { return displaysItself; }
    void drawLayer(Layer& layer, DrawingContext& context) override
    {
        ++draws;
        context.setFillColor(Color{0, 0, 1, 1});
        context.beginPath();
        context.addRect(layer.bounds());
        context.fillPath();
    }
};

// Draws the layer directly into a new bitmap, without waiting for a commit. If the bitmap can't be
// made, the check fails before anything is drawn.
Bitmap render(const Layer& layer, int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    platform::check(bitmap.ok(), "test bitmap");
    CairoDrawingContext context(*bitmap);
    layer.render(context);
    return std::move(bitmap).value();
}

// Asks for exact channels and full opacity, so a pixel that an edge covers in part does not match.
bool isColour(Pixel pixel, int red, int green, int blue)
{
    return pixel.alpha == 255 && pixel.red == red && pixel.green == green && pixel.blue == blue;
}

} // namespace

TEST(LayerDisplay, MarkedLayersAreDrawnOnceInTheNextCommit)
{
    platform::testing::World world;
    auto painter = std::make_shared<Painter>();
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(0, 0, 10, 5));
    // Two pixels to a point: the 10 × 5 layer gets contents of 20 × 10 pixels, and pixel (19, 9)
    // is the last of them. Blue there shows that the drawing was scaled to fill the whole bitmap.
    layer->setContentsScale(2);
    layer->setDelegate(painter);
    Transaction::begin();
    // Marking twice, once whole and once in part, still makes one drawing. It waits for the
    // commit, and the mark is cleared afterwards.
    layer->setNeedsDisplay();
    layer->setNeedsDisplayInRect(CGRectMake(1, 1, 2, 2));
    EXPECT_TRUE(layer->needsDisplay());
    EXPECT_EQ(painter->draws, 0);
    Transaction::commit();
    EXPECT_EQ(painter->draws, 1);
    EXPECT_FALSE(layer->needsDisplay());
    ASSERT_TRUE(layer->contents());
    EXPECT_EQ(layer->contents()->width(), 20);
    EXPECT_TRUE(isColour(layer->contents()->pixel(19, 9), 0, 0, 255));

    // Outside a transaction the implicit one displays at the main queue's next turn.
    layer->setNeedsDisplay();
    world.runUntilIdle();
    EXPECT_EQ(painter->draws, 2);

    // A new size displays only with needsDisplayOnBoundsChange.
    layer->setFrame(CGRectMake(0, 0, 12, 5));
    world.runUntilIdle();
    EXPECT_EQ(painter->draws, 2);
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setFrame(CGRectMake(0, 0, 14, 5));
    world.runUntilIdle();
    EXPECT_EQ(painter->draws, 3);

    // A delegate that displays the layer itself draws nothing through drawLayer.
    painter->displaysItself = true;
    // Called directly, display doesn't wait for a transaction. The delegate reports the layer as
    // displayed, so the count stays at 3.
    layer->display();
    EXPECT_EQ(painter->draws, 3);
}

// Each member of the run-time class receives the built-in behaviour as super and decides whether
// to run it. Here all three pass it on, so the chain from marking to drawing stays whole and the
// delegate still draws once.
TEST(LayerDisplay, ARunTimeClassTakesOverTheNameAndTheDisplayMembers)
{
    platform::testing::World world;
    auto painter = std::make_shared<Painter>();
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(0, 0, 4, 4));
    layer->setDelegate(painter);
    // The functions below hold this list by reference, so it has to outlive the time they are
    // installed on the layer.
    std::vector<std::string> calls;
    auto runtime = std::make_shared<LayerRuntimeClass>();
    runtime->name = "TNQXContainerLayer_CALayer";
    runtime->setNeedsDisplay = [&](Layer&, const std::function<void()>& super) {
        calls.push_back("setNeedsDisplay");
        super();
    };
    runtime->display = [&](Layer&, const std::function<void()>& super) {
        calls.push_back("display");
        super();
    };
    runtime->drawInContext = [&](Layer&, DrawingContext&, const std::function<void()>& super) {
        calls.push_back("drawInContext");
        super();
    };
    layer->setRuntimeClass(runtime);
    EXPECT_EQ(layer->className(), "TNQXContainerLayer_CALayer");
    layer->setNeedsDisplay();
    world.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"setNeedsDisplay", "display", "drawInContext"}));
    EXPECT_EQ(painter->draws, 1);
    // Setting no class gives the layer its built-in name back.
    layer->setRuntimeClass(nullptr);
    EXPECT_EQ(layer->className(), "CALayer");
    EXPECT_EQ(ShapeLayer::create()->className(), "CAShapeLayer");
}

// The flip is about the root's height of 100: a sublayer's y range from a to b lands on pixel rows
// 100 - b to 100 - a. The expected pixels below follow from that.
TEST(LayerDisplay, TheTreeDrawsTransformsMasksBordersShapesAndFlippedGeometry)
{
    platform::testing::World world;
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 100, 100));
    root->setGeometryFlipped(true);   // y upwards for the sublayers.

    auto shape = ShapeLayer::create();
    shape->setFrame(CGRectMake(0, 0, 20, 20));   // Bottom left, flipped.
    Path triangle;
    triangle.addRect(CGRectMake(0, 0, 20, 20));
    shape->setPath(triangle);
    shape->setFillColor(Color{0, 1, 0, 1});
    root->addSublayer(shape);

    auto moved = Layer::create();
    moved->setFrame(CGRectMake(40, 40, 20, 20));
    moved->setBackgroundColor(Color{1, 0, 0, 1});
    moved->setBorderWidth(2);
    moved->setBorderColor(Color{0, 0, 1, 1});
    // The shift moves the layer from x 40…60 to 70…90. Its rows, 40…60, are the same after the
    // flip, so (70, 50) falls in the two-pixel border, (80, 50) in the middle and (50, 50) on the
    // place it left.
    moved->setTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeTranslation(30, 0)));
    root->addSublayer(moved);

    auto masked = Layer::create();
    // Rows 60…100 flip to pixel rows 0…40, at the top of the picture.
    masked->setFrame(CGRectMake(0, 60, 40, 40));
    masked->setBackgroundColor(Color{1, 1, 0, 1});
    auto mask = Layer::create();
    // The mask's frame is in the masked layer's own coordinates. It covers x 0…20, so pixel 10
    // shows and pixel 30 is hidden.
    mask->setFrame(CGRectMake(0, 0, 20, 40));   // The left half shows.
    mask->setBackgroundColor(Color{0, 0, 0, 1});
    masked->setMask(mask);
    root->addSublayer(masked);

    const Bitmap drawn = render(*root, 100, 100);
    EXPECT_TRUE(isColour(drawn.pixel(10, 90), 0, 255, 0));    // The shape at the bottom.
    EXPECT_EQ(drawn.pixel(95, 10).alpha, 0);
    EXPECT_TRUE(isColour(drawn.pixel(80, 50), 255, 0, 0));    // Moved 30 to the right.
    EXPECT_TRUE(isColour(drawn.pixel(70, 50), 0, 0, 255));    // Its border.
    EXPECT_EQ(drawn.pixel(50, 50).alpha, 0);
    EXPECT_TRUE(isColour(drawn.pixel(10, 20), 255, 255, 0));  // The masked layer's left half.
    EXPECT_EQ(drawn.pixel(30, 20).alpha, 0);
}
