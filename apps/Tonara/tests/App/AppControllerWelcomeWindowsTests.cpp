// The controller's windows that set the application up and take it away: the tour from the bundle's configuration,
// the permissions window at the permission asked for, and the driver manager's uninstall and reinstall windows.
#include "TNAppController.h"
#include "TNApplicationPolicies.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "CYPermissionsManager.h"
#include "GWWindowController.h"
#include "MWPreferences.h"
#include "ORBManager.h"
#include "ORBManagerWindow.h"
#include "ScriptedInstallerSide.h"
#include "TNWindowKinds.h"
#include "HDXAudioPolicies.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/AccessibilityTrust.h"

using platform::appkit::Application;
using platform::appkit::Window;

namespace {

namespace fs = std::filesystem;

// Runs the controller's set-up and take-away windows against a scripted installer side, scratch
// settings and a simulated world. Each test opens a window through the controller, ends it by a
// button click or by letting the world run, and reads the result from the shared objects. Those
// objects belong to the process, so the fixture puts them in a known state before a test and puts
// them back afterwards. Checks made right after a call see only its immediate effects; whatever
// was queued needs the world to run first.
class WelcomeWindows : public ::testing::Test {
protected:
    WelcomeWindows()
    {
        // The main popover's persisted state, read from this test's own settings.
        TNQXMainPopoverState::shared().reload();
        // The popover shows the shared main model: one of the test's own, not one over the user's settings.
        TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
        Application::shared().reset();
        // Counts terminations, so a test can go on after the application has asked to quit and
        // check how often it did. The lambda holds a plain `this`, so it must not run once the
        // fixture is gone.
        Application::shared().setTerminateHook([this] { ++terminated; });
        ORBManager::shared().reset();
        ORBManager::shared().setInstallerSide(installer);
        // Made after the popover state, the main model and the installer side are in place, so the
        // controller can't meet those of an earlier test.
        controller = std::make_shared<TNAppController>(TNAppController::Launch {});
        Application::shared().setDelegate(controller);
    }
    ~WelcomeWindows() override
    {
        TNQXMainModel::resetSharedForTesting();
        platform::system::AccessibilityTrust::shared().setTrusted(trustedBefore);
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        ORBManager::shared().reset();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        // Runs last, while the members still exist, so work queued by closing the windows finishes
        // here and does not leak into the next test.
        world.runUntilIdle();
    }

    // A bundle whose resources hold the tour's configuration (none: no such file).
    void bundleWithTour(const std::optional<std::string>& config)
    {
        const fs::path root = scratch.path() / "Tonara.app";
        // One test may call this twice; clearing the folder keeps the first configuration from
        // answering for the second, and makes "none" really mean no file.
        fs::remove_all(root);
        fs::create_directories(root / "Contents" / "Resources" / "Tour");
        // Binary mode writes the bytes as given, which the test with malformed text depends on.
        if (config)
            std::ofstream(root / "Contents" / "Resources" / "Tour" / "config.json", std::ios::binary) << *config;
        platform::foundation::Bundle::setMainBundlePath(root);
    }

    // The person ends the driver manager's flow: Cancel closes the window; the action's button completes it.
    void finish(ORBManagerState state)
    {
        // The driver manager's window must be up, since the pointer is dereferenced without a
        // check. A state other than `closed` takes the right button.
        ORBManagerWindow& window = *ORBManager::shared().window();
        if (state == ORBManagerState::closed)
            window.leftButton()->performClick();
        else
            window.rightButton()->performClick();
        world.runUntilIdle();
    }

    // Declared ahead of the world and the controller, so it is destroyed after both of them.
    std::shared_ptr<orbmanager::testing::ScriptedInstallerSide> installer = std::make_shared<orbmanager::testing::ScriptedInstallerSide>();

    std::shared_ptr<Window> markedWindow()
    {
        auto window = Window::create(CGRectMake(0, 0, 300, 200));
        window->setOrderedFrontMarked(true);
        window->orderFront();
        return window;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    platform::foundation::testing::ScratchFolder scratch {"welcome-windows"};
    // Read while the members are initialised, before a test can change the trust; the destructor
    // writes it back.
    const bool trustedBefore = platform::system::AccessibilityTrust::shared().isProcessTrusted();
    std::shared_ptr<TNAppController> controller;
    int terminated = 0;
};

// The last two rows make the same call and differ only in the grant: with Accessibility granted
// the focus is 7, without it the focus is 4, the Accessibility permission's own number.
TEST_F(WelcomeWindows, EachPermissionsWindowOpensInFrontAtItsPermissionAndTheNetworkOneAsksForAccessibilityFirst)
{
    struct Case {
        const char* what;
        std::function<void()> open;
        bool accessibilityGranted;
        // None means that the window opens without pointing at one permission.
        std::optional<int> focused;
    };
    const Case cases[] = {
        {"all permissions", [&] { controller->showPermissionsWindow(); }, true, std::nullopt},
        {"Bluetooth", [&] { controller->showPermissionsWindowForBluetoothPermission(); }, true, 5},
        {"Accessibility", [&] { controller->showPermissionsWindowForAccessibilityPermission(); }, true, 4},
        {"Local Network", [&] { controller->showPermissionsWindowForNetworkPermission(); }, true, 7},
        {"Local Network before Accessibility", [&] { controller->showPermissionsWindowForNetworkPermission(); }, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::system::AccessibilityTrust::shared().setTrusted(c.accessibilityGranted);
        // Starting inactive makes the last check of the row meaningful: only the opening can have
        // made the application active again.
        Application::shared().deactivate();
        c.open();
        world.runUntilIdle();
        // Nothing closes the window between rows, so the focus checked here must be this row's and
        // not what the row before left.
        const auto window = controller->permissionsManager()->window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->focusedType(), c.focused);
        EXPECT_TRUE(Application::shared().isActive());
    }
    EXPECT_EQ(controller->permissionsManager(), controller->permissionsManager()) << "made once";
    std::vector<int> kinds;
    for (const auto& permission : controller->permissionsManager()->permissions())
        kinds.push_back(permission->type);
    std::vector<int> listed;
    for (const auto& permission : TNApplicationPolicies().systemPermissions())
        listed.push_back(permission->type);
    // Compares the vectors element by element, so a permission in another place or listed twice
    // fails as well as a missing one.
    EXPECT_EQ(kinds, listed) << "the policies' permissions";
}

TEST_F(WelcomeWindows, TheTourComesFromTheBundlesConfigurationAndHidesThePopoverFirst)
{
    // The configuration names itself as the tour's one page, so the page is there.
    const std::string config = R"({"path": ["Tour/config.json"], "title": "Bienvenue à Tonara"})";
    bundleWithTour(config);
    const auto& popover = controller->mainPopover();
    // Shown first, so that the hidden state checked below is the work of `showGuidewell`.
    popover->show(true);
    controller->showGuidewell();
    EXPECT_FALSE(popover->isShown());
    // Compared with what the window class allows and not with `true`, so the check holds where
    // animation is switched off.
    EXPECT_EQ(popover->animatesHide(), TNQXMarkupPopoverWindow::animationAllowed()) << "asked to animate";
    const auto& tour = controller->guidewellController();
    ASSERT_TRUE(tour->configuration());
    const auto* title = tour->configuration()->find(std::string_view("title"));
    ASSERT_TRUE(title && title->string());
    EXPECT_EQ(*title->string(), "Bienvenue à Tonara");
    ASSERT_EQ(tour->loads().size(), 1u);
    EXPECT_EQ(tour->loads()[0].filename(), "config.json");
    EXPECT_TRUE(tour->window()->isVisible()) << "the tour stays for the person";
    EXPECT_EQ(controller->guidewellController(), tour) << "made once";

    // The byte C3 opens a two-byte UTF-8 sequence and needs a continuation byte from 80 to BF; 28
    // is a plain "(", so the text is malformed although its JSON structure is complete.
    bundleWithTour("{\"title\": \"\xC3\x28\"}");
    ASSERT_FALSE(TNAppController::tourConfiguration().ok());
    EXPECT_NE(TNAppController::tourConfiguration().error().message.find("not UTF-8"), std::string::npos);
}

TEST_F(WelcomeWindows, AMissingTourConfigurationStopsTheProcessNamingTheController)
{
    // In this style the child process runs the test again from its start, so the fixture and the
    // bundle set up below are built in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bundleWithTour(std::nullopt);
    EXPECT_DEATH((void)controller->guidewellController(), "TNAppController: the tour configuration Tour/config.json");
}

TEST_F(WelcomeWindows, AnUninstallClearsTheWindowsAndLocksThenEndsAsTheDriverManagerSays)
{
    struct Case {
        const char* what;
        bool reinstalling;
        ORBManagerState state;
        // `unlocked` and `quits` are separate because a completed reinstall does neither: the
        // interface stays locked and the process keeps running.
        bool unlocked;
        bool quits;
    };
    const Case cases[] = {
        {"uninstall cancelled", false, ORBManagerState::closed, true, false},
        {"uninstall completed", false, ORBManagerState::completed, false, true},
        {"reinstall cancelled", true, ORBManagerState::closed, true, false},
        {"reinstall completed, window still up", true, ORBManagerState::completed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 7 and "3.2" differ from the 0 and "0" that a completed uninstall leaves, so the checks
        // at the end can tell cleared preferences from untouched ones.
        ASSERT_TRUE(MWPreferences::sharedPrefs()->setLaunchCount(7).ok());
        ASSERT_TRUE(MWPreferences::sharedPrefs()->setVersionHighestLaunched("3.2").ok());
        terminated = 0;
        auto other = markedWindow();
        auto effect = QXPopover::make();
        effect->setOrderedFrontMarked(true);
        effect->show();
        const auto& popover = controller->mainPopover();
        popover->setOrderedFrontMarked(true);
        // Pinned beforehand, so finding it torn off below proves that the uninstall changed the
        // state.
        popover->setState(QXPopover::kStatePinned);
        popover->show(false);
        Application::shared().deactivate();
        // The controller is shared by the rows, so its count of shows keeps growing; only the
        // difference from here belongs to this row.
        const int shows = controller->mainPopoverShows();

        controller->showUninstallWindowWithIsReinstalling(c.reinstalling);
        EXPECT_FALSE(other->isVisible()) << "closed";
        EXPECT_FALSE(effect->isShown());
        EXPECT_FALSE(effect->isVisible());
        EXPECT_FALSE(popover->isShown()) << "the pinned popover hidden at once";
        EXPECT_FALSE(popover->animatesHide()) << "at once";
        EXPECT_EQ(popover->state(), QXPopover::kStateTornOff);
        EXPECT_FALSE(popover->mainState().isShown());
        EXPECT_TRUE(controller->userInterfaceLocked());
        ASSERT_TRUE(ORBManager::shared().window());
        ASSERT_TRUE(ORBManager::shared().window()->hasCompletion());
        EXPECT_EQ(ORBManager::shared().window()->window()->title(),
            ORBManagerWindow::applicationName() + (c.reinstalling ? " ORB Reinstaller" : " Uninstaller"));
        EXPECT_EQ(ORBManager::shared().window()->window()->windowControllerTypeName(), TNDriverManagerWindowControllerType);

        EXPECT_TRUE(Application::shared().isActive()) << "the driver manager's page brings the application forward";
        // Deactivated a second time, because the driver manager has just activated the
        // application; after a cancel the popover must come back without doing so again.
        Application::shared().deactivate();
        finish(c.state);
        EXPECT_EQ(controller->userInterfaceLocked(), !c.unlocked);
        EXPECT_EQ(controller->mainPopoverShows() - shows, c.unlocked ? 1 : 0);
        if (c.unlocked) {
            EXPECT_FALSE(Application::shared().isActive()) << "shown without activating";
        }
        EXPECT_EQ(terminated, c.quits ? 1 : 0);
        EXPECT_EQ(MWPreferences::sharedPrefs()->launchCount(), c.quits ? 0 : 7);
        EXPECT_EQ(MWPreferences::sharedPrefs()->versionHighestLaunched(), c.quits ? "0" : "3.2");
        // The two completed rows end locked; without this the next row would start locked and its
        // lock check would prove nothing.
        controller->unlockUserInterface();
        popover->setShown(false);
        popover->orderOut();
        effect->close();
    }
}

TEST_F(WelcomeWindows, AnUninstallLeavesThePopoverTheSaveSheetOrAModalWindowHolds)
{
    const auto& popover = controller->mainPopover();
    popover->setOrderedFrontMarked(true);
    struct Case {
        const char* what;
        // The returned closure owns the panel or session it has to end, so that object lives until
        // the row releases it.
        std::function<std::function<void()>()> hold;   // answers what lets it go
    };
    const Case cases[] = {
        {"a save panel on it", [&] {
             auto panel = Window::create<platform::appkit::SavePanel>();
             panel->beginSheetModalForWindow(popover, nullptr);
             return [panel] { panel->answer(std::nullopt); };
         }},
        {"a modal window", [] {
             auto session = Application::shared().beginModalSessionForWindow(Window::create(CGRectMake(0, 0, 10, 10)));
             return [session] { Application::shared().endModalSession(session); };
         }},
        {"its own mark", [&] {
             popover->setAssociatedFlag(true);
             return [&popover] { popover->setAssociatedFlag(false); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popover->show(true);
        const auto release = c.hold();
        controller->showUninstallWindowWithIsReinstalling(false);
        EXPECT_TRUE(popover->isShown());
        EXPECT_TRUE(popover->isVisible());
        EXPECT_TRUE(controller->userInterfaceLocked());
        // Let go before the flow is cancelled, so the cancel runs without the hold; cancelling
        // also unlocks the interface for the next row.
        release();
        finish(ORBManagerState::closed);
    }
    // An ordinary sheet does not hold it.
    auto sheet = Window::create(CGRectMake(0, 0, 10, 10));
    // The popover is still shown from the last row. A plain sheet is attached in place of a save
    // panel, and this time the uninstall must hide it.
    popover->beginSheet(sheet);
    world.runUntilIdle();
    controller->showUninstallWindowWithIsReinstalling(false);
    EXPECT_FALSE(popover->isShown());
    popover->endSheet(sheet);
    world.runUntilIdle();
}

} // namespace
