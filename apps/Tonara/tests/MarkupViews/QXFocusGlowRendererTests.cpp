// QXFocusGlowRendererTests: the render decision (at once, or stretched while the glow queue renders), stale results,
// the light and dark recapture, the appear spring, the splash hold, the shadows taken off the source, and the halo.
// Glow is this file's world: a ring of the tests' own (FocusGlowTesting.h) with its renderer, on the virtual clock;
// QueueGate holds the real glow queue so that renders wait behind it.
#include "QXFocusGlowRenderer.h"

#include <chrono>
#include <memory>

#include "platform/AppKit/ViewShadow.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "QXAnimationDriver.h"

#include "FocusGlowTesting.h"
#include "QXFocusGlowGeometry.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Pixel;
using platform::graphics::Shadow;

namespace {

// Drives a QXFocusGlowRenderer through a test ring and checks what lands on the overlay's layer,
// what is still queued and where the appear progress stands. A render either fills the layer at
// once or goes to the glow queue and arrives when the world runs its pending work. Tests that look
// at the time between hold the queue with a QueueGate, and open it before they run the world until
// idle. The ring's source and its flags, such as showing and splash, are changed between renderer
// calls. The tests at the end call the static image functions directly, without a ring.
struct Glow {
    // Declared first, so the ring and the renderer are made after the virtual clock and destroyed
    // before it.
    platform::testing::World world;
    focusglow::TestRing ring;
    std::shared_ptr<QXFocusGlowRenderer> renderer = QXFocusGlowRenderer::create(ring);

    ~Glow()
    {
        // The destructor body runs while the members still live: the appear is ended first so that
        // it asks for no more frames, then the pending work drains with the ring still there to
        // receive it.
        renderer->stopAppear();
        world.runUntilIdle();
    }
    // Tests compare these pointers: the same pointer means the shown image was not replaced.
    std::shared_ptr<const Bitmap> shown() const { return ring.overlay->layer()->contents(); }
    platform::quartz::Layer& layer() const { return *ring.overlay->layer(); }
};

// Blocks the glow queue until opened (or destroyed), so that what is submitted meanwhile waits.
class QueueGate {
public:
    // The block holds its own reference to the semaphore, so its wait does not depend on the gate
    // object's lifetime.
    QueueGate() { QXFocusGlowRenderer::glowQueue()->async([gate = m_gate] { gate->wait(); }); }
    ~QueueGate() { open(); }
    void open()
    {
        // The destructor opens again after an explicit open; the flag keeps it to one signal for
        // the one waiting block.
        if (!m_opened)
            m_gate->signal();
        m_opened = true;
    }

private:
    std::shared_ptr<platform::dispatch::Semaphore> m_gate = std::make_shared<platform::dispatch::Semaphore>();
    bool m_opened = false;
};

void expectSize(CGSize actual, CGSize expected)
{
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// The glow of an 80 x 24 source at 2 pixels a point: 20 points of room each side.
constexpr CGSize kGlowSize{120, 64};

} // namespace

// A live render goes to the queue once an image is on show, but with an empty layer there is
// nothing to stretch meanwhile, so the first one must be synchronous in both cases.
TEST(QXFocusGlowRenderer, FirstImageShowsAtOnceEvenOnALiveFrame)
{
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "not live");
        Glow glow;
        glow.renderer->renderGlow(live);
        ASSERT_TRUE(glow.shown());
        EXPECT_FALSE(glow.renderer->glowRenderBusy());
        // 120 x 64 points at 2 pixels a point.
        EXPECT_EQ(glow.shown()->width(), 240);
        EXPECT_EQ(glow.shown()->height(), 128);
        expectSize(glow.renderer->glowPointSize(), kGlowSize);
        ASSERT_EQ(glow.ring.layouts.size(), 1u);
        expectSize(glow.ring.layouts.back(), kGlowSize);
        EXPECT_DOUBLE_EQ(glow.layer().contentsScale(), 2);
        EXPECT_EQ(glow.layer().contentsGravity(), platform::quartz::ContentsGravity::Resize);
        // The slice is a single pixel in the middle, in unit coordinates: 1/240 of the width and
        // 1/128 of the height. With Resize gravity only that pixel's row and column stretch, so
        // the corners of the halo keep their shape while the layer is resized ahead of its image.
        const CGRect slice = glow.layer().contentsCenter();
        EXPECT_DOUBLE_EQ(slice.origin.x, 0.5);
        EXPECT_DOUBLE_EQ(slice.size.width, 1.0 / 240);
        EXPECT_DOUBLE_EQ(slice.size.height, 1.0 / 128);
        EXPECT_FLOAT_EQ(glow.layer().shadowOpacity(), 0.5f);
        EXPECT_DOUBLE_EQ(glow.layer().shadowRadius(), 3);
        expectSize(glow.layer().shadowOffset(), CGSizeMake(0, 0));
    }
}

TEST(QXFocusGlowRenderer, NothingShowsForAMissingOrEmptySource)
{
    struct Row {
        const char* name;
        void (*change)(focusglow::TestRing&);
    };
    // The last row's 9000 points make 18000 pixels at 2 a point, more than a capture may have.
    const Row rows[] = {
        {"no source", [](focusglow::TestRing& ring) { ring.withSource = false; }},
        {"no width", [](focusglow::TestRing& ring) { ring.source->setFrameSize(CGSizeMake(0, 24)); }},
        {"no height", [](focusglow::TestRing& ring) { ring.source->setFrameSize(CGSizeMake(80, 0)); }},
        {"too large to capture", [](focusglow::TestRing& ring) { ring.source->setFrameSize(CGSizeMake(9000, 24)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Glow glow;
        glow.renderer->renderGlow(false);
        // An image must be on show before the source is changed, or the final check would pass
        // without anything having been cleared.
        ASSERT_TRUE(glow.shown());
        row.change(glow.ring);
        glow.renderer->renderGlow(false);
        EXPECT_FALSE(glow.shown());
    }
}

TEST(QXFocusGlowRenderer, SwitchingLightAndDarkCapturesAgainAndFlipsTheShadow)
{
    Glow glow;
    glow.renderer->renderGlow(false);
    ASSERT_TRUE(glow.renderer->cachedCapture());
    // Kept for comparing: the same image means the capture was reused, another means the source
    // was captured again.
    const auto light = glow.renderer->cachedCapture()->image;
    EXPECT_FALSE(glow.renderer->cachedCapture()->dark);
    EXPECT_EQ(glow.layer().shadowColor(), Color::white());

    glow.renderer->renderGlow(false);
    EXPECT_EQ(glow.renderer->cachedCapture()->image, light) << "nothing changed: the capture is kept";

    glow.ring.setDark(true);
    glow.renderer->renderGlow(false);
    EXPECT_TRUE(glow.renderer->cachedCapture()->dark);
    EXPECT_NE(glow.renderer->cachedCapture()->image, light);
    EXPECT_EQ(glow.layer().shadowColor(), Color::black());

    // Back to light, so that the switch is checked in both directions and not just away from the
    // initial state.
    glow.ring.setDark(false);
    glow.renderer->renderGlow(false);
    EXPECT_FALSE(glow.renderer->cachedCapture()->dark);
    EXPECT_EQ(glow.layer().shadowColor(), Color::white());
}

TEST(QXFocusGlowRenderer, RendersOffTheMainThreadWhileAppearingOrJustResized)
{
    struct Row {
        const char* name;
        bool live;
        CGFloat width;        // The source's new width.
        // At 0 the render under test is itself the first to meet the new size. Above 0 an earlier
        // render meets it, and this much time passes before the one under test.
        int settleMs;         // Time between the resize and the render asked for.
        bool queued;
    };
    // The two timed rows bracket the settling time: 200 ms after the resize a render still goes to
    // the queue, at 250 ms it is synchronous again.
    const Row rows[] = {
        {"a frame of the appear", true, 80, 0, true},
        {"the render of a resize", false, 90, 0, true},
        {"0.2 s after a resize", false, 90, 200, true},
        {"0.25 s after a resize", false, 90, 250, false},
        {"no change", false, 80, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Glow glow;
        glow.renderer->renderGlow(false);
        // Holding this reference keeps the first image alive, so a later image cannot get the same
        // address and be taken for it.
        const auto first = glow.shown();
        if (row.width != 80) {
            glow.ring.source->setFrameSize(CGSizeMake(row.width, 24));
            if (row.settleMs > 0) {
                // This render notes the resize and starts the settling time. It is run to its end
                // before the clock moves, so that the render under test finds the renderer idle.
                glow.renderer->renderGlow(false);
                glow.world.runUntilIdle();
                glow.world.advance(std::chrono::milliseconds(row.settleMs));
            }
        }
        // Read again here because the settling render above may already have replaced the first
        // image.
        const auto before = glow.shown();
        glow.renderer->renderGlow(row.live);
        // The layout follows the new size at once, even when the image is queued: a width of 90
        // gives 130 points.
        expectSize(glow.ring.layouts.back(), CGSizeMake(row.width + 40, 64));
        EXPECT_EQ(glow.renderer->glowRenderBusy(), row.queued);
        if (row.queued) {
            EXPECT_EQ(glow.shown(), before) << "the shown image stretches until the new one is ready";
            glow.world.runUntilIdle();
            EXPECT_FALSE(glow.renderer->glowRenderBusy());
        }
        // This holds for the unchanged row too: the capture may be reused, but each render makes a
        // new image.
        EXPECT_NE(glow.shown(), first);
        // For a width of 90, 2 * (90 + 40) = 260 pixels.
        EXPECT_EQ(glow.shown()->width(), int(2 * (row.width + 40)));
    }
}

// The clock stands still through the burst, so each size counts as just resized and goes to the
// queue. Width 90 is in flight behind the gate; 100 waits, then 110 and 120 each take its place.
TEST(QXFocusGlowRenderer, ResizeBurstRunsOneWaitsOneAndEndsOnTheLastSize)
{
    Glow glow;
    glow.renderer->renderGlow(false);
    const auto first = glow.shown();
    // Declared after glow and so destroyed before it: if an ASSERT returns early, the gate opens
    // before Glow's destructor runs the world until idle.
    QueueGate gate;
    for (CGFloat width : {90, 100, 110, 120}) {
        glow.ring.source->setFrameSize(CGSizeMake(width, 24));
        glow.renderer->renderGlow(false);
        expectSize(glow.ring.layouts.back(), CGSizeMake(width + 40, 64));
        EXPECT_EQ(glow.shown(), first);
    }
    EXPECT_TRUE(glow.renderer->glowRenderBusy());
    // One render is in flight and one waits; the waiting request carries its own capture, whose
    // bounds tell which size it is for.
    ASSERT_TRUE(glow.renderer->queuedGlowRender());
    EXPECT_DOUBLE_EQ(glow.renderer->queuedGlowRender()->capture.bounds.width, 120) << "only the latest waits";

    gate.open();
    // Both renders finish in this run: the one in flight returns, the waiting one follows, and the
    // image ends at 2 * 160 = 320 pixels.
    glow.world.runUntilIdle();
    EXPECT_FALSE(glow.renderer->glowRenderBusy());
    EXPECT_FALSE(glow.renderer->queuedGlowRender());
    ASSERT_TRUE(glow.shown());
    EXPECT_EQ(glow.shown()->width(), 2 * (120 + 40));
}

// Each row makes a queued render out of date in its own way while the gate holds it, then lets it
// finish. The late result must leave the screen as the row left it.
TEST(QXFocusGlowRenderer, StaleQueuedResultsNeverShow)
{
    struct Row {
        const char* name;
        // Runs while the queued render waits; gives what must be on screen afterwards.
        std::shared_ptr<const Bitmap> (*meanwhile)(Glow&);
    };
    const Row rows[] = {
        {"a synchronous render came after it",
            [](Glow& glow) {
                // Past the settling time, so the next render is synchronous and overtakes the
                // older one still waiting. Without the wait it would be queued as well.
                glow.world.advance(300ms);
                glow.renderer->renderGlow(false);
                return glow.shown();
            }},
        {"the glow hid",
            [](Glow& glow) {
                glow.ring.showing = false;
                glow.renderer->stopAppear();
                glow.renderer->forgetRenders();
                // The row empties the layer itself; what is tested is that the late result does
                // not fill it again.
                glow.layer().setContents(nullptr);
                return std::shared_ptr<const Bitmap>();
            }},
        {"the source shrank to nothing",
            [](Glow& glow) {
                glow.ring.source->setFrameSize(CGSizeMake(0, 24));
                // A render that finds no usable source clears the layer, and must also make the
                // earlier request stale.
                glow.renderer->renderGlow(true);
                return std::shared_ptr<const Bitmap>();
            }},
        {"the ring lost its source",
            [](Glow& glow) {
                glow.ring.withSource = false;
                glow.renderer->renderGlow(true);
                return std::shared_ptr<const Bitmap>();
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Glow glow;
        glow.renderer->renderGlow(false);
        glow.ring.source->setFrameSize(CGSizeMake(100, 24));
        QueueGate gate;
        glow.renderer->renderGlow(true);
        ASSERT_TRUE(glow.renderer->glowRenderBusy());
        // Taken before the gate opens, so it cannot already include the late result.
        const auto expected = row.meanwhile(glow);
        gate.open();
        glow.world.runUntilIdle();
        // A dropped result must still end the busy state, or later renders would wait behind it.
        EXPECT_FALSE(glow.renderer->glowRenderBusy());
        EXPECT_EQ(glow.shown(), expected);
    }
}

// Built from separate parts and not from Glow, because the ring and the renderer have to go while
// the world lives on.
TEST(QXFocusGlowRenderer, ResultArrivingAfterTheRingWentIsDropped)
{
    platform::testing::World world;
    auto ring = std::make_unique<focusglow::TestRing>();
    auto renderer = QXFocusGlowRenderer::create(*ring);
    renderer->renderGlow(false);
    // Keeps the overlay and its layer alive past the ring, so there is something left to inspect.
    auto overlay = ring->overlay;
    const auto first = overlay->layer()->contents();
    {
        // The scope sets the order: the render is queued, the renderer and then the ring are let
        // go, and the gate opens at the closing brace, when the result has no ring to return to.
        QueueGate gate;
        renderer->renderGlow(true);
        renderer.reset();
        ring.reset();
    }
    world.runUntilIdle();
    EXPECT_EQ(overlay->layer()->contents(), first);
}

TEST(QXFocusGlowRenderer, AppearSpringsTheOpacityAndShrinksTheBlurFrameByFrame)
{
    Glow glow;
    // Starts from the finished state, so that the 0 expected below proves the start resets the
    // progress.
    glow.renderer->setAppearProgress(1);
    glow.renderer->startAppearAnimation(0);
    EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), 0);
    EXPECT_EQ(glow.ring.installs, 1);
    ASSERT_TRUE(glow.shown()) << "the first image, at the widest blur, at once";
    EXPECT_TRUE(glow.renderer->isDrivingAppear());
    // The view's own alpha is at its final value from the start; the spring on the layer covers it
    // while it runs from 0.
    EXPECT_DOUBLE_EQ(glow.ring.overlay->alphaValue(), QXFocusGlowRenderer::kGlowOpacity);
    auto fade = std::dynamic_pointer_cast<const platform::quartz::SpringAnimation>(glow.layer().animationForKey("opacity"));
    ASSERT_TRUE(fade);
    // These values give a damping ratio of 32 / (2 * sqrt(380)), about 0.82: just under critical,
    // so the spring slightly passes its target before it settles.
    EXPECT_DOUBLE_EQ(fade->stiffness(), 380);
    EXPECT_DOUBLE_EQ(fade->damping(), 32);
    EXPECT_DOUBLE_EQ(fade->mass(), 1);
    EXPECT_EQ(fade->fromValue(), platform::quartz::AnimationValue(0.0));
    EXPECT_EQ(fade->toValue(), platform::quartz::AnimationValue(double(QXFocusGlowRenderer::kGlowOpacity)));
    // Filling forwards without removal leaves the fade on the layer after it ends, so whoever
    // wants another opacity has to remove it, as the splash hold does.
    EXPECT_EQ(fade->fillMode(), platform::quartz::FillMode::Forwards);
    EXPECT_FALSE(fade->isRemovedOnCompletion());

    // Each frame asks for a render at the blur of its progress; holding the
    // queue keeps the latest request to look at.
    const double start = QXAnimationDriver::now();
    QueueGate gate;
    CGFloat previous = 0;
    for (auto at : {50ms, 100ms, 150ms}) {
        SCOPED_TRACE(at.count());
        // The times are counted from start, so only the rest is advanced, rounded to whole
        // milliseconds: at 100 ms with 50 ms gone, 50 ms more.
        glow.world.advance(at - std::chrono::milliseconds(int((QXAnimationDriver::now() - start) * 1000 + 0.5)));
        const CGFloat progress = glow.renderer->appearProgress();
        const double elapsed = QXAnimationDriver::now() - start;
        EXPECT_GT(progress, previous);
        // Progress was set at the last frame, which may lie up to 1/30 s back, so it falls between
        // the curve's value then and its value now.
        EXPECT_LE(progress, QXFocusGlowGeometry::appearProgress(elapsed));
        EXPECT_GE(progress, QXFocusGlowGeometry::appearProgress(elapsed - 1.0 / 30));
        ASSERT_TRUE(glow.renderer->queuedGlowRender() || glow.renderer->glowRenderBusy());
        // The first request after the gate closed is in flight and not in the waiting slot, so the
        // blur can be compared only when a later one waits.
        if (auto queued = glow.renderer->queuedGlowRender()) {
            EXPECT_DOUBLE_EQ(queued->blurRadius, QXFocusGlowGeometry::blurRadius(progress));
        }
        previous = progress;
    }
    gate.open();
    // With the gate open the renders can finish; the limit of 2 s is on the virtual clock and
    // keeps a spring that does not settle from looping on.
    ASSERT_TRUE(glow.world.advanceUntil([&] { return !glow.renderer->isDrivingAppear(); }, 2s));
    EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), 1);
    glow.world.runUntilIdle();
    EXPECT_FALSE(glow.renderer->glowRenderBusy());
}

// Each round leaves one reason to stop. In the first the glow is showing and the argument asks for
// rest; in the second the argument asks for nothing and the ring is no longer showing.
TEST(QXFocusGlowRenderer, AppearStopsAtRestWhenAskedOrWhenTheGlowHid)
{
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "the glow hid" : "asked to stop");
        Glow glow;
        glow.renderer->startAppearAnimation(0.02);
        // The argument is the time already spent: starting 0.02 s in puts the progress at that
        // point of the curve at once.
        EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), QXFocusGlowGeometry::appearProgress(0.02));
        glow.ring.showing = !hide;
        // True means the appear is over. At 0.02 s the spring is far from its end, so time alone
        // cannot be the cause.
        EXPECT_TRUE(glow.renderer->stepAppear(!hide));
        EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), 1);
    }
}

TEST(QXFocusGlowRenderer, SplashHoldKeepsTheGlowInvisibleAtItsStart)
{
    Glow glow;
    glow.renderer->startAppearAnimation(0);
    glow.world.advance(50ms);
    // Only the address matters: it identifies the splash, and the value is not used.
    const int splash = 0;
    glow.ring.splash = &splash;
    glow.renderer->holdForSplash();
    EXPECT_FALSE(glow.renderer->isDrivingAppear());
    EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), 0);
    // The fade has to go as well, since it fills forwards and would otherwise go on covering the
    // alpha of 0.
    EXPECT_TRUE(glow.layer().animationKeys().empty());
    EXPECT_DOUBLE_EQ(glow.ring.overlay->alphaValue(), 0);
    // The image stays on the layer, ready for the end of the hold; only the alpha hides it.
    EXPECT_TRUE(glow.shown());
    EXPECT_FALSE(glow.renderer->currentGlowImage(*glow.ring.host)) << "a held glow is not on show";
}

// Only the splash that holds the glow may end the hold. The glow then appears if it is still
// showing: with a spring and a bounce when animations are allowed, otherwise at its final state in
// one step.
TEST(QXFocusGlowRenderer, EndOfTheSplashHold)
{
    struct Row {
        const char* name;
        bool sameSplash;
        bool showing;
        bool animations;
        bool driving;
        CGFloat progress;
        CGFloat alpha;
        bool bounced;
    };
    const CGFloat held = 0;
    const Row rows[] = {
        {"another splash's end", false, true, true, false, held, 0, false},
        {"the glow hid meanwhile", true, false, true, false, held, 0, false},
        {"with animations", true, true, true, true, QXFocusGlowGeometry::appearProgress(0.1),
            QXFocusGlowRenderer::kGlowOpacity, true},
        {"without animations", true, true, false, false, 1, QXFocusGlowRenderer::kGlowOpacity, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Glow glow;
        const int splash = 0, other = 0;
        glow.ring.splash = &splash;
        glow.renderer->holdForSplash();
        glow.ring.showing = row.showing;
        glow.ring.animationsAllowed = row.animations;
        CGSize bounceSize = CGSizeZero;
        // Far from the expected 0, so the offset checks below cannot pass unless bounce was
        // called.
        CGPoint bounceOffset = CGPointMake(1000, 1000);
        // Records what it is asked for and returns a plain scale animation; the test looks only
        // for its presence under kSplashBounceKey.
        auto bounce = [&](CGSize size, CGPoint offset) {
            bounceSize = size;
            bounceOffset = offset;
            return std::shared_ptr<const platform::quartz::LayerAnimation>(
                platform::quartz::BasicAnimation::animationWithKeyPath("transform.scale"));
        };
        glow.renderer->endSplashHold(row.sameSplash ? &splash : &other, bounce, 0.1);
        // The hold is released by its own splash even when the glow hid meanwhile; another
        // splash's end leaves it in place.
        EXPECT_EQ(glow.ring.splash == nullptr, row.sameSplash);
        EXPECT_EQ(glow.renderer->isDrivingAppear(), row.driving);
        EXPECT_DOUBLE_EQ(glow.renderer->appearProgress(), row.progress);
        EXPECT_DOUBLE_EQ(glow.ring.overlay->alphaValue(), row.alpha);
        EXPECT_EQ(bool(glow.layer().animationForKey(QXFocusGlowRenderer::kSplashBounceKey)), row.bounced);
        if (row.bounced) {
            SCOPED_TRACE("the ink of the pill, 2 points in, with room around it");
            // The ink is 80 - 4 = 76 by 24 - 4 = 20 points, so the size is 116 x 60. The glow's
            // own 120 x 64 would mean the frame was used in place of the ink.
            expectSize(bounceSize, CGSizeMake(76 + 40, 20 + 40));
            // The overlay is centred on the pill, its layer on the overlay: the squash is about the layer's own position.
            EXPECT_NEAR(bounceOffset.x, 0, 1);
            EXPECT_NEAR(bounceOffset.y, 0, 1);
        }
    }
}

// The source, its child and its grandchild lose their shadows for the capture, and these stay off
// after the render. The renderer remembers them until the view leaves the source or
// restoreSourceShadows is called.
TEST(QXFocusGlowRenderer, ShadowsAreTakenOffTwoLevelsDownAndGivenBack)
{
    Glow glow;
    auto child = View::create(CGRectMake(0, 0, 40, 24));
    auto grandchild = View::create(CGRectMake(0, 0, 20, 12));
    auto deeper = View::create(CGRectMake(0, 0, 10, 6));
    glow.ring.source->addSubview(child);
    child->addSubview(grandchild);
    grandchild->addSubview(deeper);
    const Shadow shadow{CGSizeMake(0, 1), 4, Color::black(0.3)};
    for (const auto& view : {std::shared_ptr<View>(glow.ring.source), child, grandchild, deeper})
        platform::appkit::setShadow(*view, shadow);

    glow.renderer->renderGlow(false);
    EXPECT_FALSE(platform::appkit::shadow(*glow.ring.source));
    EXPECT_FALSE(platform::appkit::shadow(*child));
    EXPECT_FALSE(platform::appkit::shadow(*grandchild));
    EXPECT_EQ(platform::appkit::shadow(*deeper), shadow) << "three levels down is left alone";
    EXPECT_EQ(glow.renderer->hiddenSourceShadows().size(), 3u);

    // A view that left the source gets its shadow back before the next capture takes the others again.
    glow.ring.host->addSubview(child);
    // Adding the child to the host moved it out of the source together with its grandchild, so
    // both get their shadows back and only the source's remains in the list.
    glow.renderer->renderGlow(false);
    EXPECT_EQ(platform::appkit::shadow(*child), shadow);
    EXPECT_EQ(platform::appkit::shadow(*grandchild), shadow);
    EXPECT_FALSE(platform::appkit::shadow(*glow.ring.source));
    EXPECT_EQ(glow.renderer->hiddenSourceShadows().size(), 1u);

    glow.renderer->restoreSourceShadows();
    EXPECT_EQ(platform::appkit::shadow(*glow.ring.source), shadow);
    EXPECT_TRUE(glow.renderer->hiddenSourceShadows().empty());
}

TEST(QXFocusGlowRenderer, CurrentImageIsTheOneOnShow)
{
    Glow glow;
    EXPECT_FALSE(glow.renderer->currentGlowImage(*glow.ring.host)) << "no image yet";
    glow.ring.installGlowViews();
    glow.renderer->renderGlow(false);
    auto current = glow.renderer->currentGlowImage(*glow.ring.host);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->image, glow.shown());
    // The source starts at 100 and is 80 wide, so its centre is 140; half the glow's 120 to the
    // left of that is 80, 20 points before the source.
    EXPECT_DOUBLE_EQ(current->rect.origin.x, 100 + 40 - 60);
    EXPECT_DOUBLE_EQ(current->rect.size.width, kGlowSize.width);

    glow.ring.overlay->setHidden(true);
    EXPECT_FALSE(glow.renderer->currentGlowImage(*glow.ring.host));
    // Shown again first, so that the next check fails for the ring's flag alone.
    glow.ring.overlay->setHidden(false);
    glow.ring.showing = false;
    EXPECT_FALSE(glow.renderer->currentGlowImage(*glow.ring.host));
}

TEST(QXFocusGlowRenderer, InkRectIsFoundOnceAndKeptWithTheCapture)
{
    Glow glow;
    // No render comes before this: asking for the ink makes the capture itself, which the checks
    // below find cached.
    const auto ink = glow.renderer->sourceInkRect();
    ASSERT_TRUE(ink);
    EXPECT_DOUBLE_EQ(ink->origin.x, 2);
    EXPECT_DOUBLE_EQ(ink->origin.y, 2);
    EXPECT_DOUBLE_EQ(ink->size.width, 76);
    EXPECT_DOUBLE_EQ(ink->size.height, 20);
    ASSERT_TRUE(glow.renderer->cachedCapture());
    EXPECT_TRUE(glow.renderer->cachedCapture()->ink);

    // An ink rect found earlier must not be given out once the source is gone.
    glow.ring.withSource = false;
    EXPECT_FALSE(glow.renderer->sourceInkRect());
}

TEST(QXFocusGlowRenderer, ShowsTabFocusOnlyForAShownFirstResponderGlow)
{
    struct Row {
        const char* name;
        bool showing, draws, notification, hiddenAbove, answer;
    };
    // Each failing row differs from the first in exactly one flag, so each condition is shown to
    // be needed by itself.
    const Row rows[] = {
        {"shown for the first responder", true, true, false, false, true},
        {"not shown", false, true, false, false, false},
        {"not following the first responder", true, false, false, false, false},
        {"a notification's focus", true, true, true, false, false},
        {"under a hidden view", true, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Glow glow;
        glow.ring.showing = row.showing;
        glow.ring.drawsForFirstResponder = row.draws;
        glow.ring.notificationFocused = row.notification;
        // Hides the host and not the overlay, so the answer has to take the views above into
        // account.
        glow.ring.host->setHidden(row.hiddenAbove);
        EXPECT_EQ(glow.renderer->showsTabFocus(), row.answer);
    }
}

namespace {

// A capture at one pixel a point: a 20 x 10 opaque block in the middle of a 40 x 20 image.
QXFocusGlowRequest blockRequest(CGFloat blurRadius)
{
    auto bitmap = Bitmap::create(40, 20).value();
    {
        // Scoped so that the context is gone before the bitmap is moved and frozen.
        platform::graphics::CairoDrawingContext context(bitmap, 1);
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(10, 5, 20, 10));
        context.fillPath();
    }
    QXFocusGlowCapture capture{Bitmap::freeze(std::move(bitmap)), CGSizeMake(40, 20), 1, false, std::nullopt};
    return {capture, blurRadius, Color::sRGB(1, 0, 0)};
}

} // namespace

TEST(QXFocusGlowRenderer, HaloLiesOutsideTheShapeInTheAccent)
{
    auto image = QXFocusGlowRenderer::renderGlowImage(blockRequest(3));
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->scale, 1);
    // 20 pixels of room each side at scale 1: 40 + 40 = 80 and 20 + 40 = 60.
    ASSERT_EQ(image->image->width(), 80);
    ASSERT_EQ(image->image->height(), 60);
    // The block now spans (30, 25) to (50, 35).
    EXPECT_EQ(image->image->pixel(40, 30).alpha, 0) << "inside the shape";
    EXPECT_EQ(image->image->pixel(2, 2).alpha, 0) << "far outside";
    // Three pixels left of the block's edge at x = 30, halfway down.
    const Pixel edge = image->image->pixel(27, 30);
    EXPECT_GT(edge.alpha, 100) << "just outside the outline";
    EXPECT_GT(edge.red, 240);
    EXPECT_LT(edge.green, 16);
    EXPECT_LT(edge.blue, 16);

    auto wide = QXFocusGlowRenderer::renderGlowImage(blockRequest(10));
    ASSERT_TRUE(wide);
    // Ten pixels out from the edge, where the narrow blur has faded more than the wide one.
    EXPECT_GT(wide->image->pixel(20, 30).alpha, image->image->pixel(20, 30).alpha) << "a wider blur reaches further";
}

TEST(QXFocusGlowRenderer, HaloNeedsAnImageAndAScale)
{
    auto request = blockRequest(3);
    request.capture.scale = 0;
    EXPECT_FALSE(QXFocusGlowRenderer::renderGlowImage(request));
    // Every ordered comparison with NaN is false, so a plain test for zero or less would let it
    // through.
    request.capture.scale = std::numeric_limits<CGFloat>::quiet_NaN();
    EXPECT_FALSE(QXFocusGlowRenderer::renderGlowImage(request));
    // Built afresh, since the scale was spoiled above and would hide the effect of the missing
    // image.
    request = blockRequest(3);
    request.capture.image = nullptr;
    EXPECT_FALSE(QXFocusGlowRenderer::renderGlowImage(request));
    request = blockRequest(std::numeric_limits<CGFloat>::infinity());
    EXPECT_TRUE(QXFocusGlowRenderer::renderGlowImage(request)) << "a blur that is no number counts as the narrowest";
}

TEST(QXFocusGlowRenderer, BoostAlphaMultipliesAlphaAndKeepsColour)
{
    auto bitmap = Bitmap::create(2, 1).value();
    {
        platform::graphics::CairoDrawingContext context(bitmap, 1);
        context.setFillColor(Color::sRGB(0, 0, 1, 0.1));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 1, 1));
        context.fillPath();
    }
    auto boosted = QXFocusGlowRenderer::boostAlpha(bitmap, 4);
    ASSERT_TRUE(boosted);
    const Pixel pixel = boosted->pixel(0, 0);
    // An alpha of 0.1 is about 26 of 255, so the boosted value is about 104; the tolerance covers
    // rounding.
    EXPECT_NEAR(pixel.alpha, 4 * bitmap.pixel(0, 0).alpha, 4);
    // Blue near 255 at an alpha of about 104 shows that pixel() gives the colour with the alpha
    // divided out; a premultiplied value could not exceed the alpha.
    EXPECT_GT(pixel.blue, 240);
    EXPECT_EQ(boosted->pixel(1, 0).alpha, 0);
}
