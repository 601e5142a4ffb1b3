// ViewAccessibilityTests: what a view says of itself by default and when told, and a control's cell tracking the
// queued pointer events until the release.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;

TEST(ViewAccessibility, RoleDescriptionsFallBackToTheRolesWordsAndOnlyThePressIsTaken)
{
    auto view = View::create();
    EXPECT_FALSE(view->isAccessibilityElement());
    // With no role there are no words to fall back to, so the description is absent rather than
    // empty.
    EXPECT_EQ(view->accessibilityRoleDescription(), std::nullopt);
    view->setAccessibilityRole(kAccessibilityCheckBoxRole);
    EXPECT_EQ(view->accessibilityRoleDescription(), "checkbox");
    // An explicit description wins over the role's own "checkbox"; the role itself is not changed
    // by it.
    view->setAccessibilityRoleDescription("mute switch");
    EXPECT_EQ(view->accessibilityRoleDescription(), "mute switch");
    EXPECT_EQ(ImageView::create()->accessibilityRoleDescription(), "image");

    // Overrides just the press and counts its calls. The count is at least 1 after the increment,
    // so the override reports success each time.
    struct Pressable : View {
        Pressable() : View(CGRectZero) { }
        int presses = 0;
        bool accessibilityPerformPress() override { return ++presses > 0; }
    } pressable;
    EXPECT_TRUE(pressable.accessibilityPerformAction(kAccessibilityPressAction));
    // An action other than the press is reported as not performed and must not reach the override,
    // hence the single press counted below.
    EXPECT_FALSE(pressable.accessibilityPerformAction("AXShowMenu"));
    EXPECT_EQ(pressable.presses, 1);
}

TEST(Cell, TracksTheQueuedEventsUntilTheRelease)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100), kWindowStyleMaskBorderless);
    // The view covers x from 10 to 50 and y from 10 to 30 in the window, so the point (20, 20)
    // used below lies inside it and (150, 80) outside.
    auto view = View::create(CGRectMake(10, 10, 40, 20));
    window->contentView()->addSubview(view);
    auto at = [](EventType type, CGFloat x, CGFloat y) { return Event::mouseEvent(type, CGPointMake(x, y), 0, 0, 0, 1, 1); };
    struct Row {
        const char* name;
        std::vector<Event> queued;
        // When true, a drag outside does not end the tracking and the release point alone decides.
        // When false, leaving the bounds ends it.
        bool untilMouseUp;
        bool inside;
        size_t left;   // events still queued afterwards
    };
    // The first and last rows queue the same two events. Tracking until the release consumes both
    // and returns true; otherwise the drag to (150, 80) ends it with false, and the release stays
    // queued. With nothing queued, tracking returns false instead of waiting.
    const Row rows[] = {
        {"released inside", {at(EventType::LeftMouseDragged, 150, 80), at(EventType::LeftMouseUp, 20, 20)}, true, true, 0},
        {"released outside", {at(EventType::LeftMouseUp, 150, 80)}, true, false, 0},
        {"no release queued", {}, true, false, 0},
        {"a drag outside ends it early", {at(EventType::LeftMouseDragged, 150, 80), at(EventType::LeftMouseUp, 20, 20)}, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Queued before tracking starts, because trackMouse is handed just the press and takes
        // what follows from the application's queue.
        for (const auto& event : row.queued)
            Application::shared().postEvent(event);
        // A new cell for each row, so the track count starts from zero and one call must make it
        // 1.
        Cell cell;
        EXPECT_EQ(cell.trackMouse(at(EventType::LeftMouseDown, 20, 20), view->bounds(), *view, row.untilMouseUp), row.inside);
        EXPECT_EQ(cell.trackCount(), 1);
        size_t left = 0;
        // Counts what tracking left behind and also empties the queue; the release left by an
        // early end would otherwise be read as the next row's first event.
        while (Application::shared().nextEventMatchingMask(kEventMaskLeftMouseUp | kEventMaskLeftMouseDragged, std::nullopt))
            ++left;
        EXPECT_EQ(left, row.left);
    }
}
