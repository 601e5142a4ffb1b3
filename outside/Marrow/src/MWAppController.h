// MWAppController and the session check: the application-wide calls the engine makes of the framework.
#pragma once

#include <atomic>

// The application's controller. Any thread.
class MWAppController {
public:
    static MWAppController* sharedController();

    // Locks the application's user interface for good (before an alert that ends it).
    void lockUserInterface() { m_locked = true; }
    bool isUserInterfaceLocked() const { return m_locked; }

private:
    MWAppController() = default;
    std::atomic<bool> m_locked{false};
};

// The shared application's session state: true while this login session is
// the active console session. Linux tells no such thing to a process
// unasked, so the state is what the session watcher (or a test) last set;
// a session starts active. Any thread.
bool vlIsActiveSession();
void MWSetActiveSession(bool active);
