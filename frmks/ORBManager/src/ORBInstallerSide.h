// ORBInstallerSide: what the driver manager asks of the policy object and the installer engine, so that a scripted
// installer can stand in for them.
#pragma once

#include "KSInstallerBase.h"
#include "KSInstallerError.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXAudioPolicies;

// The policy questions take the manager's policy object; the engine's
// questions are the engine's class-level ones. performAction blocks its
// thread until the action ends. Any thread.
class ORBInstallerSide {
public:
    virtual ~ORBInstallerSide() = default;

    virtual bool isAudiodSupported(HDXAudioPolicies& policies) = 0;
    virtual void removeClientRegistry(HDXAudioPolicies& policies) = 0;
    // File URLs of the other applications the action would disturb.
    virtual std::vector<std::string> warnAboutClientURLsForAction(HDXAudioPolicies& policies, KSInstallerAction action) = 0;
    virtual bool performAction(KSInstallerAction action, std::optional<KSInstallerError>& error) = 0;

    virtual std::optional<std::string> installedVersion() = 0;
    virtual std::optional<std::string> installableVersion() = 0;
    virtual bool isInstallBroken() = 0;
    virtual bool isInstallBrokenDueToLoginItems() = 0;
    virtual bool isInstallHotSwappable() = 0;
    virtual double audiodStartupGraceRemaining() = 0;
    // Opens the login-items pane of the system settings.
    virtual void openSystemSettingsLoginItems() = 0;

    // The daemon's policy object and the installer engine of this machine.
    static std::shared_ptr<ORBInstallerSide> system();
    // How often the system side was asked to open the login-items settings.
    static std::atomic<int>& loginItemsOpenings();
};
