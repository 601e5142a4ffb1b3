// TNQXSectionResizeHandleViewTests: the pair read from the info, an unknown number leaving it; hit testing only for
// an active handle while the model exists; the touch area grown to 36 points for short handles and not for tall
// ones; the grab bar drawn only while active and pointed at (or dragged) with directions allowed, never in a handle
// too narrow for it; the cursor for each set of directions.
#include "TNQXSectionResizeHandleView.h"

#include <gtest/gtest.h>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "QXInfo.h"
#include "SectionHandlesTesting.h"

using namespace popoverwidgets;
using platform::appkit::EventType;
using platform::appkit::Pointer;
using platform::appkit::Window;

namespace {

// A handle on its own, without the scene's popover and controller, for the tests that need only
// its info or its geometry.
std::shared_ptr<TNQXSectionResizeHandleView> handleAt(CGRect frame, Dictionary keys = {})
{
    return makeView<TNQXSectionResizeHandleView>("TNQXSectionResizeHandleView", std::move(keys), frame);
}

// Draws the handle and answers whether it drew its bar.
bool drawsBar(const TNQXSectionResizeHandleView& handle)
{
    // The size is cut to whole points and one is added, so a fractional size still fits: 10.5
    // points get 11 pixels.
    auto picture = platform::graphics::Bitmap::create(int(handle.bounds().size.width) + 1, int(handle.bounds().size.height) + 1);
    platform::check(picture.ok(), "bitmap");
    platform::graphics::CairoDrawingContext context(*picture);
    // The answer is the handle's own record of its last drawing, not the pixels. Drawing also
    // renews that record, which later pointer moves are compared with.
    handle.drawRect(context, handle.bounds());
    return handle.indicatorDrawn();
}

} // namespace

TEST(TNQXSectionResizeHandleView, ThePairIsReadFromTheInfoAndAnUnknownNumberLeavesIt)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        // No value means that the key is left out of the info altogether.
        std::optional<Value> raw;
        TNQXSectionResizePair pair;
    };
    const Case cases[] = {
        {"0", Value(0), TNQXSectionResizePair::BelowSystem},
        {"1", Value(1), TNQXSectionResizePair::BelowApplications},
        {"2", Value(2), TNQXSectionResizePair::BelowApplications},
        {"-1", Value(-1), TNQXSectionResizePair::BelowApplications},
        {"a text", Value("0"), TNQXSectionResizePair::BelowApplications},
        {"missing", std::nullopt, TNQXSectionResizePair::BelowApplications},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = handleAt(CGRectMake(0, 0, 100, 10));
        // Starts from the pair that 0 does not name, so the first case must change it, while 2,
        // -1, a text and a missing key must leave it as set.
        handle->setPair(TNQXSectionResizePair::BelowApplications);
        Dictionary info {{"nsClass", Value(QXClass("TNQXSectionResizeHandleView"))}};
        if (c.raw)
            info.set("qxSectionResizePair", *c.raw);
        ASSERT_TRUE(handle->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))));
        EXPECT_EQ(handle->pair(), c.pair);
        EXPECT_TRUE(handle->isAccessibilityElement());
        EXPECT_EQ(handle->accessibilityLabel(), "Section resize handle");
    }
}

TEST(TNQXSectionResizeHandleView, OnlyAnActiveHandleTakesThePointerAndTouchesNearIt)
{
    platform::testing::World world;
    // The stack fills the window and its y grows downwards, so "above" a handle means a smaller y.
    auto window = Window::create(CGRectMake(0, 0, 300, 300));
    auto stack = makeView<TNQXSectionStackLayoutView>("TNQXSectionStackLayoutView", {}, CGRectMake(0, 0, 300, 300));
    // The 10-point handle covers 100 to 110. Growing it to 36 points adds 13 on each side, so
    // touches are taken from 87 up to but not including 123. The 40-point handle is past 36
    // already and keeps its 200 to 240.
    auto shortHandle = handleAt(CGRectMake(0, 100, 300, 10), {{"qxSectionResizePair", 0}});
    auto tallHandle = handleAt(CGRectMake(0, 200, 300, 40), {{"qxSectionResizePair", 1}});
    stack->addSubview(shortHandle);
    stack->addSubview(tallHandle);
    window->contentView()->addSubview(stack);
    const CGPoint inShort = CGPointMake(150, 105);

    // Starts without the activity's answer, whatever an earlier test left installed, and both the
    // pointer and the touch lookup must find nothing.
    SectionHandleActivity::uninstall();
    EXPECT_FALSE(shortHandle->hitTest(inShort)) << "no answer from the main model: clicks go through";
    EXPECT_FALSE(stack->handleAtPoint(inShort));

    SectionHandleActivity::install();
    // The first entry is for the pair below the system list, the second for the one below the
    // applications.
    SectionHandleActivity::active() = {false, false};
    EXPECT_FALSE(shortHandle->hitTest(inShort)) << "inactive";
    SectionHandleActivity::active() = {true, true};
    EXPECT_EQ(shortHandle->hitTest(inShort), shortHandle);
    // Pointer hits use the plain frame: 99.5 misses it, although a touch at that height would be
    // taken.
    EXPECT_FALSE(shortHandle->hitTest(CGPointMake(150, 99.5))) << "outside its frame";

    struct Case {
        const char* name;
        CGFloat y;
        // Null where no handle may be found.
        std::shared_ptr<TNQXSectionResizeHandleView> found;
    };
    const Case cases[] = {
        {"13 above a 10-point handle", 87, shortHandle},
        {"just beyond that", 86.9, nullptr},
        {"up to 13 below it", 122.9, shortHandle},
        {"13 below it, where the area ends", 123, nullptr},
        {"inside a 40-point handle", 200, tallHandle},
        {"just above a 40-point handle", 199.9, nullptr},
        {"just below it", 240.1, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stack->handleAtPoint(CGPointMake(150, c.y)), c.found) << c.name;

    // From here the same point, well inside the handle, is refused for one reason at a time, and
    // each is undone before the next.
    shortHandle->setHidden(true);
    EXPECT_FALSE(stack->handleAtPoint(inShort)) << "hidden";
    shortHandle->setHidden(false);
    SectionHandleActivity::active()[0] = false;
    EXPECT_FALSE(stack->handleAtPoint(inShort)) << "its pair inactive";
    SectionHandleActivity::active()[0] = true;
    stack->removeFromSuperview();
    EXPECT_FALSE(shortHandle->hitTest(inShort)) << "out of the window";
    EXPECT_FALSE(stack->handleAtPoint(inShort));
    window->close();
    // The activity is shared between tests, so it is taken away again.
    SectionHandleActivity::uninstall();
}

TEST(TNQXSectionResizeHandleView, TheBarShowsOnlyWhilePointedAtOrDraggedWithDirectionsAllowed)
{
    SectionHandles scene;
    auto& handle = *scene.handle;
    // Where the pointer is, as a fraction of the handle: the handle moves with the list above it.
    const CGPoint inside = CGPointMake(0.5, 0.5);
    // Three handle heights from the handle's origin, and so outside it wherever the handle has
    // moved.
    const CGPoint outside = CGPointMake(0.5, 3);
    ASSERT_TRUE(handle.trackingArea());
    // The area is active whether or not the window is key, and it follows the visible rectangle,
    // so moving the handle needs no new area.
    EXPECT_EQ(handle.trackingArea()->options,
        platform::appkit::kTrackingMouseEnteredAndExited | platform::appkit::kTrackingMouseMoved
            | platform::appkit::kTrackingActiveAlways | platform::appkit::kTrackingInVisibleRect);

    // The system list's height (its minimum 120) and its rows' height decide where the handle may go.
    struct Directions {
        CGFloat list;
        CGFloat rows;
    };
    // The handle may go up while the list is taller than its minimum of 120, and down while the
    // list is shorter than its rows. So 160 with 400 rows goes both ways, 160 with 160 only up,
    // 120 with 400 only down, and 120 with 100 nowhere.
    const Directions bothWays {160, 400}, upOnly {160, 160}, downOnly {120, 400}, noWay {120, 100};
    auto allow = [&](Directions directions) {
        scene.model->content[0] = directions.rows;
        // Stored heights include the 40-point header, so a list of 160 is restored as 200; the 190
        // is the applications list of 150 with its header.
        scene.restoreHeights(directions.list + 40, 190);
    };
    struct Case {
        const char* name;
        Directions allowed;
        CGPoint pointer;
        bool dragging;
        bool active;
        bool bar;
        const char* cursor;
    };
    // The bar needs an active handle, a direction to go, and either the pointer on it or a drag.
    // The cursor needs only the first two here, because the entering event is sent by hand: with
    // the pointer away it is still "resizeUp" but no bar is drawn.
    const Case cases[] = {
        {"pointed at, both ways", bothWays, inside, false, true, true, "resizeUpDown"},
        {"pointed at, up only", upOnly, inside, false, true, true, "resizeUp"},
        {"pointed at, down only", downOnly, inside, false, true, true, "resizeDown"},
        {"pointed at, no way", noWay, inside, false, true, false, "arrow"},
        {"not pointed at", upOnly, outside, false, true, false, "resizeUp"},
        {"dragged with the pointer away", upOnly, outside, true, true, true, "resizeUp"},
        {"inactive", upOnly, inside, false, false, false, "arrow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The heights come first because they move the handle; the pointer is then placed against
        // where the handle is now.
        allow(c.allowed);
        SectionHandleActivity::active()[0] = c.active;
        Pointer::moveTo(scene.onScreen(handle, c.pointer));
        handle.setDragging(c.dragging);
        handle.mouseEntered(SectionHandles::mouse(EventType::MouseEntered));
        EXPECT_EQ(scene.cursor(), c.cursor);
        EXPECT_EQ(drawsBar(handle), c.bar);
    }
    // The last case left the handle inactive, which would give the arrow anyway. Made active again
    // with a direction allowed, it shows that the arrow comes from the exit.
    handle.setDragging(false);
    SectionHandleActivity::active()[0] = true;
    allow(upOnly);
    Pointer::moveTo(scene.onScreen(handle, inside));
    handle.mouseExited(SectionHandles::mouse(EventType::MouseExited));
    EXPECT_EQ(scene.cursor(), "arrow") << "leaving puts the arrow back";

    // The bar needs more than 20 points of width: 20 draws none and 21 does.
    for (const CGFloat width : {20.0, 21.0}) {
        handle.setFrameSize(CGSizeMake(width, 10));
        // Narrowing the handle moves its middle, so the pointer is placed again.
        Pointer::moveTo(scene.onScreen(handle));
        EXPECT_EQ(drawsBar(handle), width > 20) << "a handle " << width << " wide";
    }
}

// A move asks for a redraw only if the bar now wanted differs from the one last drawn, so the
// steps depend on when drawsBar is called between them.
TEST(TNQXSectionResizeHandleView, APointerMoveRedrawsOnlyWhenTheBarWouldComeOrGo)
{
    SectionHandles scene;
    auto& handle = *scene.handle;
    // Both points can be fixed once here, since nothing in this test changes the heights that move
    // the handle.
    const CGPoint inside = scene.onScreen(handle);
    const CGPoint outside = scene.onScreen(handle, CGPointMake(0.5, 3));
    auto moveTo = [&](CGPoint point) {
        platform::appkit::Pointer::moveTo(point);
        // Cleared after the pointer has moved and right before the event, so the answer is about
        // that one event, not about an earlier setDragging.
        handle.setNeedsDisplay(false);
        handle.mouseMoved(SectionHandles::mouse(EventType::MouseMoved));
        return handle.needsDisplay();
    };
    // Drawn once with the pointer away, so the record starts as "no bar".
    Pointer::moveTo(outside);
    (void)drawsBar(handle);
    ASSERT_FALSE(handle.indicatorDrawn());
    EXPECT_FALSE(moveTo(outside)) << "still away: no bar to take down";
    EXPECT_TRUE(moveTo(inside)) << "onto the handle: the bar comes";
    EXPECT_EQ(scene.cursor(), "resizeUpDown");
    // The move above only asked for a redraw; this drawing makes the record say that the bar is
    // up.
    ASSERT_TRUE(drawsBar(handle));
    EXPECT_FALSE(moveTo(inside)) << "the bar is up already";
    // Nothing is drawn after this, so the record still says the bar is up in the steps that
    // follow.
    EXPECT_TRUE(moveTo(outside)) << "off the handle: the bar goes";
    // A drag wants the bar even with the pointer away, and it is recorded as drawn, so nothing has
    // to change.
    handle.setDragging(true);
    EXPECT_FALSE(moveTo(outside)) << "dragging with the bar drawn";
    handle.setDragging(false);
    // The pointer is on the handle, but an inactive one wants no bar while the record still has
    // one, so a redraw is asked.
    SectionHandleActivity::active()[0] = false;
    EXPECT_TRUE(moveTo(inside)) << "inactive: the bar drawn before goes";
    EXPECT_EQ(scene.cursor(), "arrow");
}
