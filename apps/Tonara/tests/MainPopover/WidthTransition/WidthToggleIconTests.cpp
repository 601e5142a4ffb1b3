// WidthToggleIconTests: the width toggle's art drawn at its ends and halfway, the icon following a width change
// for as long as it may and only when it may, and the step response agreeing with the springs' own motion.
#include "TNQXWidthToggleIconView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "MWVoiceOver.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXArtPainter.h"
#include "TNQXWidthSpring.h"
#include "WindowMode.h"
#include "testing/WindowModeKept.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The icon's art drawn at `progress` at 4 pixels a point, so that a point's pixel can be probed.
std::shared_ptr<const platform::graphics::Bitmap> drawnArt(double progress)
{
    TNQXWidthToggleIconView::install();
    const auto node = makeWidthToggleIconMarkup();
    // The result points into the node's own attributes, so the node is kept in a local variable
    // until the painter has been made.
    const auto* painterInfo = node.attributes.find("qxForePainter");
    auto painter = QXPainter::painterWithInfo(QXInfo::infoWithDictionary(*painterInfo));
    EXPECT_TRUE(painter.ok());
    // The art is 26 by 22 points, which gives a bitmap of 104 by 88 pixels. The same factor of 4
    // is given to the drawing context and used again when a pixel is probed, so the three must
    // change together.
    auto bitmap = platform::graphics::Bitmap::create(26 * 4, 22 * 4);
    {
        platform::graphics::CairoDrawingContext context(*bitmap, 4);
        // The painter is handed no context and draws into the current one, which this scope sets.
        // The inner block ends both the scope and the context before the bitmap is moved away and
        // frozen.
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
        (*painter)->drawInRect(CGRectMake(0, 0, 26, 22), Value(progress));
    }
    return platform::graphics::Bitmap::freeze(std::move(*bitmap));
}

bool inkAt(const platform::graphics::Bitmap& bitmap, double x, double y)
{
    // Points become pixels by multiplying and cutting off the fraction: (3.6, 11) reads pixel (14,
    // 44). An alpha above 128 means more than half covered, so the faint edge of a line does not
    // count as ink.
    return bitmap.pixel(int(x * 4), int(y * 4)).alpha > 128;
}

// The frame has the size at which the art is drawn in the tests above, 26 by 22 points.
std::shared_ptr<TNQXWidthToggleIconView> makeIcon()
{
    TNQXWidthToggleIconView::install();
    auto made = vlObjectFromInfo<TNQXWidthToggleIconView>(
        QXInfo::infoWithDictionary(Value(makeWidthToggleIconMarkup().compileInfo())), "TNQXWidthToggleIconView");
    EXPECT_TRUE(made.ok());
    auto icon = made.value();
    icon->setFrame(CGRectMake(0, 0, 26, 22));
    return icon;
}

} // namespace

TEST(WidthToggleArt, TheFrameWidensAndTheArrowHeadsTurnInwardsWithTheProgress)
{
    struct Probe {
        const char* name;
        double progress;
        double x, y;
        bool ink;
    };
    // The two heads mirror each other around x = 13, the middle of 26 points: their tips are at
    // 3.6 and 22.4 when they point out, and at 9.4 and 16.6 when they point in. Probes that expect
    // no ink make sure that a shape has moved and was not merely drawn a second time.
    const Probe probes[] = {
        {"the compact frame's left side", 0, 10, 11, true},
        {"no frame yet at the wide frame's left side", 0, 3, 5, false},
        {"the left head's tip points out", 0, 3.6, 11, true},
        {"the right head's tip points out", 0, 22.4, 11, true},
        {"the left head, flat halfway", 0.5, 4.5, 11, false},
        {"the wide frame's left side", 1, 3, 5, true},
        {"the left head's tip points in", 1, 9.4, 11, true},
        {"nothing left where it pointed out", 1, 4.2, 11, false},
        {"the right head's tip points in", 1, 16.6, 11, true},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        auto art = drawnArt(probe.progress);
        EXPECT_EQ(inkAt(*art, probe.x, probe.y), probe.ink);
    }
}

TEST(WidthToggleArt, PathDataIsReadOrRefusedWhole)
{
    struct Case {
        const char* data;
        bool read;
        size_t elements;
    };
    // Commas and spaces both separate numbers, and a curve with its three pairs is one element. A
    // missing coordinate, an unknown command or numbers without a command refuse the whole string,
    // even after a valid start such as "M7,7".
    const Case cases[] = {
        {"M7,7 L7,15 L3,11 Z", true, 4},
        {"M0 0 C1 1 2 2 3 3", true, 2},
        {"", true, 0},
        {"M7,7 L7", false, 0},
        {"M7,7 Q1,1 2,2", false, 0},
        {"7,7", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        auto path = TNQXArtPathFromString(c.data);
        ASSERT_EQ(path.has_value(), c.read);
        if (path) {
            EXPECT_EQ(path->elements().size(), c.elements);
        }
    }
}

// One icon goes through a follow that times out, a follow that ends because the width is reached,
// and changes that it must not follow at all.
TEST(WidthToggleIcon, FollowsAWidthChangeOnlyWhileItMayAndForTwoSecondsAtMost)
{
    platform::testing::World world;
    WindowModeKept kept;
    WindowMode::shared().setWindowExpanded(false);
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 430, 100));
    auto icon = makeIcon();
    window->contentView()->addSubview(icon);
    // A progress of -1 marks an icon that has not been drawn yet. It lies outside the 0 to 1 of
    // real progress, so it cannot be taken for the compact end.
    ASSERT_EQ(icon->drawnProgress(), -1);

    // The mode's changes come on the main queue's next turn.
    auto toggle = [&] {
        WindowMode::shared().setWindowExpanded(!WindowMode::shared().windowExpanded());
        world.advance(std::chrono::milliseconds(1));
    };
    // The window never widens: the follow gives up after two seconds.
    toggle();
    ASSERT_TRUE(icon->isFollowing());
    // The deadline was set during the millisecond that the toggle lets pass, so by now it may be
    // up to that much nearer. The tolerance of 0.002 covers this.
    EXPECT_NEAR(icon->followDeadline(), CACurrentMediaTime() + TNQXWidthToggleIconView::kFollowSeconds, 0.002);
    // Together with the toggle's own millisecond this is 1.901 seconds, just inside the limit of
    // two. The 200 milliseconds below bring it to 2.101, just past it.
    world.advance(std::chrono::milliseconds(1900));
    EXPECT_TRUE(icon->isFollowing());
    world.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(icon->isFollowing());

    // Once the window is as wide as the mode, the next frame ends the follow.
    toggle();
    // This toggle goes back to the compact mode, whose width the window has had all along. The
    // follow still starts, and it takes a frame to notice that there is nothing left to wait for.
    ASSERT_TRUE(icon->isFollowing());
    world.advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(icon->isFollowing());

    struct Case {
        const char* name;
        bool reduceMotion, voiceOver, inWindow;
    };
    // The case without a window stays last, because the icon is taken out of its window and not
    // put back.
    const Case refusals[] = {
        {"Reduce Motion", true, false, true},
        {"VoiceOver", false, true, true},
        {"no window", false, false, false},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, c.reduceMotion);
        MWSetVoiceOverActive(c.voiceOver);
        if (!c.inWindow)
            icon->removeFromSuperview();
        // Cleared first, so that the request to draw found below can only come from this toggle.
        icon->setNeedsDisplay(false);
        toggle();
        EXPECT_FALSE(icon->isFollowing());
        EXPECT_TRUE(icon->needsDisplay()) << "it is drawn again at the progress of now";
        // Both settings are put back after each case, so that the next one is refused for its own
        // reason alone.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
    }
    window->close();
    world.runUntilIdle();
}

// The closed formula is compared with a real spring animation on a layer. The icon relies on their
// agreement when it works out its progress from the formula.
TEST(WidthToggleIcon, TheStepResponseIsWhereASpringAnimationOfTheWidthStands)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        double stiffness, damping, mass;
    };
    // The damping decides the form of the solution. With stiffness 100 and mass 1 the critical
    // damping is 2 * sqrt(100) = 20, so 20 lies exactly on the border and 40 is twice that.
    const Case cases[] = {
        {"the popover's spring", QXSpringMake(0.25, 0.9).stiffness, QXSpringMake(0.25, 0.9).damping, 1},
        {"critically damped", 100, 20, 1},
        {"over-damped", 100, 40, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = platform::quartz::Layer::create();
        auto spring = platform::quartz::SpringAnimation::animationWithKeyPath("bounds");
        spring->setStiffness(c.stiffness);
        spring->setDamping(c.damping);
        spring->setMass(c.mass);
        spring->setFromValue(CGRectMake(0, 0, 450, 20));
        spring->setToValue(CGRectMake(0, 0, 716, 20));
        // Two seconds keep the animation well alive at the 80 milliseconds where it is measured.
        spring->setDuration(2);
        layer->addAnimation(spring, "width");
        world.advance(std::chrono::milliseconds(80));
        const double shown = layer->presentation(CACurrentMediaTime()).bounds.size.width;
        const double begin = layer->animationForKey("width")->beginTime();
        // The 266 is 716 minus 450, the distance the width travels. The elapsed time again comes
        // from the begin time that the layer's animation reports.
        const double predicted = 450 + 266 * springStepResponse(CACurrentMediaTime() - begin, c.stiffness, c.damping, c.mass, 0);
        EXPECT_NEAR(shown, predicted, 0.5);
    }
}
