// MenuExtraSearchTests: the search order (candidates on the screen of interest first, the Sound item before the
// Control Center item, menu-bar items never opened) and its deadlines on the virtual clock.
#include "DisplaySceneFixture.h"
#include "MenuExtraSearch.h"
#include "SoundOrControlCenterMenuExtraFrame.h"

#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::Screen;
using Kind = MenuExtraSearch::Result::Kind;

namespace {

// Two screens: the primary 1440 × 900 and one to its right; the menu-bar agent
// (pid 200) and Control Center (pid 301) run.
std::string scene(std::string_view agentChildren, std::string_view controlCenterChildren, std::string_view extra = "")
{
    // `extra` lands between two members of the JSON object, so a non-empty one must end with a
    // comma. Pid 200's tree is listed before pid 301's.
    return std::string(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1},
                                       {"frame": [1440, 0, 1920, 1080], "displayID": 2}],
        "applications": [{"pid": 200, "bundleIdentifier": "com.apple.MenuBarAgent"},
                         {"pid": 301, "bundleIdentifier": "com.apple.controlcenter"}],)")
        + std::string(extra) + R"("accessibility": [{"pid": 200, "children": [)" + std::string(agentChildren)
        + R"(]}, {"pid": 301, "children": [)" + std::string(controlCenterChildren) + "]}]}";
}

// A menu bar across the primary screen's top holding `items`.
std::string bar(std::string_view items, std::string_view id = "bar")
{
    // The bar's position counts down from the primary screen's top-left corner, so y 0 is the top
    // edge. `items` is pasted in as JSON, and several items need commas between them.
    return R"({"id": ")" + std::string(id) + R"(", "AXRole": "AXMenuBar", "AXPosition": [0, 0], "AXSize": [1440, 24], "children": [)"
        + std::string(items) + "]}";
}

constexpr const char* kSoundOnMain = R"({"id": "sound", "AXIdentifier": "com.apple.menuextra.sound",
    "AXPosition": [1290, 0], "AXSize": [36, 24]})";
constexpr const char* kControlCenterOnMain = R"({"id": "cc", "AXIdentifier": "com.apple.menuextra.controlcenter",
    "AXPosition": [1340, 0], "AXSize": [36, 24]})";

class MenuExtraSearchTest : public DisplaySceneFixture { };

TEST_F(MenuExtraSearchTest, SearchOrderOverScenes)
{
    // `withScreen` chooses between the main screen and null as the screen of interest. `frame` is
    // compared only for rows of kind found, so the notFound rows leave it empty.
    struct Case {
        const char* name;
        std::string scene;
        bool withScreen;
        Kind kind;
        CGRect frame;
    };
    // Both prefixes leave the element and its child list open, and each row closes them with "]}"
    // after its items. The second bar lies on the right-hand screen, which spans x 1440 to 3360
    // and, being 1080 high against 900, has its top at 900 - 1080 = -180.
    const std::string barOnMain = R"({"id": "main bar", "AXPosition": [1000, 0], "AXSize": [440, 24], "children": [)";
    const std::string barOnSecond = R"({"id": "second bar", "AXPosition": [2900, -180], "AXSize": [460, 24], "children": [)";
    // Accessibility positions count down from the primary screen's top, while the expected frames
    // count up from its bottom: y = 900 - (top + height). The items at top 0 with height 24 give
    // 876, and the one at -180 gives 900 + 180 - 24 = 1056.
    const Case cases[] = {
        {"the Sound item wins over an earlier Control Center item", scene(bar(kControlCenterOnMain), bar(kSoundOnMain)), true, Kind::found,
            CGRectMake(1290, 876, 36, 24)},
        {"a Sound item without a frame leaves the Control Center item",
            scene(bar(R"({"AXIdentifier": "com.apple.menuextra.sound", "AXPosition": [1, 1]})"), bar(kControlCenterOnMain)), true,
            Kind::found, CGRectMake(1340, 876, 36, 24)},
        {"found in a deeper element",
            scene(barOnMain + R"({"AXRole": "AXGroup", "children": [)" + kSoundOnMain + "]}]}", ""), true, Kind::found,
            CGRectMake(1290, 876, 36, 24)},
        {"the candidate on the screen of interest comes first",
            scene(barOnSecond + R"({"AXIdentifier": "com.apple.menuextra.sound", "AXPosition": [3300, -180],
                "AXSize": [30, 24]}]})", barOnMain + kSoundOnMain + "]}"), true, Kind::found, CGRectMake(1290, 876, 36, 24)},
        {"without a screen the natural order holds",
            scene(barOnSecond + R"({"AXIdentifier": "com.apple.menuextra.sound", "AXPosition": [3300, -180],
                "AXSize": [30, 24]}]})", barOnMain + kSoundOnMain + "]}"), false, Kind::found, CGRectMake(3300, 1056, 30, 24)},
        {"a menu-bar item or application is not opened",
            scene(bar(R"({"AXRole": "AXMenuBarItem", "children": [)" + std::string(kSoundOnMain)
                + R"(]}, {"AXRole": "AXApplication", "children": [)" + kControlCenterOnMain + "]}"), ""), true, Kind::notFound, {}},
        {"no item at all", scene(R"({"AXRole": "AXMenuBar"})", R"({"AXRole": "AXMenuBar"})"), true, Kind::notFound, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        install(row.scene);
        // With the primary screen given, pid 301's bar there is preferred. With null, pid 200's
        // tree keeps its place in front and its item at x 3300 wins. The second argument is the
        // time limit in seconds.
        MenuExtraSearch search(row.withScreen ? Screen::mainScreen() : nullptr, 0.5);
        EXPECT_EQ(search.pids, (std::vector<pid_t> {200, 301}));
        MenuExtraSearch::Result result = search.run();
        EXPECT_EQ(result.kind, row.kind);
        if (row.kind == Kind::found) {
            EXPECT_EQ(result.frame, row.frame);
        }
    }
}

TEST_F(MenuExtraSearchTest, MenuBarItemsThatAreNotSoughtAreNeverOpened)
{
    // The clock comes first and the item that ends the search sits in the other process's bar, so
    // the search has to pass the clock. A read of "clock" shows that it was visited, and no read
    // of "inside" shows that its children were not searched.
    install(scene(bar(R"({"id": "clock", "AXRole": "AXMenuBarItem", "children": [{"id": "inside"}]})"), bar(kControlCenterOnMain)));
    EXPECT_EQ(MenuExtraSearch(Screen::mainScreen(), 0.5).run().kind, Kind::found);
    EXPECT_TRUE(wasRead("clock"));
    EXPECT_FALSE(wasRead("inside"));
}

TEST_F(MenuExtraSearchTest, WithoutTheProcessesNothingIsFoundAtOnce)
{
    install(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}],
        "applications": [{"pid": 5, "bundleIdentifier": "com.example.other"}]})");
    // The clock is virtual and slow reads move it on, so an unchanged time shows that the search
    // neither waited nor read anything slow.
    auto start = m_world.now();
    MenuExtraSearch search(Screen::mainScreen(), 0.5);
    EXPECT_TRUE(search.pids.empty());
    EXPECT_EQ(search.run().kind, Kind::notFound);
    EXPECT_EQ(m_world.now(), start);
    auto frame = SoundOrControlCenterMenuExtraFrame(Screen::mainScreen());
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().code, int64_t(OSDFrameError::noControlCenter));
}

TEST_F(MenuExtraSearchTest, SlowTreesTimeOutAfterTheCandidateInProgress)
{
    // Each read takes 0.2 s: ordering the two candidates reads their frames
    // (0.8 s), which is past the half-second deadline already, so the first
    // candidate is searched and the search ends.
    install(scene(R"({"id": "first", "latency": 0.2, "AXPosition": [1000, 0], "AXSize": [100, 24], "children": [{"id": "a"}]},
                     {"id": "second", "latency": 0.2, "AXPosition": [1100, 0], "AXSize": [100, 24], "children": [)"
            + std::string(kSoundOnMain) + "]}",
        ""));
    auto start = m_world.now();
    MenuExtraSearch search(Screen::mainScreen(), 0.5);
    EXPECT_EQ(search.run().kind, Kind::timedOut);
    EXPECT_TRUE(wasRead("first"));
    // The Sound item sits under the second candidate, so leaving it unread shows that the search
    // stopped between the two.
    EXPECT_FALSE(wasRead("sound"));
    // Ordering takes 0.8 s, and the first candidate's identifier, role and children reads add
    // about 0.6 s, which makes some 1.4 s. Searching the second candidate as well would reach the
    // bound.
    EXPECT_LT(m_world.now() - start, 2s);

    // The slow tree gives the same error code as the test where neither process runs, so a caller
    // cannot tell the two cases apart by the code.
    auto frame = SoundOrControlCenterMenuExtraFrame(Screen::mainScreen());
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().code, int64_t(OSDFrameError::noControlCenter));

    // With time enough, the same tree gives the item.
    EXPECT_EQ(MenuExtraSearch(Screen::mainScreen(), 3.0).run().kind, Kind::found);
}

TEST_F(MenuExtraSearchTest, StalledReadsGiveUpAtTheMessagingTimeout)
{
    install(scene(bar(R"({"id": "stalled", "latency": 5, "AXIdentifier": "com.apple.menuextra.sound"})"), ""));
    auto start = m_world.now();
    // Three reads cut off at 0.25 s make 0.75 s: past the half-second limit, hence timedOut, yet
    // within the second allowed below. Waiting out a single full reply would take 5 s.
    EXPECT_EQ(MenuExtraSearch(Screen::mainScreen(), 0.5).run().kind, Kind::timedOut);
    // Its identifier, role and children reads give up at 0.25 s each; the
    // deadline is compared after the candidate.
    EXPECT_LE(m_world.now() - start, 1s);
}

} // namespace
