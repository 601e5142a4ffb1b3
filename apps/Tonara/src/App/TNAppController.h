// TNAppController: the application's delegate: the launch and the ordered start of every service, the interface
// lock and the activation policy, the factory reset, the windows the menus open, reopening and quitting.
#pragma once

// Nothing of the audio system starts before the welcome flow ends: the daemon
// must not be used before the person has been welcomed and asked for the
// permissions, so applicationDidFinishWelcoming() is where the services are
// made, each after those it reads (the engine before the models, the models
// before graph control, graph control before the popover that shows its
// meters, the status item last, at the first idle turn of the main run loop
// or 3 s later at the latest).
//
// Each step of the launch has a name and is recorded as it runs
// (launchRecord()); what a step does comes from Launch::services, by name.
// A step whose service is not in this system yet has no entry there and is
// only recorded. Steps marked once per process run once however often the
// hooks are called. The hooks' order is the framework's: will-finish-
// launching, did-finish-launching, then (queued) will-begin-welcoming, which
// goes on into did-finish-welcoming once the tour and the permission check
// are done. Main thread.
//
//     TNRegisterAppControllerClass();            // TNApplication makes it by name
//     TNAppController::shared()->setWelcomeHandler([] { answer("ready"); });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MWAppController.h"
#include "MenuItem.h"
#include "IgnoredConfigSettings.h"
#include "StatusButton.h"
#include "MWErrorWindow.h"
#include "EffectEditorStandIns.h"
#include "TNAudioProcess.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNRunEnvironment.h"
#include "platform/AppKit/AppleEvent.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/UserNotificationCenter.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

class CYPermissionsManager;
enum class PriorityDeviceSheetPane;
class GWWindowController;
class HDXDevice;
class QXModelBase;
class StatusButton;
class StatusItemController;
class TNEffectModel;
class TNQuickConfig;
class TNPresetGroup;

// The release notes shown on the first launch of a version.
inline constexpr const char* TNLaunchExperienceContext = "launch-experience";
// The controller type of the main popover's window.
inline constexpr const char* TNMainPopoverWindowControllerType = "TNQXMainPopoverController";
// The file a settings folder made by the application holds, so that a factory reset knows it may delete the folder whole.
// Reopen events from the developer tool (identifiers beginning so) are its own, not the person's.
inline constexpr const char* TNDeveloperToolBundlePrefix = "com.apple.dt.Xcode";
inline constexpr const char* TNSupportFolderMarkerName = ".tonara-support-folder";
// The notification action that opens the Audio Devices window, and the user-information entry naming the device.
inline constexpr const char* TNOpenSettingsNotificationAction = "openSettingsAction";
inline constexpr const char* TNNotificationDeviceUserInfoKey = "device";

class TNAppController : public MWAppController,
                        public platform::appkit::UserNotificationCenterDelegate,
                        public platform::runtime::RuntimeInstance {
public:
    // What a launch reads and does. application() is the process's; tests fill their own.
    struct Launch {
        RunEnvironmentFlags flags;
        // The launch count (this launch included) and whether this version launched before it.
        std::function<int64_t()> launchCount;
        std::function<bool()> versionLaunchedBefore;
        // Whether the environment holds the variable, whatever its value.
        std::function<bool(const std::string& name)> hasVariable;
        // Registers the bundle with the desktop's launch services: 0, else the failure's status.
        std::function<int32_t()> registerBundle;
        // The onboarding tour and the permission check; each calls its completion once, when done.
        std::function<void(std::function<void()> completion)> beginTour;
        std::function<void(std::function<void()> completion)> checkPermissions;
        // Holds Bluetooth discovery for that many seconds; unset, the shared scanner's.
        std::function<void(double seconds)> discoverBluetooth;
        // What each named step does; a step without an entry is recorded only.
        std::map<std::string, std::function<void()>, std::less<>> services;

        static Launch application();
    };

    // The launch of the process (Launch::application()).
    TNAppController();
    explicit TNAppController(Launch launch);
    ~TNAppController() override;

    // The shared application's delegate, when it is a TNAppController; else none. Main thread.
    static TNAppController* shared();

    // The launch hooks.
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationWillBeginWelcoming() override;
    void applicationDidFinishWelcoming() override;
    // Runs once the welcome flow is done and the interface is unlocked (the program says it is ready then).
    void setWelcomeHandler(std::function<void()> handler) { m_welcomeHandler = std::move(handler); }

    // The once-per-process steps may run again, as in a new process; for tests.
    static void resetOncePerProcessSteps();
    // The steps run so far, in order, by name.
    const std::vector<std::string>& launchRecord() const { return m_record; }
    bool hasFinishedLaunching() const { return m_hasFinishedLaunching; }
    void setHasFinishedLaunching(bool finished) { m_hasFinishedLaunching = finished; }
    bool hasStartedWelcome() const { return m_hasStartedWelcome; }
    void setHasStartedWelcome(bool started) { m_hasStartedWelcome = started; }

    // Class hooks.
    std::optional<std::string> policiesClass() const override;
    std::optional<std::string> preferencesClass() const override;
    std::optional<std::string> preferencesWindowClass() const override;
    std::optional<std::string> audioPoliciesClass() const override;
    std::vector<std::shared_ptr<MWDebugger>> debuggers() const override;
    // The engine's Audio Unit logger follows the "Tonara" debugger, and its sampler the "Sampler" one.
    static void checkDebuggerOptions();

    // The graph's latency, in seconds, for a buffer of `frames` at `sampleRate`: two buffers; 0 for a rate not above 0.
    static double graphLatency(uint32_t frames, double sampleRate);
    // Whether the volume keys act for the device: always below its full volume, else while its software volume is on.
    static bool volumeKeysActFor(double maxVolume, bool softwareVolumeEnabled);

    // The main menu-bar item (its status item) and the main popover's window, once made.
    const std::shared_ptr<StatusButton>& statusButton() const { return m_statusButton; }
    const std::shared_ptr<platform::appkit::StatusItem>& statusItem() const { return m_statusItem; }
    const std::shared_ptr<TNQXMainPopoverWindow>& mainPopoverWindow() const { return m_mainPopoverWindow; }
    // Makes the status item, unless it is there; an alternate press shows the menu of the content set before.
    void createStatusItem();
    // The main item's presses, menus, hot key and first-launch highlight connected to the main popover; once per item.
    void installMainStatusItemInteraction();
    // What the status item's alternate menu holds (the application's menus install it); none: no menu.
    static void setAlternateMenuContent(MenuContent content);
    static MenuContent& alternateMenuContent();
    // Runs `work` once: at the main run loop's first idle turn, or 3 s later when it never idles first.
    static void performOnFirstRunLoopIdle(std::function<void()> work);

    // The interface lock and the activation policy that follows it.
    void lockUserInterface() override;
    void unlockUserInterface() override;
    // Accessory, except while the interface is locked under VoiceOver: then a regular application, so that it can
    // be found; an active application stays active through the change.
    void updateActiviationPolicy();

    // Reopening. The reopen event's handler: a sender without a bundle identifier, or the developer tool, is
    // ignored; anything else, or an event without a sender, goes on to showMainPopoverForReopen(). The
    // delegate's reopen question that follows the event gets the event's answer.
    void handleReopenEvent(const platform::appkit::AppleEventDescriptor& event, platform::appkit::AppleEventDescriptor& reply);
    // The main popover shown, unless the interface is locked; whether it was.
    bool showMainPopoverForReopen();
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // The status-item gate: work held back until the status item is really on screen (its window visible, or
    // 2 s after it was made, or at once without a window), then run in the order it came, once.
    static void performWhenStatusItemVisible(std::function<void()> action);
    static bool statusItemVisible();
    static void awaitStatusItemVisible(const std::shared_ptr<platform::appkit::StatusItem>& item);
    static void statusItemDidBecomeVisible();
    // The gate closed again, with nothing held, as in a new process; for tests.
    static void resetStatusItemGate();
    // The main popover shown without activation once the status item is not hidden by a menu-bar manager,
    // looking again every 0.5 s.
    void showMainPopoverWhenStatusItemShown();
    // The main popover's window when it was made; never makes it.
    const std::shared_ptr<TNQXMainPopoverWindow>& mainPopoverDontMake() const { return m_mainPopoverWindow; }
    // The main popover's window, made on first use.
    const std::shared_ptr<TNQXMainPopoverWindow>& mainPopover();
    // The main popover's controller, once the popover was made.
    const std::shared_ptr<TNQXMainPopoverController>& mainPopoverController() const { return m_mainPopoverController; }

    // The main popover shown: attached under the status item while it can be seen, else free on screen at its
    // last top-left corner; one already shown stays where it is. With activation, the application comes forward
    // and the popover becomes key.
    void showMainPopoverWithActivate(bool activate);
    int mainPopoverShows() const { return m_popoverShows; }
    // The main popover hidden, unless something holds it open (TNQXMainPopoverWindow::canHide).
    void hideMainPopoverWithAnimated(bool animated);
    // The Vedid Uvazods' manager, opened by the main popover's model.
    void showQXQuickConfigManager();

    // The status item's button and its frame on screen, while the item can be seen: none without the item, while it
    // is not visible or a menu-bar manager hides it, or when its button has no frame on screen.
    std::optional<CGRect> statusButtonFrame() const;
    std::shared_ptr<platform::appkit::StatusBarButton> mainStatusItemButton() const;
    // Where a window warp for a source starts or ends: its row in the shown popover, else the source's own status
    // item while it can be seen, else the middle of the main status item's bottom edge while it can be seen.
    std::optional<TNGenieTarget> genieTarget(const QXModelBase* source) const;
    // The sources' own status items (none until the source rows give them).
    using SourceStatusItems = std::function<std::shared_ptr<platform::appkit::StatusItem>(const QXModelBase* source)>;
    void setSourceStatusItems(SourceStatusItems items) { m_sourceStatusItems = std::move(items); }

    // Window levels. One pass sets the level of every marked window and whether it hides when the application
    // deactivates (never in the first pass that sees it); `ignoring` is skipped. Nothing in a preview, and a pass
    // asked for during a pass does nothing. The triggers (activity, VoiceOver, the modal window, a window ordered on
    // screen, System Settings coming or going in front, occlusion) are installed once, never in a preview.
    void startWindowLevelObservers();
    void updateWindowLevelsWithIgnoring(const platform::appkit::Window* ignoring);
    int windowLevelPasses() const { return m_levelPasses; }
    // Settings mode: a counter raised and lowered in pairs around settings-style windows, never below 0; each end runs a pass.
    void beginSettingsMode();
    void endSettingsMode();
    bool settingsModeActive() const { return m_settingsModeFlag > 0; }
    int settingsModeFlag() const { return m_settingsModeFlag; }
    // Under VoiceOver, the application that was in front before this one gets the focus back once none of this
    // application's windows is visible and none is key. Installed once.
    void trackLastActiveApp();
    const std::optional<platform::appkit::RunningApplication>& lastActiveApplication() const { return *m_lastActiveApplication; }
    // From the end of the welcome on, the stored accent is applied again whenever the system's colours or its
    // accessibility display options change, for as long as this controller lives.
    void observeSystemColours();

    // The onboarding tour, made on first use from the bundle's tour configuration ("Tour/config.json" among its
    // resources, UTF-8): without it the installation is broken, and the process stops saying so.
    const std::shared_ptr<GWWindowController>& guidewellController();
    void setGuidewellController(std::shared_ptr<GWWindowController> controller) { m_guidewellController = std::move(controller); }
    // The tour's configuration from the main bundle, or why it cannot be had.
    static platform::Result<std::string> tourConfiguration();
    // The permissions manager, made on first use with the application's permissions and the audio policies.
    const std::shared_ptr<CYPermissionsManager>& permissionsManager();
    void setPermissionsManager(std::shared_ptr<CYPermissionsManager> manager) { m_permissionsManager = std::move(manager); }
    // The main popover hidden, then the tour.
    void showGuidewell();
    // The permissions window in front of other applications' windows, focused on one permission or none.
    void showPermissionsWindow();
    void showPermissionsWindowForBluetoothPermission();
    void showPermissionsWindowForAccessibilityPermission() override;
    // Local Network once Accessibility is granted; until then Accessibility, which the network devices need first.
    void showPermissionsWindowForNetworkPermission();
    // The application's windows cleared away and the interface locked, then the driver manager's uninstall (or
    // reinstall) window. The driver staying (or back) unlocks and shows the popover without activating; an
    // uninstall that removed it resets the launch record and quits; a reinstall that did not leaves the lock.
    void showUninstallWindowWithIsReinstalling(bool reinstalling);

    // Quitting, once launching finished (before, at once and with nothing asked or written): the main popover's
    // state saved; "Quitting Will Cause a Major Volume Increase" asked when a source that played within 3 s has a
    // route volume below 0.75, then, unless that was answered "Quit Anyway", the streaming alert when such sources
    // play to network receivers (directly or through an output group); either's "Cancel" cancels. Then the effect
    // editors not pinned closed, the arrangement written (never over a models file that could not be loaded; a
    // failed write goes to the error window, and the file written before stays) and one menu-tracking hold of the
    // status item released. What failed is kept.
    platform::appkit::TerminateReply applicationShouldTerminate() override;
    const std::optional<platform::Error>& terminationError() const { return m_terminationError; }
    bool hasWarnedOnQuit() const { return m_hasWarnedOnQuit; }

    bool skipsQuitAlerts() const { return m_skipsQuitAlerts; }
    void setSkipsQuitAlerts(bool skips) { m_skipsQuitAlerts = skips; }

    // Every source's effect editor that is presented and not pinned closed, but for those in `ignoring`; nothing
    // when the models did not load.
    void closeNonPinnedEffectPopoversWithAnimated(bool animated, const std::set<std::shared_ptr<TNEffectModel>>& ignoring);

    // The application-support folder, made (and marked as the application's) when it is not there.
    static platform::Result<std::filesystem::path> applicationSupportFolderURL();
    // The folder cannot be had (with the error, or none): "Application Directory Initializing Failed" runs modally
    // on the main queue, then the process ends with the error's code (-1 without one), never with a status that
    // reads as success: a code whose exit status would be 0 ends it with 1.
    static void applicationSupportFolderFailed(const std::optional<platform::Error>& error);
    // None when the folder is there; else why not (an error, or none when no path came).
    static std::optional<std::optional<platform::Error>> applicationSupportFailure();
    static std::string applicationSupportFailureText(const std::optional<platform::Error>& error);
    static int applicationSupportFailureExitStatus(const std::optional<platform::Error>& error);
    // What ends the process; none: exit(). For tests.
    static void setProcessExitForTesting(std::function<void(int status)> exit);
    // The folder's making fails as given (none: as it comes); for tests.
    static void setApplicationSupportFailureForTesting(std::optional<std::optional<platform::Error>> failure);

    // Audio MIDI Setup: the first running one in front, else opened and activated; nothing when the system has none.
    void openAudioMIDISetup();
    // The Sound pane of the system settings.
    void openSystemSettings();
    // The files the debugging reset may delete: where the models and the presets are loaded from, then the
    // versioned files of both (a path may come twice).
    std::vector<std::filesystem::path> debuggingPersistenceResetPaths() const override;
    // The support folder emptied, the route settings and the theme back to their defaults.
    void didPerformFactoryReset() override;
    // Empties the support folder: whole when the application made it (its marker, a regular file, is there), else
    // only the application's own files in it; links are removed, never followed. Answers what was left, and why.
    static std::vector<std::string> emptyApplicationSupportFolder(const std::filesystem::path& folder);

    // The windows the menus open, each after the application is brought in front (activateAndShow).
    // The application and its windows in front now; one main-queue turn later, again, and the one marked window
    // that is new since the call gets its level by the level rules and comes in front of other applications' windows.
    static void activateAndShow();
    void showAbout(Sender sender) override;
    void showSecretAbout(Sender sender) override;
    void showHelp(Sender sender) override;
    void showReleaseNotes(Sender sender) override;
    void showReleaseNotesForContext(const std::string& context) override;
    void showAlertsWindow(Sender sender) override;
    void showAlertsWindowFocusing(const std::shared_ptr<MWErrorToken>& token);
    void showPrefs(Sender sender);
    void showDevicesWindowWithFocusing(const std::shared_ptr<HDXDevice>& device);
    // The version checks are not in this system yet: each request is recorded with the window openers'.
    void checkForUpdate();
    void checkForDeveloperNews();
    void checkForUpdateWithoutUI();
    void showGroupsWindowWithFocusing(const std::optional<std::string>& groupUID);
    // The Audio Devices window's preferred-order sheet, on the pane of a role ("showPreferredDeviceOrder: input").
    void showPreferredDeviceOrderSheet(PriorityDeviceSheetPane pane);
    // What the window openers not in this system yet were asked, in order ("showPrefs:", "checkForUpdate:", …).
    const std::vector<std::string>& windowOpenerCalls() const { return m_openerCalls; }

    // The application sources matched to the engine's processes: each process of an application neither ignored
    // nor never captured gets its application's source (found or made, joining the list at its end), which keeps
    // only processes of its application; a Windows-compatibility source redraws its icon for a process new to it.
    // Listed sources that got no process keep only those running or recently active, then the list is pruned.
    void processListUpdated();
    // The same for these processes.
    void updateApplicationSources(const TNAudioProcessSet& processes);
    // The legacy network-route switch copied from the preferences; once the user was asked for the local-network
    // permission, its status goes to updateNetworkScanning() (0, not decided yet, makes the manager check again);
    // then 10 s of Bluetooth discovery.
    void permissionsUpdated();
    // Network-receiver discovery on unless in a preview, while a network permission is still required, or with the
    // status 2 (denied); a change only, with a line in the "Tonara" debugger.
    void updateNetworkScanning(int status);

    // The user's answer to one of the application's notifications: "openSettingsAction" opens the Audio Devices
    // window on the device whose archive (data) the notification carries under "device"; any other answer, or a
    // device that cannot be had, opens nothing. The completion handler runs once, whatever the answer.
    void didReceiveNotificationResponse(const platform::appkit::NotificationResponse& response,
        std::function<void()> completionHandler) override;

    // Vedid Uvazods.
    // Loaded the one way every entry point shares: the effect editors not pinned closed without animation, the
    // engine's on-demand taps enforced for a while (not in a preview), the arrangement applied with animation and the
    // processes matched to the sources again, both inside one model-change batch (joining a running one, which then
    // delivers), then announced for VoiceOver ("Loaded Vedid Uvazod “<name>”", high priority, 0.7 s later). With
    // `notify` (a Vedid Uvazod's own shortcut), the "ProfileChange" notice too, up 15 s under VoiceOver and 5 s
    // otherwise, whose action shows the main popover without activating.
    void loadQuickConfig(const std::shared_ptr<TNQuickConfig>& config, bool notify, const IgnoredSettings& ignoring);
    // The animation status's applier and the Vedid Uvazods' shortcut loader, both through the shared controller; once.
    static void installQuickConfigLoading();
    static std::shared_ptr<TNPresetGroup> quickConfigsGroup();
    // Loads the Vedid Uvazod of that uuid; another member of the group, or nothing, is left alone.
    void loadQuickConfigWithUuid(const std::string& uuid);
    // Applied to the models with the volumes smoothed over 1.5 s (in a preview without); a failure other than a
    // cancellation goes to the error window, and its token is the answer.
    std::shared_ptr<MWErrorToken> applyQuickConfig(const std::shared_ptr<TNQuickConfig>& config, const IgnoredSettings& ignoring = {});

private:
    // Records the step (and writes it in the "Tonara" debugger while that is active).
    void note(std::string name);
    // Records the step, then runs its service, when it has one.
    void step(std::string_view name);
    // The same, once per process (across controllers, as the platform state they change is the process's).
    void stepOncePerProcess(std::string_view name);
    void continueWelcoming(bool versionLaunchedBefore, bool firstLaunch);
    void observeGraphLatency();
    void makeMainPopover();
    // An alert's window in front: ordered front and key, or the main popover shown with activation when it is hidden.
    void bringQuitAlertWindowForward(const std::shared_ptr<platform::appkit::Window>& window);

    Launch m_launch;
    std::vector<std::string> m_record;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellable;
    std::vector<std::shared_ptr<void>> m_latencyObservations;
    std::function<void()> m_welcomeHandler;
    bool m_hasFinishedLaunching = false;
    bool m_hasStartedWelcome = false;
    bool m_skipsQuitAlerts = false;
    bool m_hasWarnedOnQuit = false;
    std::optional<bool> m_reopenAnswer;   // The last reopen event's, until the delegate question takes it.
    std::vector<std::string> m_openerCalls;
    std::shared_ptr<StatusButton> m_statusButton;   // Its release takes the item out of the bar.
    std::shared_ptr<platform::appkit::StatusItem> m_statusItem;
    std::shared_ptr<TNQXMainPopoverController> m_mainPopoverController;
    std::shared_ptr<TNQXMainPopoverWindow> m_mainPopoverWindow;
    int m_popoverShows = 0;
    SourceStatusItems m_sourceStatusItems;
    std::shared_ptr<StatusItemController> m_statusItemController;   // The items beside the main one.
    std::shared_ptr<GWWindowController> m_guidewellController;
    std::shared_ptr<CYPermissionsManager> m_permissionsManager;
    std::vector<std::shared_ptr<void>> m_observations;
    bool m_levelObserversStarted = false;
    bool m_updatingLevels = false;
    bool m_orderedOnScreenPassRunning = false;
    int m_levelPasses = 0;
    int m_settingsModeFlag = 0;
    // Every window a pass has handled; it only grows, and a window gone is no longer any of them.
    std::set<std::weak_ptr<platform::appkit::Window>, std::owner_less<>> m_hasDisplayedBefore;
    std::optional<platform::appkit::RunningApplication> m_frontmostBefore;
    bool m_trackingLastActiveApp = false;
    // Shared by the two subscriptions that track and return the focus.
    std::shared_ptr<std::optional<platform::appkit::RunningApplication>> m_lastActiveApplication =
        std::make_shared<std::optional<platform::appkit::RunningApplication>>();
    std::optional<platform::Error> m_terminationError;
};

// Registers TNAppController under the class name TNApplication looks up, made with the process's launch; once per
// process, however often it is called.
void TNRegisterAppControllerClass();
