// TNStatusItemGeometryTests: the parked table over desktops with and without a screen left of the primary one;
// status items and status-bar windows hidden by parking, covering or losing their window.
#include "DisplaySceneFixture.h"
#include "TNStatusItemGeometry.h"

#include "platform/AppKit/StatusItem.h"

using namespace platform::appkit;

namespace {

class TNStatusItemGeometryTest : public DisplaySceneFixture { };

TEST_F(TNStatusItemGeometryTest, ParkedTable)
{
    // A frame counts as parked when it has no positive size, when its right edge lies at most 200
    // points right of the desktop's left edge, or when it meets no screen. The negative width is
    // judged as stored, although CGRectGetWidth would report it as 30.
    struct Case {
        const char* name;
        CGRect frame;
        bool parked;
    };
    // With this screen alone the desktop starts at 0, so the limit is 200: 170 + 30 = 200 is
    // parked, 170.5 + 30 = 200.5 is not. A frame starting at 1440 only touches the screen and
    // counts as off it.
    const std::string primaryOnly = R"({"screens": [{"frame": [0, 0, 1440, 900]}]})";
    // The second screen moves the desktop's left edge to -1920 and the limit to -1720. A right
    // edge of 150 is now fine, while -1920 + 150 = -1770 is still parked.
    const std::string withLeftScreen = R"({"screens": [{"frame": [0, 0, 1440, 900]}, {"frame": [-1920, 0, 1920, 1080]}]})";
    const struct {
        const std::string* scene;
        std::vector<Case> cases;
    } desktops[] = {
        {&primaryOnly,
            {
                {"on screen", CGRectMake(1200, 876, 30, 24), false},
                {"zero width", CGRectMake(1200, 876, 0, 24), true},
                {"zero height", CGRectMake(1200, 876, 30, 0), true},
                {"negative width", CGRectMake(1200, 876, -30, 24), true},
                {"right edge at 150", CGRectMake(0, 876, 150, 24), true},
                {"right edge at 200", CGRectMake(170, 876, 30, 24), true},
                {"right edge at 200.5", CGRectMake(170.5, 876, 30, 24), false},
                {"far left", CGRectMake(-10000, 876, 30, 24), true},
                {"beyond the right edge", CGRectMake(1500, 876, 30, 24), true},
                {"touching the right edge", CGRectMake(1440, 876, 30, 24), true},
            }},
        {&withLeftScreen,
            {
                {"on the primary near 0", CGRectMake(0, 876, 150, 24), false},
                {"within 200 right of the desktop edge", CGRectMake(-1920, 1000, 150, 24), true},
                {"150 left of the desktop edge", CGRectMake(-2100, 1000, 30, 24), true},
                {"on the left screen", CGRectMake(-1500, 1000, 30, 24), false},
            }},
    };
    for (const auto& desktop : desktops) {
        install(*desktop.scene);
        for (const Case& row : desktop.cases) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(TNStatusItemFrameIsParkedOffscreen(row.frame), row.parked);
        }
    }
    // With no screens at all, even an ordinary frame counts as parked.
    install(R"({})");
    EXPECT_TRUE(TNStatusItemFrameIsParkedOffscreen(CGRectMake(500, 500, 30, 24)));
}

TEST_F(TNStatusItemGeometryTest, StatusItemsHiddenByParkingCoveringOrLosingTheirWindow)
{
    // The item's frame follows from this scene: 1180 - 30 = 1150 across, and 900 - 24 = 876 up, at
    // the top of the screen.
    install(R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusItemsRightEdge": 1180})");
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    auto window = item->button()->window();
    EXPECT_EQ(buttonFrameOnScreen(*item), CGRectMake(1150, 876, 30, 24));
    EXPECT_FALSE(isHiddenByBartender(*item));
    EXPECT_FALSE(isHiddenByBartender(*window));

    window->setOcclusionState(0);   // covered by another window
    EXPECT_TRUE(isHiddenByBartender(*item));
    EXPECT_TRUE(isHiddenByBartender(*window));
    // Cleared before the window is moved, so that the next checks cannot pass because of the
    // covering.
    window->setOcclusionState(std::nullopt);

    window->setFrameOrigin(CGPointMake(-10000, 876));   // parked
    EXPECT_TRUE(isHiddenByBartender(*item));
    EXPECT_TRUE(isHiddenByBartender(*window));
    // The right edge is 100 + 30 = 130, within the 200 points, so the item counts as hidden
    // although it lies on the screen.
    window->setFrameOrigin(CGPointMake(100, 876));      // on screen, within the band
    EXPECT_TRUE(isHiddenByBartender(*item));
    EXPECT_TRUE(isHiddenByBartender(*window));
    // Back at its first place, so that the removal alone accounts for the hidden result below.
    window->setFrameOrigin(CGPointMake(1150, 876));

    StatusBar::systemStatusBar().removeStatusItem(item);
    EXPECT_EQ(buttonFrameOnScreen(*item), std::nullopt);
    EXPECT_TRUE(isHiddenByBartender(*item));
}

TEST_F(TNStatusItemGeometryTest, OnlyStatusBarWindowsAreJudged)
{
    install(R"({"screens": [{"frame": [0, 0, 1440, 900]}]})");
    // This frame would count as parked by its position, so the false result comes from the kind of
    // window.
    auto offScreen = Window::create(CGRectMake(-10000, 0, 100, 100));
    EXPECT_FALSE(isHiddenByBartender(*offScreen));
    auto statusWindow = Window::create<StatusBarWindow>(CGRectMake(1200, 876, 30, 24));
    statusWindow->orderFront();
    EXPECT_FALSE(isHiddenByBartender(*statusWindow));
    statusWindow->setFrameOrigin(CGPointMake(5000, 876));   // on no screen
    EXPECT_TRUE(isHiddenByBartender(*statusWindow));
}

} // namespace
