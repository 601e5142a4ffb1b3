// FocusRingSplashGalleryTests: a Tab from one glowing button to the next, drawn at six moments of its splash (the
// old glow's ghost fading, the new ring landing, the ripple spreading), in one picture (saved where
// TONARA_PICTURE_DIR says).
#include "QXFocusRingSplash.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include "FocusRingWindowHub.h"
#include "QXAnimationDriver.h"
#include "QXFocusRingTabNavigation.h"
#include "QXMarkupFocusRingView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Pixel;

namespace {

constexpr CGFloat kWidth = 300;
constexpr CGFloat kHeight = 90;

// Both buttons are of this type. Accepting first responder is what lets makeFirstResponder move
// the focus between them.
class Face : public View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(DrawingContext& context, CGRect) const override
    {
        // Insetting by half a point puts the one-point stroke on whole pixels: the left edge at x
        // = 0.5 is stroked from 0 to 1 instead of blurring over two columns.
        const CGRect face = CGRectInset(bounds(), 0.5, 0.5);
        context.setFillColor(Color::white());
        context.setStrokeColor(Color::black(0.3));
        context.setLineWidth(1);
        context.beginPath();
        context.addRoundedRect(face, 7);
        context.fillPath();
        // Filling uses up the current path, so the same outline is built again for the stroke.
        context.beginPath();
        context.addRoundedRect(face, 7);
        context.strokePath();
    }
};

// A plain grey has equal red and blue, so the backdrop adds nothing to what accent() measures.
class Backdrop : public View {
public:
    using View::View;
    void drawRect(DrawingContext& context, CGRect) const override
    {
        context.setFillColor(Color::grey(0.93));
        context.beginPath();
        context.addRect(bounds());
        context.fillPath();
    }
};

// Drawn at scale 1, so one point is one pixel and the test can use view coordinates to pick
// pixels. The inner block ends the drawing context before the bitmap is returned.
Bitmap picture(const Window& window)
{
    const CGRect content = window.contentRectForFrameRect(window.frame());
    auto bitmap = Bitmap::create(int(content.size.width), int(content.size.height)).value();
    {
        platform::graphics::CairoDrawingContext context(bitmap, 1);
        platform::appkit::drawWindow(window, context, content);
    }
    return bitmap;
}

// The most accent-coloured pixel (blue well above red) in `rect`.
int accent(const Bitmap& bitmap, CGRect rect)
{
    // Starting from 0 means grey or reddish areas give 0, never a negative number.
    int strongest = 0;
    // The bounds are clamped to the bitmap, so a rectangle partly outside is measured where it
    // overlaps, and one wholly outside gives 0.
    for (int y = std::max(0, int(rect.origin.y)); y < std::min(bitmap.height(), int(CGRectGetMaxY(rect))); ++y)
        for (int x = std::max(0, int(rect.origin.x)); x < std::min(bitmap.width(), int(CGRectGetMaxX(rect))); ++x) {
            const Pixel p = bitmap.pixel(x, y);
            strongest = std::max(strongest, int(p.blue) - int(p.red));
        }
    return strongest;
}

} // namespace

TEST(FocusRingSplashGallery, ATabFromOneGlowingRingToTheNextAtSixMoments)
{
    // Declared first so that it outlives the views, window and rings below. Time here moves only
    // through advance().
    platform::testing::World world;
    auto content = std::make_shared<Backdrop>(CGRectMake(0, 0, kWidth, kHeight));
    auto left = std::make_shared<Face>(CGRectMake(40, 30, 90, 30));
    auto right = std::make_shared<Face>(CGRectMake(170, 30, 90, 30));
    content->addSubview(left);
    content->addSubview(right);
    auto window = Window::create(CGRectMake(0, 0, kWidth, kHeight));
    window->setContentView(content);
    window->makeKeyAndOrderFront();
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);

    auto leftRing = QXMarkupFocusRingView::create();
    leftRing->bindSource(left);
    auto rightRing = QXMarkupFocusRingView::create();
    rightRing->bindSource(right);
    // This switch is static, not tied to one ring or window, so it is turned off again at the end
    // of the test.
    QXFocusRingTabNavigation::setActive(true);
    window->makeFirstResponder(left);
    // The left glow needs time to appear before the focus moves on, or there would be no old glow
    // to leave a ghost.
    world.advance(700ms);
    world.runUntilIdle();
    ASSERT_TRUE(leftRing->showingGlow());

    window->makeFirstResponder(right);
    auto splash = FocusRingWindowHub::existingHubFor(*window)->splash();
    ASSERT_TRUE(splash);
    ASSERT_TRUE(splash->drain());

    // Where the old glow was, left of the left button; around the right button, just outside it.
    const CGRect ghostArea = CGRectMake(28, 30, 10, 30), landingArea = CGRectMake(262, 30, 12, 30);
    std::vector<Bitmap> moments;
    std::vector<int> ghost, landing;
    for (double at : {0.02, 0.06, 0.1, 0.16, 0.24, 0.45}) {
        // Each moment is measured from the splash's own start, and only the remaining time is
        // advanced: going from 0.02 to 0.06 moves the clock by 40000 microseconds. Rounding keeps
        // a floating-point difference just under that from losing a microsecond.
        const double now = QXAnimationDriver::now() - splash->start();
        world.advance(std::chrono::microseconds(std::llround((at - now) * 1e6)));
        // Work due at this moment is finished before the picture is taken.
        world.runUntilIdle();
        moments.push_back(picture(*window));
        ghost.push_back(accent(moments.back(), ghostArea));
        landing.push_back(accent(moments.back(), landingArea));
    }
    // Indexes follow the list of moments: 0 is 0.02 s, 1 is 0.06 s, 3 is 0.16 s (the first one
    // past 0.11 s) and 5 is 0.45 s.
    EXPECT_GT(ghost[0], 0) << "the ghost of the old glow";
    EXPECT_GT(ghost[0], ghost[1]) << "fading";
    EXPECT_EQ(ghost[3], 0) << "gone after 0.11 s";
    EXPECT_TRUE(splash->finished());
    EXPECT_GT(landing[5], 0) << "the new glow at rest";
    EXPECT_TRUE(rightRing->showingGlow());
    EXPECT_FALSE(leftRing->showingGlow());

    const int gap = 6;
    // Six pictures of 90 with five gaps of 6 make 570 rows; each picture starts 96 below the one
    // before.
    auto strip = Bitmap::create(int(kWidth), int(6 * kHeight + 5 * gap));
    ASSERT_TRUE(strip.ok());
    {
        platform::graphics::CairoDrawingContext context(*strip);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, strip->width(), strip->height()));
        context.fillPath();
        CGFloat y = 0;
        for (const auto& moment : moments) {
            context.drawImage(moment, CGRectMake(0, y, moment.width(), moment.height()));
            y += moment.height() + gap;
        }
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG(std::filesystem::path(keep) / "focus-splash.png"));
    }
    QXFocusRingTabNavigation::setActive(false);
    platform::appkit::Application::shared().deactivate();
}
