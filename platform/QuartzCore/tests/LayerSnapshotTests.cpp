// LayerSnapshotTests: geometry and paths presented while animated, a layer's on-screen state read from what its
// animations show, pictures of a layer that put its state back, and sublayers placed above a sibling.
#include "platform/QuartzCore/LayerSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/ShapeLayer.h"

using platform::graphics::Path;
using platform::quartz::AnimationValue;
using platform::quartz::BasicAnimation;
using platform::quartz::Layer;

namespace {

// Checks what a layer shows while it is animated, and what is kept when that is copied or drawn.
// The two helpers make one-second animations with explicit ends and two-point paths, so an advance
// of the virtual clock is directly a fraction of the way: 500 ms is half. The animated tests set
// the model first, add animations, advance the world, and then read presentation(),
// presentationLayer() or onScreenState(). Their World is the first local, so it is destroyed after
// the layers. The picture test draws into a bitmap and then compares the layer with its earlier
// state.
std::shared_ptr<BasicAnimation> linearOneSecond(const char* keyPath, AnimationValue from, AnimationValue to)
{
    auto animation = BasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    // No timing curve is chosen, and the expected values rely on even progress: at 250 ms the
    // tests want exactly a quarter of the way.
    animation->setDuration(1);
    return animation;
}

Path line(CGPoint from, CGPoint to)
{
    Path path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

} // namespace

TEST(LayerGeometryAnimation, BoundsPositionAndPathsArePresentedHalfwayAtHalfTime)
{
    platform::testing::World world;
    auto layer = platform::quartz::ShapeLayer::create();
    layer->setFrame(CGRectMake(0, 0, 100, 20));
    layer->setPath(line({0, 0}, {10, 0}));
    // Halfway the size is (50 + 150) / 2 by (20 + 40) / 2, so 100 by 30. The model's height is 20,
    // so the height shows that the animation was read and not the model.
    layer->addAnimation(linearOneSecond("bounds", CGRectMake(0, 0, 50, 20), CGRectMake(0, 0, 150, 40)), "bounds");
    layer->addAnimation(linearOneSecond("position.x", 0.0, 100.0), "x");
    // Both paths are one move and one line, so they blend point by point: the end goes from (10,
    // 0) to (30, 20) and is at (20, 10) halfway.
    layer->addAnimation(linearOneSecond("path", line({0, 0}, {10, 0}), line({0, 0}, {30, 20})), "path");
    world.advance(std::chrono::milliseconds(500));
    const auto shown = layer->presentation(CACurrentMediaTime());
    EXPECT_EQ(shown.bounds, CGRectMake(0, 0, 100, 30));
    EXPECT_DOUBLE_EQ(shown.position.x, 50);
    ASSERT_TRUE(shown.path);
    EXPECT_EQ(*shown.path, line({0, 0}, {20, 10}));
    EXPECT_EQ(layer->presentationLayer()->bounds(), CGRectMake(0, 0, 100, 30)) << "the presentation copy has the size shown";

    // Paths of different elements cannot blend: the old one shows until the end.
    Path triangle = line({0, 0}, {10, 0});
    // A third element, against two in the old path, leaves no partner for the last point.
    triangle.lineTo({5, 5});
    // Added at 500 ms, so after the next advance this animation is itself only halfway, and its
    // from path must show whole.
    layer->addAnimation(linearOneSecond("path", line({0, 0}, {10, 0}), triangle), "path");
    world.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(*layer->presentation(CACurrentMediaTime()).path, line({0, 0}, {10, 0}));
}

TEST(LayerSnapshot, TheOnScreenStateIsWhatTheAnimationsShowUnlessTheModelIsAsked)
{
    platform::testing::World world;
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(0, 0, 200, 40));
    auto mask = Layer::create();
    mask->setFrame(CGRectMake(0, 0, 80, 40));
    layer->setMask(mask);
    // After 250 ms the width is 100 + (200 - 100) / 4 = 125, while the model stays at 200.
    layer->addAnimation(linearOneSecond("bounds", CGRectMake(0, 0, 100, 40), CGRectMake(0, 0, 200, 40)), "grow");
    // A quarter of the way the mask's position is x = 10. The anchor is the middle of an 80 wide
    // mask, so its frame starts 40 further left, at -30.
    mask->addAnimation(linearOneSecond("position", CGPointMake(0, 20), CGPointMake(40, 20)), "slide");
    world.advance(std::chrono::milliseconds(250));

    const auto shown = platform::quartz::onScreenState(*layer);
    EXPECT_EQ(shown.bounds, CGRectMake(0, 0, 125, 40));
    ASSERT_TRUE(shown.maskFrame);
    EXPECT_EQ(*shown.maskFrame, CGRectMake(10 - 40, 0, 80, 40)) << "the mask as it slides, by its anchor";
    // With true the running animations are passed over and the model's bounds come back.
    const auto model = platform::quartz::onScreenState(*layer, true);
    EXPECT_EQ(model.bounds, CGRectMake(0, 0, 200, 40));
}

TEST(LayerSnapshot, APictureIsDrawnShownAndOpaqueAndLeavesTheLayerAsItWas)
{
    platform::testing::World world;
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(30, 10, 20, 10));
    layer->setBackgroundColor(platform::graphics::Color {1, 0, 0, 1});
    // A faint and hidden layer would give a faint or empty picture, so both must be overridden for
    // the drawing and put back afterwards.
    layer->setOpacity(0.2);
    layer->setHidden(true);
    auto picture = platform::quartz::renderLayerSnapshot(*layer, CGRectMake(0, 0, 40, 10), 2, false);
    ASSERT_NE(picture, nullptr);
    // Pixels are points times the scale: 40 by 10 points at 2 makes 80 by 20.
    EXPECT_EQ(picture->width(), 80);
    EXPECT_EQ(picture->height(), 20);
    // Pixel (70, 10) is the point (35, 5), past the layer's own width of 20, so it is red only if
    // the layer was drawn at the bounds asked for.
    EXPECT_EQ(picture->pixel(70, 10).alpha, 255) << "drawn at the bounds asked, fully opaque";
    EXPECT_EQ(layer->frame(), CGRectMake(30, 10, 20, 10));
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.2);
    EXPECT_TRUE(layer->isHidden());
    // Half a point at scale 2 would still be one pixel; the limit is counted in points.
    EXPECT_EQ(platform::quartz::renderLayerSnapshot(*layer, CGRectMake(0, 0, 0.5, 10), 2, false), nullptr) << "under a point wide";

    auto proxy = platform::quartz::makeProxyLayer(*layer, picture, 2, CGRectMake(0, 0, 30, 10), CGPointMake(5, 5), CGRectMake(0, 0, 40, 10));
    EXPECT_TRUE(proxy->masksToBounds()) << "what is wider than the stand-in is cut off";
    ASSERT_EQ(proxy->sublayers().size(), 1u);
    EXPECT_EQ(proxy->sublayers().front()->contents(), picture);
    EXPECT_EQ(proxy->sublayers().front()->frame(), CGRectMake(0, 0, 40, 10));
}

TEST(LayerSnapshot, ASublayerGoesDirectlyAboveItsSiblingOrOnTop)
{
    auto parent = Layer::create();
    auto first = Layer::create(), second = Layer::create(), stranger = Layer::create();
    parent->addSublayer(first);
    parent->addSublayer(second);
    auto between = Layer::create(), top = Layer::create();
    parent->insertSublayerAbove(between, first.get());
    // The stranger is not a child of this parent, so there is nothing to go above and the layer
    // lands on top.
    parent->insertSublayerAbove(top, stranger.get());
    // Sublayers are listed from back to front, so a later entry is drawn over an earlier one.
    const std::vector<std::shared_ptr<Layer>> order {first, between, second, top};
    EXPECT_EQ(parent->sublayers(), order);
    EXPECT_EQ(between->superlayer(), parent);
}
