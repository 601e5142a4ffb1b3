// SweepGalleryTests: a switch thumb's content sweep as its rendered frames, and a layer tree under transform, opacity
// and keyframe sweeps drawn at five media times, in one picture.
#include "TNContentsSweep.h"
#include "TNSweeps.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"
#include "platform/System/WindowServerScene.h"

#include "QXSpring.h"

#include <gtest/gtest.h>

using namespace platform::graphics;
using namespace platform::quartz;

namespace {

constexpr double kStep = 1.0 / 60;
constexpr int kTile = 64;
constexpr int kMargin = 8;

// A spring from 0 to 1, sampled once a frame until it settles.
std::vector<CGFloat> springSamples()
{
    const QXSpring spring = QXSpringMake(0.3, 0.6);
    const double settle = QXSpringSettlingDuration(spring);
    std::vector<CGFloat> samples;
    for (double t = 0; t < settle; t += kStep)
        samples.push_back(1 - SpringAnimation::springDistance(t, spring.stiffness, spring.damping, spring.mass, 0));
    samples.push_back(1);
    return samples;
}

void drawThumb(DrawingContext& context, CGFloat value)
{
    context.setFillColor(Color{0.85, 0.85, 0.88, 1});
    context.beginPath();
    context.addCapsule(CGRectMake(4, 22, 56, 20));
    context.fillPath();
    context.setFillColor(Color{0.2, 0.5, 0.95, 1});
    context.beginPath();
    context.addEllipse(CGRectMake(4 + 36 * value, 22, 20, 20));
    context.fillPath();
}

std::shared_ptr<Layer> tree()
{
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, kTile, kTile));
    root->setBackgroundColor(Color{0.95, 0.95, 0.97, 1});
    auto card = Layer::create();
    card->setAnchorPoint(CGPointMake(0, 0));   // As a view's layer: its transforms are about its origin.
    card->setFrame(CGRectMake(12, 12, 40, 40));
    card->setBackgroundColor(Color{0.9, 0.3, 0.2, 1});
    card->setCornerRadius(8);
    card->setCornerCurve(CornerStyle::Continuous);
    card->setBorderWidth(2);
    card->setBorderColor(Color{0.3, 0.1, 0.1, 1});
    root->addSublayer(card);
    auto dot = Layer::create();
    dot->setFrame(CGRectMake(14, 14, 12, 12));
    dot->setBackgroundColor(Color{1, 1, 1, 1});
    dot->setCornerRadius(6);
    card->addSublayer(dot);
    return root;
}

} // namespace

TEST(SweepGallery, ASweepsFramesAndALayerTreeAtFiveMediaTimesIsAPicture)
{
    platform::testing::World world;
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": 1}]})");
    platform::check(scene.ok(), "scene");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 200));
    auto view = platform::appkit::View::create(CGRectMake(0, 0, kTile, kTile));
    view->setFlipped(true);
    view->setLayer(Layer::create());
    window->contentView()->addSubview(view);
    window->orderFront();

    // Frames that differ by less than a pixel of the thumb's travel collapse into one.
    const auto samples = springSamples();
    TNContentsSweep sweep(view, [](CGFloat value) { return platform::foundation::Value(std::round(value * 36)); },
        [](CGFloat value) { drawThumb(*GraphicsContext::current()->drawingContext(), value); });
    sweep.begin({0, kStep, samples});
    sweep.tick();
    auto contents = std::dynamic_pointer_cast<const KeyframeAnimation>(view->layer()->animationForKey(TNContentsSweepKey));
    ASSERT_TRUE(contents);
    const size_t frames = contents->values().size();
    EXPECT_GT(frames, 5u);
    EXPECT_LT(frames, samples.size() - 1);

    // The tree: the card grows and slides in as the effect's share runs from 1 to 0, the dot fades in.
    auto root = tree();
    auto card = root->sublayers().front();
    auto dot = card->sublayers().front();
    const double start = CACurrentMediaTime();
    std::vector<CGFloat> effect;
    for (CGFloat sample : samples)
        effect.push_back(1 - sample);
    const TNSweepPath path{start, kStep, effect};
    TNAddTransformSweep(*card, path, 0.4, CGSize{-20, 0}, card->bounds());
    TNAddOpacitySweep(*dot, path, 1, true);
    const double end = path.endTime();
    const double times[5] = {start - 0.1, start + 0.05, start + 0.12, start + 0.25, end + 0.1};

    const int columns = int(std::max<size_t>(frames, 5));
    auto picture = Bitmap::create(kMargin + columns * (kTile + kMargin), 2 * (kTile + kMargin) + kMargin);
    ASSERT_TRUE(picture.ok());
    std::vector<Bitmap> trees;
    {
        CairoDrawingContext context(*picture);
        context.setFillColor(Color{1, 1, 1, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        context.fillPath();
        for (size_t i = 0; i < frames; ++i) {
            const auto& frame = std::get<std::shared_ptr<const Bitmap>>(contents->values()[i]);
            context.drawImage(*frame, CGRectMake(kMargin + double(i) * (kTile + kMargin), kMargin, kTile, kTile));
        }
        for (int i = 0; i < 5; ++i) {
            auto tile = Bitmap::create(kTile, kTile);
            ASSERT_TRUE(tile.ok());
            {
                CairoDrawingContext tileContext(*tile);
                root->render(tileContext, times[i]);
            }
            context.drawImage(*tile, CGRectMake(kMargin + i * (kTile + kMargin), 2 * kMargin + kTile, kTile, kTile));
            trees.push_back(std::move(*tile));
        }
    }
    // Before the start the first sample fills backwards: the card small and to the left, the dot faded out.
    EXPECT_GT(trees[0].pixel(12, 32).red, 200);
    EXPECT_LT(trees[0].pixel(12, 32).green, 120);
    EXPECT_LT(trees[0].pixel(40, 32).red, 250);   // The backdrop, not the card.
    EXPECT_EQ(trees[0].pixel(40, 32).red, trees[0].pixel(40, 32).green);
    // After the end the model shows: the card in place, the dot opaque white.
    EXPECT_EQ(trees[4].pixel(32, 32).red, 255);
    EXPECT_EQ(trees[4].pixel(32, 32).green, 255);
    // Midway the tree is neither end.
    auto differing = [](const Bitmap& a, const Bitmap& b) {
        int count = 0;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
                count += !(a.pixel(x, y) == b.pixel(x, y));
        return count;
    };
    EXPECT_GT(differing(trees[2], trees[0]), 100);
    EXPECT_GT(differing(trees[2], trees[4]), 100);

    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "sweep-gallery.png"));
    }
    window->close();
    world.runUntilIdle();
    platform::appkit::Screen::setScene(nullptr);
}
