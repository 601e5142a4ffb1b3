// ScriptedInstallerSide: an installer that answers what a test or tool scripts and records what it was asked.
#pragma once

#include "ORBInstallerSide.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbmanager::testing {

// The answers are plain fields, set on the main thread while no action
// runs; the actions run on the manager's background queue, so their record
// and their scripted outcomes are guarded.
class ScriptedInstallerSide final : public ORBInstallerSide {
public:
    bool supported = true;
    std::optional<std::string> installed = "1.0";
    std::optional<std::string> installable;
    bool broken = false;
    bool brokenByLoginItems = false;
    bool hotSwappable = false;
    double graceRemaining = 0;
    std::vector<std::string> clientURLs;
    // Runs after each action succeeds, on the action's thread: the driver's state afterwards.
    std::function<void(ScriptedInstallerSide&, KSInstallerAction)> afterSuccess;

    // The next action fails with `error`; actions without a scripted failure succeed.
    void failNextAction(KSInstallerError error)
    {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(std::move(error));
    }
    std::vector<KSInstallerAction> performedActions() const
    {
        std::lock_guard lock(m_mutex);
        return m_performed;
    }
    int registryRemovals() const { return m_registryRemovals; }
    int loginItemsOpened() const { return m_loginItemsOpened; }

    bool isAudiodSupported(HDXAudioPolicies&) override { return supported; }
    void removeClientRegistry(HDXAudioPolicies&) override { ++m_registryRemovals; }
    std::vector<std::string> warnAboutClientURLsForAction(HDXAudioPolicies&, KSInstallerAction) override { return clientURLs; }
    bool performAction(KSInstallerAction action, std::optional<KSInstallerError>& error) override
    {
        std::optional<KSInstallerError> failure;
        {
            std::lock_guard lock(m_mutex);
            m_performed.push_back(action);
            if (!m_failures.empty()) {
                failure = std::move(m_failures.front());
                m_failures.pop_front();
            }
        }
        if (failure) {
            error = std::move(failure);
            return false;
        }
        if (afterSuccess)
            afterSuccess(*this, action);
        return true;
    }
    std::optional<std::string> installedVersion() override { return installed; }
    std::optional<std::string> installableVersion() override { return installable; }
    bool isInstallBroken() override { return broken; }
    bool isInstallBrokenDueToLoginItems() override { return brokenByLoginItems; }
    bool isInstallHotSwappable() override { return hotSwappable; }
    double audiodStartupGraceRemaining() override { return graceRemaining; }
    void openSystemSettingsLoginItems() override { ++m_loginItemsOpened; }

private:
    mutable std::mutex m_mutex;
    std::vector<KSInstallerAction> m_performed;   // Guarded by m_mutex.
    std::deque<KSInstallerError> m_failures;      // Guarded by m_mutex.
    int m_registryRemovals = 0;
    int m_loginItemsOpened = 0;
};

} // namespace orbmanager::testing
