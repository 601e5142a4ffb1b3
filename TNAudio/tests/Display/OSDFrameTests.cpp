// OSDFrameTests: the banner's place over scenes: under the Sound item, this application's status button or the
// right edge; below a menu bar that is shown or hidden; centred on full screens found by spaces or by windows.
#include "DisplaySceneFixture.h"
#include "OSDFrame.h"
#include "OSDFrameError.h"

#include "platform/AppKit/StatusItem.h"

using namespace platform::appkit;

namespace {

// Places a 352 × 149 banner over scripted scenes and compares the result with rectangles worked
// out by hand. The helpers build JSON for screens, windows, spaces and menu items; the fixture
// installs it, and the placement then reads its surroundings from the installed scene, so a scene
// has to be in place first. Besides whole placements, the tests check the parts they rest on:
// which screens count as full screen, and which window counts as the menu bar.
const CGSize kBanner = CGSizeMake(352, 149);
// A scene that lists this window has a shown menu bar 24 points high. An empty window list stands
// for a hidden one.
constexpr const char* kMenuBarWindow = R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Window Server",
    "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1440, "Height": 24}})";

// One 1440 × 900 screen; Control Center (pid 301) shows a menu bar with the
// given items; the frontmost application is pid 520.
std::string scene(std::string_view items, std::string_view windows = kMenuBarWindow, std::string_view extra = "")
{
    // The visible frame ends 900 - 870 = 30 points below the screen's top while the status bar is
    // 24 thick. The two differ so that the hidden-menu-bar row can tell which of them was used. A
    // non-empty `extra` must end with a comma, since "windows" follows it.
    return std::string(R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 870], "displayID": 1,
                                        "uuid": "37D8832A-2D66-02CA-B9F7-8F30A301B230"},
                                       {"frame": [1440, 0, 1920, 1080], "displayID": 2}],
        "statusBarThickness": 24, "statusItemsRightEdge": 1180, "frontmostApplication": 520,
        "applications": [{"pid": 301, "bundleIdentifier": "com.apple.controlcenter"}], )")
        + std::string(extra) + R"("windows": [)" + std::string(windows) + R"(],
        "accessibility": [{"pid": 301, "children": [{"AXRole": "AXMenuBar", "children": [)" + std::string(items) + "]}]}]}";
}

// The item is 36 points wide, so its centre is at x + 18. The default y of 0 puts it at the very
// top of the primary screen.
std::string sound(CGFloat x, CGFloat y = 0)
{
    return R"({"AXIdentifier": "com.apple.menuextra.sound", "AXPosition": [)" + std::to_string(x) + ", " + std::to_string(y)
        + R"(], "AXSize": [36, 24]})";
}

// The owner pid matches the scene's frontmost application, and the bounds count down from the
// primary screen's top. `alpha` is pasted in as a bare JSON number.
std::string frontmostWindow(CGFloat x, CGFloat y, CGFloat width, CGFloat height, std::string_view alpha = "1")
{
    return R"({"kCGWindowLayer": 0, "kCGWindowOwnerPID": 520, "kCGWindowAlpha": )" + std::string(alpha)
        + R"(, "kCGWindowBounds": {"X": )" + std::to_string(x) + R"(, "Y": )" + std::to_string(y) + R"(, "Width": )"
        + std::to_string(width) + R"(, "Height": )" + std::to_string(height) + "}}";
}

// Names the display "Main" instead of giving its UUID; the test with two displays covers the UUID.
// The trailing comma lets it be passed as `extra`.
constexpr const char* kMainIsFullScreen = R"("managedDisplaySpaces": [{"Display Identifier": "Main", "Current Space": {"type": 4}}], )";

// The state of this application's own status item during a placement: absent, in the status bar,
// or present but moved off every screen.
enum class OwnItem { none, shown, parked };

class OSDFrameTest : public DisplaySceneFixture {
protected:
    // The status item lives for one placement only. It is removed whether or not the placement
    // succeeded, so the next row starts with an empty status bar.
    platform::Result<CGRect> place(OwnItem own)
    {
        std::shared_ptr<StatusItem> item;
        if (own != OwnItem::none)
            item = StatusBar::systemStatusBar().statusItemWithLength(30);   // centred at 1165
        // At x -10000 the button exists but lies on no screen, so it must not serve as an anchor
        // and the banner goes to the right edge.
        if (own == OwnItem::parked)
            item->button()->window()->setFrameOrigin(CGPointMake(-10000, 876));
        // Looked up again for each placement because the rows change which window-server functions
        // the scene offers.
        auto functions = TNWindowServerFunctions::lookUp();
        auto frame = TNBannerPlacement(*m_cache, functions).frame(kBanner);
        if (item)
            StatusBar::systemStatusBar().removeStatusItem(item);
        return frame;
    }

    // One cache serves all the rows of a test, so the expected frames also show that an item found
    // in an earlier scene is not used in a later one.
    std::shared_ptr<TNMenuExtraFrameCache> m_cache = TNMenuExtraFrameCache::create();
};

TEST_F(OSDFrameTest, PlacementOverScenes)
{
    struct Case {
        const char* name;
        std::string scene;
        OwnItem own;
        // y counts up from the screen's bottom and leaves room for the menu bar: 900 - 24 - 149 =
        // 727, or 900 - 30 - 149 = 721 when the bar is hidden and the visible-frame gap is used.
        CGRect frame;
    };
    // The left, right and bottom edges are each 2 points inside the screen, the most that still
    // counts as covering it.
    const std::string coveringWithin2 = std::string(kMenuBarWindow) + ", " + frontmostWindow(2, 0, 1436, 898);
    // Only the left edge is off, since 3 + 1437 reaches 1440. One edge 3 points short is enough to
    // fail.
    const std::string coveringShort3 = std::string(kMenuBarWindow) + ", " + frontmostWindow(3, 0, 1437, 900);
    const std::string coveringInvisible = std::string(kMenuBarWindow) + ", " + frontmostWindow(0, 0, 1440, 900, "0");
    // x is the anchor's centre less half the banner's width, 176. The Sound item at 900 gives 918
    // - 176 = 742 and the own button 1165 - 176 = 989. An item at 1290 would give 1132, beyond the
    // limit of 1440 - 352 = 1088, so 1088 is used; on the left there is no limit, so 28 - 176 =
    // -148 stands. Full screen gives (1440 - 352) / 2 = 544.
    const Case cases[] = {
        {"under the Sound item", scene(sound(900)), OwnItem::shown, CGRectMake(742, 727, 352, 149)},
        {"an item near the right edge puts the banner against it", scene(sound(1290)), OwnItem::none,
            CGRectMake(1088, 727, 352, 149)},
        {"an item near the left edge is not clamped", scene(sound(10)), OwnItem::none, CGRectMake(-148, 727, 352, 149)},
        {"an item on another display leaves the own button", scene(sound(2000)), OwnItem::shown, CGRectMake(989, 727, 352, 149)},
        {"no item: the own button", scene(""), OwnItem::shown, CGRectMake(989, 727, 352, 149)},
        {"no item, own buttons parked: the right edge", scene(""), OwnItem::parked, CGRectMake(1088, 727, 352, 149)},
        {"no item, no button: the right edge", scene(""), OwnItem::none, CGRectMake(1088, 727, 352, 149)},
        {"a hidden menu bar: the larger of thickness and visible-frame gap", scene(sound(900), ""), OwnItem::none,
            CGRectMake(742, 721, 352, 149)},
        {"a full-screen space on the only display", scene(sound(900), kMenuBarWindow, kMainIsFullScreen), OwnItem::shown,
            CGRectMake(544, 727, 352, 149)},
        {"a frontmost window covering the screen to within 2 points", scene(sound(900), coveringWithin2), OwnItem::none,
            CGRectMake(544, 727, 352, 149)},
        {"a frontmost window 3 points short", scene(sound(900), coveringShort3), OwnItem::none, CGRectMake(742, 727, 352, 149)},
        {"a frontmost window of alpha 0", scene(sound(900), coveringInvisible), OwnItem::none, CGRectMake(742, 727, 352, 149)},
        {"spaces unknown without the window-server functions",
            scene(sound(900), kMenuBarWindow, std::string(kMainIsFullScreen) + R"("windowServerFunctions": ["CGSMainConnectionID"], )"),
            OwnItem::none, CGRectMake(742, 727, 352, 149)},
        {"without the functions the window test still finds full screen",
            scene(sound(900), coveringWithin2, R"("windowServerFunctions": [], )"), OwnItem::none, CGRectMake(544, 727, 352, 149)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        install(row.scene);
        auto frame = place(row.own);
        ASSERT_TRUE(frame.ok()) << frame.error().message;
        EXPECT_EQ(frame.value(), row.frame) << frame.value().origin.x << ", " << frame.value().origin.y;
    }
}

TEST_F(OSDFrameTest, FullScreenSpaceOfAnotherDisplayIsFoundByItsUUID)
{
    auto file = platform::system::WindowServerScene::readFile(TONARA_SCENES_DIR "/two-displays-full-screen.json");
    ASSERT_TRUE(file.ok()) << file.error().message;
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(file.value()));
    auto functions = TNWindowServerFunctions::lookUp();
    TNBannerPlacement placement(*m_cache, functions);
    auto screens = Screen::screens();
    EXPECT_EQ(placement.fullScreenSpaceScreens(), (std::vector<std::shared_ptr<Screen>> {screens[1]}));
    EXPECT_TRUE(placement.screenIsFullScreen(screens[1]));
    EXPECT_FALSE(placement.screenIsFullScreen(screens[0]));
    // The main screen is the left one: no menu-bar window at its display's corner.
    EXPECT_EQ(MenuBarHeight(screens[0]), 24);
    // Nullopt, and not 0, tells that no menu-bar window was found for this screen.
    EXPECT_EQ(MenuBarHeight(screens[1]), std::nullopt);
    auto frame = placement.frame(kBanner);
    ASSERT_TRUE(frame.ok());
    // The banner's centre is at -1136 + 176 = -960, on the left-hand screen, where x is negative.
    EXPECT_EQ(frame.value(), CGRectMake(-1136, 907, 352, 149));
}

TEST_F(OSDFrameTest, NoMainScreenIsTheOnlyReportedFailure)
{
    install(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}], "mainScreen": null, "windows": null})");
    auto frame = OSDFrame(kBanner);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().domain, kOSDFrameErrorDomain);
    EXPECT_EQ(frame.error().code, int64_t(OSDFrameError::noScreen));

    // A null window list alone is no failure. With no item and no button either, the banner goes
    // to the right edge, 1440 - 352 = 1088, with 24 points left above it.
    install(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}], "windows": null})");
    auto fallback = OSDFrame(kBanner);
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback.value(), CGRectMake(1088, 727, 352, 149));
}

TEST_F(OSDFrameTest, MenuBarWindowMustSitAtTheDisplaysCornerAndBeTheWindowServers)
{
    struct Case {
        const char* name;
        const char* window;
        std::optional<CGFloat> height;
    };
    // Being half a point off the corner is accepted and a whole point is not. The height of 37
    // differs from the status bar's thickness of 24, so a match shows that it was read from the
    // window.
    const Case cases[] = {
        {"at the corner", R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": {"X": 0.5, "Y": -0.5, "Width": 1440, "Height": 37}})", 37},
        {"a point off", R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": {"X": 1, "Y": 0, "Width": 1440, "Height": 37}})", std::nullopt},
        {"another owner", R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Dock", "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1440, "Height": 37}})", std::nullopt},
        {"another level", R"({"kCGWindowLayer": 25, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1440, "Height": 37}})", std::nullopt},
        {"a level that is not a whole number", R"({"kCGWindowLayer": 24.5, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1440, "Height": 37}})", std::nullopt},
        {"no height", R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1440, "Height": 0}})", std::nullopt},
        {"bounds of another kind", R"({"kCGWindowLayer": 24, "kCGWindowOwnerName": "Window Server", "kCGWindowBounds": [0, 0, 1440, 37]})", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The row's window is the only one in the scene, so no other window can supply a height.
        install(scene("", row.window));
        EXPECT_EQ(MenuBarHeight(Screen::mainScreen()), row.height);
    }
}

} // namespace
