/*
 * Takes the application through its launch, its welcome and the end of the welcome, then keeps the
 * main popover, the status item and the window openers working. The launch is a sequence of named
 * steps: each name is recorded, and the service stored under it, if there is one, is run, so the
 * order of the calls is the order of the launch. Services find the controller again through
 * shared(), and many hooks hold it weakly. Work that needs the status item on screen waits at a
 * process-wide gate. The openers activate the application first and show their window afterwards.
 */
#include "TNAppController.h"

#include "CYPermissionsManager.h"
#include "DeviceList.h"
#include "GWWindowController.h"

#include "EffectEditorStandIns.h"
#include "EffectMenu.h"
#include "StatusItemInteraction.h"
#include "StatusItemMenu.h"
#include "TNOutputGroupMenuView.h"
#include "TNQXEffectRowFace.h"
#include "TNQXFavoritesFooter.h"
#include "TNQXPopoverActions.h"
#include "TNQXSectionTexts.h"
#include "TNQXSettingsModel.h"
#include "TNQXPopoverContentMarkup.h"
#include "TNQXHiddenSourceTracker.h"
#include "TNAudioMeterManager.h"
#include "QXMarkupNode.h"
#include "WindowMode.h"
#include "FocusedNotification.h"
#include "TNQXMainModel.h"
#include "HDXAudioPolicies.h"
#include "HDXDebugLogger.h"
#include "MWApplicationInfo.h"
#include "MWDebugCenter.h"
#include "AppActivity.h"
#include "MWAppThemeCenter.h"
#include "MWFileRef.h"
#include "MWX11HotKeyRegistrar.h"
#include "ModelsFiles.h"
#include "TNMediaKeyBridge.h"
#include "TNQuickConfig.h"
#include "HDXDevice.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice+TNDeviceHotkeys.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "ShortcutsEntityTypes.h"
#include "TNAppShortcuts.h"
#include "SymbolPainterPixelSnap.h"
#include "ViewRestyle.h"
#include "HDXProcessInfo.h"
#include "platform/AppKit/RunningApplication.h"
#include "MWPreferences.h"
#include "MWScreenGeometry.h"
#include "MWUpdaterStatus.h"
#include "TNStartupSettled.h"
#include "QXClasses.h"
#include "MWVoiceOver.h"
#include "ModelsList.h"
#include "PXNodeDescriptor.h"
#include "RLYManager.h"
#include "TNApplication.h"
#include "TNApplicationPolicies.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioPolicies.h"
#include "TNAudioProcessManager.h"
#include "TNAudioUnitPolicy.h"
#include "TNDevicesWindowController.h"
#include "TNQXDevicesWindowModel.h"
#include "TNBluetooth.h"
#include "TNBluetoothLookups.h"
#include "TNApplicationMarkup.h"
#include "TNApplicationWindowServices.h"
#include "TNQXSlider.h"
#include "TNQXWindowController.h"
#include "TNScrollView.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXMaterialContainerView.h"
#include "TNStatusItemGeometry.h"
#include "TNDropPayloads.h"
#include "QXMarkupTransition.h"
#include "StatusButton.h"
#include "StatusItemController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXStatusItemModel.h"
#include "StatusItemReplicantOverrides.h"
#include "TNSwizzleScan.h"
#include "TNVisualEffectExchanges.h"
#include "TNDescriptorLoaderExchange.h"
#include "TNGraphController.h"
#include "TNPreferences.h"
#include "TNPreferredOrderStart.h"
#include "TNPresetGroupList.h"
#include "TNSimulatedApplications.h"
#include "TNWindowKinds.h"
#include "TNQXStatusItemMarkup.h"
#include "TNWindowLevelPolicy.h"
#include "SettingsWindowController.h"
#include "ThemeApplication.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>
#include <utility>

namespace {

using platform::appkit::Application;

// The system's AAC round-trip effect, allowed beside the units the policy names.
constexpr const char* kRoundTripAACUnit = "aufx.appl.raac";
// The longest the status item waits for an idle main run loop; after that it is made anyway.
constexpr auto kStatusItemDeadline = std::chrono::seconds(3);
// How long the window-level triggers wait for a burst of changes to settle.
constexpr auto kLevelDebounce = std::chrono::milliseconds(100);
constexpr double kOnDemandTapsTimeout = 1.0;
// The permissions manager's kind of the Bluetooth permission.
constexpr int kBluetoothPermission = 5;

// One set for the whole process, not one per controller, so a second controller skips the steps a
// first one has run. It is never destroyed, which keeps it usable during exit.
std::set<std::string, std::less<>>& stepsRunInProcess()
{
    static auto* made = new std::set<std::string, std::less<>>;
    return *made;
}

constexpr double kQuickConfigSmoothing = 1.5;

// The files of the application in its settings folder: the models and presets files of each version, their damaged
// copies set aside, the files of the oldest versions, the files being written and the folder's marker.
bool isApplicationFile(const std::string& name)
{
    // These names must match exactly, while the prefixes below cover names with a varying end. So
    // "Models.v2.plist" and ".Models.v2.plist.x1" are the application's, but "Models.v2.plist.bak"
    // is not and survives a reset that goes file by file. A new kind of settings file has to be
    // added here, or such a reset leaves it behind.
    static const char* const kNames[] = {"Models.v2.plist", "Models.plist", "Presets.v2.plist", "Presets.plist",
        "Sources.plist", "CustomPresets.plist", TNSupportFolderMarkerName};
    static const char* const kPrefixes[] = {"Models.v2.damaged-", "Presets.v2.damaged-", "Sources.damaged-",
        "CustomPresets.damaged-", ".Models.v2.plist.", ".Presets.v2.plist."};
    for (const char* known : kNames) {
        if (name == known)
            return true;
    }
    for (const char* prefix : kPrefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

// The controller's debug lines, in the "Tonara" debugger while it is active.
void debugLine(const std::string& line)
{
    if (TNAudioDebugLogIsActive())
        MWLogDebuggerMessage(TNAudioDebuggerName, line);
}

// The classes whose methods the application replaces, each installing its replacements once.
void installOverrides()
{
    TNInstallDescriptorLoaderExchange();
    vlDoSwizzle();
    TNAppController::installQuickConfigLoading();
    // The window behaviours ask the controller for the main popover and the welcome.
    TNApplicationWindowServices& windows = TNApplicationWindowServices::shared();
    // The hooks look the controller up at each call and answer null or false without one, so they
    // can be installed at any point of the launch.
    windows.mainPopoverWindow = []() -> std::shared_ptr<platform::appkit::Window> {
        auto* controller = TNAppController::shared();
        return controller ? controller->mainPopoverDontMake() : nullptr;
    };
    windows.hasStartedWelcome = [] {
        auto* controller = TNAppController::shared();
        return controller && controller->hasStartedWelcome();
    };
    // The drag adjustment lives with the presets, above the effect views' category: it comes in through it.
    registerSwizzlingCategory("NSVisualEffectView(TNVisualEffectExchanges)",
        [] { TNVisualEffectExchanges::vlDoSwizzle(TNInstallDraggingWithoutSlideBack); });
    // The markup's slider and the sliders' assistive texts, whose category the scan installs.
    TNQXRegisterSlider();
    registerReplicantOverrides();
    installOverrideCategories();
    installFlexHostRestyle();
    // Notices and locks below the controller open the Audio Devices window through it.
    setDevicesWindowOpener([](const std::shared_ptr<HDXDevice>& device) {
        if (TNAppController* controller = TNAppController::shared())
            controller->showDevicesWindowWithFocusing(device);
    });
}

// The service steps of the process, by name; the steps of services still to come have none.
std::map<std::string, std::function<void()>, std::less<>> applicationServices()
{
    // The transparent comparator lets step() search with a string_view without building a string.
    // The keys must be spelt exactly as in the step calls: a key that matches no step is never
    // run, and no error tells of it.
    std::map<std::string, std::function<void()>, std::less<>> services;
    services["exchangeDescriptorLoader"] = [] { TNInstallDescriptorLoaderExchange(); };
    services["installOverrides"] = [] { installOverrides(); };
    // The markup's classes, painters, palette and assets with the windows' markup: nothing is drawn before them.
    services["registerDeferredWindowMarkups"] = [] { TNInstallApplicationMarkup(); };
    services["installTransitionSwizzles"] = [] {
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
    };
    // Symbols centred in odd-sized rectangles land on whole device pixels.
    services["installSystemSymbolPainterDrawing"] = [] { installSymbolPainterPixelSnap(); };
    services["applicationSupportFolderURL"] = [] {
        // Two optionals are nested here: an empty outer one means there is no failure to report,
        // while the inner one carries the error, if any, that belongs to a failure.
        if (std::optional<std::optional<platform::Error>> failure = TNAppController::applicationSupportFailure())
            TNAppController::applicationSupportFolderFailed(*failure);
    };
    services["applySelectedAppColor"] = [] { ThemeApplication::applySelectedAppColor(); };
    services["systemColorsApplySelectedAppColor"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->observeSystemColours();
    };
    services["setBookmarksDisabled"] = [] { MWFileRef::setBookmarksDisabled(true); };
    services["registerDefaults"] = [] {
        platform::defaults::registerDefaults(platform::foundation::Dictionary {{"NSAutoFillHeuristicsEnabled", platform::foundation::Value(false)}});
    };
    // The controller's own steps reach the shared controller, which the application made its delegate before launching.
    services["trackLastActiveApp"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->trackLastActiveApp();
    };
    services["startWindowLevelObservers"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->startWindowLevelObservers();
    };
    services["updateWindowLevelsWithIgnoring"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->updateWindowLevelsWithIgnoring(nullptr);
    };
    services["showPermissionsWindow"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->showPermissionsWindow();
    };
    services["installReopenHandler"] = [] {
        using namespace platform::appkit;
        AppleEventManager::shared().setEventHandler(kCoreEventClass, kAEReopenApplication,
            [](const AppleEventDescriptor& event, AppleEventDescriptor& reply) {
                if (TNAppController* controller = TNAppController::shared())
                    controller->handleReopenEvent(event, reply);
            });
    };
    services["setAudiodEnabled"] = [] { HDXAudioPolicies::policies()->setAudiodEnabled(true); };
    services["TNAudio.shared"] = [] { (void)TNAudio::shared(); };
    services["PXNodeDescriptor.availableNodes"] = [] { (void)PXNodeDescriptor::availableNodes(); };
    services["setEnableFarunitHosting"] = [] { VLAUDescriptor::setEnableFarunitHosting(!TNPreferences::shared()->debugAudioUnits.get()); };
    services["TNAudioUnitPolicy.appleAllowed"] = [] {
        // The present set is copied, extended and put back, so the units the policy already allows
        // stay allowed.
        TNAudioUnitPolicy::Set allowed = TNAudioUnitPolicy::appleAllowed();
        allowed.insert(kRoundTripAACUnit);
        TNAudioUnitPolicy::setAppleAllowed(std::move(allowed));
    };
    services["ModelsList.shared"] = [] {
        // The models list makes the first hot keys: they register with the desktop's display when there is one.
        (void)MWInstallSystemHotKeyRegistrar();
        (void)ModelsList::shared();
    };
    // After the models list, whose hot-key manager holds the devices' stored shortcuts.
    services["TNAppShortcuts.updateParameters"] = [] {
        TNAppShortcuts::setMainPopoverSource([]() -> std::shared_ptr<TNQXMainPopoverWindow> {
            TNAppController* controller = TNAppController::shared();
            return controller ? controller->mainPopover() : nullptr;
        });
        TNAppShortcuts::updateAppShortcutParameters();
        registerShortcutsEntityTypes();
        setActionPhrasePreparer(makeHotkeys);
        for (const auto& [device, observers] : installedObservers())
            makeHotkeys(device);
    };
    services["TNAudioMediaKeyListenerController"] = [] { (void)TNMediaKeyBridge::sharedController(); };
    services["TNBluetooth.shared"] = [] {
        if (TNAppController* controller = TNAppController::shared()) {
            // The Bluetooth switch is one for every manager, so the scanner's queue may ask the one there is now.
            std::shared_ptr<CYPermissionsManager> permissions = controller->permissionsManager();
            // This closure owns the permissions manager it was given, because it may be called off
            // the main thread, where looking the controller up would not do. The rights count
            // further down looks up the current controller instead.
            TNBluetooth::setPermissionSource([permissions] { return permissions->status(kBluetoothPermission) == CYPermissionStatusGranted; });
            TNQXDevicesWindowModel::setPermissionsManager(permissions);
            // The rights counted are those the current manager lists; the lists ask on the main thread.
            DeviceList::setMissingNetworkRightsSource([] {
                TNAppController* current = TNAppController::shared();
                return current ? current->permissionsManager()->requiredAirplayPermissionsCount() : 0;
            });
        }
        TNBluetooth::shared()->logUnknownW1BTDevices([](uint32_t productID) { return headphoneModel(productID) != kNoHeadphoneModel; });
    };
    services["startKnownDeviceTracking"] = [] { TNStartKnownDeviceTracking(); };
    services["startDevicePriorityEnforcement"] = [] { TNStartDevicePriorityEnforcement(); };
    services["temporarilyEnforceOnDemandTaps"] = [] { TNAudio::shared()->temporarilyEnforceOnDemandTaps(kOnDemandTapsTimeout, [] { }); };
    services["permissionsUpdated"] = [] {
        if (TNAppController* controller = TNAppController::shared())
            controller->permissionsUpdated();
    };
    services["CYPermissionStatusChanged"] = [] {
        // For the life of the process, as the controller's.
        static auto* const observer = new std::shared_ptr<void>(platform::observation::NotificationCenter::defaultCenter().addObserver(
            CYPermissionStatusChangedNotification, nullptr, platform::dispatch::Queue::main(), [](const auto&) {
                if (TNAppController* controller = TNAppController::shared())
                    controller->permissionsUpdated();
            }));
        (void)observer;
    };
    services["processListUpdated"] = [] {
        TNFollowSimulatedApplications();
        // The application sources follow the processes for the life of the process, each new list read once it is
        // the manager's.
        static auto* const following = new platform::combine::AnyCancellable(
            TNAudioProcessManager::shared()->processesPublisher().receiveOn(platform::dispatch::Queue::main()).sink([](const auto&) {
                if (TNAppController* controller = TNAppController::shared())
                    controller->processListUpdated();
            }));
        (void)following;
    };
    services["engineSwitches"] = [] {
        const auto& engine = TNAudio::shared();
        engine->setMultiChannel(true);
        engine->setTapsEnabled(true);
        engine->setMetersEnabled(true);
        engine->setDirectOutputGroupFanout(true);
    };
    services["RLYManager.shared"] = [] { (void)RLYManager::shared(); };
    services["TNGraphController.start"] = [] { TNGraphController::start(); };
    return services;
}

} // namespace

// Builds the launch of the real application. The constructor that takes a Launch accepts any other
// set of flags, functions and services, and the launch code tolerates absent services and several
// absent functions.
TNAppController::Launch TNAppController::Launch::application()
{
    Launch launch;
    launch.flags = {isRunningForPreviews(), isRunningTests(), isVirtualMachine()};
    launch.launchCount = [] { return MWPreferences::sharedPrefs()->launchCount(); };
    launch.versionLaunchedBefore = [] { return MWApplicationInfo::applicationInfo()->hasThisVersionLaunchedBefore(); };
    launch.hasVariable = [](const std::string& name) { return std::getenv(name.c_str()) != nullptr; };
    // A Linux desktop keeps no registry of application bundles: there is nothing to register with.
    launch.registerBundle = [] { return int32_t(0); };
    launch.beginTour = [](std::function<void()> completion) {
        // Without a controller the completion is called straight away, so whatever waits for the
        // tour still goes on. The permission check below follows the same rule.
        if (TNAppController* controller = shared())
            controller->guidewellController()->beginTourWithCompletion(std::move(completion));
        else
            completion();
    };
    launch.checkPermissions = [](std::function<void()> completion) {
        if (TNAppController* controller = shared())
            controller->permissionsManager()->checkPermissions(std::move(completion));
        else
            completion();
    };
    launch.services = applicationServices();
    return launch;
}

TNAppController::TNAppController() : TNAppController(Launch::application()) { }

TNAppController::TNAppController(Launch launch) : m_launch(std::move(launch)) { }

TNAppController::~TNAppController() = default;

TNAppController* TNAppController::shared()
{
    // The cast gives null when there is no delegate or when it is of another class, so callers
    // must test the result. The pointer owns nothing: it is good for the present use and should
    // not be stored.
    return dynamic_cast<TNAppController*>(Application::shared().delegate().get());
}

void TNAppController::note(std::string name)
{
    // Logged before the next line moves the name away.
    debugLine("Launch: " + name);
    m_record.push_back(std::move(name));
}

void TNAppController::step(std::string_view name)
{
    // The name is recorded even when no service is stored under it. "setIsMultichannelSupported",
    // for instance, has no entry in applicationServices(), so it shows in the record and runs
    // nothing.
    note(std::string(name));
    if (auto found = m_launch.services.find(name); found != m_launch.services.end() && found->second)
        found->second();
}

void TNAppController::stepOncePerProcess(std::string_view name)
{
    // The name is remembered before the step runs, so a step that reaches this method again with
    // its own name does not recurse. A repeated call neither runs the service nor adds to the
    // record.
    if (!stepsRunInProcess().emplace(name).second)
        return;
    step(name);
}

void TNAppController::resetOncePerProcessSteps()
{
    // Forgets the names alone. What the steps installed stays in place, and statics inside the
    // services keep their first values, so a step run again must tolerate that.
    stepsRunInProcess().clear();
}

void TNAppController::applicationWillFinishLaunching()
{
    stepOncePerProcess("registerDeferredWindowMarkups");
    step("installTransitionSwizzles");
    step("installSystemSymbolPainterDrawing");
    // Both flags are needed for the short path: tests outside a virtual machine go through the
    // full launch. On the short path the base class's method is not called either, and
    // applicationDidFinishLaunching() returns at once under the same condition.
    if (m_launch.flags.runningTests && m_launch.flags.virtualMachine) {
        // A test host in a virtual machine gets the loader's edit and nothing else.
        step("exchangeDescriptorLoader");
        return;
    }
    step("trackLastActiveApp");
    stepOncePerProcess("installOverrides");
    stepOncePerProcess("applicationSupportFolderURL");
    step("applySelectedAppColor");
    step("setBookmarksDisabled");
    step("registerDefaults");
    note("MWAppController.applicationWillFinishLaunching");
    MWAppController::applicationWillFinishLaunching();
    // Comes after the base's launch method, and reads the debuggers from the shared debug center.
    checkDebuggerOptions();
    step("setIsMultichannelSupported");
}

void TNAppController::checkDebuggerOptions()
{
    MWDebugCenter* center = MWDebugCenter::sharedCenter();
    // The two debuggers are treated differently. An active "Tonara" debugger turns the logger on,
    // but an inactive one does not turn it off; the sampler switch is copied both ways. A debugger
    // the center does not know changes nothing.
    if (auto tonara = center->debuggerNamed(TNAudioDebuggerName); tonara && tonara->isActive())
        VLAUDebugLogger::sharedLogger()->setActive(true);
    if (auto sampler = center->debuggerNamed("Sampler"))
        VLAUDebugLogger::sharedLogger()->setSamplerEnabled(sampler->isActive());
}

void TNAppController::applicationDidFinishLaunching()
{
    if (m_launch.flags.runningTests && m_launch.flags.virtualMachine)
        return;
    step("installReopenHandler");
    note("MWAppController.applicationDidFinishLaunching");
    MWAppController::applicationDidFinishLaunching();
    note("LSRegisterURL");
    // An absent function counts as status 0, which is success. A failure is logged and the launch
    // goes on.
    if (const int32_t status = m_launch.registerBundle ? m_launch.registerBundle() : 0; status != 0)
        platform::foundation::systemLog("LSRegisterURL failed: " + std::to_string(status));
    step("startWindowLevelObservers");
    step("updateWindowLevelsWithIgnoring");
    stepOncePerProcess("accessibilityFocusObserver");
}

void TNAppController::applicationWillBeginWelcoming()
{
    m_hasStartedWelcome = true;
    note("applicationWillBeginWelcoming");
    // Both answers are read here, before the tour and the permission check, and handed along.
    // Those may take many turns of the main queue, and the later decisions still rest on how
    // things stood at the start. An absent function gives false in both cases.
    const bool firstLaunch = m_launch.launchCount && m_launch.launchCount() == 1;
    const bool versionLaunchedBefore = m_launch.versionLaunchedBefore && m_launch.versionLaunchedBefore();
    std::weak_ptr<MWAppController> weak = weak_from_this();
    // The closure holds the plain this pointer next to the weak one. That holds up because it is
    // run either directly below, or from the tour's completion after the weak pointer has been
    // locked.
    auto checkPermissions = [this, weak, versionLaunchedBefore, firstLaunch] {
        note("checkPermissions");
        // The answer may come long after this method has returned, so the controller is locked
        // again. If it is gone, the welcome simply stops here.
        m_launch.checkPermissions([weak, versionLaunchedBefore, firstLaunch] {
            if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                self->continueWelcoming(versionLaunchedBefore, firstLaunch);
        });
    };
    if (firstLaunch) {
        note("beginTour");
        m_launch.beginTour([weak, checkPermissions] {
            if (weak.lock())
                checkPermissions();
        });
    } else {
        checkPermissions();
    }
}

void TNAppController::continueWelcoming(bool versionLaunchedBefore, bool firstLaunch)
{
    note("MWAppController.applicationWillBeginWelcoming");
    MWAppController::applicationWillBeginWelcoming();
    // The variable's presence is what counts, not its value: even an empty one brings up the
    // permissions window.
    if (m_launch.hasVariable && m_launch.hasVariable("VL_PERM_REQUEST")) {
        Application::shared().activateIgnoringOtherApps(true);
        step("showPermissionsWindow");
    }
    note("unlockUserInterface");
    unlockUserInterface();
    // The cases exclude each other. A version not launched before shows the release notes, even on
    // a first launch. A first launch of a version already known shows the popover instead, once
    // the status item is visible, but not under tests. Any other launch opens nothing here.
    if (!versionLaunchedBefore) {
        note(std::string("showReleaseNotesForContext:") + TNLaunchExperienceContext);
        showReleaseNotesForContext(TNLaunchExperienceContext);
        if (MWIsVoiceOverActive())
            Application::shared().activateIgnoringOtherApps(true);
    } else if (firstLaunch && !m_launch.flags.runningTests) {
        note("showMainPopoverWhenStatusItemShown");
        performWhenStatusItemVisible([weak = weak_from_this()] {
            if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                self->showMainPopoverWhenStatusItemShown();
        });
    }
    // Called last, when the interface is unlocked and the release notes or the waiting popover
    // have been dealt with.
    if (m_welcomeHandler)
        m_welcomeHandler();
}

void TNAppController::applicationDidFinishWelcoming()
{
    note("MWAppController.applicationDidFinishWelcoming");
    MWAppController::applicationDidFinishWelcoming();
    step("TNWindowWarpGenie.isEnabled");
    // Previews get the few steps that affect drawing and count as launched right away; no audio
    // engine, models list, popover or status item is set up for them.
    if (m_launch.flags.runningForPreviews) {
        step("vlSetDefaultClipsToBounds");
        step("setAccentAppliesToSystemControls");
        m_hasFinishedLaunching = true;
        note("hasFinishedLaunching");
        return;
    }
    step("setAudiodEnabled");
    step("TNAudio.shared");
    step("vlSetDefaultClipsToBounds");
    step("PXNodeDescriptor.availableNodes");
    step("setEnableFarunitHosting");
    step("TNAudioUnitPolicy.appleAllowed");
    step("setAccentAppliesToSystemControls");
    step("ModelsList.shared");
    step("TNAppShortcuts.updateParameters");
    step("temporarilyEnforceOnDemandTaps");
    step("TNBluetooth.shared");
    step("startKnownDeviceTracking");
    step("permissionsUpdated");
    step("CYPermissionStatusChanged");
    step("processListUpdated");
    stepOncePerProcess("TNAudioMediaKeyListenerController");
    step("resignKeyHides");
    step("systemColorsApplySelectedAppColor");
    step("resetCursorOverMainPopover");
    // Set after the models, shortcuts and device steps but before the engine switches and the
    // graph controller. Code that sees the flag may therefore not assume that the graphs have been
    // started.
    m_hasFinishedLaunching = true;
    note("hasFinishedLaunching");
    // What waited for the launch to be over (building list rows ahead) runs on the main queue's next turn.
    platform::dispatch::Queue::main()->async([] { TNStartupSettled::settle(); });
    step("engineSwitches");
    step("RLYManager.shared");
    note("graphLatency");
    // The observation creates both the engine and the RLY manager. With a service map that lacks
    // the manager's step it is skipped, which keeps those two from being made as a side effect,
    // though the name is still recorded.
    if (m_launch.services.contains("RLYManager.shared"))
        observeGraphLatency();
    step("systemOutputResolver");
    step("startDevicePriorityEnforcement");
    step("shouldEnableForDevice");
    step("TNGraphController.start");
    // Tests stop here, after all the services: the main popover and the status item are not made
    // on their own, but mainPopover() still makes the popover when asked.
    if (m_launch.flags.runningTests)
        return;
    if (!m_mainPopoverWindow) {
        note("mainPopoverController");
        makeMainPopover();
    }
    note("performOnFirstRunLoopIdle");
    // The controller lives for the process.
    performOnFirstRunLoopIdle([this] { createStatusItem(); });
}

void TNAppController::observeGraphLatency()
{
    const std::shared_ptr<TNAudio>& engine = TNAudio::shared();
    // The same closure is given to both observations, and copies share `last` through its pointer.
    // Each observation reports once on registration, so the second initial report finds the same
    // latency and is dropped. The first one gets through because an empty optional equals no
    // number.
    auto update = [weakEngine = std::weak_ptr<TNAudio>(engine), last = std::make_shared<std::optional<double>>()](const auto&) {
        auto engine = weakEngine.lock();
        if (!engine)
            return;
        const double rate = engine->sampleRate();
        const double latency = graphLatency(engine->framesForRate(rate), rate);
        if (*last == latency)
            return;
        *last = latency;
        RLYManager::shared()->setGraphLatency(latency);
    };
    using platform::observation::Observable;
    // One observation for each input of the formula, because a change of either the frames or the
    // rate alters the latency. The stored handles keep both alive with the controller.
    m_latencyObservations.push_back(engine->observe("frames", Observable::Initial | Observable::New, update));
    m_latencyObservations.push_back(engine->observe("sampleRate", Observable::Initial | Observable::New, update));
}

double TNAppController::graphLatency(uint32_t frames, double sampleRate)
{
    // Written as a negation so that NaN is caught along with zero and negative rates; `sampleRate
    // <= 0` would let NaN through into the division.
    if (!(sampleRate > 0))
        return 0;
    // Two buffers' worth of time, in seconds: 480 frames at 48000 Hz give 960 / 48000 = 0.02.
    return 2.0 * frames / sampleRate;
}

bool TNAppController::volumeKeysActFor(double maxVolume, bool softwareVolumeEnabled)
{
    // A maximum of 0.8 gives true by itself; at 1.0 the answer is whatever softwareVolumeEnabled
    // says.
    return maxVolume < 1.0 || softwareVolumeEnabled;
}

void TNAppController::makeMainPopover()
{
    // The content is drawn by the application's markup classes, whenever the popover is first asked for; and the
    // pointerless chrome's material.
    TNInstallApplicationMarkup();
    TNQXRegisterMaterialContainerView();
    TNQXMainModel& model = TNQXMainModel::sharedForMarkup();
    m_mainPopoverController = TNQXMainPopoverController::make(
        QXMarkupNode::singleRoot(TNQXPopoverContentMarkup::makePopoverContentMarkup()).compileInfo(),
        std::static_pointer_cast<QXModelBase>(model.shared_from_this()),
        CGSizeMake(WindowMode::shared().currentWidth() + TNQXPopoverContentMarkup::kRootWidthExtra, 432));
    // These hooks live outside the controller, so they take it weakly. With the controller gone,
    // the lock and the own-window questions both answer false.
    TNQXMainPopoverController::applicationHooks() = {
        .setMetersActive = [](bool active) { TNAudioMeterManager::shared()->setMetersActive(active); },
        .userInterfaceLocked = [weak = weak_from_this()] {
            auto self = std::static_pointer_cast<TNAppController>(weak.lock());
            return self && self->userInterfaceLocked();
        },
        .ownWindowOpenBesidesPopover = [weak = weak_from_this()] {
            auto self = std::static_pointer_cast<TNAppController>(weak.lock());
            const std::vector<std::shared_ptr<platform::appkit::Window>> windows = markedWindows();
            // Counts a marked window that is visible and is neither the popover itself nor a sheet
            // attached to it.
            return self && std::any_of(windows.begin(), windows.end(), [&](const std::shared_ptr<platform::appkit::Window>& window) {
                return window != self->m_mainPopoverWindow && window->isVisible() && window->sheetParent() != self->m_mainPopoverWindow;
            });
        },
        .addToLoginItems = [] { TNQXSettingsModel::shared()->setIsInLoginItems(true); },
        .makeHiddenSourceTrackers = [](QXView& content) {
            std::vector<std::shared_ptr<TNQXSourceListTracking>> trackers;
            for (const auto& [name, section] : {std::pair {"applicationsSourceList", TNQXHiddenSourceSection::Applications},
                     std::pair {"excludedSourceList", TNQXHiddenSourceSection::Excluded}}) {
                // A list that is absent from the content, or is not a scroll view, is passed over,
                // so the result may hold fewer trackers than there are names.
                if (auto list = std::dynamic_pointer_cast<platform::appkit::ScrollView>(TNQXSubviewWithName(content, name)))
                    trackers.push_back(TNQXHiddenSourceTracker::make(list, section));
            }
            return trackers;
        },
    };
    // Stored before the hooks below are set. mainPopover() builds the popover while this member is
    // empty, so a hook that asked for it earlier would start a second build inside this one.
    m_mainPopoverWindow = m_mainPopoverController->popover();
    m_mainPopoverWindow->setWindowControllerTypeName(TNMainPopoverWindowControllerType);
    TNQXMainPopoverWindow::ApplicationHooks& hooks = TNQXMainPopoverWindow::applicationHooks();
    hooks.showMainPopoverWithActivate = [weak = weak_from_this()](bool activate) {
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            self->showMainPopoverWithActivate(activate);
    };
    hooks.updateWindowLevels = [weak = weak_from_this()] {
        (void)TNWindowLevelPolicy::shared();
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            self->updateWindowLevelsWithIgnoring(nullptr);
    };
    hooks.mainModelHandleKeyDown = [](const platform::appkit::Event& event, platform::appkit::Window& window) {
        TNQXMainModel* model = TNQXMainModel::sharedForMarkupIfAvailable();
        return model && model->handleKeyDown(event, window);
    };
    setQuickConfigLoader([weak = weak_from_this()](const std::shared_ptr<TNQuickConfig>& config) {
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            self->loadQuickConfig(config, false, {});
    });
    TNQXPopoverActions::applicationCommands() = {
        .checkForUpdate = [weak = weak_from_this()] {
            if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                self->checkForUpdate();
        },
        .showDevicesWindowFocusing = [weak = weak_from_this()](const std::shared_ptr<HDXDevice>& device) {
            if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                self->showDevicesWindowWithFocusing(device);
        },
    };
    TNQXMainModel::updateAvailableProbe() = [] { return MWVersionCenter::shared().pastVersionCheckFoundNewVersion(); };
    TNQXSectionTexts::excludedApplicationsSettingsOpener() = [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<TNAppController>(weak.lock());
        if (!self)
            return;
        // The tab is chosen before the window is shown, so that it opens on the right page, and
        // the focus notice is sent last, when the window that should react to it has been asked
        // for.
        TNQXSettingsModel::shared()->selectTab("audio");
        self->showPrefs(nullptr);
        FocusedNotification::shared()->focus("AppExclusions", std::nullopt);
    };
    EffectMenu::installFavorites();
    TNOutputGroupMenuView::install();
    TNQXEffectRowFace::setNodeErrorPresenter([weak = weak_from_this()](const std::shared_ptr<MWErrorToken>& token) {
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            self->showAlertsWindowFocusing(token);
    });
    hooks.mainPopoverWindow = [weak = weak_from_this()]() -> std::shared_ptr<platform::appkit::Window> {
        auto self = std::static_pointer_cast<TNAppController>(weak.lock());
        return self ? self->mainPopover() : nullptr;
    };
    // Follows the hooks and presenters set above, so that they are in place when the controller is
    // installed; the model gets its presenter after that.
    m_mainPopoverController->install();
    TNQXMainModel::attachPresenter(m_mainPopoverController);
    // Each level the popover settles on (pinned, it may sit lower than the others) levels the other windows again.
    m_cancellable.insert(platform::combine::keyValuePublisher<platform::appkit::WindowLevel>(m_mainPopoverWindow, "level")
            .removeDuplicates()
            .debounce(kLevelDebounce, platform::dispatch::Queue::main())
            .sink([weak = weak_from_this()](platform::appkit::WindowLevel) {
                if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                    self->updateWindowLevelsWithIgnoring(nullptr);
            }));
}

const std::shared_ptr<TNQXMainPopoverWindow>& TNAppController::mainPopover()
{
    // Builds on first use, which is how the popover comes to exist under tests or before the end
    // of the launch. The reference returned is to the member itself.
    if (!m_mainPopoverWindow)
        makeMainPopover();
    return m_mainPopoverWindow;
}

namespace {

// A gate that opens once: actions queue up while `visible` is false, and run in order when it
// turns true. It stays open until resetStatusItemGate() replaces it. There is one for the process,
// shared by static methods without a lock.
struct StatusItemGate {
    bool visible = false;
    std::vector<std::function<void()>> pending;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> occlusion;
    // Each wait's fallback holds the generation it was made in, so a reset gate ignores an older one.
    uint64_t generation = 0;
};

StatusItemGate& statusItemGate()
{
    static auto* made = new StatusItemGate;
    return *made;
}

// Opens the gate even if no notice of the item's visibility comes, so that waiting actions are
// delayed by two seconds at the most once the wait has begun.
constexpr auto kStatusItemVisibleFallback = std::chrono::seconds(2);
constexpr auto kMenuBarManagerLookAgain = std::chrono::milliseconds(500);

} // namespace

// With the gate open the action runs before this method returns; otherwise it runs later, in the
// order of arrival. Callers must cope with both.
void TNAppController::performWhenStatusItemVisible(std::function<void()> action)
{
    if (statusItemGate().visible) {
        action();
        return;
    }
    statusItemGate().pending.push_back(std::move(action));
}

bool TNAppController::statusItemVisible()
{
    return statusItemGate().visible;
}

void TNAppController::awaitStatusItemVisible(const std::shared_ptr<platform::appkit::StatusItem>& item)
{
    using namespace platform::appkit;
    StatusItemGate& gate = statusItemGate();
    const std::shared_ptr<Window> window = item && item->button() ? item->button()->window() : nullptr;
    // Without a window no notice could ever arrive, so the gate opens at once instead of holding
    // its actions back.
    if (!window) {
        statusItemDidBecomeVisible();
        return;
    }
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // A repeated wait replaces the earlier observer, so the gate follows one window at a time.
    if (gate.occlusion)
        center.removeObserver(gate.occlusion);
    gate.occlusion = center.addObserver(kWindowDidChangeOcclusionStateNotification, window.get(), platform::dispatch::Queue::main(),
        [weak = std::weak_ptr<Window>(window)](const auto&) {
            if (auto window = weak.lock(); window && (window->occlusionState() & kWindowOcclusionStateVisible))
                statusItemDidBecomeVisible();
        });
    // The block carries the generation of its own wait. Made at generation 0 and followed by a
    // reset, it finds 1 in the gate and leaves it shut. If the notice came first, the gate is
    // already open and the late call has no effect.
    platform::dispatch::Queue::main()->after(kStatusItemVisibleFallback, [generation = gate.generation] {
        if (statusItemGate().generation == generation)
            statusItemDidBecomeVisible();
    });
}

void TNAppController::statusItemDidBecomeVisible()
{
    StatusItemGate& gate = statusItemGate();
    if (gate.visible)
        return;
    // Set before the queue is drained, so an action that calls performWhenStatusItemVisible()
    // itself is served at once and not added to a queue nobody will drain again.
    gate.visible = true;
    if (gate.occlusion) {
        platform::observation::NotificationCenter::defaultCenter().removeObserver(gate.occlusion);
        gate.occlusion.reset();
    }
    // The actions are moved out of the gate before they run, so the loop walks a list that no
    // action can change, even one that resets the gate.
    std::vector<std::function<void()>> taken = std::exchange(gate.pending, {});
    for (auto& action : taken)
        action();
}

void TNAppController::resetStatusItemGate()
{
    StatusItemGate& gate = statusItemGate();
    // Removed by hand, because replacing the gate below drops the handle without ending the
    // observation at the center. Actions still waiting are discarded, not run.
    if (gate.occlusion)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(gate.occlusion);
    // The count must survive the replacement. A fresh gate starts at 0, and a fallback from the
    // first wait, which also holds 0, would then open it.
    const uint64_t generation = gate.generation + 1;
    gate = StatusItemGate();
    gate.generation = generation;
}

void TNAppController::showMainPopoverWhenStatusItemShown()
{
    // While the item is reported hidden, this looks again every half second. There is no limit on
    // the tries; they end when the item shows or when the controller is gone.
    if (m_statusItem && isHiddenByBartender(*m_statusItem)) {
        platform::dispatch::Queue::main()->after(kMenuBarManagerLookAgain, [weak = weak_from_this()] {
            if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
                self->showMainPopoverWhenStatusItemShown();
        });
        return;
    }
    showMainPopoverWithActivate(false);
}

void TNAppController::showMainPopoverWithActivate(bool activate)
{
    const std::shared_ptr<TNQXMainPopoverWindow>& popover = mainPopover();
    const std::optional<CGRect> itemFrame = statusButtonFrame();
    const std::shared_ptr<platform::appkit::StatusBarButton> button = m_statusItem ? m_statusItem->button() : nullptr;
    // Three cases. A hidden popover with a known item frame and button is attached to the button.
    // One already shown, or one with a frame but no button, is shown without a new attachment.
    // With neither, it is attached to no view and an empty rectangle.
    if (!popover->isShown() && itemFrame && button) {
        // A segment along the button's lower edge, in its window.
        const CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
        popover->attachToRect(button, CGRectMake(CGRectGetMinX(inWindow), CGRectGetMinY(inWindow), inWindow.size.width, 0));
    } else if (popover->isShown() || itemFrame) {
        popover->show(true);
    } else {
        popover->attachToRect(nullptr, CGRectZero);
    }
    ++m_popoverShows;
    if (!activate)
        return;
    // The activation is skipped when the popover already has the keyboard, so asking again does
    // not reorder the application's windows.
    if (!popover->isKeyWindow())
        activateAndShow();
    popover->makeKeyWindow();
}

void TNAppController::performOnFirstRunLoopIdle(std::function<void()> work)
{
    struct OneShot {
        bool done = false;
        std::function<void()> work;
        uint64_t observer = 0;
    };
    // Shared between the idle observer and the deadline below, each of which holds a copy of
    // `fire`. Whichever comes first does the work; `done` turns the other into nothing.
    auto shot = std::make_shared<OneShot>();
    shot->work = std::move(work);
    auto fire = [shot] {
        if (shot->done)
            return;
        shot->done = true;
        platform::dispatch::RunLoop::main().removeIdleObserver(shot->observer);
        // Moved into a local so that the work, with all it captured, is released after the call,
        // although the deadline's copy of `fire` keeps the shared record alive for up to three
        // seconds.
        auto work = std::move(shot->work);
        work();
    };
    shot->observer = platform::dispatch::RunLoop::main().addIdleObserver(fire, platform::dispatch::RunLoop::kDefaultMode);
    platform::dispatch::Queue::main()->after(kStatusItemDeadline, fire);
}

MenuContent& TNAppController::alternateMenuContent()
{
    static auto* content = new MenuContent();
    return *content;
}

void TNAppController::setAlternateMenuContent(MenuContent content)
{
    alternateMenuContent() = std::move(content);
}

void TNAppController::createStatusItem()
{
    // The idle observer runs this once, and a further call finds the item made and changes
    // nothing.
    if (m_statusItem)
        return;
    using namespace platform::appkit;
    note("createStatusItem");
    // Made first, so that the per-source and Vedid Uvazods items enter the bar before the main one.
    m_statusItemController = StatusItemController::create();
    // The lookup is kept beyond this method, so it holds the status item controller weakly and
    // gives null for every source once that controller is gone.
    setSourceStatusItems([controller = std::weak_ptr<StatusItemController>(m_statusItemController)](const QXModelBase* source) {
        const std::shared_ptr<StatusItemController> held = controller.lock();
        return held ? held->statusItemFor(source) : nullptr;
    });
    m_statusButton = StatusButton::create(false, false, [](bool) {}, TNMainStatusItemAutosaveName, {TNQXStatusItemModel::shared()},
        [](CGFloat) { return std::vector<QXMarkupNode> {makeStatusItemContentMarkup()}; });
    m_statusItem = m_statusButton->statusItem();
    // The wait starts as soon as the item exists. An item whose button has no window opens the
    // gate right here, and actions already waiting run inside this call, before the interaction
    // below is installed.
    awaitStatusItemVisible(m_statusItem);
    installMainStatusItemInteraction();
    // The item's notices wait until it is on screen, and stand apart from it while it cannot be seen or the main
    // popover is up.
    TNQXStatusItemModel::setShell({&TNAppController::statusItemVisible, &TNAppController::performWhenStatusItemVisible,
        [weak = weak_from_this()] {
            auto self = std::static_pointer_cast<TNAppController>(weak.lock());
            // Any one reason is enough for true: no controller, no frame for the button, or a main
            // popover that exists and is shown. A missing controller counts as an item that cannot
            // be seen.
            return !self || !self->statusButtonFrame() || (self->mainPopoverController() && TNQXMainPopoverState::shared().isShown());
        }});
    // Where an effect's popover animates to or from.
    TNGenieTargets::setGenieTargets([weak = weak_from_this()](const QXModelBase* source) -> std::optional<TNGenieTarget> {
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            return self->genieTarget(source);
        return std::nullopt;
    });
    // Where a popover with nowhere else to go closes into.
    TNQXMarkupPopoverWindow::setStatusButtonTarget(
        [weak = weak_from_this()]() -> std::optional<std::pair<CGRect, std::shared_ptr<platform::appkit::View>>> {
            auto self = std::static_pointer_cast<TNAppController>(weak.lock());
            const std::optional<CGRect> frame = self ? self->statusButtonFrame() : std::nullopt;
            // No frame means no target, and the popover then has to do without one.
            if (!frame)
                return std::nullopt;
            return std::pair(*frame, std::shared_ptr<platform::appkit::View>(self->mainStatusItemButton()));
        });
}

namespace {

// Marks the folder as made here: only such a folder is deleted whole by a
// factory reset. Made anew, never through a link, the user's alone.
void markSupportFolder(const std::filesystem::path& folder)
{
    const int fd = ::open((folder / TNSupportFolderMarkerName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // With O_EXCL an existing marker makes the open fail, so it is left untouched. Every failure
    // to open is silent, and the folder then simply counts as one not made here.
    if (fd < 0)
        return;
    static constexpr std::string_view kMarker = "made by the application\n";
    // The mode given to open() is reduced by the umask, so it is set again on the open file. A
    // write that takes fewer bytes than the whole text is reported as well.
    if (::fchmod(fd, 0600) != 0 || ::write(fd, kMarker.data(), kMarker.size()) != ssize_t(kMarker.size()))
        platform::foundation::systemLog("The settings folder's marker could not be written: " + std::string(std::strerror(errno)));
    ::close(fd);
}

} // namespace

platform::Result<std::filesystem::path> TNAppController::applicationSupportFolderURL()
{
    const std::filesystem::path folder = TNPresetGroupList::settingsFolder();
    std::error_code error;
    // The link itself is examined, not what it points to. A dangling link therefore counts as
    // existing, and no folder is made in its place; the directory test below follows links, so it
    // ends in the error there, while a link to a folder is accepted.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(folder, error));
    if (!existed) {
        // As the models files make it: 0700, each folder made, whatever the umask.
        if (auto made = makeSettingsFolder(folder); !made)
            return made.error();
        // Reached only when the folder was made just now. One that was already there is never
        // marked, and so a factory reset takes away single files from it and not the whole folder.
        markSupportFolder(folder);
    } else if (!std::filesystem::is_directory(folder, error)) {
        return platform::Error {"NSCocoaErrorDomain", ENOTDIR, folder.string() + ": not a folder"};
    }
    return folder;
}

void TNAppController::lockUserInterface()
{
    // The base changes the lock first, because the activation policy is worked out from it.
    MWAppController::lockUserInterface();
    updateActiviationPolicy();
}

void TNAppController::unlockUserInterface()
{
    MWAppController::unlockUserInterface();
    updateActiviationPolicy();
    // The popover's own reopen of a pinned popover is not in this system yet.
    if (!userInterfaceLocked() && m_mainPopoverWindow)
        m_openerCalls.emplace_back("reopenPinnedPopover");
}

void TNAppController::updateActiviationPolicy()
{
    using platform::appkit::ActivationPolicy;
    Application& application = Application::shared();
    // Read before the policy changes, since the change may cost the application its active state;
    // it is then activated again. An application that was in the background is not pulled forward.
    const bool wasActive = application.isActive();
    // Regular needs both a locked interface and VoiceOver. Locked without VoiceOver, or unlocked
    // with it, gives Accessory.
    const ActivationPolicy wanted = userInterfaceLocked() && MWIsVoiceOverActive() ? ActivationPolicy::Regular : ActivationPolicy::Accessory;
    if (application.activationPolicy() == wanted)
        return;
    (void)application.setActivationPolicy(wanted);
    if (wasActive)
        application.activateIgnoringOtherApps(true);
}

std::vector<std::filesystem::path> TNAppController::debuggingPersistenceResetPaths() const
{
    return {modelsLoadURL(), TNPresetGroupList::loadURL(), modelsFileURL(), presetsFileURL()};
}

std::vector<std::string> TNAppController::emptyApplicationSupportFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    // Collects one line for each thing that could not be removed, and for a folder left alone
    // because it is no folder. An empty list means nothing was reported, which includes a folder
    // that does not exist.
    std::vector<std::string> kept;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) {
        // A link in the folder's place is left as it is, and so is what it leads to.
        if (fs::exists(status))
            kept.push_back(folder.string() + ": not a folder of the application's; left as it is");
        return kept;
    }
    const fs::file_status marker = fs::symlink_status(folder / TNSupportFolderMarkerName, error);
    // The marker must be a regular file itself; a link by that name does not qualify. With it the
    // whole folder goes, files of other names included. Without it, only direct entries that
    // isApplicationFile() knows are removed.
    if (fs::is_regular_file(marker)) {
        // remove_all takes links away without following them.
        if (fs::remove_all(folder, error); error)
            kept.push_back(folder.string() + ": " + error.message());
        return kept;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!isApplicationFile(name))
            continue;
        std::error_code removing;
        // A real directory stays even if its name matches. A link to a directory is removed, as
        // the link alone. Each entry has its own error code, so one failure does not stop the
        // others.
        if (entry.is_directory(removing) && !entry.is_symlink(removing))
            continue;
        if (fs::remove(entry.path(), removing); removing)
            kept.push_back(entry.path().string() + ": " + removing.message());
    }
    return kept;
}

void TNAppController::didPerformFactoryReset()
{
    namespace fs = std::filesystem;
    const fs::path folder = TNPresetGroupList::settingsFolder();
    std::error_code error;
    // Must be read before the folder is emptied, because the marker disappears along with the
    // rest, and both decisions below depend on it.
    const bool ours = fs::is_regular_file(fs::symlink_status(folder / TNSupportFolderMarkerName, error));
    for (const std::string& left : emptyApplicationSupportFolder(folder))
        platform::foundation::systemLog("Factory reset: " + left);
    if (!ours && fs::is_directory(fs::symlink_status(folder, error)))
        platform::foundation::systemLog("Factory reset: " + folder.string()
            + " was not made by the application: only the application's own files were removed from it");
    // The folder is made again and marked again, so that the next factory reset can once more
    // delete it whole.
    if (ours && makeSettingsFolder(folder))
        markSupportFolder(folder);
    RLYManager::shared()->resetDefaults();
    // The theme goes back to 0 before the colour step, which applies the selection as it then
    // stands.
    MWAppThemeCenter::sharedCenter().setCurrentTheme(0);
    step("applySelectedAppColor");
}

void TNAppController::observeSystemColours()
{
    const auto apply = [](const platform::observation::Notification&) { ThemeApplication::applySelectedAppColor(); };
    // Both delivered where they are posted: the theme is the main thread's, and so are the posters.
    m_observations.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kSystemColorsDidChangeNotification, nullptr, nullptr, apply));
    // Workspace notices are posted to the workspace's own center, not the default one, so this
    // observer has to be registered there.
    m_observations.push_back(platform::appkit::Workspace::shared().notificationCenter().addObserver(
        platform::appkit::WorkspaceAccessibilityDisplayOptionsDidChangeNotification, nullptr, nullptr, apply));
}

void TNAppController::activateAndShow()
{
    using Windows = std::vector<std::shared_ptr<platform::appkit::Window>>;
    auto bringForward = [] {
        AppActivity::shared()->appActive.set(true);
        Application::shared().activateIgnoringOtherApps(true);
        (void)platform::appkit::RunningApplication::current().activate(platform::appkit::kApplicationActivateAllWindows);
    };
    // The list taken now is compared with the one a turn later to find the window opened in
    // between. It holds the windows strongly, so a closed window's address cannot be reused by a
    // new one and taken for an old one.
    const Windows before = markedWindows();
    bringForward();
    // The window being opened is ordered in by the action that follows this call, so it is looked for a turn later.
    platform::dispatch::Queue::main()->async([before, bringForward] {
        bringForward();
        const Windows marked = markedWindows();
        for (const auto& window : marked) {
            // Windows open before the call are passed over. The loop returns after the first new
            // one, so if two were opened, just the earlier in the list is levelled and ordered to
            // the front.
            if (std::find(before.begin(), before.end(), window) != before.end())
                continue;
            if (TNAppController* controller = shared()) {
                // The level is set before the window is ordered in, so that it appears in its
                // right layer. Without a controller the window is brought to the front at the
                // level it has.
                const TNWindowLevelPolicy& policy = TNWindowLevelPolicy::shared();
                policy.apply(*window, policy.level(*controller, marked));
            }
            window->orderFrontRegardless();
            return;
        }
    });
}

void TNAppController::showAbout(Sender sender)
{
    // Must come before the base's opener: called after it, the new window would already be in the
    // first list and would not be recognised as new. The openers that follow keep to the same
    // order.
    activateAndShow();
    MWAppController::showAbout(sender);
}

void TNAppController::showSecretAbout(Sender sender)
{
    activateAndShow();
    MWAppController::showSecretAbout(sender);
}

void TNAppController::showHelp(Sender sender)
{
    activateAndShow();
    MWAppController::showHelp(sender);
}

void TNAppController::showReleaseNotes(Sender sender)
{
    activateAndShow();
    MWAppController::showReleaseNotes(sender);
}

void TNAppController::showReleaseNotesForContext(const std::string& context)
{
    activateAndShow();
    MWAppController::showReleaseNotesForContext(context);
}

void TNAppController::showAlertsWindow(Sender sender)
{
    activateAndShow();
    MWAppController::showAlertsWindow(sender);
}

void TNAppController::showAlertsWindowFocusing(const std::shared_ptr<MWErrorToken>& token)
{
    activateAndShow();
    showAlertsWindow(nullptr);
    // The error window's focus on one token is not in this system yet.
    if (token)
        m_openerCalls.push_back("showWithTokenFocused: " + token->error().message);
}

void TNAppController::showPrefs(Sender sender)
{
    activateAndShow();
    m_openerCalls.emplace_back("showPrefs:");
    // The controller is null while the window markups are not yet registered or when its window
    // fails to load. The request is then recorded and nothing is shown.
    if (auto settings = SettingsWindowController::shared())
        settings->showWindow(sender);
}

void TNAppController::showDevicesWindowWithFocusing(const std::shared_ptr<HDXDevice>& device)
{
    activateAndShow();
    Application::shared().activateIgnoringOtherApps(true);
    // The selection is made before the window is shown, so it opens on that device. A null device
    // leaves the earlier selection alone.
    if (device)
        TNQXDevicesWindowModel::shared()->setSelectedDeviceID(device->reference().string());
    if (auto devices = TNDevicesWindowController::shared())
        devices->showWindow(nullptr);
}

void TNAppController::checkForUpdate()
{
    m_openerCalls.emplace_back("checkForUpdate:");
}

void TNAppController::checkForDeveloperNews()
{
    m_openerCalls.emplace_back("checkForDeveloperNews:");
}

void TNAppController::checkForUpdateWithoutUI()
{
    m_openerCalls.emplace_back("checkForUpdateWithoutUI:");
}

void TNAppController::showGroupsWindowWithFocusing(const std::optional<std::string>& groupUID)
{
    activateAndShow();
    m_openerCalls.push_back("showGroupsWindowWithFocusing: " + groupUID.value_or(std::string()));
}

void TNAppController::showPreferredDeviceOrderSheet(PriorityDeviceSheetPane pane)
{
    const char* names[] = {"output", "input", "soundEffects"};
    // The pane's number is the index, so the three names must stand in the order of the
    // enumerators, starting at 0. A pane added to the enumeration needs a name here, or the read
    // goes past the end of the array.
    m_openerCalls.push_back(std::string("showPreferredDeviceOrder: ") + names[static_cast<int>(pane)]);
}

std::shared_ptr<TNPresetGroup> TNAppController::quickConfigsGroup()
{
    return TNPresetGroupList::quickConfigs();
}

void TNAppController::loadQuickConfigWithUuid(const std::string& uuid)
{
    // An unknown identifier and a preset of another class both end up as null through the cast,
    // and are ignored without a message.
    auto config = std::dynamic_pointer_cast<TNQuickConfig>(quickConfigsGroup()->presetWithUUID(uuid, false));
    if (!config)
        return;
    loadQuickConfig(config, false, {});
}

std::shared_ptr<MWErrorToken> TNAppController::applyQuickConfig(const std::shared_ptr<TNQuickConfig>& config, const IgnoredSettings& ignoring)
{
    LoadContexts contexts;
    // With nothing to ignore, the set of contexts stays empty and no context of a quick
    // configuration is passed.
    if (!ignoring.empty())
        contexts.insert(LoadContext::quickConfig(ignoring));
    auto load = [&] { return ModelsList::current()->applyQuickConfig(config, contexts); };
    // An optional, because the result is assigned inside the try block and read after it. The
    // cancelled path returns from the handler, so it always holds a value when it is read below.
    std::optional<platform::Result<void>> applied;
    try {
        // Previews load directly and leave the audio engine out of it; elsewhere the same load
        // runs inside the smoothing. Null is returned for success and for cancellation alike, and
        // a token only for a load that failed.
        applied = m_launch.flags.runningForPreviews ? load() : TNAudio::performWithVolumeSmoothing(kQuickConfigSmoothing, load);
    } catch (const platform::concurrency::CancellationError&) {
        // A cancelled load leaves no trace.
        return nullptr;
    }
    // The graphs' own smoothing of the volumes just set is not in this system yet.
    if (*applied)
        return nullptr;
    return MWErrorWindow::shared()->registerError(applied->error());
}

void TNAppController::handleReopenEvent(const platform::appkit::AppleEventDescriptor& event, platform::appkit::AppleEventDescriptor&)
{
    // The delegate's reopen question follows the event in the same turn: it gets the answer the event got.
    m_reopenAnswer.reset();
    if (std::optional<int32_t> pid = event.int32AttributeForKeyword(platform::appkit::keySenderPIDAttr)) {
        const std::string bundleID = HDXProcessInfo::_processBundleIDFromPID(*pid);
        const std::string sender = "Reopen event from pid " + std::to_string(*pid) + " (";
        // A sender whose bundle cannot be named is treated like a developer tool: the popover
        // stays away, and false is stored as the answer. An event that carries no sender pid at
        // all is different and goes on to show the popover.
        if (bundleID.empty() || bundleID.starts_with(TNDeveloperToolBundlePrefix)) {
            debugLine(sender + (bundleID.empty() ? std::string("no bundle ID") : bundleID) + "): ignored");
            m_reopenAnswer = false;
            return;
        }
        debugLine(sender + bundleID + ")");
    } else {
        debugLine("Reopen event with no sender pid");
    }
    // Stored for applicationShouldHandleReopen(), which returns it instead of showing the popover
    // a second time for the same event.
    m_reopenAnswer = showMainPopoverForReopen();
}

bool TNAppController::showMainPopoverForReopen()
{
    // A locked interface refuses the popover and answers false; the answer is true only when the
    // popover has been asked to show.
    if (userInterfaceLocked()) {
        debugLine("Reopen: interface locked, main popover not shown");
        return false;
    }
    debugLine("Reopen: showing main popover");
    showMainPopoverWithActivate(true);
    return true;
}

bool TNAppController::applicationShouldHandleReopen(bool)
{
    // Reading the answer also clears it, so it serves one question. A question that comes without
    // a preceding event finds none and is decided afresh.
    if (std::optional<bool> answered = std::exchange(m_reopenAnswer, std::nullopt))
        return *answered;
    return showMainPopoverForReopen();
}

std::optional<std::string> TNAppController::policiesClass() const
{
    return std::string("TNApplicationPolicies");
}

std::optional<std::string> TNAppController::preferencesClass() const
{
    return std::string(TNPreferences::kClassName);
}

std::optional<std::string> TNAppController::preferencesWindowClass() const
{
    return std::string("SettingsWindowController");
}

std::optional<std::string> TNAppController::audioPoliciesClass() const
{
    return std::string(TNAudioPolicies::kClassName);
}

std::vector<std::shared_ptr<MWDebugger>> TNAppController::debuggers() const
{
    // The base's debuggers are kept and stay in front of the two added here.
    std::vector<std::shared_ptr<MWDebugger>> debuggers = MWAppController::debuggers();
    debuggers.push_back(HDXDebugLogger::alloc());
    debuggers.push_back(MWDebugLogger::loggerWithName(TNAudioDebuggerName));
    return debuggers;
}

void TNRegisterAppControllerClass()
{
    // The static's initialiser does the work, so it happens on the first call, and later calls
    // find it done. The policy classes are registered before the controller class, whose
    // policiesClass() and audioPoliciesClass() refer to them by name.
    static const bool registered = [] {
        (void)TNAudioPolicies::registerPoliciesClass();
        TNApplicationPolicies::registerPoliciesClass();
        platform::runtime::ClassRegistry::declareClass(TNAppControllerClassName)->setMaker([] {
            // Uses the default constructor, so a controller made through the registry gets the
            // real application's launch.
            return std::make_shared<TNAppController>();
        });
        return true;
    }();
    (void)registered;
}
