// StatusItemEventTests: status items placed in the menu bar right to left, autosaved ones by their stored place
// and never past where the bar's items end, buttons leaving their window on removal; global monitors hearing only events outside this application's windows, on the main queue.
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::system::WindowServerScene;

namespace {

// Places status items in a described screen and feeds pointer events through the application,
// checking exact positions and the moment of delivery. The scene is installed before items are
// made, because their frames follow from its screen size, bar thickness and right edge. Each
// placement test takes its items out and clears the scene, since bar and scene are shared. Monitor
// calls are queued, so the event test runs its World before counting.
TEST(StatusItem, ItemsLineUpRightToLeftInTheMenuBar)
{
    auto scene = WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900]}],
        "statusBarThickness": 24, "statusItemsRightEdge": 1180})");
    ASSERT_TRUE(scene.ok());
    Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
    StatusBar& bar = StatusBar::systemStatusBar();
    EXPECT_EQ(bar.thickness(), 24);
    auto first = bar.statusItemWithLength(30);
    auto second = bar.statusItemWithLength(40);
    // Goes from the button's bounds to its window and from there to the screen; the null view
    // stands for the window's own coordinates.
    auto buttonOnScreen = [](const StatusItem& item) {
        auto button = item.button();
        return button->window()->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr));
    };
    // The bar's lower edge is 900 - 24 = 876. The first item ends at 1180 and starts at 1150, and
    // the second ends there and starts at 1150 - 40 = 1110.
    EXPECT_EQ(buttonOnScreen(*first), CGRectMake(1150, 876, 30, 24));
    EXPECT_EQ(buttonOnScreen(*second), CGRectMake(1110, 876, 40, 24));
    EXPECT_EQ(first->button()->window()->className(), "NSStatusBarWindow");
    EXPECT_EQ(first->button()->className(), "NSStatusBarButton");
    EXPECT_EQ(first->button()->window()->level(), kStatusWindowLevel);

    bar.removeStatusItem(first);
    // The test still holds the item and its button, so the missing window comes from the removal
    // and not from destruction.
    EXPECT_EQ(first->button()->window(), nullptr);
    bar.removeStatusItem(second);
    Screen::setScene(nullptr);
}

TEST(StatusItem, AnAutosavedItemStandsAtItsStoredPlaceWholeLeftOfWhereTheBarsItemsEnd)
{
    struct Row {
        const char* name;
        const char* scene;
        double stored;
        CGFloat expectedRightEdge;
    };
    // The place is measured from the screen's right edge and then limited. A stored 400 gives 1440
    // - 400 + 15 = 1055, which fits. A stored 20 gives 1435 and is held at 1180, while 5 and -50
    // give 1450 and 1505 and are held at 1440.
    const Row rows[] = {
        {"far from the edge", R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 24, "statusItemsRightEdge": 1180})", 400, 1440 - 400 + 15},
        {"past where the items end", R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 24, "statusItemsRightEdge": 1180})", 20, 1180},
        {"no end given: the screen's edge", R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 24})", 5, 1440},
        {"a place past the screen's edge", R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 24})", -50, 1440},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::defaults::testing::ScratchDirectory settings;
        auto scene = WindowServerScene::read(row.scene);
        ASSERT_TRUE(scene.ok());
        Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
        (void)platform::defaults::standardUserDefaults()->setObject(
            std::string(kStatusItemPreferredPositionKeyPrefix) + "Placed", platform::foundation::Value(row.stored));
        auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
        // The name completes the key written just above, so the stored value is already there when
        // the item takes its name.
        item->setAutosaveName("Placed");
        EXPECT_EQ(CGRectGetMaxX(*item->buttonFrameOnScreen()), row.expectedRightEdge);
        StatusBar::systemStatusBar().removeStatusItem(item);
        Screen::setScene(nullptr);
    }
}

TEST(EventMonitor, GlobalMonitorsHearEventsOutsideOwnWindowsOnTheMainQueue)
{
    platform::testing::World world;
    std::vector<Event> heard;
    auto monitor = Event::addGlobalMonitorForEventsMatchingMask(kEventMaskLeftMouseDown,
        [&](const Event& event) { heard.push_back(event); });
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    window->orderFront();

    Pointer::moveTo(CGPointMake(500, 400));
    Pointer::press(0);
    // The press has happened but its report is still queued. The button state on the next line,
    // bit 0 set, is up to date without waiting.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(Event::pressedMouseButtons(), 1u);
    world.runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, EventType::LeftMouseDown);
    EXPECT_EQ(heard[0].locationInWindow, CGPointMake(500, 400));
    Pointer::release(0);
    // Another button does not match the mask, so this press and release leave the count at one.
    Pointer::press(1);
    Pointer::release(1);

    Pointer::moveTo(CGPointMake(50, 50));   // over this application's own window
    Pointer::press(0);
    Pointer::release(0);
    world.runUntilIdle();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(Event::mouseLocation(), CGPointMake(50, 50));
    // The pointer stays where it was and the window still lies under it; ignoring the mouse is
    // what turns the same press into an outside event, the second one heard.
    window->setIgnoresMouseEvents(true);   // click-through: the press lands on what lies below
    Pointer::press(0);
    Pointer::release(0);
    world.runUntilIdle();
    EXPECT_EQ(heard.size(), 2u);

    Pointer::moveTo(CGPointMake(500, 400));
    Pointer::press(0);
    // The press is already queued when the monitor goes. The count staying at two shows that
    // removal also stops reports not yet delivered.
    Event::removeMonitor(monitor);
    Pointer::release(0);
    world.runUntilIdle();
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
