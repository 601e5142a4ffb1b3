// MWAppController and the session check: the application delegate's base class, and the application-wide calls the
// engine makes of the framework.
#pragma once

// An application derives its delegate from MWAppController and makes it the
// shared application's delegate; sharedController() is then that object, so
// what the engine asks of the framework (locking the interface, the
// Accessibility window) reaches the application's overrides. Before an
// application installs one, and in processes without one, sharedController()
// is a plain MWAppController made for the process. A controller handed out
// by sharedController() is kept for the process, so the pointer never dangles.
//
// The class hooks name run-time classes (platform/ObjectRuntime's registry)
// the framework makes its shared objects of; the base names none.
//
// Main thread, except where a member says otherwise.

#include "platform/AppKit/Application.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

class MWAppController : public platform::appkit::ApplicationDelegate {
public:
    // Any thread.
    static MWAppController* sharedController();

    MWAppController() = default;
    ~MWAppController() override = default;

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

    // Locks the application's user interface for good (before an alert that ends it). Any thread.
    void lockUserInterface() { m_locked = true; }
    bool isUserInterfaceLocked() const { return m_locked; }

    // The window that walks the user to the Accessibility permission: it
    // asks through the system's trust prompt. Counted for tests.
    virtual void showPermissionsWindowForAccessibilityPermission();
    size_t accessibilityPermissionWindowCount() const { return m_accessibilityWindows.load(); }

private:
    std::atomic<bool> m_locked{false};
    std::atomic<size_t> m_accessibilityWindows{0};
    mutable std::mutex m_mutex;
    std::optional<std::string> m_audioPoliciesClass;   // Guarded by m_mutex.
};

// The shared application's session state: true while this login session is
// the active console session. Linux tells no such thing to a process
// unasked, so the state is what the session watcher (or a test) last set;
// a session starts active. Any thread.
bool vlIsActiveSession();
void MWSetActiveSession(bool active);
