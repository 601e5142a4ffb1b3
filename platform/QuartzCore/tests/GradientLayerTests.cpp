// GradientLayerTests: the blend between two colours from the start point to the end point, held beyond both, and a
// gradient as the mask that fades a layer out.
#include "platform/QuartzCore/GradientLayer.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace platform::graphics;

namespace {

TEST(GradientLayer, BlendsAlongItsAxisAndHoldsBeyondTheEnds)
{
    auto layer = GradientLayer::create();
    layer->setFrame(CGRectMake(0, 0, 200, 100));
    layer->setColors({Color::clear(), Color::black()});
    layer->setStartPoint(CGPointMake(0.25, 0.5));
    layer->setEndPoint(CGPointMake(0.75, 0.5));
    struct Case {
        double x, alpha;
    };
    for (const Case c : {Case{0, 0}, {50, 0}, {100, 0.5}, {150, 1}, {199, 1}})
        EXPECT_NEAR(layer->colorAt(CGPointMake(c.x, 50)).alpha, c.alpha, 1e-9) << c.x;
    EXPECT_NEAR(layer->colorAt(CGPointMake(100, 0)).alpha, 0.5, 1e-9) << "the same across the axis";

    layer->setStartPoint(CGPointMake(0.5, 0.5));
    layer->setEndPoint(CGPointMake(0.5, 0.5));
    EXPECT_EQ(layer->colorAt(CGPointMake(190, 90)).alpha, 0) << "no length: the first colour";
    EXPECT_EQ(layer->className(), "CAGradientLayer");
}

TEST(GradientLayer, AsAMaskFadesTheLayerTowardItsClearEnd)
{
    platform::testing::World world;
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(0, 0, 64, 64));
    layer->setBackgroundColor(Color{1, 0, 0, 1});
    auto mask = GradientLayer::create();
    mask->setFrame(layer->bounds());
    mask->setColors({Color::clear(), Color::black()});   // clear at the top, opaque at the bottom
    layer->setMask(mask);
    auto bitmap = Bitmap::create(64, 64);
    ASSERT_TRUE(bitmap.ok());
    {
        CairoDrawingContext context(*bitmap);
        layer->render(context);
    }
    EXPECT_LT(bitmap->pixel(32, 1).alpha, 10) << "the clear end hides the layer";
    EXPECT_GT(bitmap->pixel(32, 62).alpha, 245) << "the opaque end shows it";
    const int middle = bitmap->pixel(32, 32).alpha;
    EXPECT_GT(middle, 100);
    EXPECT_LT(middle, 160);
}

} // namespace
