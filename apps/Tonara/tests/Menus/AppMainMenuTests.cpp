// AppMainMenuTests: the application menu by the interface lock and the Option key, the check that reads Option again
// when it runs, the Help submenu, the rows' actions through the controller, Audio MIDI Setup and the Sound settings,
// and the support folder that cannot be had: its alert and the exit status.
#include "AppMainMenu.h"

#include <gtest/gtest.h>

#include "AppMenusTesting.h"
#include "StatusButtonAlternateMenu.h"
#include "TNQXTitleBarMarkup.h"
#include "TNQXDevicesWindowModel.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/System/RunningApplicationsList.h"

using namespace app_menus_test;
using Rows = std::vector<std::string>;

TEST_F(AppMenusTest, TheMainMenuFollowsTheLockAndTheOptionKey)
{
    struct Case {
        bool locked;
        bool option;
        Rows rows;
    };
    const Case cases[] = {
        {false, false, {"Settings…  , ⌘", "Permissions…", "---", "Audio Devices  d ⇧⌘", "Output Groups  g ⇧⌘", "Alerts", "---", "Help",
            "Check for Updates…", "About Tonara", "---", "Quit Tonara  q ⌘"}},
        {false, true, {"Settings…  , ⌘", "Permissions…", "---", "Audio Devices  d ⇧⌘", "Output Groups  g ⇧⌘", "Alerts", "---", "Help",
            "Check for News…", "About Tonara", "---", "Quit Tonara  q ⌘"}},
        {true, false, {"Settings…  , ⌘", "Permissions…  off", "---", "Audio Devices  d ⇧⌘  off", "Output Groups  g ⇧⌘  off", "Alerts",
            "---", "Help", "Check for Updates…", "About Tonara", "---", "Quit Tonara  q ⌘"}},
        {true, true, {"Settings…  , ⌘", "Permissions…  off", "---", "Audio Devices  d ⇧⌘  off", "Output Groups  g ⇧⌘  off", "Alerts",
            "---", "Help", "Check for News…", "About Tonara", "---", "Quit Tonara  q ⌘"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.locked ? "locked" : "unlocked") + (test.option ? ", Option" : ""));
        if (test.locked)
            controller->lockUserInterface();
        else
            controller->unlockUserInterface();
        holdOption(test.option);
        EXPECT_EQ(rowsOf([] { return AppMainMenu().view(); }), test.rows);
    }
}

TEST_F(AppMenusTest, ThePopoversOptionsButtonShowsTheApplicationMenuOnceInstalled)
{
    TNQXTitleBarMarkup::optionsMenu() = nullptr;
    installApplicationMenus();
    ASSERT_TRUE(TNQXTitleBarMarkup::optionsMenu());
    const Rows options = rowsOf([] { return std::dynamic_pointer_cast<const MenuView>(TNQXTitleBarMarkup::optionsMenu()()); });
    EXPECT_EQ(options, rowsOf([] { return AppMainMenu().view(); }));
    EXPECT_EQ(options.back(), "Quit Tonara  q ⌘");
    TNQXTitleBarMarkup::optionsMenu() = nullptr;
}

TEST_F(AppMenusTest, TheCheckReadsOptionAgainWhenItRuns)
{
    holdOption(true);
    rowsOf([] { return AppMainMenu().view(); });
    holdOption(false);
    choose("Check for News…");
    holdOption(true);
    rowsOf([] { return AppMainMenu().view(); });
    choose("Check for News…");
    EXPECT_EQ(controller->windowOpenerCalls(), (Rows {"checkForUpdate:", "checkForDeveloperNews:"}));
}

TEST_F(AppMenusTest, TheHelpMenuEndsWithUninstallingAndItsReinstallAlternate)
{
    const Rows help = rowsOf([] { return AppMainMenu::helpMenu(); });
    ASSERT_GE(help.size(), 4u);
    const Rows tail(help.end() - 4, help.end());
    EXPECT_EQ(tail, (Rows {"Guidewell", "---", "Uninstall Tonara…", "Reinstall ORB…  alternate"}));
    auto reinstall = built->itemWithTitle("Reinstall ORB…");
    ASSERT_TRUE(reinstall);
    EXPECT_EQ(reinstall->keyEquivalentModifierMask(), platform::appkit::kEventModifierFlagOption);
}

TEST_F(AppMenusTest, RowsReachTheController)
{
    rowsOf([] { return AppMainMenu().view(); });
    choose("Settings…");
    TNQXDevicesWindowModel::shared()->setSelectedDeviceID("none");
    choose("Audio Devices");
    choose("Output Groups");
    const Rows calls = controller->windowOpenerCalls();
    EXPECT_EQ(calls, (Rows {"showPrefs:", "showGroupsWindowWithFocusing: "}));
    // The Audio Devices window opens on the system output.
    const std::string selected = TNQXDevicesWindowModel::shared()->selectedDeviceID();
    EXPECT_NE(selected.find("BuiltIn"), std::string::npos) << selected;
}

TEST_F(AppMenusTest, AudioMIDISetupRunningTwiceHasTheFirstActivated)
{
    using platform::system::RunningApplication;
    auto running = std::make_shared<platform::system::RunningApplicationsList>();
    platform::system::RunningApplications::setShared(running);
    running->setApplications({RunningApplication {.pid = 4101, .bundleIdentifier = "com.apple.audio.AudioMIDISetup"},
        RunningApplication {.pid = 4102, .bundleIdentifier = "com.apple.audio.AudioMIDISetup"}});
    auto& workspace = platform::appkit::Workspace::shared();
    const auto url = platform::foundation::URL::fileURL("/Applications/Utilities/Audio MIDI Setup.app");
    workspace.setApplicationURL("com.apple.audio.AudioMIDISetup", url);

    controller->openAudioMIDISetup();
    const auto requests = platform::appkit::RunningApplication::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().pid, 4101);
    EXPECT_TRUE(workspace.openedApplications().empty());

    // Not running: opened and activated; unknown to the system: nothing.
    running->setApplications({});
    controller->openAudioMIDISetup();
    EXPECT_EQ(workspace.openedApplications(), (std::vector<platform::appkit::Workspace::ApplicationOpening> {{url, true}}));
    workspace.setApplicationURL("com.apple.audio.AudioMIDISetup", std::nullopt);
    controller->openAudioMIDISetup();
    EXPECT_EQ(workspace.openedApplications().size(), 1u);
    platform::system::RunningApplications::setShared(nullptr);

    platform::appkit::resetOpenedURLs();
    controller->openSystemSettings();
    ASSERT_EQ(platform::appkit::openedURLs().size(), 1u);
    EXPECT_EQ(platform::appkit::openedURLs().front().absoluteString(), "x-apple.systempreferences:com.apple.Sound-Settings.extension");
}

TEST_F(AppMenusTest, AMissingSupportFolderSaysSoAndNeverExitsAsASuccess)
{
    struct Case {
        std::optional<platform::Error> error;
        std::string informative;
        int status;
    };
    const std::string contact = "Please contact Vel Mora Support for further assistance.";
    const Case cases[] = {
        {platform::Error {"NSCocoaErrorDomain", 513, "Permission denied"}, contact + "\n\nError Code: 513 Permission denied", 1},
        {platform::Error {"NSCocoaErrorDomain", 256, "Unknown"}, contact + "\n\nError Code: 256 Unknown", 1},
        {platform::Error {"NSPOSIXErrorDomain", 0, "Odd"}, contact + "\n\nError Code: 0 Odd", 1},
        {platform::Error {"NSPOSIXErrorDomain", 13, "Permission denied"}, contact + "\n\nError Code: 13 Permission denied", 13},
        {std::nullopt, contact, 255},
    };
    std::vector<int> exits;
    TNAppController::setProcessExitForTesting([&exits](int status) { exits.push_back(status); });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.informative);
        platform::appkit::Application::shared().reset();
        exits.clear();
        TNAppController::setApplicationSupportFailureForTesting(test.error);
        if (std::optional<std::optional<platform::Error>> failure = TNAppController::applicationSupportFailure())
            TNAppController::applicationSupportFolderFailed(*failure);
        const auto alerts = platform::appkit::Application::shared().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front().style, "critical");
        EXPECT_EQ(alerts.front().messageText, "Application Directory Initializing Failed");
        EXPECT_EQ(alerts.front().informativeText, test.informative);
        EXPECT_EQ(alerts.front().buttons, Rows {"Quit"});
        EXPECT_EQ(exits, std::vector<int> {test.status});
    }
    TNAppController::setApplicationSupportFailureForTesting(std::nullopt);
    TNAppController::setProcessExitForTesting(nullptr);
    EXPECT_FALSE(TNAppController::applicationSupportFailure()) << "the scratch folder can be made";
}
