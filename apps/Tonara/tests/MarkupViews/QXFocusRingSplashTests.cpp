// QXFocusRingSplashTests: both timelines of a splash frame by frame (the ghost's fade, the landing, the ripple), its
// early ends, the ripple's mask at the window's scale, cancelling, the refusal across windows, and the bounce.
#include "QXFocusRingSplash.h"

#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "FocusRingTesting.h"
#include "FocusRingWindowHub.h"
#include "QXAnimationDriver.h"
#include "QXFocusRingTabNavigation.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// A window on a screen of three pixels a point.
class TripleScaleWindow : public Window {
public:
    using Window::Window;
    // Three differs from the two pixels a point used when there is no window, so a splash that
    // reports 3 must have asked its window.
    CGFloat backingScaleFactor() const override { return 3; }
};

// A ring lit by Tab in the key window, and a drain as the ring before it would leave one.
struct SplashScene : FocusScene {
    // Tab navigation is switched on before the source takes the focus, and the ring is refreshed
    // after both, so the glow shows without setAlwaysDrawsFocusRing. The clock has not moved by
    // the end of this, so a test can start its splash from a ring that is already lit.
    SplashScene()
    {
        ring = bindRing(*source);
        QXFocusRingTabNavigation::setActive(true);
        window->makeFirstResponder(source);
        ring->refreshFocus();
    }
    // The image is 80 by 40 pixels and the frame 40 by 20 points, so the ghost's layer has to work
    // out a scale of 80 / 40 = 2. The frame is in the content view's coordinates, where the
    // overlay is placed as well.
    QXFocusRingSplash::Drain drain() const
    {
        auto image = platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(80, 40).value());
        return {image, CGRectMake(200, 150, 40, 20)};
    }
    std::shared_ptr<QXFocusRingSplash> splash(std::optional<QXFocusRingSplash::Drain> from, bool forNotification = false)
    {
        return QXFocusRingSplash::create(from, ring, window->contentView(), forNotification);
    }
    // The splash's next frame at `seconds` after it started.
    void frameAt(QXFocusRingSplash& splash, double seconds)
    {
        // Only the time still missing is advanced, so calls on one splash must go forward: a
        // moment already past just repeats a frame at the present clock. Rounding to whole
        // microseconds keeps 0.0799 at 79900 instead of losing one to the floating-point product.
        const double now = QXAnimationDriver::now() - splash.start();
        if (seconds > now)
            world.advance(std::chrono::microseconds(std::llround((seconds - now) * 1e6)));
        // The frame is also asked for by hand, so the values checked belong to this exact moment
        // and not to whenever the driver last ticked.
        splash.animateFrame(QXAnimationDriver::now(), false);
    }
    static double opacity(const View& view) { return view.layer()->opacity(); }

    std::shared_ptr<QXMarkupFocusRingView> ring;
};

} // namespace

TEST(QXFocusRingSplash, WithADrainTheGhostFadesTheRingLandsAndTheRippleRunsOnTime)
{
    // With a drain the ring lands at 0.08 s, the ghost is gone at 0.11 s, and the ripple runs from
    // 0.08 + 0.03 = 0.11 s for 0.24 s, up to 0.35 s.
    SplashScene scene;
    ASSERT_TRUE(scene.ring->showingGlow());
    auto splash = scene.splash(scene.drain());
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->landAt(), 0.08);
    // The splash is registered as the ring's hold until it lands or ends early; the check after
    // the loop sees it released.
    EXPECT_EQ(scene.ring->splashHold(), splash);
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).count("hold"), 1u) << "a shown glow waits";
    EXPECT_EQ(splash->overlay()->superview(), scene.window->contentView());
    EXPECT_EQ(scene.window->contentView()->subviews().back(), splash->overlay()) << "above everything";
    EXPECT_EQ(splash->ghostView()->frame(), CGRectMake(200, 150, 40, 20));
    EXPECT_EQ(splash->ghostView()->layer()->contentsScale(), 2) << "80 pixels over 40 points";
    EXPECT_EQ(splash->ghostView()->layer()->shadowOpacity(), 0.5f);

    struct Moment {
        double t;
        double ghost;
        bool ghostHidden;
        bool landed;
        double ripple;
    };
    // The times sit just before and after each change: 0.08 for the landing and 0.11 for the ghost
    // giving way to the ripple. The ghost follows (1 - (t / 0.11)^2) * 0.7, so 0.055 gives 0.75 *
    // 0.7 = 0.525. The ripple follows (1 - (t - 0.11) / 0.24)^2 * 0.7, so 0.23 is halfway and
    // gives 0.25 * 0.7 = 0.175. They must stay in rising order for frameAt.
    const Moment moments[] = {
        {0.0, 0.7, false, false, 0},
        {0.055, 0.75 * 0.7, false, false, 0},
        {0.0799, (1 - std::pow(0.0799 / 0.11, 2)) * 0.7, false, false, 0},
        {0.0801, (1 - std::pow(0.0801 / 0.11, 2)) * 0.7, false, true, 0},
        {0.1099, (1 - std::pow(0.1099 / 0.11, 2)) * 0.7, false, true, 0},
        {0.1101, 0, true, true, std::pow(1 - 0.0001 / 0.24, 2) * 0.7},
        {0.23, 0, true, true, 0.25 * 0.7},
        {0.32, 0, true, true, std::pow(1 - 0.21 / 0.24, 2) * 0.7},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.t);
        scene.frameAt(*splash, moment.t);
        EXPECT_NEAR(SplashScene::opacity(*splash->ghostView()), moment.ghost, 1e-3);
        EXPECT_EQ(splash->ghostView()->isHidden(), moment.ghostHidden);
        EXPECT_EQ(splash->landed(), moment.landed);
        EXPECT_NEAR(SplashScene::opacity(*splash->rippleView()), moment.ripple, 1e-3);
        EXPECT_FALSE(splash->finished());
    }
    // Five of the moments above lie past 0.08 s, yet the hold may end just once; a second end
    // would start the bounce over.
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).count("end hold bounced"), 1u) << "landed once, with the bounce";
    // The comparison is exact: the 0.06 handed to the renderer does not carry the small delay of
    // the frame that landed.
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).endedHoldElapsed, 0.06);
    EXPECT_FALSE(scene.ring->splashHold());
    EXPECT_TRUE(splash->rippleView()->layer()->contents()) << "the ripple is drawn";

    // Just past 0.11 + 0.24 = 0.35 s the ripple has run out, and the splash takes its overlay out
    // of the content view by itself.
    scene.frameAt(*splash, 0.3501);
    EXPECT_TRUE(splash->finished());
    EXPECT_FALSE(splash->overlay()->superview());
}

TEST(QXFocusRingSplash, WithoutADrainNothingFadesAndTheRingLandsOnTheFirstFrame)
{
    // Without a ghost to wait for, the whole timeline moves 0.08 s earlier: landing at 0, the
    // ripple from 0.03 s to 0.03 + 0.24 = 0.27 s.
    SplashScene scene;
    auto splash = scene.splash(std::nullopt, true);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->landed()) << "the first tick runs at creation";
    EXPECT_EQ(splash->landAt(), 0);
    // The ghost view still exists without a drain, but has nothing to show.
    EXPECT_FALSE(splash->ghostView()->layer()->contents());
    EXPECT_EQ(SplashScene::opacity(*splash->rippleView()), 0);
    scene.frameAt(*splash, 0.0299);
    EXPECT_EQ(SplashScene::opacity(*splash->rippleView()), 0) << "the ripple starts at 0.03 s";
    // Halfway through the ripple: (0.15 - 0.03) / 0.24 = 0.5, and (1 - 0.5)^2 = 0.25 of the full
    // 0.7.
    scene.frameAt(*splash, 0.15);
    EXPECT_NEAR(SplashScene::opacity(*splash->rippleView()), 0.25 * 0.7, 1e-3);
    scene.frameAt(*splash, 0.2699);
    EXPECT_FALSE(splash->finished());
    scene.frameAt(*splash, 0.2701);
    EXPECT_TRUE(splash->finished());
}

TEST(QXFocusRingSplash, ARingLosingFocusMidwayEndsTheSplashAndItsHold)
{
    SplashScene scene;
    auto splash = scene.splash(scene.drain());
    // 0.03 s lies before the landing at 0.08 s, so the ring is still held when the focus goes.
    scene.frameAt(*splash, 0.03);
    ASSERT_FALSE(splash->finished());
    scene.window->makeFirstResponder(nullptr);   // the hub darkens the ring
    ASSERT_FALSE(scene.ring->showingGlow());
    // The splash looks at its ring on each frame, so the end shows on the frame after the focus is
    // lost.
    scene.frameAt(*splash, 0.04);
    EXPECT_TRUE(splash->finished());
    EXPECT_FALSE(splash->overlay()->superview());
    EXPECT_FALSE(scene.ring->splashHold());
    // An early end releases the hold without counting as a landing; code that waits for the splash
    // cannot take finished to mean landed.
    EXPECT_FALSE(splash->landed());
}

TEST(QXFocusRingSplash, ANotificationSplashGoesOnWhileItsRingIsNotificationFocused)
{
    FocusScene scene;
    QXMarkupFocusRingView::setNotificationFocused(true, *scene.source);
    auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
    ASSERT_TRUE(ring->showingGlow());
    // This makes the forNotification argument the one thing that tells the two splashes below
    // apart, since they share ring and container.
    ASSERT_FALSE(ring->renderer().showsTabFocus()) << "no tab focus to follow";
    auto splash = QXFocusRingSplash::create(std::nullopt, ring, scene.window->contentView(), true);
    // 100 ms is well inside the 0.27 s timeline of a splash without a drain, so a finished splash
    // here would have ended early.
    scene.world.advance(100ms);
    EXPECT_FALSE(splash->finished());
    auto tabbed = QXFocusRingSplash::create(std::nullopt, ring, scene.window->contentView(), false);
    EXPECT_TRUE(tabbed->finished()) << "a tab splash on it ends at its first frame";
    QXMarkupFocusRingView::setNotificationFocused(false, *scene.source);
    // Only 120 ms have passed in all, so this end comes from the dropped notification focus and
    // not from the timeline running out. The driver ticks the splash here; no frame is asked for
    // by hand.
    scene.world.advance(20ms);
    EXPECT_TRUE(splash->finished());
}

TEST(QXFocusRingSplash, TheRipplesMaskIsDrawnAtTheWindowsScaleOrTwoWithoutOne)
{
    {
        SplashScene scene;
        auto splash = scene.splash(std::nullopt);
        // The ripple starts at 0.03 s without a drain, so by 0.1 s its mask has been drawn and the
        // scale is known.
        scene.frameAt(*splash, 0.1);
        EXPECT_EQ(splash->rippleScale(), scene.window->backingScaleFactor()) << "the window's own scale";
    }
    {
        FocusScene scene;
        auto window = Window::create<TripleScaleWindow>(CGRectMake(0, 0, 400, 300));
        // The source moves here before its ring is bound, because a splash is refused when the
        // ring and the container are in different windows.
        window->contentView()->addSubview(scene.source);
        window->makeKeyAndOrderFront();
        auto ring = bindRing(*scene.source);
        // This block does not turn on Tab navigation itself; the ring's own setting asks for the
        // glow that the splash needs to keep running.
        ring->setAlwaysDrawsFocusRing(true);
        window->makeFirstResponder(scene.source);
        ring->refreshFocus();
        auto splash = QXFocusRingSplash::create(std::nullopt, ring, window->contentView(), false);
        ASSERT_TRUE(splash);
        scene.world.advance(100ms);
        splash->animateFrame(QXAnimationDriver::now(), false);
        EXPECT_EQ(splash->rippleScale(), 3);
        // The ripple's frame: the ring's rectangle grown as the ripple spreads, 22 points of room around it.
        const CGRect frame = splash->rippleView()->frame();
        // Room of 22 points on both sides adds 44, so a ring as wide as its source passes the 40
        // even before the ripple has spread.
        EXPECT_GT(frame.size.width, scene.source->frame().size.width + 40);
    }
    {
        platform::testing::World world;
        auto container = View::create(CGRectMake(0, 0, 200, 100));
        // The container is in no window, which brings in the fallback scale. The bounds grow by
        // two points on each side: 20 - 2 = 18, 100 + 4 = 104 and 30 + 4 = 34.
        const auto ripple = QXFocusRingSplash::rippleImage(CGRectMake(20, 20, 100, 30), 3, *container);
        ASSERT_TRUE(ripple);
        EXPECT_EQ(ripple->scale, 2) << "no window: two pixels a point";
        EXPECT_EQ(ripple->bounds, CGRectMake(18, 18, 104, 34)) << "two points of room, in whole points";
    }
}

TEST(QXFocusRingSplash, CancellingAFinishedSplashOnlyStopsTheDriver)
{
    SplashScene scene;
    auto splash = scene.splash(scene.drain());
    EXPECT_TRUE(QXAnimationDriver::driver()->isAnimatingObject(splash.get()));
    // Cancelling a running splash finishes it at once, takes it off the driver and ends the ring's
    // hold, without waiting for a frame.
    splash->cancel();
    EXPECT_TRUE(splash->finished());
    EXPECT_FALSE(QXAnimationDriver::driver()->isAnimatingObject(splash.get()));
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).count("end hold"), 1u);

    auto again = scene.splash(scene.drain());
    again->cancel();
    // A finished splash is already off the driver, so it is put back by hand to give the second
    // cancel something to stop.
    QXAnimationDriver::driver()->startAnimatingObject(again);
    // Counted after the first cancel, so that a change can only come from the second one.
    const size_t ends = RecordingRenderers::of(*scene.ring).count("end hold");
    again->cancel();
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).count("end hold"), ends) << "nothing else happens";
    EXPECT_FALSE(QXAnimationDriver::driver()->isAnimatingObject(again.get()));
}

TEST(QXFocusRingSplash, NoSplashAcrossWindows)
{
    SplashScene scene;
    auto other = Window::create(CGRectMake(0, 0, 300, 200));
    auto splash = QXFocusRingSplash::create(scene.drain(), scene.ring, other->contentView(), false);
    EXPECT_FALSE(splash);
    EXPECT_FALSE(scene.ring->splashHold()) << "the ring is left alone";
    // The refusal comes before the ring is asked to hold; otherwise its glow would wait for a
    // splash that never runs.
    EXPECT_EQ(RecordingRenderers::of(*scene.ring).count("hold"), 0u);
    EXPECT_FALSE(QXFocusRingSplash::makeDrain(*scene.ring, *other->contentView()));
}

TEST(QXFocusRingSplash, TheBounceSquashesAboutTheCentreAndSpringsBack)
{
    auto bounce = QXFocusRingSplash::bounceAnimation(CGSizeMake(100, 40), CGPointMake(10, -4));
    EXPECT_EQ(bounce->keyPath(), "transform");
    // 49 samples make 48 equal steps, so index 24 is the middle at 24 / 48 = 0.5. The sizes are
    // asserted because the lines below index into both lists.
    ASSERT_EQ(bounce->values().size(), 49u);
    ASSERT_EQ(bounce->keyTimes().size(), 49u);
    EXPECT_EQ(bounce->keyTimes().front(), 0);
    EXPECT_EQ(bounce->keyTimes()[24], 0.5);
    EXPECT_EQ(bounce->keyTimes().back(), 1);
    EXPECT_EQ(bounce->calculationMode(), platform::quartz::CalculationMode::Linear);
    EXPECT_DOUBLE_EQ(bounce->duration(), 0.45);

    // A squash of 20 points on each axis: 1 - 20 / 100 = 0.8 across and 1 - 20 / 40 = 0.5 down.
    // The translation keeps the centre (10, -4) in place: 0.8 * 10 + 2 = 10 and 0.5 * -4 - 2 = -4.
    const auto& first = std::get<CATransform3D>(bounce->values().front());
    EXPECT_DOUBLE_EQ(first.m11, 1 - 20.0 / 100);
    EXPECT_DOUBLE_EQ(first.m22, 1 - 20.0 / 40);
    EXPECT_DOUBLE_EQ(first.m41, (20.0 / 100) * 10) << "moved back by what the scale took from the centre";
    EXPECT_DOUBLE_EQ(first.m42, (20.0 / 40) * -4);
    const auto& last = std::get<CATransform3D>(bounce->values().back());
    // Both axes follow one spring: at the end each is past 1 by about 2 % of its own squash, 0.021
    // * 0.2 = 0.0042 and 0.021 * 0.5 = 0.0104.
    EXPECT_NEAR(last.m11, 1.0042, 1e-4) << "all but settled";
    EXPECT_NEAR(last.m22, 1.0104, 1e-4);

    // Unlimited, the scale would be 1 - 20 / 10 = -1 across, which mirrors the ring, and a height
    // of 0 would divide by zero. A tempo of 2 doubles the 0.45 s.
    auto small = QXFocusRingSplash::bounceAnimation(CGSizeMake(10, 0), CGPointZero, 2);
    const auto& squashed = std::get<CATransform3D>(small->values().front());
    EXPECT_EQ(squashed.m11, 0.2) << "never below a fifth";
    EXPECT_EQ(squashed.m22, 0.2) << "a side under a point counts as one";
    EXPECT_DOUBLE_EQ(small->duration(), 0.9) << "the tempo stretches it";
}
