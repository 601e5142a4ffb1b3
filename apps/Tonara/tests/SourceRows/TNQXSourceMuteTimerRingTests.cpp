// TNQXSourceMuteTimerRingTests: the ring's arc by progress (full, half, none, below zero) on a rectangle grown and
// shifted, checked by probing the pixels of the drawn ring; and the view's 30 Hz tick timer, started when its source's
// timed mute starts, asking for drawing only while it can be seen, stopped at the end, on a cancel and when the view
// leaves its window, and moved to the timer of another source.
#include "TNQXSourceMuteTimerRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/testing/World.h"

#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXView.h"
#include "SourceRowsTesting.h"
#include "TNAudioFeatureTimer.h"
#include "TNModelSource.h"
#include "VolumeController.h"

using namespace sourcerows;
using namespace std::chrono_literals;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

constexpr Pixel kTrack{0, 0, 255, 255};
constexpr Pixel kLeft{255, 0, 0, 255};
constexpr double kScale = 4;

// A source row's model with a volume controller of its own, so a timed mute can run.
class RingSource : public TNModelSource {
public:
    RingSource() : TNModelSource(false)
    {
        setVolumeController(std::make_shared<VolumeController>());
        finishBootstrap();
    }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
    std::shared_ptr<TNAudioFeatureTimer> timer() const { return volumeController()->muteTimer(); }
};

Dictionary ringInfo()
{
    const QXMarkupPainter ring = QXMarkupPainter::plain()
                                     .custom(QXClass("TNQXSourceMuteTimerPainter"))
                                     .frameColor(QXMarkupColor::hex(0xFF0000))
                                     .fillColor(QXMarkupColor::hex(0x0000FF))
                                     .strokeWidth(2);
    return Dictionary {{"qxForePainter", Value(ring.info())}, {"qxClipsToBounds", Value(false)}};
}

// The colour at `degrees` on the ring of the 20-point view drawn at (10, 10) of a 40-point picture.
Pixel probe(const Bitmap& picture, double degrees)
{
    // The ring's centre: the view's centre moved 2 right, then 1 left; its radius 12.
    const double x = 10 + 10 + 1, y = 20, radius = 12;
    const double radians = degrees * std::numbers::pi / 180;
    return picture.pixel(int((x + radius * std::cos(radians)) * kScale), int((y + radius * std::sin(radians)) * kScale));
}

bool isClear(const Pixel& pixel)
{
    return pixel.alpha == 0;
}

} // namespace

TEST(TNQXSourceMuteTimerPainter, TheTimeLeftRunsFromTheTracksStartAndShrinksWithTheProgress)
{
    TNQXSourceMuteTimerPainter painter;
    struct Row {
        const char* name;
        double progress;
        double sweep;
    };
    const Row rows[] = {
        {"not begun: the whole track", 0, 288},
        {"half way: 144 degrees, 126 to 270", 0.5, 144},
        {"over: only the track", 1, 0},
        {"past the end", 1.5, 0},
        {"below zero draws as zero", -0.25, 288},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ring = painter.ringFor(CGRectMake(12, 10, 20, 20), row.progress);
        EXPECT_NEAR(ring.remainingSweepDegrees, row.sweep, 1e-9);
        EXPECT_DOUBLE_EQ(ring.centre.x, 21) << "grown by 2 all round, then 1 to the left";
        EXPECT_DOUBLE_EQ(ring.centre.y, 20);
        EXPECT_DOUBLE_EQ(ring.radius, 12);
        EXPECT_DOUBLE_EQ(ring.lineWidth, 2) << "no stroke width: 2";
    }
    painter.strokeWidth = 3;
    EXPECT_DOUBLE_EQ(painter.ringFor(CGRectMake(0, 0, 10, 30), 0).radius, 7) << "half the shorter side";
    EXPECT_DOUBLE_EQ(painter.ringFor(CGRectMake(0, 0, 10, 30), 0).lineWidth, 3);
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = platform::appkit::Window::create(CGRectMake(0, 0, 40, 40));
        window->orderFront();
        view = makeView<TNQXSourceMuteTimerRingView>("TNQXSourceMuteTimerRingView", ringInfo(), CGRectMake(10, 10, 20, 20));
        window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, source);
        world.runUntilIdle();
    }
    void TearDown() override
    {
        source->timer()->cancel();
        window->close();
        world.runUntilIdle();
    }
    // The window's content drawn at four pixels a point.
    Bitmap picture() const
    {
        auto drawn = window->contentView()->cacheDisplayInRect(CGRectMake(0, 0, 40, 40), kScale);
        platform::check(drawn.ok(), "the window's picture");
        return std::move(drawn).value();
    }
    // Whether a tick asks for drawing within one thirtieth of a second.
    bool tickAsksForDrawing()
    {
        view->setNeedsDisplay(false);
        world.advance(34ms);
        return view->needsDisplay();
    }

    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<TNQXSourceMuteTimerRingView> view;
    std::shared_ptr<RingSource> source = std::make_shared<RingSource>();
};

TEST_F(Ring, NothingIsDrawnOrTickedWithoutATimedMute)
{
    EXPECT_EQ(view->observedTimer(), source->timer());
    EXPECT_FALSE(view->ticking());
    const Bitmap shown = picture();
    for (double degrees : {150.0, 270.0, 30.0})
        EXPECT_TRUE(isClear(probe(shown, degrees))) << degrees;
}

TEST_F(Ring, TheDrawnRingShowsTheTimeLeftOverTheTrack)
{
    source->timer()->start(30);
    world.runUntilIdle();
    ASSERT_TRUE(view->ticking());
    struct Row {
        const char* name;
        std::chrono::seconds elapsed;
        Pixel at150, at250, at300, at30;
    };
    const Row rows[] = {
        {"at the start: the time left over the whole track", 0s, kLeft, kLeft, kLeft, kLeft},
        {"half way: to 270 degrees, the track beyond", 15s, kLeft, kLeft, kTrack, kTrack},
        {"near the end: only the first ten degrees", 29s, kTrack, kTrack, kTrack, kTrack},
    };
    std::chrono::seconds elapsed = 0s;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        world.advance(row.elapsed - elapsed);
        elapsed = row.elapsed;
        const Bitmap shown = picture();
        EXPECT_EQ(probe(shown, 128), kLeft) << "the time left starts where the track does";
        EXPECT_EQ(probe(shown, 150), row.at150);
        EXPECT_EQ(probe(shown, 250), row.at250);
        EXPECT_EQ(probe(shown, 300), row.at300);
        EXPECT_EQ(probe(shown, 30), row.at30);
        EXPECT_TRUE(isClear(probe(shown, 90))) << "the gap at the bottom";
    }
    world.advance(2s);
    EXPECT_FALSE(view->ticking()) << "the timed mute ended";
    EXPECT_TRUE(isClear(probe(picture(), 200))) << "and the ring went with it";
}

TEST_F(Ring, TicksAskForDrawingOnlyWhileTheRingCanBeSeen)
{
    source->timer()->start(60);
    world.runUntilIdle();
    EXPECT_TRUE(tickAsksForDrawing());
    view->setHidden(true);
    EXPECT_FALSE(tickAsksForDrawing()) << "hidden";
    view->setHidden(false);
    window->orderOut();
    EXPECT_FALSE(tickAsksForDrawing()) << "its window off screen";
    window->orderFront();
    EXPECT_TRUE(tickAsksForDrawing());
    source->timer()->cancel();
    world.runUntilIdle();
    EXPECT_FALSE(view->ticking()) << "cancelled";
}

TEST_F(Ring, TheViewFollowsItsWindowAndItsSource)
{
    source->timer()->start(60);
    world.runUntilIdle();
    ASSERT_TRUE(view->ticking());
    view->removeFromSuperview();
    EXPECT_FALSE(view->ticking()) << "out of its window";
    EXPECT_FALSE(view->observedTimer());
    window->contentView()->addSubview(view);
    world.runUntilIdle();
    EXPECT_TRUE(view->ticking()) << "back, and the timer still runs";

    // A recycled row: the view now shows another source, whose timer does not run.
    auto other = std::make_shared<RingSource>();
    vlAttachViewsToModel(*view, other);
    world.runUntilIdle();
    EXPECT_EQ(view->observedTimer(), other->timer());
    EXPECT_FALSE(view->ticking());
    other->timer()->start(10);
    world.runUntilIdle();
    EXPECT_TRUE(view->ticking());
    other->timer()->cancel();
    world.runUntilIdle();
}
