// CYPermissionsManager: the permissions the application asks of the user, each one's status read from the system, a
// check that ends in one completion, and the window that walks the user through them.
#pragma once

// Kinds and where their status comes from (1 granted, 0 not asked yet, 2
// denied or missing):
//   0 microphone          the capture-device authorisation for sound (platform/System's Privacy);
//   1 system audio        the privacy preflight of "kTCCServiceAudioCapture";
//   4 Accessibility       whether the process is trusted (granted or denied, never "not asked");
//   6 driver installed    whether the installer finds the driver's files;
//   5 Bluetooth,
//   7 Local Network       switches that start granted: Linux asks the user for neither.
// Any other kind answers 0.
//
// checkPermissions() reads the listed permissions afresh; when one that is
// required is not granted it shows the window focused on the first such
// (by order). Its completion runs exactly once, on the main queue, after the
// call returns. Whenever a reading differs from the one before it (a check,
// or a switch set), "CYPermissionStatusChanged" is posted on the default
// notification centre with the manager as object. The window is a
// CYPermissionsWindow (its className()), made once and ordered front by each
// showWindow. Main thread, except status(), which any thread may ask.
//
//     auto manager = CYPermissionsManager::withPermissions({permissionOfType(6, "…", true, 1)}, policies);
//     manager->checkPermissions([] { continueWelcoming(); });

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Window.h"

class HDXAudioPolicies;

inline constexpr const char* CYPermissionStatusChangedNotification = "CYPermissionStatusChanged";

enum CYPermissionStatus : int { CYPermissionStatusNotAsked = 0, CYPermissionStatusGranted = 1, CYPermissionStatusDenied = 2 };

struct CYPermission {
    int type = 0;
    std::string labelText;   // shown to the user as it stands
    bool required = false;
    int order = 0;
};

std::shared_ptr<CYPermission> permissionOfType(int type, std::string labelText, bool required, int order);

// The window the manager shows.
class CYPermissionsWindow : public platform::appkit::Window {
public:
    using Window::Window;
    std::string className() const override { return "CYPermissionsWindow"; }

    // The kind the window was last focused on; none when shown unfocused.
    std::optional<int> focusedType() const { return m_focusedType; }
    void setFocusedType(std::optional<int> type) { m_focusedType = type; }

private:
    std::optional<int> m_focusedType;
};

class CYPermissionsManager : public std::enable_shared_from_this<CYPermissionsManager> {
public:
    static std::shared_ptr<CYPermissionsManager> withPermissions(std::vector<std::shared_ptr<CYPermission>> permissions,
        std::shared_ptr<HDXAudioPolicies> audioPolicies);

    // The permissions in their order.
    const std::vector<std::shared_ptr<CYPermission>>& permissions() const { return m_permissions; }
    const std::shared_ptr<HDXAudioPolicies>& audioPolicies() const { return m_audioPolicies; }

    int status(int type) const;
    void checkPermissions(std::function<void()> completion);

    // How many permissions AirPlay devices still need: Accessibility unless
    // granted; from system version 15.3 on also Local Network, while the user
    // was never asked for it or denied it. Listed or not.
    int requiredAirplayPermissionsCount() const;

    // While the user may be changing permissions elsewhere. Here the
    // switches post their changes themselves, so watching only reads the
    // statuses once as it starts; the calls are counted, and a stop without a
    // start is harmless. Main thread.
    void startWatching(double interval);
    void stopWatching();
    bool isWatching() const { return m_watching; }
    double watchInterval() const { return m_watchInterval; }
    int watchStarts() const { return m_watchStarts; }
    int watchStops() const { return m_watchStops; }

    // Orders the window front, activating the application when asked.
    std::shared_ptr<CYPermissionsWindow> showWindow(bool activate);
    std::shared_ptr<CYPermissionsWindow> showWindow(bool activate, int focusing);
    std::shared_ptr<CYPermissionsWindow> window() const { return m_window; }

    // The Bluetooth (5) and Local Network (7) switches, for every manager; both start granted.
    static void setSwitchStatus(int type, int status);

    CYPermissionsManager(std::vector<std::shared_ptr<CYPermission>> permissions, std::shared_ptr<HDXAudioPolicies> audioPolicies);

private:
    // Reads every listed kind and posts the change notice when a reading moved.
    std::map<int, int> readStatuses();

    std::vector<std::shared_ptr<CYPermission>> m_permissions;
    std::shared_ptr<HDXAudioPolicies> m_audioPolicies;
    std::shared_ptr<CYPermissionsWindow> m_window;
    bool m_watching = false;
    double m_watchInterval = 0;
    int m_watchStarts = 0;
    int m_watchStops = 0;
    std::mutex m_mutex;
    std::map<int, int> m_lastStatuses;   // Guarded by m_mutex.
};

// Whether the user was ever asked for the Local Network permission, kept
// across launches in the standard defaults.
class CYNetworkPermission {
public:
    static constexpr const char* kUserRequestedNetworkPermissionsKey = "userRequestedNetworkPermissions";

    static bool hasUserRequestedPermissions();
    static void setHasUserRequestedPermissions(bool requested);
};
