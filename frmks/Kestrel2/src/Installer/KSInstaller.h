// KSInstaller: what the application uses to change the driver: a fresh engine per action, the blocking rules of the product family's applications, and the hooks relayed to the policy object and the application's delegate.
#pragma once

#include "KSInstallerEngine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What an application's policy class (a subclass of HDXAudioPolicies) adds
// for the installer: a delegate for every facade it makes, and notices around
// each action. The base policy class has none of it.
class KSInstallerPolicyHooks {
public:
    virtual ~KSInstallerPolicyHooks() = default;
    virtual KSInstallerDelegate* installerDelegate() { return nullptr; }
    virtual void installerWillStartAction(KSInstallerEngine&, KSInstallerAction) { }
    virtual void installerWillInterruptWithAction(KSInstallerEngine&, KSInstallerAction) { }
    virtual void installerDidEndAction(KSInstallerEngine&, KSInstallerAction) { }
};

// The facade is the engine's delegate. Its confirmation always answers yes,
// so only the engine's `safe` setting lets a warning stop an action.
// performAction() blocks its calling thread for the whole action.
class KSInstaller : public KSInstallerDelegate {
public:
    // What the facade asks of the system; tests replace parts of it.
    struct Services {
        std::function<std::optional<std::string>()> mainBundleIdentifier;
        std::function<std::vector<std::string>(const KSInstallerEngine::DependencyFilter&)> dependencies;
        // The localised names of the running applications with this identifier, in the workspace's order.
        std::function<std::vector<std::string>(const std::string& bundleIdentifier)> runningApplicationNames;
        // Null when the policy object adds nothing for the installer.
        std::function<KSInstallerPolicyHooks*()> policyHooks;
        // Diagnostics written before and after each action.
        std::function<void()> logStateCheck;
        std::function<KSInstallerEngine::Services()> engineServices;
        static Services system();
    };

    KSInstaller() : KSInstaller(Services::system()) { }
    // The delegate starts as the policy object's installer delegate.
    explicit KSInstaller(Services services);

    bool performAction(KSInstallerAction action, std::optional<KSInstallerError>& error);

    KSInstallerDelegate* delegate() const { return m_delegate; }
    void setDelegate(KSInstallerDelegate* delegate) { m_delegate = delegate; }

    // The engine's hooks.
    std::optional<bool> confirmAction(KSInstallerEngine&, KSInstallerAction, const KSInstallerError& warning) override;
    std::optional<bool> prepareForAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>& error) override;
    std::optional<bool> willStartAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>& error) override;
    std::optional<bool> willInterruptWithAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>& error) override;
    bool didEndAction(KSInstallerEngine&, KSInstallerAction) override;

    // The blockers that depend on which application runs the installer; nothing when none blocks.
    std::optional<KSInstallerError> blockerForAction(KSInstallerAction action);

private:
    Services m_services;
    KSInstallerDelegate* m_delegate = nullptr;
};
