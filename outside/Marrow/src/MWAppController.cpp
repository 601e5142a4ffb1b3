// MWAppController and the session state.
#include "MWAppController.h"

#include "MWApplicationInfo.h"
#include "MWConditionalAlert.h"
#include "MWDebugCenter.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/System/AccessibilityTrust.h"

#include <algorithm>
#include <system_error>

namespace {

// Atomic because it is read and set on any thread without a lock.
std::atomic<bool> s_activeSession{true};

// The application's controllers handed out so far: held for the process,
// since callers keep the raw pointer sharedController() gives.
struct HandedOut {
    std::mutex lock;
    // Entries are added and never removed, so a delegate that has been replaced stays alive for
    // callers still holding its pointer.
    std::vector<std::shared_ptr<MWAppController>> controllers;   // Guarded by lock.
};

HandedOut& handedOut()
{
    // Allocated once and never freed, so the controllers it holds are not released while statics
    // are destroyed at exit.
    static auto* made = new HandedOut;
    return *made;
}

std::string applicationName()
{
    using platform::appkit::Application;
    return Application::shared().localizedName().value_or(Application::processName());
}

} // namespace

MWAppController* MWAppController::sharedController()
{
    auto delegate = std::dynamic_pointer_cast<MWAppController>(platform::appkit::Application::shared().delegate());
    if (!delegate) {
        // Made once, on the first call that needs it. State set on it, such as the interface lock,
        // does not move to a delegate installed later.
        static MWAppController* standIn = new MWAppController;
        return standIn;
    }
    HandedOut& kept = handedOut();
    std::lock_guard guard(kept.lock);
    // Keeps one entry per controller: calls that see delegates A, A and B leave two entries, not
    // three.
    if (std::find(kept.controllers.begin(), kept.controllers.end(), delegate) == kept.controllers.end())
        kept.controllers.push_back(delegate);
    // The local shared pointer ends here; the entry kept above is what keeps the returned pointer
    // valid.
    return delegate.get();
}

void MWAppController::applicationWillFinishLaunching()
{
    MWDebugCenter::sharedCenter()->registerDebuggers(debuggers());
}

void MWAppController::applicationDidFinishLaunching()
{
    // The weak pointer is only usable when a shared_ptr owns the controller. On one made with
    // plain new it is empty, and the queued block does nothing.
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->runWelcomeFlow();
    });
}

void MWAppController::runWelcomeFlow()
{
    // A failed launch record is only logged; the welcome flow goes on regardless.
    if (auto noted = MWApplicationInfo::applicationInfo()->noteLaunch(); !noted)
        platform::foundation::systemLog("Marrow: the launch could not be recorded: " + noted.error().message);
    // Locked before the hook runs, so an override finds the interface already locked. Nothing in
    // the base flow unlocks it again.
    lockUserInterface();
    applicationWillBeginWelcoming();
}

// The base version finishes within the same call. An override that never calls it must call
// applicationDidFinishWelcoming() itself if that hook is to run.
void MWAppController::applicationWillBeginWelcoming()
{
    // The framework shows no welcome window of its own here: its steps are
    // the launch record, kept as the flow began.
    applicationDidFinishWelcoming();
}

void MWAppController::applicationDidFinishWelcoming() { }

std::optional<std::string> MWAppController::policiesClass() const
{
    return std::nullopt;
}

std::optional<std::string> MWAppController::preferencesClass() const
{
    return std::nullopt;
}

std::optional<std::string> MWAppController::preferencesWindowClass() const
{
    return std::nullopt;
}

std::optional<std::string> MWAppController::audioPoliciesClass() const
{
    // The copy to return is made while the lock is held, so a setter on another thread cannot
    // change the string halfway through.
    std::lock_guard lock(m_mutex);
    return m_audioPoliciesClass;
}

void MWAppController::setAudioPoliciesClass(std::optional<std::string> className)
{
    std::lock_guard lock(m_mutex);
    m_audioPoliciesClass = std::move(className);
}

std::vector<std::shared_ptr<MWDebugger>> MWAppController::debuggers() const
{
    return {};
}

void MWAppController::lockUserInterface()
{
    // A flag, not a count: after two locks a single unlock frees the interface.
    m_locked = true;
}

void MWAppController::unlockUserInterface()
{
    m_locked = false;
}

void MWAppController::showPermissionsWindowForAccessibilityPermission()
{
    // Counts every request, whatever the trust check answers; that answer is not used.
    ++m_accessibilityWindows;
    platform::system::AccessibilityTrust::shared().isProcessTrustedWithOptions(true);
}

void MWAppController::showAbout(Sender)
{
    m_windowActions.push_back({"showAbout:", ""});
    orderFrameworkWindow("MWAboutWindow", "About " + applicationName());
}

void MWAppController::showSecretAbout(Sender)
{
    m_windowActions.push_back({"showSecretAbout:", ""});
    // Uses the same controller type as showAbout(), so both actions bring up one window and differ
    // only in the recorded action.
    orderFrameworkWindow("MWAboutWindow", "About " + applicationName());
}

void MWAppController::showHelp(Sender)
{
    m_windowActions.push_back({"showHelp:", ""});
    orderFrameworkWindow("MWSupportWindow", applicationName() + " Help");
}

void MWAppController::showReleaseNotes(Sender)
{
    m_windowActions.push_back({"showReleaseNotes:", ""});
    orderFrameworkWindow("MWReleaseNotesWindow", "Release Notes");
}

void MWAppController::showReleaseNotesForContext(const std::string& context)
{
    // The context goes into the record only. The window is the one showReleaseNotes() uses, under
    // the same title.
    m_windowActions.push_back({"showReleaseNotesForContext:", context});
    orderFrameworkWindow("MWReleaseNotesWindow", "Release Notes");
}

void MWAppController::showAlertsWindow(Sender)
{
    m_windowActions.push_back({"showAlertsWindow:", ""});
    orderFrameworkWindow("MWErrorWindow", "Alerts");
}

void MWAppController::orderFrameworkWindow(const std::string& controllerType, const std::string& title)
{
    // A type not seen before gets an empty slot here, and the reference lets the new window be
    // stored straight into it.
    auto& window = m_windows[controllerType];
    if (!window) {
        using namespace platform::appkit;
        window = Window::create<Window>(CGRectMake(0, 0, 560, 420), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
        window->setWindowControllerTypeName(controllerType);
        // The title is set only when the window is made; a later call with another title for the
        // same type leaves the first one.
        window->setTitle(title);
        window->center();
    }
    // Reached for new and kept windows alike, so repeating an action brings the existing window
    // forward.
    window->makeKeyAndOrderFront();
}

std::shared_ptr<platform::appkit::Window> MWAppController::frameworkWindow(std::string_view controllerType) const
{
    // Looks up without inserting, so asking for a window that was never made leaves no empty slot
    // behind.
    const auto found = m_windows.find(controllerType);
    return found == m_windows.end() ? nullptr : found->second;
}

platform::Result<void> MWAppController::performFactoryReset()
{
    // The two stores are cleared in turn with no way back: if the second fails, the standard
    // defaults are already empty when the error is returned.
    if (auto cleared = platform::defaults::standardUserDefaults()->setDictionary({}); !cleared)
        return cleared;
    if (auto cleared = platform::defaults::UserDefaults::suite(MWConditionalAlertSuiteName)->setDictionary({}); !cleared)
        return cleared;
    didPerformFactoryReset();
    return {};
}

void MWAppController::didPerformFactoryReset() { }

std::vector<std::filesystem::path> MWAppController::debuggingPersistenceResetPaths() const
{
    return {};
}

std::vector<std::filesystem::path> MWAppController::performDebuggingPersistenceReset()
{
    std::vector<std::filesystem::path> deleted;
    // A path listed twice is deleted and reported once, since by its second turn it is no longer a
    // regular file.
    for (const auto& path : debuggingPersistenceResetPaths()) {
        // With an error code the file calls report failure instead of throwing, so one bad path
        // does not stop the rest.
        std::error_code error;
        // symlink_status: a link is judged as itself, never as what it points at.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
            continue;
        // Removing unlinks the name; should a link have taken the file's place
        // since, the link goes and its target still stays.
        if (std::filesystem::remove(path, error))
            deleted.push_back(path);
        else if (error)
            platform::foundation::systemLog("Marrow: " + path.string() + " could not be deleted: " + error.message());
    }
    return deleted;
}

bool vlIsActiveSession()
{
    return s_activeSession.load();
}

void MWSetActiveSession(bool active)
{
    // Only stores the value; callers see it the next time they ask, and nobody is notified.
    s_activeSession.store(active);
}
