// ORBManager: the driver's state in the order that matters to the application, its four installer operations run
// off the main thread, the start-up check that waits out the daemon's grace, and the window flows that need the user.
#pragma once

// Callers use the main thread. An installer action runs on the global queue
// and answers on the main queue; the answers that need no action come at
// once, on the caller's thread. Every operation answers its completion
// exactly once, also where there is nothing to do. The manager shows nothing
// itself: its lines go to the "ORB Manager" debugger while the "Application"
// debugger is active (asked once per process).
//
//     ORBManager::shared().setAudioPolicies(HDXAudioPolicies::policies());
//     ORBManager::shared().showUninstallWindow(false, [](ORBManagerState state, const ORBError&) { ... });

#include "KSInstallerBase.h"
#include "KSInstallerError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXAudioPolicies;
class ORBInstallerSide;
class ORBManagerWindow;

enum class ORBStatus : int {
    notInstalled = 0,
    ready = 1,
    noPolicies = 2,
    unsupported = 3,
    upgradeNotHotSwappable = 4,
    upgradeHotSwappable = 5,
    brokenByLoginItems = 6,
    needsRepair = 7,
};
std::optional<ORBStatus> ORBStatusFromInt(int value);
const char* ORBStatusName(ORBStatus status);

// What a window flow reports: its action finished, or the window is closing.
enum class ORBManagerState : int { completed = 0, closed = 1 };
std::optional<ORBManagerState> ORBManagerStateFromInt(int value);

using ORBError = std::optional<KSInstallerError>;

class ORBManager {
public:
    using ErrorCompletion = std::function<void(const ORBError&)>;
    using StatusCompletion = std::function<void(ORBStatus, const ORBError&)>;
    using WindowCompletion = std::function<void(ORBManagerState, const ORBError&)>;

    static ORBManager& shared();

    const std::shared_ptr<HDXAudioPolicies>& audioPolicies() const { return m_audioPolicies; }
    void setAudioPolicies(std::shared_ptr<HDXAudioPolicies> policies) { m_audioPolicies = std::move(policies); }
    // The one window, made by the first flow that needs it.
    const std::shared_ptr<ORBManagerWindow>& window() const { return m_window; }

    ORBStatus queryStatus();
    void verifyORBStatus(StatusCompletion completion);
    void installORB(ErrorCompletion completion);
    void uninstallORB(bool forceVADCheck, ErrorCompletion completion);
    void reinstallORB(ErrorCompletion completion);
    void updateORB(ErrorCompletion completion);

    void showUninstallWindow(bool forceVADCheck, WindowCompletion completion);
    void showRepairWindow(WindowCompletion completion);
    void showBackgroundRepairWindow(WindowCompletion completion);
    void showReinstallWindow(WindowCompletion completion);
    void showUpdateWindow(WindowCompletion completion);

    // The policy object and installer engine the manager asks; the system's unless replaced (tests, tools).
    const std::shared_ptr<ORBInstallerSide>& installerSide();
    void setInstallerSide(std::shared_ptr<ORBInstallerSide> side) { m_installerSide = std::move(side); }
    // Back to a new manager's state (no policies, no window, the system's installer), for tests and tools.
    void reset();

private:
    ORBManager() = default;
    void runInstallerAction(KSInstallerAction action, ErrorCompletion completion);
    ORBManagerWindow& ensureWindow();
    // The window flows that finish the start-up check: `completed` answers with a fresh status.
    WindowCompletion verifyingWindowCompletion(StatusCompletion completion);

    std::shared_ptr<HDXAudioPolicies> m_audioPolicies;
    std::shared_ptr<ORBManagerWindow> m_window;
    std::shared_ptr<ORBInstallerSide> m_installerSide;
};

// One line to the "ORB Manager" debugger, when the "Application" debugger was active at the process's first line.
void ORBManagerLog(const std::string& line);
// The names of applications joined for reading: "A", "A and B", "A, B and C".
std::string ORBJoinedAppNames(const std::vector<std::string>& names);
