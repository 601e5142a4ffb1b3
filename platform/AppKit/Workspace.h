// platform::appkit::Workspace: the shared workspace and its notification centre (the login session's changes).
#pragma once

#include "platform/Observation/NotificationCenter.h"

#include <string>

namespace platform::appkit {

inline constexpr const char* WorkspaceSessionDidBecomeActiveNotification = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* WorkspaceSessionDidResignActiveNotification = "NSWorkspaceSessionDidResignActiveNotification";

// The workspace posts on a centre of its own, not the default one; the
// session watcher (or a test) posts the session's changes there, on the main
// thread. Any thread.
class Workspace {
public:
    static Workspace& shared();
    observation::NotificationCenter& notificationCenter() { return m_center; }
    // "<Workspace: 0x…>"
    std::string description() const;

private:
    Workspace() = default;
    observation::NotificationCenter m_center;
};

} // namespace platform::appkit
