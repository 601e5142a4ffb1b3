// LayerGeometryTests: points carried between layers of one tree through positions, anchors, scales, transforms and
// flipped geometry, there and back, and where the drawing puts them; a shape layer's record of an animated path.
#include "platform/QuartzCore/LayerGeometry.h"

#include <cmath>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace platform::graphics;
using namespace std::chrono_literals;

namespace {

// root (200 × 100) > middle at (20, 10), scaled by `scale` about its centre > leaf at (5, 6), 40 × 30.
struct Tree {
    // The layers are made by their initializers, before the constructor's body runs, so the body
    // can set frames and link them at once.
    std::shared_ptr<Layer> root = Layer::create(), middle = Layer::create(), leaf = Layer::create();
    // The scale and the turn, in radians, both act about the middle's centre, which is (60, 40) in
    // its own bounds and (80, 50) in the root. The leaf's origin is thus (-55, -34) from that
    // centre before either is applied.
    Tree(bool flipped, double scale, double turn)
    {
        root->setFrame(CGRectMake(0, 0, 200, 100));
        root->setGeometryFlipped(flipped);
        middle->setFrame(CGRectMake(20, 10, 120, 80));
        middle->setScale(scale);
        middle->setTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeRotation(turn)));
        leaf->setFrame(CGRectMake(5, 6, 40, 30));
        root->addSublayer(middle);
        middle->addSublayer(leaf);
    }
};

} // namespace

TEST(LayerGeometry, PointsGoThroughEachLayerAndBack)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool flipped;
        double scale, turn;
        CGPoint leafOrigin;   // where the leaf's (0, 0) lands in the root
    };
    // The flip turns y = 16 into 100 - 16 = 84. Doubling takes the leaf's offset from the centre
    // to (-110, -68), which lands at (-30, -18). A quarter turn takes (x, y) to (-y, x), so (-55,
    // -34) becomes (34, -55) and lands at (114, -5).
    const Row rows[] = {
        {"offsets only", false, 1, 0, CGPointMake(25, 16)},
        {"a flipped root", true, 1, 0, CGPointMake(25, 84)},
        {"scaled about the middle's centre", false, 2, 0, CGPointMake(20 - 60 + 10, 10 - 40 + 12)},
        {"a quarter turn", false, 1, M_PI / 2, CGPointMake(80 + 34, 50 - 55)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree tree(row.flipped, row.scale, row.turn);
        const CGPoint origin = convertLayerPoint(CGPointMake(0, 0), *tree.leaf, *tree.root);
        EXPECT_NEAR(origin.x, row.leafOrigin.x, 1e-9);
        EXPECT_NEAR(origin.y, row.leafOrigin.y, 1e-9);
        // An off-centre point with unequal coordinates makes the round trip, so a swapped axis or
        // a wrong sign on one way would show.
        const CGPoint back = convertLayerPoint(CGPointMake(13, 7), *tree.leaf, *tree.root);
        const CGPoint again = convertLayerPoint(back, *tree.root, *tree.leaf);
        EXPECT_NEAR(again.x, 13, 1e-9);
        EXPECT_NEAR(again.y, 7, 1e-9);
        // The addresses are compared, as the answer must be the root object itself and not an
        // equal layer.
        EXPECT_EQ(&rootLayer(*tree.leaf), tree.root.get());
    }
}

// The conversion ends at the middle layer, so that layer's own position and transform stay out of
// it. What remains is the leaf's offset and the sublayer transform: (5 - 60) × 2 + 60 = -50 and (6
// - 40) × 2 + 40 = -28.
TEST(LayerGeometry, SuperlayersSublayerTransformMovesItsSublayers)
{
    platform::testing::World world;
    Tree tree(false, 1, 0);
    // Doubled about the middle's centre (60, 40): the leaf's (5, 6) in the middle goes to (-50, -28).
    tree.middle->setSublayerTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(2, 2)));
    const CGPoint origin = convertLayerPoint(CGPointMake(0, 0), *tree.leaf, *tree.middle);
    EXPECT_NEAR(origin.x, -50, 1e-9);
    EXPECT_NEAR(origin.y, -28, 1e-9);
    const CGPoint back = convertLayerPoint(origin, *tree.middle, *tree.leaf);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

// Geometry and rendering must agree on the order of the steps. The tree therefore combines a
// flipped root, a half-size middle and a shift of its sublayers.
TEST(LayerGeometry, ConvertedPointIsWhereTheDrawingPutsIt)
{
    platform::testing::World world;
    Tree tree(true, 0.5, 0);
    tree.middle->setSublayerTransform(CATransform3DMakeAffineTransform(CGAffineTransformMakeTranslation(3, 2)));
    tree.root->setBackgroundColor(Color::white());
    tree.leaf->setBackgroundColor(Color::sRGB(1, 0, 0, 1));
    // A point a pixel into the leaf's corner, so that its pixel lies wholly inside it.
    const CGPoint corner = convertLayerPoint(CGPointMake(1, 1), *tree.leaf, *tree.root);
    auto bitmap = Bitmap::create(200, 100);
    ASSERT_TRUE(bitmap.ok());
    {
        CairoDrawingContext context(*bitmap);
        tree.root->render(context);
    }
    // Rounding down gives the pixel that contains the point, here (54, 65).
    const Pixel inside = bitmap->pixel(int(std::floor(corner.x)), int(std::floor(corner.y)));
    EXPECT_GT(inside.red, 200);
    EXPECT_LT(inside.green, 60) << "the leaf's corner is red";
}

// Each setPath call replaces the record of the one before, even when the path is the same. The
// action is present when the transaction carries an animation and actions are enabled.
TEST(ShapeLayer, PathChangeRecordsWhetherItWouldHaveAnimated)
{
    platform::testing::World world;
    auto shape = ShapeLayer::create();
    Path path;
    path.addRect(CGRectMake(0, 0, 10, 10));
    shape->setPath(path);
    EXPECT_EQ(shape->pathAction(), std::nullopt) << "outside a transaction";
    Transaction::begin(Animation::easeInOut(200ms));
    shape->setPath(path);
    EXPECT_NE(shape->pathAction(), std::nullopt);
    Transaction::setDisableActions(true);
    shape->setPath(path);
    EXPECT_EQ(shape->pathAction(), std::nullopt) << "actions off: a jump";
    Transaction::commit();
    // The path is stored whether or not its change would have animated.
    EXPECT_EQ(shape->path()->elements().size(), path.elements().size());
}
