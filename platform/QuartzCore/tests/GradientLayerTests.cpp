// GradientLayerTests: the blend through evenly spread colour stops from the start point to the end point, held beyond
// both, the stops and points animated as drawn, and a gradient as the mask that fades a layer out.
#include "platform/QuartzCore/GradientLayer.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/MediaTime.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace platform::graphics;

namespace {

// Colours are read straight from the layer through colorAt, with no bitmap between, so the alphas
// can be checked to 1e-9.
TEST(GradientLayer, BlendsAlongItsAxisAndHoldsBeyondTheEnds)
{
    auto layer = GradientLayer::create();
    layer->setFrame(CGRectMake(0, 0, 200, 100));
    layer->setColors({Color::clear(), Color::black()});
    // The points are fractions of the bounds: on a width of 200 the blend runs from x = 50 to x =
    // 150, so x = 100 is halfway and gives alpha 0.5, while 0 and 199 lie beyond the ends.
    layer->setStartPoint(CGPointMake(0.25, 0.5));
    layer->setEndPoint(CGPointMake(0.75, 0.5));
    struct Case {
        double x, alpha;
    };
    for (const Case c : {Case{0, 0}, {50, 0}, {100, 0.5}, {150, 1}, {199, 1}})
        EXPECT_NEAR(layer->colorAt(CGPointMake(c.x, 50)).alpha, c.alpha, 1e-9) << c.x;
    EXPECT_NEAR(layer->colorAt(CGPointMake(100, 0)).alpha, 0.5, 1e-9) << "the same across the axis";

    // With both points in one place there is no axis to measure along. The clear first colour is
    // then expected even at a far corner.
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
    // The mask sets no start or end point, so the fade depends on the default axis running from
    // top to bottom.
    auto mask = GradientLayer::create();
    mask->setFrame(layer->bounds());
    mask->setColors({Color::clear(), Color::black()});   // clear at the top, opaque at the bottom
    layer->setMask(mask);
    auto bitmap = Bitmap::create(64, 64);
    ASSERT_TRUE(bitmap.ok());
    {
        // The inner block ends the drawing context before the pixels are read.
        CairoDrawingContext context(*bitmap);
        layer->render(context);
    }
    EXPECT_LT(bitmap->pixel(32, 1).alpha, 10) << "the clear end hides the layer";
    EXPECT_GT(bitmap->pixel(32, 62).alpha, 245) << "the opaque end shows it";
    // Row 32 has its centre at 32.5 of 64, about 0.51 of the way, which is an alpha near 130 of
    // 255; the limits of 100 and 160 leave room for rounding.
    const int middle = bitmap->pixel(32, 32).alpha;
    EXPECT_GT(middle, 100);
    EXPECT_LT(middle, 160);
}

} // namespace

namespace {

TEST(GradientLayer, SpreadsItsStopsEvenlyAndAnimatesThemAndItsPoints)
{
    platform::testing::World world;
    auto layer = GradientLayer::create();
    layer->setFrame(CGRectMake(0, 0, 100, 10));
    layer->setStartPoint(CGPointMake(0, 0.5));
    layer->setEndPoint(CGPointMake(1, 0.5));
    layer->setColors({Color{0, 0, 0, 0.2}, Color{0, 0, 0, 1}, Color{0, 0, 0, 0.2}});
    struct Case {
        double x, alpha;
    };
    // Three colours sit at 0, 0.5 and 1 of the axis. At x = 25 the point is halfway from the first
    // to the second, so the alpha is 0.2 + 0.5 × 0.8 = 0.6.
    for (const Case c : {Case{0, 0.2}, {25, 0.6}, {50, 1}, {75, 0.6}, {100, 0.2}})
        EXPECT_NEAR(layer->colorAt(CGPointMake(c.x, 5)).alpha, c.alpha, 1e-9) << c.x;
    layer->setColors({Color{0, 0, 0, 0.4}});
    EXPECT_NEAR(layer->colorAt(CGPointMake(90, 5)).alpha, 0.4, 1e-9) << "one colour fills";
    layer->setColors({});
    EXPECT_EQ(layer->colorAt(CGPointMake(90, 5)).alpha, 0) << "none draws nothing";

    // "colors" blends stop by stop; "startPoint" and "endPoint" move the blend as drawn.
    const double now = CACurrentMediaTime();
    // The model is opaque at both stops and has as many stops as the animation's two lists. A
    // presented alpha of 0.5 can therefore come from the fade alone.
    layer->setColors({Color::black(), Color::black()});
    auto fade = BasicAnimation::animationWithKeyPath("colors");
    fade->setFromValue(AnimationColors {Color::clear(), Color::clear()});
    fade->setToValue(AnimationColors {Color::black(), Color::black()});
    fade->setDuration(1);
    fade->setBeginTime(now);
    layer->addAnimation(fade, "fade");
    ASSERT_EQ(layer->presentedColors().size(), 2u);
    EXPECT_NEAR(layer->presentation(now + 0.5).colors->at(1).alpha, 0.5, 1e-9);
    auto sweep = BasicAnimation::animationWithKeyPath("startPoint");
    sweep->setFromValue(CGPoint {0, 0.5});
    sweep->setToValue(CGPoint {1, 0.5});
    sweep->setDuration(1);
    sweep->setBeginTime(now);
    layer->addAnimation(sweep, "sweep");
    EXPECT_NEAR(layer->presentation(now + 0.5).startPoint->x, 0.5, 1e-9);

    // With the fade gone and the sweep still running, 500 ms put the presented start at x = 50.
    // Pixel 45 lies before it and stays clear; pixel 98 is about 0.97 of the way to black.
    layer->setColors({Color::clear(), Color::black()});
    layer->removeAnimationForKey("fade");
    world.advance(std::chrono::milliseconds(500));
    auto bitmap = Bitmap::create(100, 10);
    ASSERT_TRUE(bitmap.ok());
    {
        CairoDrawingContext context(*bitmap);
        layer->render(context);
    }
    EXPECT_LT(bitmap->pixel(45, 5).alpha, 10) << "before the presented start the first colour holds";
    EXPECT_GT(bitmap->pixel(98, 5).alpha, 100);
    // The sweep changes what is presented and drawn, while the layer's own start point stays where
    // the setter put it.
    EXPECT_EQ(layer->startPoint().x, 0) << "the model keeps its own";
    EXPECT_EQ(layer->presentedColors().front().alpha, 0) << "nothing animates the colours: the model's";
}

} // namespace
