// TNAppController's window levels: the one levelling pass, its triggers, settings mode, and the focus given back to
// the application that was in front before, under VoiceOver.
#include "TNAppController.h"

#include "AppActivity.h"
#include "MWVoiceOver.h"
#include "TNWindowKinds.h"
#include "TNWindowLevelPolicy.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

using platform::appkit::Application;
using platform::appkit::RunningApplication;
using platform::appkit::Window;
using platform::appkit::Workspace;

namespace {

// Keeps the marked windows' levels and hide-on-deactivate settings in step with what is in front,
// and under VoiceOver hands focus back to another application. Observers of activity, modal
// windows, the frontmost application and window notifications all lead to one pass,
// updateWindowLevelsWithIgnoring, which settings mode also calls directly. Flags on the controller
// stop passes from nesting and observers from being registered twice. The focus tracking is
// separate: it shares one remembered application between its callbacks and runs no pass.
constexpr auto kDebounce = std::chrono::milliseconds(100);
constexpr auto kActivityDelay = std::chrono::milliseconds(1);

bool isSystemSettings(const std::optional<RunningApplication>& application)
{
    return application && application->bundleIdentifier() == TNSystemSettingsBundleIdentifier;
}

bool isOccluded(const Window& window)
{
    // Only the visible bit counts: a window that is partly covered still has it, so occluded means
    // that no part can be seen.
    return !(window.occlusionState() & platform::appkit::kWindowOcclusionStateVisible);
}

std::optional<RunningApplication> frontmostOf(const platform::observation::Observable::Change& change)
{
    // A change that carries no application, as when none is in front, gives nullopt, and both
    // observers of the frontmost application handle that case.
    if (const auto* application = change.newValue.get<RunningApplication>())
        return *application;
    return std::nullopt;
}

// The application's window a notification came from, while it lives.
std::shared_ptr<Window> windowOf(const platform::observation::Notification& notification)
{
    for (const auto& window : platform::appkit::applicationWindows()) {
        if (window.get() == notification.object.get())
            return window;
    }
    return nullptr;
}

} // namespace

void TNAppController::updateWindowLevelsWithIgnoring(const Window* ignoring)
{
    // Changing levels or visibility can set off the very observers that call this, so a call made
    // during a pass returns at once instead of recursing.
    if (m_launch.flags.runningForPreviews || m_updatingLevels)
        return;
    m_updatingLevels = true;
    ++m_levelPasses;
    const TNWindowLevelPolicy& rules = TNWindowLevelPolicy::shared();
    const std::vector<std::shared_ptr<Window>> windows = markedWindows();
    const TNWindowLevelPolicy::Policy policy = rules.level(*this, windows);
    const std::shared_ptr<Window> modal = Application::shared().modalWindow();
    for (const auto& window : windows) {
        // Windows skipped here are neither levelled nor recorded as displayed. Sheets and child
        // windows are left to the window they hang on.
        if (window->isSheet() || window->parentWindow() || !window->isVisible() || window.get() == ignoring
            || window->isLayerAnimationWindow())
            continue;
        rules.apply(*window, policy);
        // Every condition must hold before a window may hide with the application. The last one
        // exempts a window on its first pass: it is recorded only after this test, so pass one
        // gives false and pass two can give true.
        const bool hides = m_hasFinishedLaunching && !modal && !policy.popoverPinnedOrAbsent
            && tnMayHideOnDeactivate(*window, settingsModeActive()) && !window->associatedFlag() && !window->isKeyWindow()
            && m_hasDisplayedBefore.contains(window);
        // Markup windows decide for themselves.
        if (!tnIsMarkupWindow(*window) && window->hidesOnDeactivate() != hides)
            window->setHidesOnDeactivate(hides);
        m_hasDisplayedBefore.insert(window);
    }
    if (policy.systemSettingsFront && !windows.empty()) {
        if (const std::optional<RunningApplication> frontmost = Workspace::shared().frontmostApplication()) {
            const auto permission = std::find_if(windows.begin(), windows.end(), [](const auto& window) { return tnIsPermissionWindow(*window); });
            // A permission window that System Settings covers would leave the person with no way back to it.
            if (permission != windows.end() && isOccluded(**permission)) {
                Application::shared().unhideWithoutActivation();
                (void)frontmost->unhide();
            }
        }
    }
    // Runs while the flag is still set, so a levelling call it leads to is dropped rather than
    // started inside this pass.
    updateActiviationPolicy();
    m_updatingLevels = false;
}

void TNAppController::startWindowLevelObservers()
{
    if (m_launch.flags.runningForPreviews || m_levelObserversStarted)
        return;
    m_levelObserversStarted = true;
    namespace combine = platform::combine;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    const auto main = platform::dispatch::Queue::main();
    // The subscriptions are stored on the controller, so a strong capture would form a cycle and
    // keep it alive; the weak one turns late callbacks into no-ops.
    auto pass = [weak = weak_from_this()](const Window* ignoring) {
        if (auto self = std::static_pointer_cast<TNAppController>(weak.lock()))
            self->updateWindowLevelsWithIgnoring(ignoring);
    };
    using Change = platform::observation::Observable::Change;
    constexpr unsigned kInitialAndNew = platform::observation::Observable::Initial | platform::observation::Observable::New;

    // The first value delivered on subscribing is dropped; each later change runs a pass on the
    // main queue 1 ms afterwards.
    m_cancellable.insert(AppActivity::shared()->appActive.publisher().dropFirst().delay(kActivityDelay, main).sink([pass](bool) { pass(nullptr); }));
    m_observations.push_back(Workspace::shared().observe("isVoiceOverEnabled", kInitialAndNew, [pass, main](const Change&) {
        main->async([pass] { pass(nullptr); });
    }));
    m_observations.push_back(Application::shared().observe("modalWindow", kInitialAndNew, [pass](const Change&) { pass(nullptr); }));

    // A window that finished coming on screen is levelled by the others' pass, not its own: it is left as it came,
    // unless it is an alert, which the pass keeps above the rest.
    m_cancellable.insert(combine::notificationPublisher(center, platform::appkit::kWindowDidOrderOnScreenNotification)
            .filter([weak = weak_from_this()](const platform::observation::Notification&) {
                auto self = std::static_pointer_cast<TNAppController>(weak.lock());
                // Windows ordered on screen by the pass below would otherwise queue another pass,
                // and so on without end.
                return self && !self->m_orderedOnScreenPassRunning;
            })
            .map([](const platform::observation::Notification& notification) { return std::weak_ptr<Window>(windowOf(notification)); })
            .debounce(kDebounce, main)
            .sink([weak = weak_from_this()](const std::weak_ptr<Window>& held) {
                auto self = std::static_pointer_cast<TNAppController>(weak.lock());
                // Held weakly through the wait, so a window that closes meanwhile is not kept
                // alive and causes no pass. The debounce lets only the last of a burst through:
                // with A at 0 ms and B at 40 ms, the sink runs at about 140 ms for B alone, and
                // that pass levels A.
                const std::shared_ptr<Window> window = held.lock();
                if (!self || !window)
                    return;
                self->m_orderedOnScreenPassRunning = true;
                self->updateWindowLevelsWithIgnoring(tnIsAlertMessage(*window) ? nullptr : window.get());
                self->m_orderedOnScreenPassRunning = false;
            }));

    // Set before observing, so the handler has an application to compare with from its first call;
    // without a previous one it returns early.
    m_frontmostBefore = Workspace::shared().frontmostApplication();
    m_observations.push_back(Workspace::shared().observe("frontmostApplication", kInitialAndNew, [weak = weak_from_this()](const Change& change) {
        auto self = std::static_pointer_cast<TNAppController>(weak.lock());
        if (!self)
            return;
        const std::optional<RunningApplication> frontmost = frontmostOf(change);
        // Exchanged ahead of the tests, so the record stays current even when the handler returns
        // early.
        const std::optional<RunningApplication> before = std::exchange(self->m_frontmostBefore, frontmost);
        // Only a switch to or from System Settings matters: going from an editor to a browser
        // stops here.
        if (!before || !frontmost || (!isSystemSettings(before) && !isSystemSettings(frontmost)))
            return;
        self->updateWindowLevelsWithIgnoring(nullptr);
        const std::vector<std::shared_ptr<Window>> windows = markedWindows();
        // Asked again because the pass may have unhidden applications, and the change's own value
        // may no longer hold.
        const std::optional<RunningApplication> now = Workspace::shared().frontmostApplication();
        if (!isSystemSettings(now) || std::none_of(windows.begin(), windows.end(), [](const auto& window) { return tnIsPermissionWindow(*window); }))
            return;
        if (std::any_of(windows.begin(), windows.end(), [](const auto& window) { return isOccluded(*window); })) {
            (void)RunningApplication::current().unhide();
            (void)now->unhide();
        }
    }));

    m_cancellable.insert(combine::notificationPublisher(center, platform::appkit::kWindowDidChangeOcclusionStateNotification)
            .debounce(kDebounce, main)
            .sink([pass](const platform::observation::Notification&) { pass(nullptr); }));
}

void TNAppController::beginSettingsMode()
{
    // A count rather than a flag, so nested uses work: two begins and one end leave 1.
    ++m_settingsModeFlag;
    updateWindowLevelsWithIgnoring(nullptr);
}

void TNAppController::endSettingsMode()
{
    // Floored at zero, so an unmatched end leaves 0 rather than -1 and the next begin still gives
    // 1.
    m_settingsModeFlag = std::max(m_settingsModeFlag - 1, 0);
    updateWindowLevelsWithIgnoring(nullptr);
}

void TNAppController::trackLastActiveApp()
{
    if (m_trackingLastActiveApp)
        return;
    m_trackingLastActiveApp = true;
    using Change = platform::observation::Observable::Change;
    constexpr unsigned kInitialAndNew = platform::observation::Observable::Initial | platform::observation::Observable::New;
    // The callbacks copy the pointer, not the application, so the sink below sees what is stored
    // here.
    m_observations.push_back(Workspace::shared().observe("frontmostApplication", kInitialAndNew, [box = m_lastActiveApplication](const Change& change) {
        if (!MWIsVoiceOverActive())
            return;
        // No application in front empties the box and another one is stored, but this application
        // coming forward leaves it alone, since that must not erase the one to return to.
        const std::optional<RunningApplication> frontmost = frontmostOf(change);
        if (!frontmost)
            box->reset();
        else if (!frontmost->isCurrent())
            *box = frontmost;
    }));
    platform::combine::PassthroughSubject<bool> noKeyWindow;
    // When the key status moves from one window to another, a brief true followed by false within
    // 100 ms arrives here as false only, and focus stays.
    m_cancellable.insert(noKeyWindow.publisher().debounce(kDebounce, platform::dispatch::Queue::main()).sink([box = m_lastActiveApplication](bool none) {
        if (!none || !*box)
            return;
        const std::vector<std::shared_ptr<Window>> windows = markedWindows();
        // Losing the key window is not enough: while any marked window is still visible, focus is
        // not given away.
        if (std::any_of(windows.begin(), windows.end(), [](const auto& window) { return window->isVisible(); }))
            return;
        if (!(*box)->isActive())
            (void)(*box)->activate();
    }));
    m_observations.push_back(Application::shared().observe("keyWindow", kInitialAndNew, [noKeyWindow](const Change& change) {
        const auto* window = change.newValue.get<std::shared_ptr<Window>>();
        // A missing value and a null window pointer both mean that no window is key.
        noKeyWindow.send(!window || !*window);
    }));
}
