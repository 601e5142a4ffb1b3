// The application's own start-up, and nothing beside it: every markup class its areas register can be made by name,
// and each of its windows opens with its markup laid out and drawn.
#include "TNAppController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "RegisteredMarkupClasses.h"
#include "SettingsWindowController.h"
#include "TNDevicesWindowController.h"
#include "TNQXDevicesWindowModel.h"
#include "TNOutputGroupsWindowController.h"
#include "TNQXMainPopoverState.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Unlike a fixture with every step replaced, this one takes the application's own launch and runs
// both of its launch calls, so the tests see what start-up really registers.
class ApplicationMarkupStart : public ::testing::Test {
protected:
    ApplicationMarkupStart()
    {
        // One screen of 1440 by 900 whose visible part is 24 points lower in height (900 - 876),
        // so window placement does not depend on the machine running the tests.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // The bundle, like the screen above, has to be set before the controller launches, since
        // the launch works with the application's own resources.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNQXMainPopoverState::shared().reload();
        Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        // The application's own launch, its every step as it ships; only the welcome waits on a permission check
        // that never answers, so no engine starts.
        TNAppController::Launch launch = TNAppController::Launch::application();
        launch.flags = {};
        launch.launchCount = [] { return int64_t(3); };
        launch.versionLaunchedBefore = [] { return true; };
        launch.checkPermissions = [](std::function<void()>) { };
        controller = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(controller);
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
    }
    // The queue is drained before the bundle path and the screen are taken away, so that work
    // still waiting from the closed windows finds both in place.
    ~ApplicationMarkupStart() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        platform::appkit::Screen::setScene(nullptr);
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNAppController> controller;
};

// Counts the root as well as everything below it. The comparison yields a bool, which adds 1 for a
// markup view and 0 for any other.
size_t markupViewsIn(View& root)
{
    size_t count = 0;
    vlForViewAndSubviews(root, [&count](View& view) { count += dynamic_cast<QXView*>(&view) != nullptr; });
    return count;
}

// The window as the screen would show it, over a light backdrop (the windows' own background is clear).
platform::graphics::Bitmap pictureOf(const Window& window)
{
    return platform::appkit::pictureOfWindow(window, platform::graphics::Color {0.93, 0.93, 0.95, 1});
}

TEST_F(ApplicationMarkupStart, EveryMarkupClassTheApplicationRegistersIsInstalledByItsStartUp)
{
    // Names are gathered rather than asserted one by one, so a single failure lists every class
    // that is missing.
    std::vector<std::string> missing;
    for (const char* name : kRegisteredMarkupClasses)
        if (!QXIsInfoClassRegistered(name))
            missing.emplace_back(name);
    EXPECT_TRUE(missing.empty()) << "not installed at start-up: " << ::testing::PrintToString(missing);
    // Guards against an empty pass: with a list that had lost its names, both loops would find
    // nothing wrong.
    EXPECT_GE(std::size(kRegisteredMarkupClasses), 70u) << "the sources' registrations were read";
    // Each made by name, as markup naming it makes it.
    std::vector<std::string> refused;
    for (const char* name : kRegisteredMarkupClasses) {
        // The smallest markup that names a class, with no other key, so each class must be able to
        // be made without any property set.
        const auto info = QXInfo::infoWithDictionary(platform::foundation::Value(
            platform::foundation::Dictionary {{"qxClass", platform::foundation::Value(name)}}));
        // Refused means either an error or a success holding no object. The error's message is
        // added to the name; for an empty success the name stands alone.
        if (auto made = vlObjectFromInfo(info, name); !made || !*made)
            refused.push_back(std::string(name) + (made ? "" : ": " + made.error().message));
    }
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
}

TEST_F(ApplicationMarkupStart, EachWindowOfTheApplicationOpensWithItsMarkupDrawn)
{
    controller->showPrefs(nullptr);
    world.runUntilIdle();
    // The shared controller may be null if the action opened nothing; the window is then null as
    // well, and the assertion below stops the test before it is used.
    auto settingsWindow = SettingsWindowController::shared() ? SettingsWindowController::shared()->window() : nullptr;
    ASSERT_TRUE(settingsWindow) << "the settings window is made from the markup the start-up registered";
    EXPECT_EQ(settingsWindow->frame().size.width, 440) << "the settings content's own width, not an empty window's";
    EXPECT_GT(settingsWindow->frame().size.height, 500);

    auto devices = TNDevicesWindowController::create(TNQXDevicesWindowModel::shared());
    auto groups = TNOutputGroupsWindowController::create();
    const std::pair<const char*, std::shared_ptr<TNQXWindowController>> controllers[] = {
        {"TNDevicesWindow", devices}, {"TNOutputGroupsWindow", groups}};
    for (const auto& [key, opened] : controllers) {
        // Loaded from the markup registered under the key before being shown. A failure here ends
        // the test, as the checks below need both windows.
        ASSERT_TRUE(opened->loadWindowFromInfo(QXInfo::infoForKey(key))) << key;
        opened->showWindow(nullptr);
    }
    world.runUntilIdle();
    // The Audio Devices and Output Groups windows show their title and subtitle until their lists come.
    const std::tuple<const char*, std::shared_ptr<Window>, size_t> windows[] = {{"Settings", settingsWindow, 12},
        {"Audio Devices", devices->window(), 3}, {"Output Groups", groups->window(), 3}};
    for (const auto& [title, window, views] : windows) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(window && window->contentView());
        EXPECT_EQ(window->title(), title);
        // Layout is forced first, so that the count and the picture are taken from views in their
        // final places.
        window->contentView()->layoutSubtreeIfNeeded();
        EXPECT_GE(markupViewsIn(*window->contentView()), views) << "the window's markup, not one plain view";
        const auto picture = pictureOf(*window);
        std::set<uint32_t> colours;
        // Every second pixel in each direction, a quarter of the picture, is enough to count
        // colours.
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) {
                const platform::graphics::Pixel pixel = picture.pixel(x, y);
                // Packs the colour into one number, leaving alpha out: red 1, green 2, blue 3
                // gives 0x010203. Red and green are widened before the shift.
                colours.insert(uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue);
            }
        EXPECT_GE(colours.size(), 16u) << "text, controls and fills drawn over the window's background";
        // Pictures are written for a person to look at, and just when the variable names a folder,
        // for example as started-Settings.png. Without it the test leaves no files.
        if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
            EXPECT_TRUE(picture.writePNG(std::filesystem::path(folder) / (std::string("started-") + title + ".png")));
        }
    }
}

} // namespace
