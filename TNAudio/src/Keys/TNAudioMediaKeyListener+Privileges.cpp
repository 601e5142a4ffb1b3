// TNAudioMediaKeyListener: the Accessibility trust, polled while System Settings is frontmost.
#include "TNAudioMediaKeyListener.h"

#include "MWAppController.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"

#include <mutex>

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;

namespace {

// The trust is compared once per tick, so while polling runs a change is announced about half a
// second after it happens at the latest.
constexpr platform::dispatch::Duration kPrivilegePollInterval = 500ms;

// Class-wide: one copy for the process, touched on the main thread.
struct PrivilegePolling {
    std::shared_ptr<RunLoopTimer> axRequestTimer;
    // The trust as last seen, the value timerFired() compares with.
    bool isTrusted = false;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> activationObserver;
};

PrivilegePolling& polling()
{
    // Allocated once and never freed, so callbacks that run during process exit still find it.
    static auto* state = new PrivilegePolling();
    return *state;
}

} // namespace

void TNAudioMediaKeyListener::load()
{
    // create() calls this for each listener; without the flag every call would replace the
    // observer with a new registration.
    static std::once_flag once;
    std::call_once(once, [] {
        polling().activationObserver = platform::appkit::Workspace::shared().notificationCenter().addObserver(
            platform::appkit::WorkspaceDidActivateApplicationNotification, nullptr, nullptr,
            &TNAudioMediaKeyListener::systemPrefsWindowActive);
    });
}

bool TNAudioMediaKeyListener::hasPrivileges()
{
    return platform::system::AccessibilityTrust::shared().isProcessTrusted();
}

void TNAudioMediaKeyListener::requestPrivileges()
{
    if (!hasPrivileges())
        MWAppController::sharedController()->showPermissionsWindowForAccessibilityPermission();
}

void TNAudioMediaKeyListener::systemPrefsWindowActive(const platform::observation::Notification& notification)
{
    // A notification without an application counts as another one coming to the front and stops
    // the polling.
    const auto application = platform::appkit::Workspace::activatedApplication(notification);
    setPollingPrivileges(application && application->bundleIdentifier == TNAudioSystemSettingsBundleID);
}

void TNAudioMediaKeyListener::setPollingPrivileges(bool poll)
{
    PrivilegePolling& state = polling();
    if (!poll) {
        if (auto timer = std::exchange(state.axRequestTimer, nullptr))
            timer->invalidate();
        return;
    }
    // A second activation keeps the running timer and its baseline.
    if (state.axRequestTimer && state.axRequestTimer->isValid())
        return;
    // The baseline is taken before the timer starts, so only a change made after this point is
    // announced.
    state.isTrusted = platform::system::AccessibilityTrust::shared().isProcessTrusted();
    state.axRequestTimer = RunLoopTimer::create(MonotonicClock::now() + kPrivilegePollInterval, kPrivilegePollInterval,
        [](RunLoopTimer&) { TNAudioMediaKeyListener::timerFired(); });
    // The common modes let it fire during menu and window tracking too.
    RunLoop::main().addTimer(state.axRequestTimer, RunLoop::kCommonModes);
}

bool TNAudioMediaKeyListener::pollingPrivileges()
{
    return polling().axRequestTimer != nullptr;
}

void TNAudioMediaKeyListener::timerFired()
{
    PrivilegePolling& state = polling();
    const bool trusted = platform::system::AccessibilityTrust::shared().isProcessTrusted();
    if (trusted == state.isTrusted)
        return;
    // Stored before the post, so an observer that gets back here while handling it finds no change
    // and the same switch is announced once.
    state.isTrusted = trusted;
    platform::observation::NotificationCenter::defaultCenter().post(TNAudioMediaKeyListenerPermissionsChangedNotification);
}
