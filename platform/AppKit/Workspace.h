// platform::appkit::Workspace: the shared workspace and its notification centre (sleep and wake, the login session's
// changes, application activation), the frontmost application, VoiceOver and the accessibility display options.
#pragma once

#include "platform/AppKit/RunningApplication.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"
#include "platform/System/RunningApplications.h"
#include "platform/System/WorkspaceNotifications.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
inline constexpr const char* WorkspaceAccessibilityDisplayOptionsDidChangeNotification =
    "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";

// The workspace posts on a centre of its own, not the default one
// (system::workspaceNotificationCenter()); whatever stands for the power
// manager, the session watcher and the window server (tools, tests) posts
// there, on the main thread. The workspace is the notifications' object.
//
// The frontmost application is the window-server scene's; a new scene, or
// the posting call, changes it, and observers of "frontmostApplication" (a
// RunningApplication, absent for none) hear each change; a new frontmost
// application's activation is posted too. "isVoiceOverEnabled" (a bool) is
// observable the same way. The accessibility display options (increase
// contrast, reduce motion) are the one switch of each that colours and
// animations read; their change is posted as
// WorkspaceAccessibilityDisplayOptionsDidChangeNotification. Readers any
// thread; the posting calls on the main thread.
class Workspace : public observation::Observable {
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

    // The scene's frontmost application, with what the running applications
    // (or the call that made it frontmost) know of it.
    std::optional<RunningApplication> frontmostApplication() const;
    // `application` becomes frontmost (none: no application is), as when the
    // user switches; this application resigns active when another becomes it.
    void postFrontmostApplication(std::optional<system::RunningApplication> application);
    // Installs a scene through `install`, telling observers when it brings
    // another frontmost application. For the screens' scene change.
    void replaceScene(std::optional<pid_t> newFrontmost, const std::function<void()>& install);

    bool isVoiceOverEnabled() const;
    void postVoiceOverEnabled(bool enabled);

    bool accessibilityDisplayShouldIncreaseContrast() const;
    bool accessibilityDisplayShouldReduceMotion() const;
    // Posts the options' change when either differs from before.
    void postAccessibilityDisplayOptions(bool increaseContrast, bool reduceMotion);

    // The running applications with that bundle identifier, in the workspace's order.
    std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) const;
    // Where the application of that bundle identifier is installed; none for one the system does not know.
    std::optional<foundation::URL> urlForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const;
    // Tells where an application is installed (none: forgotten), as the launch services would know it.
    void setApplicationURL(const std::string& bundleIdentifier, std::optional<foundation::URL> url);
    // Opens the application at `url`, brought in front when `activates`; each opening is recorded.
    struct ApplicationOpening {
        foundation::URL url;
        bool activates;
        bool operator==(const ApplicationOpening&) const = default;
    };
    void openApplication(const foundation::URL& url, bool activates);
    std::vector<ApplicationOpening> openedApplications() const;

    // "<Workspace: 0x…>"
    std::string description() const;

    // Back to no VoiceOver, the display options off, no applications known or opened, for tests.
    void reset();

private:
    Workspace();
    void announceFrontmost(std::optional<pid_t> before);

    mutable std::mutex m_mutex;
    std::optional<system::RunningApplication> m_madeFrontmost;   // The last posted; guarded by m_mutex.
    bool m_voiceOver = false;                                    // Guarded by m_mutex.
    bool m_increaseContrast = false;                             // Guarded by m_mutex.
    bool m_reduceMotion = false;                                 // Guarded by m_mutex.
    std::map<std::string, foundation::URL> m_applicationURLs;     // Guarded by m_mutex.
    std::vector<ApplicationOpening> m_openedApplications;        // Guarded by m_mutex.
    void post(const char* name, foundation::Value userInfo = foundation::Value());
};

} // namespace platform::appkit
