// The application controller's theme steps, as the application runs them: the stored accent applied at launch and
// after a factory reset, and from the end of the welcome on whenever the system's colours or display options change.
#include "TNAppController.h"

#include <gtest/gtest.h>

#include "MWAppThemeCenter.h"
#include "QXColor.h"
#include "TNPresetGroupList.h"
#include "ThemeColours.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::appkit::Application;
using platform::appkit::SystemAccent;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {

// A controller whose only services are the application's own two theme steps; every other step only records.
class ThemedController : public ::testing::Test {
protected:
    ThemedController()
    {
        Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        MWAppThemeCenter::sharedCenter().reset();
        SystemAccent::reset();
        SystemAccent::setEffectiveAccent(Color::sRGB(1, 0.3, 0.6), "catalog color Pink");
        const auto services = TNAppController::Launch::application().services;
        TNAppController::Launch launch;
        launch.flags.runningTests = true;
        launch.launchCount = [] { return int64_t(3); };
        launch.versionLaunchedBefore = [] { return true; };
        launch.beginTour = [](std::function<void()> done) { done(); };
        launch.checkPermissions = [](std::function<void()> done) { done(); };
        for (const char* name : {"applySelectedAppColor", "systemColorsApplySelectedAppColor"})
            launch.services[name] = services.at(name);
        controller = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(controller);
        TNPresetGroupList::setSettingsFolder(scratch.path() / "settings");
    }
    ~ThemedController() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        controller->unlockUserInterface();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        SystemAccent::reset();
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        (void)MWAppThemeCenter::sharedCenter().setCurrentTheme(0);
        world.runUntilIdle();
    }

    static void store(int index)
    {
        ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(kSelectedAppColorKey, Value(index)));
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    platform::foundation::testing::ScratchFolder scratch {"theme-controller-test"};
    std::shared_ptr<TNAppController> controller;
};

// The centre's three colours and the toolkit's "accent" are all the option's colour.
void expectApplied(const char* assetName)
{
    SCOPED_TRACE(assetName);
    const Color expected = assetColour(assetName);
    const auto& center = MWAppThemeCenter::sharedCenter();
    ASSERT_TRUE(center.tintColor() && center.lightModeAccent() && center.darkModeAccent());
    EXPECT_EQ(*center.tintColor(), expected);
    EXPECT_EQ(*center.lightModeAccent(), expected);
    EXPECT_EQ(*center.darkModeAccent(), expected);
    EXPECT_FALSE(center.followsSystemAccent());
    const auto accent = QXColor::namedColor("accent");
    ASSERT_TRUE(accent);
    EXPECT_EQ(accent->hexString(), p3HexString(expected));
}

TEST_F(ThemedController, TheStoredAccentIsAppliedAtLaunchAfterAResetAndOnSystemChangesOnceWelcomed)
{
    store(4);
    MWAppThemeCenter::sharedCenter().setFollowSystemAccent(true);
    controller->applicationWillFinishLaunching();
    expectApplied("accentRed");

    // Until the welcome ends, the system's changes leave the theme as it is.
    store(6);
    SystemAccent::postSystemColorsDidChange();
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    expectApplied("accentRed");

    controller->applicationDidFinishWelcoming();
    SystemAccent::postSystemColorsDidChange();
    expectApplied("accentYellow");
    store(2);
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
    expectApplied("accentPurple");

    // The reset clears the stored choice: Match System, here the system's pink, in the light theme.
    store(5);
    ASSERT_TRUE(MWAppThemeCenter::sharedCenter().setCurrentTheme(2));
    ASSERT_TRUE(controller->performFactoryReset().ok());
    EXPECT_EQ(MWAppThemeCenter::sharedCenter().currentTheme(), 0);
    expectApplied("accentPink");
}

} // namespace
