// TNContentsSweepTests: a view's drawing rendered ahead per run of equal pictures and played as discrete contents,
// on the virtual clock: runs collapsing, key times and duration, the memory cap, a resize mid-sweep, upright frames.
#include "TNContentsSweep.h"
#include "TNSweeps.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/testing/NamedLayer.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using platform::appkit::View;
using platform::appkit::Window;
using platform::quartz::testing::NamedLayer;
using platform::foundation::Value;
using platform::graphics::Bitmap;
using namespace std::chrono_literals;

namespace {

// A layer-backed view with a content sublayer in a visible window on a screen of scale 2.
class SweptView : public ::testing::Test {
protected:
    SweptView()
    {
        // Scale 2 sets the pixel sizes the tests expect: the 30 by 20 point view below gives
        // frames of 60 by 40 pixels.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": 2}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        window = Window::create(CGRectMake(0, 0, 400, 300));
        view = View::create(CGRectMake(10, 10, 30, 20));
        view->setLayer(Layer::create());
        // The tests expect the sweep to pick out this sublayer as hiddenLayer() and to animate the
        // view's own layer above it, so it must be in the tree before a sweep ticks.
        content = std::make_shared<NamedLayer>("NSViewContentLayer");
        view->layer()->addSublayer(content);
        window->contentView()->addSubview(view);
        window->orderFront();
    }
    ~SweptView() override
    {
        // The window is closed and the work still queued is run while the screen scene is still
        // there; only then is the scene dropped, so that the next test starts without it.
        window->close();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Keys by the sample's label; renders record the values drawn.
    std::unique_ptr<TNContentsSweep> sweep(bool keyed = true)
    {
        TNContentsSweep::Key key;
        // With a key, every value below 0.5 counts as one picture and the others as a second, so
        // 0, 0.1, 0.6 makes a run of two and a run of one. Without a key, each sample is a picture
        // of its own.
        if (keyed)
            key = [](CGFloat value) { return Value(value < 0.5 ? "A" : "B"); };
        // The renderer paints nothing and only notes which values it was called with, and in what
        // order. It holds a pointer to the fixture, so a sweep made here must not outlive the
        // test.
        return std::make_unique<TNContentsSweep>(view, key, [this](CGFloat value) { rendered.push_back(value); });
    }
    std::shared_ptr<const KeyframeAnimation> contentsAnimation() const
    {
        // Null both when nothing is under the key and when the animation there is not a keyframe
        // animation, so callers can test the result either way.
        return std::dynamic_pointer_cast<const KeyframeAnimation>(view->layer()->animationForKey(TNContentsSweepKey));
    }

    // Declared first and so destroyed last: the virtual clock outlives the window, the view and
    // the layer declared below it.
    platform::testing::World world;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> view;
    std::shared_ptr<Layer> content;
    std::vector<CGFloat> rendered;
};

} // namespace

TEST_F(SweptView, RunsOfEqualPicturesCollapseToOneFrameEach)
{
    struct Row {
        const char* name;
        std::vector<CGFloat> samples;
        bool keyed;
        // The first value of each run, in order, without the run that the last sample belongs to.
        std::vector<CGFloat> rendered;
        std::vector<double> keyTimes;   // Empty: no animation at all.
        double duration;                // Seconds, at a step of 0.1.
    };
    // The animation covers the samples up to where the last sample's run begins. For 0, 0.1, 0.6,
    // 0.7, 0.8 the keys are A A B B B: only A is drawn, and it ends at index 2, 2 × 0.1 = 0.2 s.
    // For A B A B the final B begins at index 3, so three frames share 0.3 s and change at 1/3 and
    // 2/3 of it.
    const Row rows[] = {
        {"two samples, no key", {0, 1}, false, {0}, {0, 1}, 0.1},
        {"every sample its own frame, no key", {0, 0.1, 0.2, 1}, false, {0, 0.1, 0.2}, {0, 1.0 / 3, 2.0 / 3, 1}, 0.3},
        {"one key throughout renders nothing", {0, 0.1, 0.2, 0.3}, true, {}, {}, 0},
        {"A then B before the last: the A frame, ending where B begins", {0, 0.1, 0.6, 0.7, 0.8}, true, {0}, {0, 1}, 0.2},
        {"a change only at the last: one A frame throughout", {0, 0.1, 0.2, 0.9}, true, {0}, {0, 1}, 0.3},
        {"A B A B", {0, 0.6, 0.1, 0.7}, true, {0, 0.6, 0.1}, {0, 1.0 / 3, 2.0 / 3, 1}, 0.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rendered.clear();
        auto swept = sweep(row.keyed);
        const double now = CACurrentMediaTime();
        swept->begin({now + 5, 0.1, row.samples});   // The path's own start is not used.
        EXPECT_TRUE(swept->isFresh());
        EXPECT_TRUE(rendered.empty());
        // Between begin and the first tick the sweep stands at its first sample, although the path
        // passed in claims to start 5 s from now.
        EXPECT_EQ(swept->value(now), row.samples.front());
        // The drawing happens here and not in begin, as the empty record above shows. The clock is
        // virtual and nothing advances it within a row, so this tick runs exactly at the time read
        // into now.
        swept->tick();
        EXPECT_EQ(rendered, row.rendered);
        auto animation = contentsAnimation();
        if (row.keyTimes.empty()) {
            // With no picture to play, the path goes as well, and the sweep has no value to report
            // from then on.
            EXPECT_FALSE(animation);
            EXPECT_FALSE(swept->path());
            EXPECT_FALSE(swept->value(now));
            continue;
        }
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->calculationMode(), CalculationMode::Discrete);
        // Discrete keyframes need one key time more than they have values: each value holds from
        // its own key time to the next, and the final 1 closes the last frame.
        EXPECT_EQ(animation->values().size() + 1, animation->keyTimes().size());
        ASSERT_EQ(animation->keyTimes().size(), row.keyTimes.size());
        for (size_t i = 0; i < row.keyTimes.size(); ++i)
            EXPECT_DOUBLE_EQ(animation->keyTimes()[i], row.keyTimes[i]);
        EXPECT_NEAR(animation->duration(), row.duration, 1e-12);
        // An animation's begin time is in its layer's time, so the media time has to be converted
        // before the two are compared.
        EXPECT_DOUBLE_EQ(animation->beginTime(), view->layer()->convertTime(now, nullptr));
        // Filling backwards only means that the last frame does not stay on after the duration;
        // the layer's own contents show again.
        EXPECT_EQ(animation->fillMode(), FillMode::Backwards);
        auto frame = std::get<std::shared_ptr<const Bitmap>>(animation->values().front());
        EXPECT_EQ(frame->width(), 60);   // 30 points at scale 2.
        EXPECT_EQ(frame->height(), 40);
        // The content sublayer is hidden for as long.
        auto hide = std::dynamic_pointer_cast<const KeyframeAnimation>(content->animationForKey(TNContentsSweepHideKey));
        ASSERT_TRUE(hide);
        EXPECT_NEAR(hide->duration(), row.duration, 1e-12);
        EXPECT_EQ(content->presentation(now).opacity, 0);
        EXPECT_EQ(swept->animatedLayer(), view->layer());
        EXPECT_EQ(swept->hiddenLayer(), content);
        // The rows share one view, so both animations must be gone before the next row looks them
        // up under the same keys.
        swept->cancel();
        EXPECT_FALSE(contentsAnimation());
        EXPECT_FALSE(content->animationForKey(TNContentsSweepHideKey));
    }
}

TEST_F(SweptView, BeginRefusesPathsWithoutDuration)
{
    // The length is the step times one less than the number of samples: 0.1 × 0 for the single
    // sample, then 0 × 1 and -1 × 1. None is above zero, so begin keeps no path and the tick after
    // it has nothing to draw.
    for (const TNSweepPath& path : {TNSweepPath{0, 0.1, {1}}, TNSweepPath{0, 0, {0, 1}}, TNSweepPath{0, -1, {0, 1}}}) {
        auto swept = sweep(false);
        swept->begin(path);
        EXPECT_FALSE(swept->path());
        EXPECT_FALSE(swept->isFresh());
        swept->tick();
        EXPECT_TRUE(rendered.empty());
    }
}

TEST_F(SweptView, ValueAndVelocityWhileFreshRunningAndAfter)
{
    auto swept = sweep(false);
    const double now = CACurrentMediaTime();
    EXPECT_FALSE(swept->velocity(now));
    swept->begin({0, 0.1, {0, 1, 3}});
    // While the sweep is fresh, the time asked about does not matter: even 100 s on, the value is
    // the first sample and the velocity that of the first step, (1 - 0) / 0.1 = 10.
    EXPECT_EQ(swept->value(now + 100), 0);
    EXPECT_DOUBLE_EQ(*swept->velocity(now + 100), 10);
    swept->tick();
    // Once ticked, the sweep runs from now. 0.15 s lies halfway through the second step, from 1 to
    // 3, which gives the value 2 and the velocity (3 - 1) / 0.1 = 20.
    EXPECT_NEAR(*swept->value(now + 0.15), 2, 1e-9);
    EXPECT_NEAR(*swept->velocity(now + 0.15), 20, 1e-9);
    // The end, 2 × 0.1 = 0.2 s, no longer belongs to the sweep.
    EXPECT_FALSE(swept->value(now + 0.2));
    EXPECT_FALSE(swept->velocity(now + 0.2));
    world.advance(300ms);
    swept->tick();   // Spent: the path is dropped.
    EXPECT_FALSE(swept->path());
}

TEST_F(SweptView, AResizeMidSweepReRendersOnlyTheRest)
{
    auto swept = sweep(false);
    std::vector<CGFloat> samples;
    for (int i = 0; i <= 10; ++i)
        samples.push_back(i / 10.0);
    swept->begin({0, 0.1, samples});
    const double start = CACurrentMediaTime();
    swept->tick();
    // Eleven samples give ten frames, because the last sample is never drawn.
    EXPECT_EQ(rendered.size(), 10u);
    world.advance(350ms);
    // Frames have the view's size in pixels, so those already drawn at 60 wide no longer fit; at
    // 50 points the new ones are 100 wide.
    view->setFrameSize(CGSize{50, 20});
    rendered.clear();
    swept->tick();
    // From 0.35 s: samples at 0.35 … 0.95, then the last.
    ASSERT_EQ(rendered.size(), 7u);
    EXPECT_NEAR(rendered.front(), 0.35, 1e-9);
    auto animation = contentsAnimation();
    ASSERT_TRUE(animation);
    EXPECT_DOUBLE_EQ(animation->beginTime(), start + 0.35);
    // Seven frames of 0.1 s are left, so the sweep now ends at 0.35 + 0.7 = 1.05 s, a little after
    // the 1 s it first had.
    EXPECT_NEAR(animation->duration(), 0.7, 1e-9);
    EXPECT_EQ(std::get<std::shared_ptr<const Bitmap>>(animation->values().front())->width(), 100);
    // The path is moved along with the animation: its first sample is now 0.35, at the time of the
    // resize.
    EXPECT_DOUBLE_EQ(swept->path()->start, start + 0.35);
}

TEST_F(SweptView, FramesAreCappedAtThirtyTwoMebibytes)
{
    // 2048 × 1024 points at scale 2: 4096 × 2048 pixels, 32 MiB a frame.
    window->setFrame(CGRectMake(0, 0, 2100, 1100), false);
    view->setFrameSize(CGSize{2048, 1024});
    struct Row {
        const char* name;
        std::vector<CGFloat> samples;
        size_t frames;
    };
    const Row rows[] = {
        {"one frame: exactly the cap", {0, 1}, 1},
        {"two frames: over it", {0, 0.5, 1}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rendered.clear();
        auto swept = sweep(false);
        swept->begin({0, 0.1, row.samples});
        swept->tick();
        // Over the cap, nothing is drawn at all: the size is judged before the first frame, and
        // the sweep is given up whole instead of being cut short.
        EXPECT_EQ(rendered.size(), row.frames);
        EXPECT_EQ(bool(contentsAnimation()), row.frames > 0);
        EXPECT_EQ(bool(swept->path()), row.frames > 0);
        swept->cancel();
    }
}

TEST_F(SweptView, WithoutAWindowOrLayerTheSweepCancels)
{
    struct Row {
        const char* name;
        std::function<void()> spoil;
    };
    const Row rows[] = {
        {"no window", [this] { view->removeFromSuperview(); }},
        {"no layer", [this] { view->setLayer(nullptr); }},
        {"empty bounds", [this] { view->setFrameSize(CGSize{0, 20}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.spoil();
        auto swept = sweep(false);
        swept->begin({0, 0.1, {0, 1}});
        swept->tick();
        EXPECT_TRUE(rendered.empty());
        EXPECT_FALSE(swept->path());
        EXPECT_FALSE(swept->value(CACurrentMediaTime()));
    }
}

TEST_F(SweptView, FlippedAndUnflippedViewsRenderUpright)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        auto drawn = View::create(CGRectMake(0, 0, 30, 20));
        drawn->setFlipped(flipped);
        drawn->setLayer(Layer::create());
        window->contentView()->addSubview(drawn);
        // A bar across the top, drawn as the view draws: from its top left, y downwards.
        TNContentsSweep swept(drawn, {}, [](CGFloat) {
            // The drawing is handed no context and takes the current one, so the sweep has to make
            // its frame's context current around this call.
            auto* context = platform::graphics::GraphicsContext::current()->drawingContext();
            context->setFillColor(platform::graphics::Color{1, 0, 0, 1});
            context->beginPath();
            context->addRect(CGRectMake(0, 0, 30, 5));
            context->fillPath();
        });
        swept.begin({0, 0.1, {0, 1}});
        swept.tick();
        auto animation = std::dynamic_pointer_cast<const KeyframeAnimation>(drawn->layer()->animationForKey(TNContentsSweepKey));
        ASSERT_TRUE(animation);
        auto frame = std::get<std::shared_ptr<const Bitmap>>(animation->values().front());
        // The bar is 5 points high, 10 pixels at scale 2, so row 2 lies inside it and row 30 well
        // below. In a frame rendered upside down the bar would fill rows 30 to 39, and both checks
        // would fail.
        EXPECT_EQ(frame->pixel(30, 2).red, 255);
        EXPECT_EQ(frame->pixel(30, 2).alpha, 255);
        EXPECT_EQ(frame->pixel(30, 30).alpha, 0);
        drawn->removeFromSuperview();
    }
}
