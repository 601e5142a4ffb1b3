// KSInstallerExecutor: has the install tool started as root by the launcher, after an administrator's authorisation or through the escrow agent.
#pragma once

#include "KSInstallerBase.h"
#include "KSInstallerError.h"
#include "platform/System/Authorization.h"
#include "platform/System/Launcher.h"

#include <functional>
#include <optional>
#include <string>

// The maker's developer-team identifier, a build setting.
#ifndef KS_DEVELOPER_TEAM_ID
#define KS_DEVELOPER_TEAM_ID "V3LM0RA0TN"
#endif

// Signed by the maker, and for the tool also signed as "orbinstaller".
std::string KSApplicationRequirement();
std::string KSInstallToolRequirement();

inline constexpr const char* KSInstallToolLabel = "com.velmora.orbinstaller";
// The five-key job that starts `toolPath` in tool mode on its first connection.
platform::system::LaunchJob KSInstallToolJob(const std::string& toolPath);

// One executor serves one action, on the engine's calling thread.
class KSInstallerExecutor {
public:
    using Block = std::function<bool(std::optional<KSInstallerError>& error)>;

    // The system's services, replaced by tests.
    struct Services {
        std::function<bool()> isEscrowAgentViable;
        std::function<bool()> escrowAgentExecute;
        std::function<bool()> applicationIsSigned;
        // The tool in the application's resources.
        std::function<std::string()> installerPath;
        std::function<std::string()> processName;
        static Services system();
    };

    KSInstallerExecutor() : KSInstallerExecutor(Services::system()) { }
    // A process running as root never asks the escrow agent.
    explicit KSInstallerExecutor(Services services);

    // Runs the block once the action may proceed: at once with a viable
    // escrow agent, else after the administrator's authorisation.
    bool authenticate(KSInstallerAction action, std::optional<KSInstallerError>& error, const Block& block);
    // Has the tool started as root, then runs the block that talks to it.
    bool perform(std::optional<KSInstallerError>& error, const Block& block);

    bool isEscrowAgentViable() const { return m_isEscrowAgentViable; }

private:
    std::optional<KSInstallerError> authenticateWithAuthorization(const Block& block);
    std::optional<KSInstallerError> performWithAuthorization(const Block& block);
    static std::optional<KSInstallerError> runBlock(const Block& block);

    Services m_services;
    bool m_isEscrowAgentViable = false;
    std::optional<platform::system::Authorization> m_authorization;
    KSInstallerAction m_action = KSInstallerActionUninstall;
};
