// TNSweepsTests: sampled paths read at times before, between and after their samples, and refused steps and times;
// the layer sweeps' values and shared timing; the on-screen test condition by condition; the content sublayer and
// presentation lookups; the Bézier timing value.
#include "TNSweepPath.h"
#include "TNSweeps.h"

#include <cmath>
#include <limits>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/testing/NamedLayer.h"
#include "platform/System/WindowServerScene.h"

#include "QXAnimationDriver.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using platform::appkit::View;
using platform::appkit::Window;
using platform::quartz::testing::NamedLayer;

namespace {

// Ordered comparisons with NaN are false, so a plain range check can let it through. The rows
// using it fix which value comes back instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(TNSweepPath, ValueAndSlopeBeforeBetweenAndAfterTheSamples)
{
    struct Row {
        const char* name;
        TNSweepPath path;
        double time;
        // The value expected at `time`, and the rate of change per second there, not per sample.
        CGFloat value, slope;
    };
    // The samples stand at 10, 10.5 and 11. The first segment rises 1 in half a second, a slope of
    // 2; the second rises 2, a slope of 4.
    const TNSweepPath ramp{10, 0.5, {0, 1, 3}};
    // Inside a segment the value is linear: 10.25 gives 0 + 0.5 × 1 = 0.5 and 10.75 gives 1 + 0.5
    // × 2 = 2. Before the start the value holds at the first sample, yet the slope is already the
    // first segment's 2. A step that is not positive and finite, or a start or time that is not
    // finite, reads as the end: the last sample with slope 0, even for a time of minus infinity.
    const Row rows[] = {
        {"before the start", ramp, 9, 0, 2},
        {"at the start", ramp, 10, 0, 2},
        {"between the first two", ramp, 10.25, 0.5, 2},
        {"between the last two", ramp, 10.75, 2, 4},
        {"at the end", ramp, 11, 3, 0},
        {"after the end", ramp, 12, 3, 0},
        {"one sample", {10, 0.5, {7}}, 12, 7, 0},
        {"no samples", {10, 0.5, {}}, 12, 0, 0},
        {"a step of 0 stands at the end", {10, 0, {0, 1, 3}}, 10.25, 3, 0},
        {"a negative step", {10, -0.5, {0, 1, 3}}, 10.25, 3, 0},
        {"a step that is not a number", {10, kNaN, {0, 1, 3}}, 10.25, 3, 0},
        {"an infinite step", {10, kInfinity, {0, 1, 3}}, 10.25, 3, 0},
        {"a time that is not a number", ramp, kNaN, 3, 0},
        {"an infinite time", ramp, -kInfinity, 3, 0},
        {"a start that is not finite", {kInfinity, 0.5, {0, 1, 3}}, 10.25, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.path.value(row.time), row.value);
        EXPECT_DOUBLE_EQ(row.path.slope(row.time), row.slope);
    }
}

TEST(TNSweepPath, ResampledKeepsTheRestFromALaterTime)
{
    struct Row {
        const char* name;
        TNSweepPath path;
        double time;
        TNSweepPath expected;
    };
    const TNSweepPath ramp{10, 0.5, {0, 1, 2, 3}};
    // The rest keeps the step and reads the old path anew from the later time. From 10.25 the
    // reads fall at 10.25, 10.75, 11.25 and 11.75; the last lies past the end at 11.5, so it holds
    // 3. From 11, a sample's own time, two reads suffice. The result has at least one sample after
    // a real cut, so an empty path becomes a single 0.
    const Row rows[] = {
        {"not after the start: unchanged", ramp, 10, ramp},
        {"between samples", ramp, 10.25, {10.25, 0.5, {0.5, 1.5, 2.5, 3}}},
        {"on a sample", ramp, 11, {11, 0.5, {2, 3}}},
        {"at the end", ramp, 11.5, {11.5, 0.5, {3}}},
        {"after the end", ramp, 20, {20, 0.5, {3}}},
        {"one sample", {10, 0.5, {4}}, 11, {11, 0.5, {4}}},
        {"no samples", {10, 0.5, {}}, 11, {11, 0.5, {0}}},
        {"a step of 0", {10, 0, {0, 1}}, 11, {11, 0, {1}}},
        {"a time that is not a number: unchanged", ramp, kNaN, ramp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TNSweepPath rest = row.path.resampled(row.time);
        EXPECT_DOUBLE_EQ(rest.start, row.expected.start);
        // The sizes must match before the loop, which indexes the expected samples by the result's
        // count.
        ASSERT_EQ(rest.samples.size(), row.expected.samples.size());
        for (size_t i = 0; i < rest.samples.size(); ++i)
            EXPECT_NEAR(rest.samples[i], row.expected.samples[i], 1e-12) << i;
    }
}

TEST(TNSweeps, KeyframesShareOneTiming)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        TNSweepPath path;
        std::vector<double> keyTimes;
        double duration;
    };
    const double now = CACurrentMediaTime();
    // Key times are i / (n − 1) and the duration is (n − 1) × step, so four samples at 0.25 last
    // 0.75. With one sample n − 1 is 0: the key time is 0 and so is the duration, with no division
    // by zero.
    const Row rows[] = {
        {"four samples", {now + 1, 0.25, {0, 0.5, 0.8, 1}}, {0, 1.0 / 3, 2.0 / 3, 1}, 0.75},
        {"two samples", {now + 1, 0.25, {0, 1}}, {0, 1}, 0.25},
        {"one sample", {now + 1, 0.25, {1}}, {0}, 0},
        {"no samples", {now + 1, 0.25, {}}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto layer = Layer::create();
        // At speed 2 the layer's time differs from media time, so a begin time passed on without
        // conversion fails the check below.
        layer->setSpeed(2);
        std::vector<AnimationValue> values(row.path.samples.begin(), row.path.samples.end());
        auto animation = TNSweepKeyframeAnimation("opacity", values, row.path, *layer);
        EXPECT_EQ(animation->keyTimes().size(), row.keyTimes.size());
        // Both sizes bound the loop, because the size check above reports a mismatch without
        // ending the test.
        for (size_t i = 0; i < row.keyTimes.size() && i < animation->keyTimes().size(); ++i)
            EXPECT_DOUBLE_EQ(animation->keyTimes()[i], row.keyTimes[i]);
        EXPECT_DOUBLE_EQ(animation->duration(), row.duration);
        // A null layer in convertTime stands for media time, the clock the path's start is given
        // in.
        EXPECT_DOUBLE_EQ(animation->beginTime(), layer->convertTime(now + 1, nullptr));
        // The sweep begins a second ahead; filling backwards shows its first value until then
        // instead of the model's.
        EXPECT_EQ(animation->fillMode(), FillMode::Backwards);
        EXPECT_TRUE(animation->isRemovedOnCompletion());
    }
}

TEST(TNSweeps, TransformAndOpacitySweepsPresentTheirSamples)
{
    // The one-millisecond margin at the end of this test depends on time moving through `advance`
    // and not by itself.
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    const TNSweepPath path{now + 1, 0.5, {0, 0.5, 1}};
    auto layer = Layer::create();
    layer->setFrame(CGRectMake(0, 0, 100, 40));
    layer->setOpacity(0.8);
    // The completions capture these by reference, so both flags must live until the clock has been
    // advanced past the sweeps' end.
    bool transformDone = false, opacityDone = false;
    TNAddTransformSweep(*layer, path, 0.5, CGSize{10, -20}, CGRectMake(0, 0, 100, 40), [&] { transformDone = true; });
    TNAddOpacitySweep(*layer, path, 0.4, true, [&] { opacityDone = true; });
    auto transform = std::dynamic_pointer_cast<const KeyframeAnimation>(layer->animationForKey(TNTransformSweepKey));
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->keyPath(), "transform");
    // The sweep replaces the layer's transform while it plays, so its values are whole transforms
    // and not offsets to add.
    EXPECT_FALSE(transform->isAdditive());
    // Sample 1: a scale of 0.5 about the middle (50, 20), moved by (10, −20).
    const CGAffineTransform last = CATransform3DGetAffineTransform(std::get<CATransform3D>(transform->values()[2]));
    const CGPoint middle = CGPointApplyAffineTransform(CGPointMake(50, 20), last);
    const CGPoint corner = CGPointApplyAffineTransform(CGPointMake(0, 0), last);
    EXPECT_DOUBLE_EQ(middle.x, 60);
    EXPECT_DOUBLE_EQ(middle.y, 0);
    // The corner is (−50, −20) from the middle; halved that is (−25, −10), which puts it at (25,
    // 10), and the move by (10, −20) takes it to (35, −10).
    EXPECT_DOUBLE_EQ(corner.x, 35);
    EXPECT_DOUBLE_EQ(corner.y, -10);
    // Sample 0 must give the exact identity, hence a plain comparison without tolerance.
    EXPECT_EQ(std::get<CATransform3D>(transform->values()[0]), CATransform3DIdentity);

    // Before the begin, the first values fill backwards; halfway, opacity is the model's less 0.4 × 0.5.
    EXPECT_NEAR(layer->presentation(now + 0.5).opacity, 0.8, 1e-12);
    // The path starts at now + 1, so now + 1.5 falls on its middle sample, 0.5. The time is an
    // argument, which lets both moments be read before the clock moves.
    EXPECT_NEAR(layer->presentation(now + 1.5).opacity, 0.6, 1e-12);
    // Two steps of 0.5 after a start at now + 1 end at now + 2. At 1999 ms neither completion may
    // have run; one more millisecond must run both.
    world.advance(std::chrono::milliseconds(1999));
    EXPECT_FALSE(transformDone || opacityDone);
    world.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(transformDone && opacityDone);
    // Finished sweeps leave the layer by themselves, so the model's values show again.
    EXPECT_TRUE(layer->animationKeys().empty());
}

namespace {

// A source whose scale and pivot the test sets directly. It holds its view weakly, so dropping the
// test's own reference makes `view()` return null.
struct ScaleSource final : TNScaleSweepSource {
    CGFloat x = 1, y = 1;
    std::weak_ptr<View> owner;
    std::optional<CGPoint> provided;
    CGFloat scaleX() const override { return x; }
    CGFloat scaleY() const override { return y; }
    std::shared_ptr<View> view() const override { return owner.lock(); }
    std::optional<CGPoint> pivot() const override { return provided; }
};

// Where one sample's transform takes a point. `sample` must be a valid index, and the value there
// must hold a transform or `std::get` throws.
CGPoint mapped(const KeyframeAnimation& animation, size_t sample, CGPoint point)
{
    return CGPointApplyAffineTransform(point, CATransform3DGetAffineTransform(std::get<CATransform3D>(animation.values()[sample])));
}

} // namespace

TEST(TNSweeps, ScaleSweepIsTheIdentityNearOneAndOnceTheViewIsGone)
{
    platform::testing::World world;
    auto view = View::create(CGRectMake(0, 0, 40, 20));
    ScaleSource source;
    source.x = 1.2;
    source.y = 1.2;
    source.owner = view;
    // Samples multiply the source's scale: 1.2 × (1 / 1.2 + 0.0005) = 1.0006, close enough to 1 to
    // count as no scale at all.
    const TNSweepPath path{CACurrentMediaTime(), 0.1, {1, 1 / 1.2 + 0.0005, 0.5}};
    auto layer = Layer::create();
    struct Row {
        const char* name;
        std::optional<CGPoint> given, provided;
        CGPoint pivot;
    };
    // A pivot passed to the call wins over the source's, which wins over the centre of the view's
    // bounds. The layer is given no frame, so (20, 10) has to come from the view.
    const Row rows[] = {
        {"the centre of the view's bounds", std::nullopt, std::nullopt, {20, 10}},
        {"the source's pivot", std::nullopt, CGPoint{4, 4}, {4, 4}},
        {"the given pivot over the source's", CGPoint{0, 0}, CGPoint{4, 4}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source.provided = row.provided;
        // The same key is used each time, so this sweep replaces the previous row's and the lookup
        // below finds the current one.
        TNAddScaleSweep(*layer, path, source, row.given);
        auto animation = std::dynamic_pointer_cast<const KeyframeAnimation>(layer->animationForKey(TNTransformSweepKey));
        ASSERT_TRUE(animation);
        // Sample 0: 1.2; sample 1: within 0.001 of 1 on both axes, the identity; sample 2: 0.6.
        const CGPoint fixed = mapped(*animation, 0, row.pivot);
        EXPECT_NEAR(fixed.x, row.pivot.x, 1e-9);
        EXPECT_NEAR(fixed.y, row.pivot.y, 1e-9);
        EXPECT_EQ(std::get<CATransform3D>(animation->values()[1]), CATransform3DIdentity);
        // A point 10 away from the pivot on each axis lands 10 × 0.6 = 6 away.
        const CGPoint moved = mapped(*animation, 2, CGPointMake(row.pivot.x + 10, row.pivot.y + 10));
        EXPECT_NEAR(moved.x, row.pivot.x + 6, 1e-9);
        EXPECT_NEAR(moved.y, row.pivot.y + 6, 1e-9);
    }
    // This was the last strong reference. The source still reports a scale of 1.2 and the last
    // row's pivot (4, 4), so the identity values below can come only from the missing view.
    view.reset();
    TNAddScaleSweep(*layer, path, source);
    auto gone = std::dynamic_pointer_cast<const KeyframeAnimation>(layer->animationForKey(TNTransformSweepKey));
    for (const auto& value : gone->values())
        EXPECT_EQ(std::get<CATransform3D>(value), CATransform3DIdentity);
}

TEST(TNSweeps, OnScreenForAnimationNeedsEveryCondition)
{
    platform::testing::World world;
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    // The scene is set for the whole process, so the test clears it at its end. The windows below
    // lie within its 800 by 600 screen.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    struct Row {
        const char* name;
        // Breaks one condition on a view that has just met them all.
        std::function<void(Window&, View& parent, View& view)> spoil;
        bool onScreen;
    };
    // The first row spoils nothing. Without it the false rows could pass because the setup itself
    // was off screen.
    const Row rows[] = {
        {"all met", [](Window&, View&, View&) { }, true},
        {"the window not visible", [](Window& window, View&, View&) { window.orderOut(); }, false},
        {"no layer", [](Window&, View&, View& view) { view.setLayer(nullptr); }, false},
        {"hidden", [](Window&, View&, View& view) { view.setHidden(true); }, false},
        {"a hidden ancestor", [](Window&, View& parent, View&) { parent.setHidden(true); }, false},
        {"empty bounds", [](Window&, View&, View& view) { view.setFrameSize(CGSize{0, 10}); }, false},
        {"low animation", [](Window&, View&, View&) { QXAnimationDriver::driver()->setUseLowAnimation(true); }, false},
        {"no window", [](Window&, View&, View& view) { view.removeFromSuperview(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = Window::create(CGRectMake(0, 0, 200, 100));
        auto parent = View::create(CGRectMake(0, 0, 200, 100));
        auto view = View::create(CGRectMake(10, 10, 50, 20));
        view->setLayer(Layer::create());
        parent->addSubview(view);
        window->contentView()->addSubview(parent);
        window->orderFront();
        // Spoiling comes after the window is ordered front, so the row's own change is what
        // decides the answer.
        row.spoil(*window, *parent, *view);
        EXPECT_EQ(TNViewIsOnScreenForAnimation(*view), row.onScreen);
        // The driver is shared between rows. Left on, low animation would make the "no window" row
        // false for the wrong reason.
        QXAnimationDriver::driver()->setUseLowAnimation(false);
        window->close();
    }
    world.runUntilIdle();
    platform::appkit::Screen::setScene(nullptr);
}

TEST(TNSweeps, TheContentLayerIsTheFirstPlainSublayerNamedSo)
{
    platform::testing::World world;
    auto view = View::create(CGRectMake(0, 0, 40, 20));
    auto subview = View::create(CGRectMake(0, 0, 10, 10));
    view->setLayer(Layer::create());
    // Named as a content layer and first in order, but its delegate belongs to a view, so it must
    // be passed over as a subview's layer.
    auto subviewLayer = std::make_shared<NamedLayer>("NSViewContentLayer");
    auto subviewDelegate = std::make_shared<platform::appkit::ViewLayerDelegate>(subview);
    subviewLayer->setDelegate(subviewDelegate);
    auto other = std::make_shared<NamedLayer>("CALayer");
    // The name counts both with and without the leading underscore.
    auto content = std::make_shared<NamedLayer>("_NSViewContentLayer");
    auto second = std::make_shared<NamedLayer>("NSViewContentLayer");
    // Sublayer order decides between the two plain matches, so `content` has to come before
    // `second`.
    for (const auto& layer : std::initializer_list<std::shared_ptr<Layer>>{subviewLayer, other, content, second})
        view->layer()->addSublayer(layer);
    EXPECT_EQ(TNSweepContentLayer(*view), content);
    // The lookup reads the sublayers anew, so removing the first match brings up the next.
    content->removeFromSuperlayer();
    EXPECT_EQ(TNSweepContentLayer(*view), second);
    // This view was never given a layer, which must answer null and not fail.
    EXPECT_EQ(TNSweepContentLayer(*subview), nullptr);
}

TEST(TNSweeps, PresentationUnlessContentsSwept)
{
    platform::testing::World world;
    auto view = View::create(CGRectMake(0, 0, 40, 20));
    auto delegate = std::make_shared<platform::appkit::ViewLayerDelegate>(view);
    auto viewLayer = Layer::create();
    viewLayer->setDelegate(delegate);
    auto plain = Layer::create();
    EXPECT_EQ(TNPresentationUnlessContentsSwept(*viewLayer), nullptr);   // No animations.
    const TNSweepPath path{CACurrentMediaTime(), 0.5, {0, 1}};
    for (const auto& layer : {viewLayer, plain}) {
        // A null bitmap is enough here: the lookup turns on an animation of "contents" being
        // present, not on its picture.
        auto contents = TNSweepKeyframeAnimation("contents", {std::shared_ptr<const platform::graphics::Bitmap>()}, path, *layer);
        layer->addAnimation(contents, "tnContentsSweep");
    }
    // Both layers carry the same kind of sweep; they differ in the delegate, so a contents sweep
    // hides the presentation just for a view's layer.
    EXPECT_EQ(TNPresentationUnlessContentsSwept(*viewLayer), nullptr);
    EXPECT_NE(TNPresentationUnlessContentsSwept(*plain), nullptr);
    viewLayer->removeAllAnimations();
    // An opacity sweep on the same layer does give a presentation, so the null above came from the
    // contents sweep.
    TNAddOpacitySweep(*viewLayer, path, 1, true);
    EXPECT_NE(TNPresentationUnlessContentsSwept(*viewLayer), nullptr);
}

TEST(TNSweeps, BezierTimingValueAtItsEndsAndMiddle)
{
    struct Row {
        const char* name;
        // `x` is the input, (x1, y1) and (x2, y2) are the control points of a curve from (0, 0) to
        // (1, 1), and `y` is the expected height at `x`.
        double x, x1, y1, x2, y2, y;
    };
    // A curve with x1 + x2 = 1 and y1 + y2 = 1 is symmetric about its centre and passes through
    // (0.5, 0.5): 0.42 + 0.58 and 0 + 1, or 0.25 + 0.75 and 0.1 + 0.9. With control points at the
    // two ends, x and y follow the same cubic, so 0.3 gives 0.3.
    const Row rows[] = {
        {"start of ease in-out", 0, 0.42, 0, 0.58, 1, 0},
        {"end of ease in-out", 1, 0.42, 0, 0.58, 1, 1},
        {"a symmetric curve at a half", 0.5, 0.42, 0, 0.58, 1, 0.5},
        {"another symmetric curve at a half", 0.5, 0.25, 0.1, 0.75, 0.9, 0.5},
        {"linear", 0.3, 0, 0, 1, 1, 0.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(TNBezierTimingValue(row.x, row.x1, row.y1, row.x2, row.y2), row.y, 1e-6);
    }
}
