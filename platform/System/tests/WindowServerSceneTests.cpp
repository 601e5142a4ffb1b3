// WindowServerSceneTests: scene files read and refused, the display and window-list answers drawn from them,
// and the private space functions present or absent.
#include "platform/System/Displays.h"
#include "platform/System/RunningApplications.h"
#include "platform/System/WindowList.h"
#include "platform/System/WindowServerScene.h"
#include "platform/System/WindowServerSpaces.h"

#include <gtest/gtest.h>

using platform::foundation::Value;
using platform::system::WindowServerScene;

namespace {

// Reads JSON scenes into WindowServerScene and checks the display, window-list, application and
// space answers drawn from the current one. Tests of answers make a scene current first, mostly
// through install, and then call the public functions; tests of refusals stop at the read and look
// at the error. The current scene is shared by the whole process, each install replaces the one
// before, and TearDown clears it so that no scene reaches the next test.
class WindowServerSceneTest : public ::testing::Test {
protected:
    void TearDown() override { WindowServerScene::setCurrent(nullptr); }

    // A failed ASSERT_TRUE returns from install alone: the calling test goes on, with whatever
    // scene was current before.
    static void install(std::string_view text)
    {
        auto scene = WindowServerScene::read(text);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        WindowServerScene::setCurrent(std::make_shared<WindowServerScene>(scene.value()));
    }
};

TEST_F(WindowServerSceneTest, SampleScenesReadWithTheirScreensAndApplications)
{
    auto laptop = WindowServerScene::readFile(TONARA_SCENES_DIR "/laptop.json");
    ASSERT_TRUE(laptop.ok()) << laptop.error().message;
    ASSERT_EQ(laptop.value().screens.size(), 1u);
    // Scene frames count y upward from the bottom, so a visible frame from 0 to 876 leaves out the
    // top 24 of the 900 high screen.
    EXPECT_EQ(laptop.value().screens[0].visibleFrame, CGRectMake(0, 0, 1440, 876));
    EXPECT_EQ(laptop.value().screens[0].displayID, 1u);
    // mainScreen is an index into screens, not a display number: here it is 0 while that screen's
    // displayID is 1.
    EXPECT_EQ(laptop.value().mainScreen, 0u);
    EXPECT_EQ(laptop.value().frontmostApplication, 520);
    EXPECT_EQ(laptop.value().primaryHeight(), 900);
    // The accessibility trees are keyed by process id, and the check then walks to the first child
    // of the first child.
    ASSERT_EQ(laptop.value().accessibility.count(301), 1u);
    EXPECT_EQ(laptop.value().accessibility.at(301)->children.at(0)->children.at(0)->name, "sound");

    auto twoDisplays = WindowServerScene::readFile(TONARA_SCENES_DIR "/two-displays-full-screen.json");
    ASSERT_TRUE(twoDisplays.ok()) << twoDisplays.error().message;
    EXPECT_EQ(twoDisplays.value().mainScreen, 1u);

    // RunningApplications answers from the current scene, so the scene that was read has to be
    // made current before asking.
    WindowServerScene::setCurrent(std::make_shared<WindowServerScene>(laptop.value()));
    auto applications = platform::system::RunningApplications::shared()->applications();
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].bundleIdentifier, "com.apple.controlcenter");
}

// Each text has one fault, and the message must point to it by path, with indexes for array items,
// so that the author of a long scene can find the spot. Messages are matched as substrings. An
// unknown key is an error, so a misspelt "screen" cannot pass as a scene without screens.
TEST_F(WindowServerSceneTest, BadScenesAreRefusedNamingThePath)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Several rows sit just outside a range. With one screen the valid mainScreen is 0, so 1 is
    // refused, and with no screens even 0 is. A width of 1e300 is a valid JSON number but still
    // too large for a frame.
    const Case cases[] = {
        {"[]", "scene: expected an object"},
        {R"({"screen": []})", "unknown key \"screen\""},
        {R"({"screens": [{"visibleFrame": [0, 0, 1, 1]}]})", "scene.screens[0]: a screen needs a frame"},
        {R"({"screens": [{"frame": [0, 0, -5, 1]}]})", "scene.screens[0].frame: expected a rectangle"},
        {R"({"screens": [{"frame": [0, 0, 1e300, 1]}]})", "scene.screens[0].frame[2]: expected a number"},
        {R"({"screens": [{"frame": [0, 0, 1, 1], "uuid": "nope"}]})", "scene.screens[0].uuid: expected a UUID"},
        {R"({"screens": [{"frame": [0, 0, 1, 1], "maximumFramesPerSecond": 90}]})",
            "scene.screens[0].maximumFramesPerSecond: a display runs at 60 or 120 frames per second"},
        {R"({"screens": [{"frame": [0, 0, 1, 1]}], "mainScreen": 1})", "scene.mainScreen: expected a number"},
        {R"({"mainScreen": 0})", "scene.mainScreen: there are no screens"},
        {R"({"frontmostApplication": 1.5})", "scene.frontmostApplication: expected an integer"},
        {R"({"accessibility": [{"pid": 3}, {"pid": 3}]})", "scene.accessibility[1]: a second tree for pid 3"},
        {R"({"accessibility": [{"pid": 3, "children": [{"AXRole": ["x"]}]}]})",
            "scene.accessibility[0].children[0].AXRole: expected a string, number or boolean"},
        {R"({"accessibility": [{"pid": 3, "children": [{"role": "x"}]}]})", "unknown key \"role\""},
        {R"({"accessibility": [{"pid": 3, "latency": 61}]})", "scene.accessibility[0].latency: expected a number"},
        {"{\"screens\": [", "the scene is not JSON"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        auto scene = WindowServerScene::read(row.text);
        ASSERT_FALSE(scene.ok());
        EXPECT_NE(scene.error().message.find(row.message), std::string::npos) << scene.error().message;
    }
}

TEST_F(WindowServerSceneTest, DeeplyNestedTreesAndLongTextsAreRefused)
{
    // Builds kMaxTreeDepth + 2 nested nodes below a first child, then closes every bracket. The
    // text is well-formed JSON, so the refusal has to come from its depth and not from its syntax.
    std::string deep = R"({"accessibility": [{"pid": 3, "children": [)";
    for (size_t level = 0; level < WindowServerScene::kMaxTreeDepth + 2; ++level)
        deep += R"({"children": [)";
    for (size_t level = 0; level < WindowServerScene::kMaxTreeDepth + 2; ++level)
        deep += "]}";
    deep += "]}]}";
    auto scene = WindowServerScene::read(deep);
    ASSERT_FALSE(scene.ok());
    EXPECT_NE(scene.error().message.find("nested deeper"), std::string::npos);
    EXPECT_FALSE(WindowServerScene::read(std::string(WindowServerScene::kMaxTextSize + 1, ' ')).ok());
}

TEST_F(WindowServerSceneTest, DisplaysAreScreensWithNumbersInTopLeftCoordinates)
{
    // The third screen has no displayID, so it is a screen but has no number to be asked for by.
    install(R"({"screens": [
        {"frame": [0, 0, 1440, 900], "displayID": 1, "uuid": "37d8832a-2d66-02ca-b9f7-8f30a301b230"},
        {"frame": [1440, 200, 1920, 1080], "displayID": 7},
        {"frame": [0, 900, 800, 600]}]})");
    EXPECT_EQ(CGMainDisplayID(), 1u);
    EXPECT_EQ(CGDisplayBounds(1), CGRectMake(0, 0, 1440, 900));
    // Display coordinates count y down from the top of the primary screen, so a frame is flipped
    // by its upper edge: 900 - (200 + 1080) = -380. The primary screen itself stays at 0.
    EXPECT_EQ(CGDisplayBounds(7), CGRectMake(1440, -380, 1920, 1080));
    // An unknown display number gives an empty rectangle, not an error.
    EXPECT_EQ(CGDisplayBounds(9), CGRectZero);
    ASSERT_TRUE(CGDisplayCreateUUIDFromDisplayID(1));
    // The identifier is written in lower case in the scene and comes back in upper case, so a
    // comparison with scene text must allow for that. Display 7 was given none and yields null.
    EXPECT_EQ(CGDisplayCreateUUIDFromDisplayID(1)->uuidString(), "37D8832A-2D66-02CA-B9F7-8F30A301B230");
    EXPECT_FALSE(CGDisplayCreateUUIDFromDisplayID(7));
}

TEST_F(WindowServerSceneTest, WindowListFiltersOffScreenWindowsAndDesktopElements)
{
    // Taken from the same function that callers use, so the scene's desktop window stays on the
    // desktop level even if that number changes.
    const std::string desktop = std::to_string(CGWindowLevelForKey(kCGDesktopWindowLevelKey));
    install(R"({"windows": [
        {"kCGWindowNumber": 1, "kCGWindowLayer": 24},
        {"kCGWindowNumber": 2, "kCGWindowLayer": 0, "kCGWindowIsOnscreen": false},
        {"kCGWindowNumber": 3, "kCGWindowLayer": )" + desktop + R"(}]})");
    auto numbers = [](CGWindowListOption option) {
        std::vector<int64_t> numbers;
        auto list = CGWindowListCopyWindowInfo(option, kCGNullWindowID);
        for (const Value& info : *list->array())
            numbers.push_back(info.find(kCGWindowNumber)->integerValue().value());
        return numbers;
    };
    // Window 2 is the one marked off screen. Windows 1 and 3 do not have the key and count as on
    // screen.
    EXPECT_EQ(numbers(kCGWindowListOptionAll), (std::vector<int64_t> {1, 2, 3}));
    EXPECT_EQ(numbers(kCGWindowListOptionOnScreenOnly), (std::vector<int64_t> {1, 3}));
    // Options combine as bits: window 2 goes for being off screen, window 3 for its desktop level,
    // and window 1 remains.
    EXPECT_EQ(numbers(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements), (std::vector<int64_t> {1}));
    EXPECT_EQ(CGWindowLevelForKey(kCGMainMenuWindowLevelKey), 24);
    EXPECT_GT(CGWindowLevelForKey(kCGDraggingWindowLevelKey), CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey)) << "drags float over menus";
}

TEST_F(WindowServerSceneTest, WindowListIncludingAWindowHoldsThatWindowAlone)
{
    install(R"({"windows": [
        {"kCGWindowNumber": 1, "kCGWindowLayer": 24},
        {"kCGWindowNumber": 2, "kCGWindowLayer": 0, "kCGWindowBounds": {"X": 10, "Y": 20, "Width": 300, "Height": 200}}]})");
    // With this option the second argument picks the window to return; in the calls above it is
    // the null window.
    auto two = CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, 2);
    ASSERT_TRUE(two && two->array());
    ASSERT_EQ(two->array()->size(), 1u);
    EXPECT_EQ((*two->array())[0].find(kCGWindowNumber)->integerValue(), 2);
    // An unknown window gives an empty list, while the unsupported combination below gives null,
    // so callers must tell the two apart.
    auto unknown = CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, 9);
    ASSERT_TRUE(unknown && unknown->array());
    EXPECT_TRUE(unknown->array()->empty());
    // Other options with a relative window are not offered.
    EXPECT_FALSE(CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, 2));
}

TEST_F(WindowServerSceneTest, WindowListCanBeMissingOrMalformed)
{
    // A null "windows" stands for a window server that gives no list at all, which differs from a
    // list with no windows.
    install(R"({"windows": null})");
    EXPECT_FALSE(CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID));
    // Malformed entries are neither refused by the reader nor removed by the on-screen filter: the
    // bare 1 comes out first, as written. This lets a test hand broken data to code that reads the
    // list.
    install(R"({"windows": [1, {"kCGWindowLayer": 0}]})");
    auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list->at(0), Value(1));
    // The same holds for the whole value: a string in place of the array is returned unchanged.
    install(R"({"windows": "none"})");
    EXPECT_EQ(*CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID), Value("none"));
}

TEST_F(WindowServerSceneTest, SpaceFunctionsAreFoundByNameUnlessTheSceneLacksThem)
{
    install(R"({"managedDisplaySpaces": [{"Display Identifier": "Main", "Current Space": {"type": 4}}]})");
    // The lookup gives one general pointer type for every name, so the cast must name the
    // signature that belongs to that function.
    auto connection = reinterpret_cast<CGSMainConnectionIDFunction>(platform::system::lookUpWindowServerFunction("CGSMainConnectionID"));
    auto copySpaces = reinterpret_cast<CGSCopyManagedDisplaySpacesFunction>(
        platform::system::lookUpWindowServerFunction("CGSCopyManagedDisplaySpaces"));
    ASSERT_TRUE(connection && copySpaces);
    auto spaces = copySpaces(connection());
    ASSERT_TRUE(spaces);
    EXPECT_EQ(*spaces->at(0)->find("Display Identifier"), Value("Main"));
    // The spaces are given out for the main connection's own number; any other, here one higher,
    // gets null.
    EXPECT_FALSE(copySpaces(connection() + 1));
    EXPECT_FALSE(platform::system::lookUpWindowServerFunction("CGSUnknown"));

    // When this key is present it is the full list of functions that can be found, so the one left
    // out is missing. The first scene had no such key and offered both.
    install(R"({"windowServerFunctions": ["CGSMainConnectionID"]})");
    EXPECT_TRUE(platform::system::lookUpWindowServerFunction("CGSMainConnectionID"));
    EXPECT_FALSE(platform::system::lookUpWindowServerFunction("CGSCopyManagedDisplaySpaces"));
}

} // namespace
