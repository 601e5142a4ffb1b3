// AppActivity: the rules of counting as active, the second look, the activation hold and the marked windows.
#include "AppActivity.h"

#include <chrono>

#include "MWAppThemeCenter.h"
#include "RLYPickerWindow.h"
#include "TNKeyStyledWindow.h"
#include "TNRunEnvironment.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Application;
using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::dispatch::WorkItem;
using platform::dispatch::durationFromSeconds;
using platform::observation::NotificationCenter;

const std::shared_ptr<AppActivity>& AppActivity::shared()
{
    // The pointer is allocated and never freed, so no destructor runs at exit while observers
    // might still call in.
    static const auto& activity = *new std::shared_ptr<AppActivity>(make({isRunningForPreviews(), isRunningTests()}));
    return activity;
}

std::shared_ptr<AppActivity> AppActivity::make(Environment environment)
{
    // Subscribing waits until the shared pointer exists: weak_from_this() would be empty inside
    // the constructor, and each callback would then find no object to refresh.
    auto activity = std::make_shared<AppActivity>(PassKey(), environment);
    activity->start();
    return activity;
}

AppActivity::AppActivity(PassKey, Environment environment) : appActive(environment.runningForPreviews), m_environment(environment)
{
}

void AppActivity::start()
{
    // Under tests nothing is observed, so the flag keeps its starting value until something calls
    // in directly.
    if (m_environment.runningTests)
        return;
    std::weak_ptr<AppActivity> weak = weak_from_this();
    auto refreshing = [weak](const auto&) {
        if (auto self = weak.lock())
            self->refresh();
    };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {platform::appkit::kApplicationDidBecomeActiveNotification, platform::appkit::kApplicationDidResignActiveNotification,
             platform::appkit::kWindowDidBecomeKeyNotification, platform::appkit::kWindowDidBecomeMainNotification,
             platform::appkit::kWindowDidResignKeyNotification})
        platform::combine::notificationPublisher(center, name).sink(refreshing).store(m_cancellables);
    // After the refreshes above, so the windows restyle with the flag already decided.
    for (const char* name : {platform::appkit::kApplicationDidBecomeActiveNotification, platform::appkit::kApplicationDidResignActiveNotification})
        platform::combine::notificationPublisher(center, name)
            .sink([weak](const auto&) {
                if (weak.lock())
                    refreshKeyStyledWindows();
            })
            .store(m_cancellables);
    // An aliasing pointer with no owner: it refers to the shared workspace without ever deleting
    // it.
    std::shared_ptr<platform::appkit::Workspace> workspace(std::shared_ptr<void>(), &platform::appkit::Workspace::shared());
    platform::combine::keyValuePublisher(workspace, "frontmostApplication").sink(refreshing).store(m_cancellables);
    // A global monitor sees only events sent to other applications, so this catches clicks outside
    // this one.
    m_globalMouseMonitor = platform::appkit::Event::addGlobalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskRightMouseDown, refreshing);
    Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->refresh();
    });
}

platform::graphics::Color AppActivity::currentAccentColor() const
{
    const platform::graphics::Color accent = MWAppThemeCenter::sharedCenter().accentForCurrentTheme();
    if (appActive.get())
        return accent;
    // The plain accent stands in when no highlighted colour can be made.
    return accent.highlight(0.15).value_or(accent);
}

// One true condition is enough. The key window is asked first, so a window that takes the keyboard
// while the application is inactive already counts.
bool AppActivity::computeAppActive() const
{
    if (platform::appkit::keyWindow())
        return true;
    if (Application::shared().isActive())
        return true;
    // A held window counts only while visible; one closed during the hold stops keeping the flag
    // true.
    if (std::shared_ptr<Window> awaiting = m_windowAwaitingActivation.lock(); awaiting && awaiting->isVisible())
        return true;
    if (auto frontmost = platform::appkit::Workspace::shared().frontmostApplication(); frontmost && isFarunitHost(*frontmost))
        return true;
    return m_environment.runningForPreviews;
}

void AppActivity::cancelDeferredLookWork()
{
    if (m_deferredLookWork)
        m_deferredLookWork->cancel();
    m_deferredLookWork.reset();
}

void AppActivity::refresh()
{
    // Each refresh replaces the pending second look, so at most one is waiting and it never
    // follows a decision made here.
    cancelDeferredLookWork();
    if (computeAppActive()) {
        if (!appActive.get())
            appActive.set(true);
        return;
    }
    auto frontmost = platform::appkit::Workspace::shared().frontmostApplication();
    // Another application in front settles the matter, and the flag drops at once. If this
    // application is still in front with no key window and not active, the flag keeps its value
    // until the second look.
    if (frontmost && !(*frontmost == platform::appkit::RunningApplication::current())) {
        if (appActive.get())
            appActive.set(false);
        return;
    }
    // Frontmost without a key window, or nobody frontmost: the activation is
    // likely still on its way, so look again shortly instead of deciding now.
    std::weak_ptr<AppActivity> weak = weak_from_this();
    m_deferredLookWork = WorkItem::create([weak] {
        if (auto self = weak.lock())
            self->secondLook();
    });
    Queue::main()->after(durationFromSeconds(kSecondLookDelay), m_deferredLookWork);
}

void AppActivity::secondLook()
{
    // This look decides without postponing again: if nothing counts as active by now, the flag
    // goes false even with this application still frontmost.
    m_deferredLookWork.reset();
    const bool active = computeAppActive();
    if (active != appActive.get())
        appActive.set(active);
}

void AppActivity::holdActivation(const std::shared_ptr<Window>& window)
{
    // An application already active has nothing to wait for, and any earlier hold is left to run
    // out.
    if (Application::shared().isActive())
        return;
    m_windowAwaitingActivation = window;
    // A newer window takes over the hold and restarts its time. Left running, the earlier timer
    // would clear the new window too soon.
    if (m_activationHoldWork)
        m_activationHoldWork->cancel();
    std::weak_ptr<AppActivity> weak = weak_from_this();
    m_activationHoldWork = WorkItem::create([weak] {
        if (auto self = weak.lock())
            self->endActivationHold();
    });
    Queue::main()->after(durationFromSeconds(kActivationHold), m_activationHoldWork);
    // Decides the flag before the windows restyle; a visible held window makes it true
    // immediately, ahead of the real activation.
    refresh();
    refreshKeyStyledWindows();
}

void AppActivity::endActivationHold()
{
    // Cleared before the refresh, which would otherwise still count the held window. If activation
    // arrived meanwhile, the flag stays true through the other conditions.
    m_windowAwaitingActivation.reset();
    m_activationHoldWork.reset();
    refresh();
    refreshKeyStyledWindows();
}

bool AppActivity::isKeyOrAwaitingWindow(const std::shared_ptr<Window>& window) const
{
    // Without this check a null window would equal the empty result of an expired or absent hold
    // and be reported as a match.
    if (!window)
        return false;
    if (Application::shared().isActive())
        return window == platform::appkit::keyWindow();
    // While the application is inactive only the held window matches, even if another window is
    // key.
    return window == m_windowAwaitingActivation.lock();
}

void AppActivity::refreshKeyStyledWindows()
{
    for (const std::shared_ptr<Window>& window : platform::appkit::applicationWindows()) {
        if (auto* styled = dynamic_cast<TNKeyStyledWindow*>(window.get()))
            styled->refreshKeyStyle();
    }
    // Posted after the loop, so observers hear of the change once the styled windows have been
    // refreshed.
    NotificationCenter::defaultCenter().post(TNKeyAppearanceHoldDidChangeNotification);
}

std::vector<std::shared_ptr<Window>> markedWindows()
{
    std::vector<std::shared_ptr<Window>> marked;
    for (const std::shared_ptr<Window>& window : platform::appkit::applicationWindows()) {
        // Picker windows are left out even when marked; the rest keep the order of the
        // application's window list.
        if (window->isOrderedFrontMarked() && !dynamic_cast<RLYPickerWindow*>(window.get()))
            marked.push_back(window);
    }
    return marked;
}
