// The application controller's launch: the steps of each kind of launch in their order, the steps once per process,
// the status item at the first idle turn or the deadline, the graph latency, the volume-key rule, where Audio Units
// are hosted, and a failed registration with the launch services.
#include "TNAppController.h"
#include "TNApplicationMarkup.h"
#include "StatusButton.h"
#include "StatusItemInteraction.h"
#include "TNQXMainPopoverState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CYPermissionsManager.h"
#include "DeviceList.h"
#include "EffectEditorStandIns.h"
#include "HDXAudioPolicies.h"
#include "HDXDevice+TNDeviceControl.h"
#include "MarkupFlexHostView.h"
#include "MWAppController.h"
#include "MWDebugCenter.h"
#include "TNBluetooth.h"
#include "TNPreferences.h"
#include "VLAUDescriptor.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using namespace std::chrono_literals;
using platform::appkit::Application;

namespace {

using Steps = std::vector<std::string>;

// These names are compared with the controller's whole launch record, in order. A step added,
// renamed or moved in the controller has to be changed here too.
const Steps kWillFinishLaunching = {"registerDeferredWindowMarkups", "installTransitionSwizzles",
    "installSystemSymbolPainterDrawing", "trackLastActiveApp", "installOverrides", "applicationSupportFolderURL",
    "applySelectedAppColor", "setBookmarksDisabled", "registerDefaults", "MWAppController.applicationWillFinishLaunching",
    "setIsMultichannelSupported"};
// These follow the first list in each case except the test runner in a virtual machine, whose
// launch ends before them. The closing entry is one of the steps that run once per process.
const Steps kDidFinishLaunching = {"installReopenHandler", "MWAppController.applicationDidFinishLaunching", "LSRegisterURL",
    "startWindowLevelObservers", "updateWindowLevelsWithIgnoring", "accessibilityFocusObserver"};
// The full service start, in order, ending with the graph controller. A preview runs three of
// these steps, which its row spells out instead of using this list.
const Steps kServicesUpToGraphControl = {"setAudiodEnabled", "TNAudio.shared", "vlSetDefaultClipsToBounds",
    "PXNodeDescriptor.availableNodes", "setEnableFarunitHosting", "TNAudioUnitPolicy.appleAllowed",
    "setAccentAppliesToSystemControls", "ModelsList.shared", "TNAppShortcuts.updateParameters",
    "temporarilyEnforceOnDemandTaps", "TNBluetooth.shared", "startKnownDeviceTracking", "permissionsUpdated",
    "CYPermissionStatusChanged", "processListUpdated", "TNAudioMediaKeyListenerController", "resignKeyHides",
    "systemColorsApplySelectedAppColor", "resetCursorOverMainPopover", "hasFinishedLaunching", "engineSwitches",
    "RLYManager.shared", "graphLatency", "systemOutputResolver", "startDevicePriorityEnforcement",
    "shouldEnableForDevice", "TNGraphController.start"};

// Flattens the parts into one list in the order given. An expected record can thus be put together
// from shared pieces and short literals, and a missing piece shows as a mismatch of the whole
// list.
Steps joined(std::initializer_list<Steps> parts)
{
    Steps all;
    for (const Steps& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class AppControllerLaunch : public ::testing::Test {
protected:
    AppControllerLaunch()
    {
        // The main item's content is markup, as at the application's start.
        TNInstallApplicationMarkup();
        // The main popover's persisted state, read from this test's own settings.
        TNQXMainPopoverState::shared().reload();
        // The application object and the once-per-process marks outlive a test. Both are reset so
        // that each test begins as a fresh process would; without this, later tests would find
        // steps already done and missing from their records.
        Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        TNGenieTargets::reset();
    }
    ~AppControllerLaunch() override
    {
        // Windows are closed and the interface is unlocked while the delegate is still set. The
        // loop is drained last, while the controller and the world still exist, since members are
        // destroyed after this body.
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        // A test that never calls make leaves this pointer null.
        if (controller)
            controller->unlockUserInterface();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        TNGenieTargets::reset();
        world.runUntilIdle();
    }

    // A controller whose every service only records; the launch count and the version's record as given.
    std::shared_ptr<TNAppController> make(RunEnvironmentFlags flags, int64_t launchCount, bool versionLaunchedBefore)
    {
        TNAppController::Launch launch;
        launch.flags = flags;
        launch.launchCount = [launchCount] { return launchCount; };
        launch.versionLaunchedBefore = [versionLaunchedBefore] { return versionLaunchedBefore; };
        // The lambda reads the fixture's field when it is asked, not when it is made, so a test
        // names the variable that counts as present by setting that field before launching. The
        // bundle status below works the same way.
        launch.hasVariable = [this](const std::string& name) { return name == variable; };
        launch.registerBundle = [this] { return bundleStatus; };
        // The tour and the permission check finish at once, so the welcome flow goes on to the
        // services without waiting for a user.
        launch.beginTour = [](std::function<void()> done) { done(); };
        launch.checkPermissions = [](std::function<void()> done) { done(); };
        controller = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(controller);
        return controller;
    }

    // The platform's launch, then the welcome flow queued by the framework.
    void launch()
    {
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        // Without this the record would stop after the did-finish steps: the welcome flow, the
        // services and the work held for the first idle turn run from the loop.
        world.runUntilIdle();
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNAppController> controller;
    std::string variable;
    // Handed back as the result of registering the bundle. A test sets a failing status here
    // before it launches.
    int32_t bundleStatus = 0;
};

TEST_F(AppControllerLaunch, EachKindOfLaunchRunsItsStepsInOrder)
{
    const Steps welcome = {"applicationWillBeginWelcoming"};
    const Steps tour = {"beginTour"};
    // The permission check is bracketed with the framework's own welcome notes, and this piece
    // appears in each case that gets as far as the welcome.
    const Steps permissions = {"checkPermissions", "MWAppController.applicationWillBeginWelcoming",
        "MWAppController.applicationDidFinishWelcoming", "TNWindowWarpGenie.isEnabled"};
    const Steps popoverAndItem = {"mainPopoverController", "performOnFirstRunLoopIdle"};
    // This piece already contains the unlocking, so a case uses either it or the plain unlock
    // piece, not both.
    const Steps releaseNotes = {"unlockUserInterface", "showReleaseNotesForContext:launch-experience"};
    const Steps unlock = {"unlockUserInterface"};
    const Steps item = {"createStatusItem"};
    struct Case {
        const char* what;
        RunEnvironmentFlags flags;
        int64_t launchCount;
        bool versionLaunchedBefore;
        Steps steps;
    };
    // The tour depends on the launch count being 1, the release notes on the version being new.
    // With count 1 and a new version both appear, and the step that shows the popover by itself
    // drops out in favour of the notes. With count 7 the tour is gone and the version alone
    // decides.
    const Case cases[] = {
        {"a first launch", {}, 1, true,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, tour, permissions, kServicesUpToGraphControl,
                popoverAndItem, unlock, {"showMainPopoverWhenStatusItemShown"}, item})},
        {"a first launch of a version never run", {}, 1, false,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, tour, permissions, kServicesUpToGraphControl,
                popoverAndItem, releaseNotes, item})},
        {"a new version", {}, 7, false,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, permissions, kServicesUpToGraphControl,
                popoverAndItem, releaseNotes, item})},
        {"a known version", {}, 7, true,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, permissions, kServicesUpToGraphControl,
                popoverAndItem, unlock, item})},
        {"a preview", {.runningForPreviews = true}, 7, true,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, permissions,
                {"vlSetDefaultClipsToBounds", "setAccentAppliesToSystemControls", "hasFinishedLaunching"}, unlock})},
        {"a test runner", {.runningTests = true}, 1, true,
            joined({kWillFinishLaunching, kDidFinishLaunching, welcome, tour, permissions, kServicesUpToGraphControl, unlock})},
        {"a test runner in a virtual machine", {.runningTests = true, .virtualMachine = true}, 1, true,
            {"registerDeferredWindowMarkups", "installTransitionSwizzles", "installSystemSymbolPainterDrawing",
                "exchangeDescriptorLoader"}},
    };
    for (const Case& c : cases) {
        // The marks are cleared for every case, not just for the test. Otherwise the second case
        // would lack steps such as registerDeferredWindowMarkups and its record would not match.
        TNAppController::resetOncePerProcessSteps();
        make(c.flags, c.launchCount, c.versionLaunchedBefore);
        launch();
        EXPECT_EQ(controller->launchRecord(), c.steps) << c.what;
        // In a virtual machine the launch stops before the welcome, so neither the welcome nor the
        // end of launching is reached.
        const bool welcomed = !c.flags.virtualMachine;
        EXPECT_EQ(controller->hasStartedWelcome(), welcomed) << c.what;
        EXPECT_EQ(controller->hasFinishedLaunching(), welcomed) << c.what;
        EXPECT_EQ(controller->userInterfaceLocked(), false) << c.what;
        // Test runners and previews get no status item and no popover window. The virtual machine
        // case is a test runner as well, so this covers it.
        const bool shown = !c.flags.runningTests && !c.flags.runningForPreviews;
        EXPECT_EQ(controller->statusItem() != nullptr, shown) << c.what;
        EXPECT_EQ(controller->mainPopoverWindow() != nullptr, shown) << c.what;
        const auto actions = controller->windowActions();
        // The condition groups as (known version or not welcomed) ? 0 : 1. A new version that was
        // welcomed gives 1, the release notes; a known version gives 0 whatever the rest.
        EXPECT_EQ(actions.size(), c.versionLaunchedBefore || !welcomed ? 0U : 1U) << c.what;
        // The delegate is cleared before the next round replaces the controller, so the
        // application is not left pointing at the old one.
        Application::shared().setDelegate(nullptr);
        controller->unlockUserInterface();
    }
}

TEST_F(AppControllerLaunch, TheOncePerProcessStepsRunOnceAndThePermissionRequestOpensItsWindow)
{
    variable = "VL_PERM_REQUEST";
    make({}, 4, true);
    launch();
    // The two ends of the range come from two separate calls, so the record must be handed out by
    // reference. If it were returned by value, the iterators would belong to different vectors.
    EXPECT_EQ(std::count(controller->launchRecord().begin(), controller->launchRecord().end(), "showPermissionsWindow"), 1);
    EXPECT_TRUE(Application::shared().isActive());
    // The same controller launches a second time without a reset, and its record goes on growing.
    // A once-per-process step therefore still counts 1, and a repeated one counts 2.
    launch();
    for (const char* once : {"registerDeferredWindowMarkups", "installOverrides", "applicationSupportFolderURL",
             "accessibilityFocusObserver", "TNAudioMediaKeyListenerController"})
        EXPECT_EQ(std::count(controller->launchRecord().begin(), controller->launchRecord().end(), once), 1) << once;
    for (const char* again : {"installTransitionSwizzles", "registerDefaults", "TNAudio.shared"})
        EXPECT_EQ(std::count(controller->launchRecord().begin(), controller->launchRecord().end(), again), 2) << again;
    EXPECT_EQ(std::count(controller->launchRecord().begin(), controller->launchRecord().end(), "createStatusItem"), 1)
        << "the status item is made once";
}

TEST_F(AppControllerLaunch, TheStatusItemComesAtTheFirstIdleTurnOrAtTheDeadlineNeverTwice)
{
    make({}, 4, true);
    launch();
    const auto& item = controller->statusItem();
    ASSERT_NE(item, nullptr) << "the loop idled at once";
    EXPECT_EQ(item->autosaveName(), TNMainStatusItemAutosaveName);
    // The main item is the application's own menu-bar button: never dragged out, and a press leaves activation alone.
    ASSERT_NE(controller->statusButton(), nullptr);
    EXPECT_EQ(controller->statusButton()->statusItem(), item);
    EXPECT_FALSE(item->behavior() & platform::appkit::kStatusItemBehaviorRemovalAllowed);
    EXPECT_FALSE(controller->statusButton()->interaction()->reclaimsActivationOnPress());
    EXPECT_EQ(item->button()->className(), "TNStatusBarButton");
    // Three seconds reach the deadline that is measured below, so a second creation at the
    // deadline would have happened by now.
    world.advance(3s);
    EXPECT_EQ(controller->statusItem(), item) << "the deadline finds it made";

    // The second half tests the waiting helper by itself, with a counter in place of the status
    // item.
    int runs = 0;
    TNAppController::performOnFirstRunLoopIdle([&] { ++runs; });
    // A loop that never idles: only the deadline is left.
    platform::dispatch::RunLoop::main().dropIdleObservers();
    // The deadline is pinned to the millisecond: nothing at 2999 ms, one run at 3000 ms. Five more
    // seconds then show that it does not fire again.
    world.advance(2999ms);
    EXPECT_EQ(runs, 0);
    world.advance(1ms);
    EXPECT_EQ(runs, 1);
    world.advance(5s);
    EXPECT_EQ(runs, 1);
}

TEST_F(AppControllerLaunch, AFailedRegistrationWithTheLaunchServicesIsLoggedAndTheLaunchGoesOn)
{
    std::vector<std::string> logged;
    // The capture writes into a local vector by reference, so it has to be removed before the
    // vector goes out of scope. That is done right after the launch.
    platform::foundation::setSystemLogCapture([&](const std::string& message) { logged.push_back(message); });
    // The status passes through the bundle registration into the log line in decimal, so the
    // expected text repeats this number.
    bundleStatus = -10810;
    make({}, 4, true);
    launch();
    platform::foundation::setSystemLogCapture(nullptr);
    // The whole list is searched because a launch may log other messages, before or after this
    // one.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "LSRegisterURL failed: -10810"), logged.end());
    EXPECT_TRUE(controller->hasFinishedLaunching());
}

TEST(AppControllerRules, TheGraphLatencyIsTwoBuffersAndNothingWithoutARate)
{
    struct Case {
        uint32_t frames;
        double rate;
        double latency;
    };
    // The latency is twice the frames divided by the rate, in seconds: 512 frames at 48000 give
    // 1024 / 48000, about 0.0213. A rate of 0 or below answers 0, so no division by zero is
    // reached.
    const Case cases[] = {{512, 48000, 1024.0 / 48000}, {256, 44100, 512.0 / 44100}, {512, 0, 0}, {512, -1, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TNAppController::graphLatency(c.frames, c.rate), c.latency) << c.frames << " at " << c.rate;
}

TEST(AppControllerRules, TheVolumeKeysActBelowFullVolumeWhateverTheSoftwareVolume)
{
    struct Case {
        double maxVolume;
        bool softwareVolume;
        bool acts;
    };
    // Of the four pairs just one does not act: full volume without software volume. At 0.5 the
    // keys act with either setting, and at 1.0 the software volume is what makes them act.
    const Case cases[] = {{0.5, false, true}, {0.5, true, true}, {1.0, true, true}, {1.0, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TNAppController::volumeKeysActFor(c.maxVolume, c.softwareVolume), c.acts) << c.maxVolume << " " << c.softwareVolume;
}

TEST_F(AppControllerLaunch, TheBluetoothStepAsksTheControllersPermissionsAndReportsPairedDevicesOfUnknownProducts)
{
    using platform::iobluetooth::IOBluetoothDevice;
    make({}, 5, true);
    // Both records answer a product ID and count as Apple devices, so what separates them for the
    // report is whether their product number is known.
    auto apple = [](std::string address, std::string name, uint32_t product) {
        IOBluetoothDevice::Record record;
        record.address = std::move(address);
        record.name = std::move(name);
        record.productID = product;
        record.answersProductID = true;
        record.appleDevice = true;
        return record;
    };
    IOBluetoothDevice::setPairedDevices({apple("AA-BB-CC-DD-EE-FF", "Buds", 0x2014), apple("33-44-55-66-77-88", "New Buds", 0x2030)});
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ASSERT_TRUE(debugger);
    // The debugger is shared and may hold lines from earlier work. The report is searched for from
    // this index on.
    const size_t before = debugger->lines().size();
    TNBluetooth::setPermissionSource(nullptr);
    // This runs the application's real step. The controller made above has services that merely
    // record, so its own launch would not set anything up.
    TNAppController::Launch::application().services.at("TNBluetooth.shared")();
    world.runUntilIdle();

    EXPECT_TRUE(TNBluetooth::shared()->hasPermissions()) << "the Bluetooth switch starts granted";
    // The answer follows the switch without the step being run again. The switch is shared, so it
    // is put back to granted straight afterwards.
    CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusDenied);
    EXPECT_FALSE(TNBluetooth::shared()->hasPermissions());
    CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusGranted);

    // The request has to be marked as made for this part. With it made and the right granted,
    // nothing counts as missing.
    CYNetworkPermission::setHasUserRequestedPermissions(true);
    EXPECT_EQ(DeviceList::missingNetworkRights(), 0) << "Local Network asked for and granted";
    // The manager is replaced after the step has run. The count of 1 below shows that the source
    // looks up the controller's present manager and does not keep the one it first found.
    controller->setPermissionsManager(
        CYPermissionsManager::withPermissions({permissionOfType(7, "Local Network", true, 1)}, HDXAudioPolicies::policies()));
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusDenied);
    EXPECT_EQ(DeviceList::missingNetworkRights(), 1) << "asked of the manager the controller has now";
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
    CYNetworkPermission::setHasUserRequestedPermissions(false);

    const std::vector<std::string> lines = debugger->lines();
    std::vector<std::string> reports;
    for (size_t index = before; index < lines.size(); ++index) {
        if (lines[index].find("---- Unknown BT Apple Product IDs ----") != std::string::npos)
            reports.push_back(lines[index]);
    }
    // One report is expected for the whole list of devices, not one for each device.
    ASSERT_EQ(reports.size(), 1u);
    // The report prints the product number in decimal: 0x2030 is 8192 + 48 = 8240.
    EXPECT_NE(reports.front().find("(\"New Buds\", 8240)"), std::string::npos) << reports.front();
    EXPECT_EQ(reports.front().find("(\"Buds\""), std::string::npos) << "a product the table knows";

    // Both sources are static and would outlast this test's controller, so they are taken out
    // before the fixture lets it go.
    TNBluetooth::setPermissionSource(nullptr);
    DeviceList::setMissingNetworkRightsSource(nullptr);
    IOBluetoothDevice::useWorld();
}

TEST(AppControllerRules, TheOverridesStepInstallsTheDeviceExtensionsAndTheFlexHostsRestyle)
{
    platform::testing::World world;
    // This needs a process in which the device extensions have not yet been installed. A test that
    // runs the real overrides step earlier in the same process would make it fail.
    ASSERT_FALSE(deviceSwizzlesInstalled());
    TNAppController::Launch::application().services.at("installOverrides")();
    EXPECT_TRUE(deviceSwizzlesInstalled());
    // The markup's flex hosts restyle through the widgets' pass, not their full-update fallback.
    EXPECT_EQ(MarkupFlexHostView::restyleSubtreeSlot().installCount(), 1u);
}

TEST(AppControllerRules, AudioUnitsAreHostedInProcessOnlyWhileTheirDebuggingIsOn)
{
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    // The services are copied into a local because the next line keeps a reference to one entry.
    // The copy keeps that entry alive through the loop.
    const auto services = TNAppController::Launch::application().services;
    const auto& hosting = services.at("setEnableFarunitHosting");
    // Both values are applied in turn with the same step, which shows that it overwrites the
    // earlier answer. Debugging on gives hosting off, and debugging off gives hosting on.
    for (const bool debugging : {true, false}) {
        ASSERT_TRUE(TNPreferences::shared()->debugAudioUnits.set(debugging).ok());
        hosting();
        EXPECT_EQ(VLAUDescriptor::enableFarunitHosting(), !debugging) << debugging;
    }
}

} // namespace
