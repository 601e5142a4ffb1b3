// MWAppController and the session check: the application-wide calls the engine makes of the framework.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

// The application's controller. Any thread.
class MWAppController {
public:
    static MWAppController* sharedController();

    // Locks the application's user interface for good (before an alert that ends it).
    void lockUserInterface() { m_locked = true; }
    bool isUserInterfaceLocked() const { return m_locked; }

    // The name of the audio-policy class the application wants made for the
    // whole process; nothing when it names none. The application registers
    // it before anything asks for the policies.
    std::optional<std::string> audioPoliciesClass() const;
    void setAudioPoliciesClass(std::optional<std::string> className);

    // The window that walks the user to the Accessibility permission: it
    // asks through the system's trust prompt. Counted for tests.
    void showPermissionsWindowForAccessibilityPermission();
    size_t accessibilityPermissionWindowCount() const { return m_accessibilityWindows.load(); }

private:
    MWAppController() = default;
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
