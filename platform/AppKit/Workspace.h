// platform::appkit::Workspace: the shared workspace and its notification centre (sleep and wake, the login session's changes, application activation).
#pragma once

#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplications.h"
#include "platform/System/WorkspaceNotifications.h"

#include <optional>
#include <string>

namespace platform::appkit {

inline constexpr const char* WorkspaceSessionDidBecomeActiveNotification = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* WorkspaceSessionDidResignActiveNotification = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* WorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr const char* WorkspaceDidWakeNotification = system::kWorkspaceDidWakeNotification.data();
inline constexpr const char* WorkspaceDidActivateApplicationNotification = "NSWorkspaceDidActivateApplicationNotification";
// The activated application in the activation's user information: a
// dictionary of the application's "processIdentifier", "bundleIdentifier",
// "localizedName" and, when known, "bundleURL" and "executableURL".
inline constexpr const char* WorkspaceApplicationKey = "NSWorkspaceApplicationKey";

// The workspace posts on a centre of its own, not the default one
// (system::workspaceNotificationCenter()); whatever stands for the power
// manager, the session watcher and the window server (tools, tests) posts
// there, on the main thread. The workspace is the notifications' object.
// Any thread.
class Workspace {
public:
    static Workspace& shared();
    observation::NotificationCenter& notificationCenter() { return system::workspaceNotificationCenter(); }

    // Post the named notification, without user information, on the calling thread.
    void postWillSleep() { post(WorkspaceWillSleepNotification); }
    void postDidWake() { post(WorkspaceDidWakeNotification); }
    void postSessionDidBecomeActive() { post(WorkspaceSessionDidBecomeActiveNotification); }
    void postSessionDidResignActive() { post(WorkspaceSessionDidResignActiveNotification); }
    // Posts the activation of `application`, carried under WorkspaceApplicationKey.
    void postDidActivateApplication(const system::RunningApplication& application);
    // The application an activation notification carries; nothing when the
    // notification carries none or an entry of the wrong kind.
    static std::optional<system::RunningApplication> activatedApplication(const observation::Notification& notification);

    // "<Workspace: 0x…>"
    std::string description() const;

private:
    Workspace() = default;
    void post(const char* name, foundation::Value userInfo = foundation::Value());
};

} // namespace platform::appkit
