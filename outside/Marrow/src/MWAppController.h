// MWAppController and the session check: the application delegate's base class with its welcome flow, interface
// lock, framework windows and resets, and the application-wide calls the engine makes of the framework.
#pragma once

// An application derives its delegate from MWAppController and makes it the
// shared application's delegate; sharedController() is then that object, so
// what the engine asks of the framework (locking the interface, the
// Accessibility window) reaches the application's overrides. Before an
// application installs one, and in processes without one, sharedController()
// is a plain MWAppController made for the process. A controller handed out
// by sharedController() is kept for the process, so the pointer never dangles.
//
// The launch: will-finish-launching registers debuggers() with the debug
// centre; did-finish-launching queues the welcome flow for the main queue's
// next turn, so a subclass's own did-finish-launching steps all run first
// (the flow holds the controller weakly: one gone by then welcomes nobody).
// The flow notes the launch (MWApplicationInfo::noteLaunch: the launch count
// already includes this launch when the hooks run), locks the interface and
// calls applicationWillBeginWelcoming(); the base version of that runs the
// framework's welcome steps and then calls applicationDidFinishWelcoming().
// A subclass that overrides it calls the base version when its own steps are
// done (later is fine), and unlocks the interface when it is ready for use.
//
// The class hooks name run-time classes (platform/ObjectRuntime's registry)
// the framework makes its shared objects of; the base names none.
//
// Main thread, except where a member says otherwise.

#include "MWDebugger.h"

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Result.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MWAppController : public platform::appkit::ApplicationDelegate,
                        public std::enable_shared_from_this<MWAppController> {
public:
    // Any thread.
    static MWAppController* sharedController();

    MWAppController() = default;
    ~MWAppController() override = default;

    // Launch and welcome; see above.
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    virtual void applicationWillBeginWelcoming();
    // The base does nothing.
    virtual void applicationDidFinishWelcoming();

    // Class hooks. Any thread.
    // The class of MWApplicationPolicies::appPolicy().
    virtual std::optional<std::string> policiesClass() const;
    // The class of MWPreferences::sharedPrefs().
    virtual std::optional<std::string> preferencesClass() const;
    // The class of the settings window's controller.
    virtual std::optional<std::string> preferencesWindowClass() const;
    // The audio-policy class made for the whole process: by default what
    // setAudioPoliciesClass() set, none until then. The application registers
    // it before anything asks for the policies.
    virtual std::optional<std::string> audioPoliciesClass() const;
    void setAudioPoliciesClass(std::optional<std::string> className);

    // The debuggers the application offers the debug centre; the base offers none.
    virtual std::vector<std::shared_ptr<MWDebugger>> debuggers() const;

    // The user-interface lock, taken while the interface must not be used
    // (the welcome flow, an uninstall, an alert that ends the application) and
    // released by unlocking. userInterfaceLocked() may be read on any thread.
    virtual void lockUserInterface();
    virtual void unlockUserInterface();
    bool userInterfaceLocked() const { return m_locked.load(); }
    bool isUserInterfaceLocked() const { return userInterfaceLocked(); }

    // The window that walks the user to the Accessibility permission: it
    // asks through the system's trust prompt. Counted for tests.
    virtual void showPermissionsWindowForAccessibilityPermission();
    size_t accessibilityPermissionWindowCount() const { return m_accessibilityWindows.load(); }

    // The framework's windows. Each action is recorded, then orders front the
    // window of its controller type, made on first use and kept: "MWAboutWindow"
    // (both about actions), "MWSupportWindow" (help), "MWReleaseNotesWindow"
    // (release notes, with or without a context) and "MWErrorWindow" (alerts).
    // The sender may be none.
    using Sender = const platform::appkit::MenuItem*;
    virtual void showAbout(Sender sender);
    virtual void showSecretAbout(Sender sender);
    virtual void showHelp(Sender sender);
    virtual void showReleaseNotes(Sender sender);
    virtual void showReleaseNotesForContext(const std::string& context);
    virtual void showAlertsWindow(Sender sender);
    struct WindowAction {
        std::string action;    // "showAbout:", … , "showReleaseNotesForContext:"
        std::string context;   // the release notes' context; empty for the others
        bool operator==(const WindowAction&) const = default;
    };
    std::vector<WindowAction> windowActions() const { return m_windowActions; }
    // The window of a controller type once an action made it; else none.
    std::shared_ptr<platform::appkit::Window> frameworkWindow(std::string_view controllerType) const;

    // Clears what the framework keeps (every key of the standard defaults,
    // the launch record among them, and the confirmations the user switched
    // off), then calls didPerformFactoryReset(). When the settings cannot be
    // cleared the error says why and the hook is not called.
    [[nodiscard]] platform::Result<void> performFactoryReset();
    // The application's part of a factory reset; the base does nothing.
    virtual void didPerformFactoryReset();

    // The files the debugging reset deletes; the base names none. A path may come twice.
    virtual std::vector<std::filesystem::path> debuggingPersistenceResetPaths() const;
    // Deletes each of those paths that is a regular file. Anything else is
    // left as it is: a symbolic link is never followed, so neither it nor its
    // target goes, nor does a folder. Answers the paths deleted.
    std::vector<std::filesystem::path> performDebuggingPersistenceReset();

private:
    void runWelcomeFlow();
    void orderFrameworkWindow(const std::string& controllerType, const std::string& title);

    std::atomic<bool> m_locked{false};
    std::atomic<size_t> m_accessibilityWindows{0};
    mutable std::mutex m_mutex;
    std::optional<std::string> m_audioPoliciesClass;   // Guarded by m_mutex.

    // Main thread only.
    std::vector<WindowAction> m_windowActions;
    std::map<std::string, std::shared_ptr<platform::appkit::Window>, std::less<>> m_windows;   // By controller type.
};

// The shared application's session state: true while this login session is
// the active console session. Linux tells no such thing to a process
// unasked, so the state is what the session watcher (or a test) last set;
// a session starts active. Any thread.
bool vlIsActiveSession();
void MWSetActiveSession(bool active);
