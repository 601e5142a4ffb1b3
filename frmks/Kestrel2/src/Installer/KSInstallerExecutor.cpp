// KSInstallerExecutor: verification, the administrator prompt, the escrow agent and the tool's job.
#include "KSInstallerExecutor.h"

#include "KSCodeSigning.h"
#include "KSEscrowAgent.h"
#include "KSInstallVersions.h"
#include "ZLDebug.h"
#include "platform/Foundation/Format.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

using platform::foundation::format;
namespace sys = platform::system;

// Gets the install tool running as root and then runs the caller's block, checking code signatures
// on the way. authenticate() comes first and records the action that later texts depend on;
// perform() is meant to run inside its block, because an authorization obtained there is released
// once the block returns. With a viable escrow agent the password prompt is put off, and appears
// only if the agent refuses during perform(). Each step reports through an optional error, where
// empty means success.
std::string KSApplicationRequirement()
{
    return format("anchor trusted and team \"%s\"", KS_DEVELOPER_TEAM_ID);
}

std::string KSInstallToolRequirement()
{
    return KSApplicationRequirement() + " and identifier \"orbinstaller\"";
}

sys::LaunchJob KSInstallToolJob(const std::string& toolPath)
{
    // The lone blank argument selects the tool mode.
    return sys::LaunchJob {KSInstallToolLabel, true, {KSInstallToolLabel}, false, {toolPath, " "}};
}

KSInstallerExecutor::Services KSInstallerExecutor::Services::system()
{
    Services services;
    services.isEscrowAgentViable = isKSEscrowAgentViable;
    services.escrowAgentExecute = KSEscrowAgentExecute;
    services.applicationIsSigned = [] { return KSCodeSatisfiesRequirement(KSCodeObject::self(), KSApplicationRequirement()); };
    services.installerPath = KSInstallerToolPath;
    services.processName = [] { return std::string(program_invocation_short_name); };
    return services;
}

KSInstallerExecutor::KSInstallerExecutor(Services services)
    : m_services(std::move(services))
{
    // Viability is settled once, here, and steers both authenticate() and perform() for the
    // executor's life. For root the flag stays false, so both take the authorization path.
    if (sys::Authorization::realUser() != 0) {
        m_isEscrowAgentViable = m_services.isEscrowAgentViable();
        if (m_isEscrowAgentViable)
            ZLLog(ZLLogLevelInfo, "Authenticating via escrow agent\n");
    }
}

std::optional<KSInstallerError> KSInstallerExecutor::runBlock(const Block& block)
{
    std::optional<KSInstallerError> error;
    // A block that returns false without an error counts as a cancellation, so a caller never sees
    // a failure with nothing to explain it. An error set by a block that returns true is still
    // returned as a failure.
    if (!block(error) && !error)
        error = KSInstallerError::cancelled();
    return error;
}

bool KSInstallerExecutor::authenticate(KSInstallerAction action, std::optional<KSInstallerError>& error, const Block& block)
{
    m_action = action;
    // The assignment also clears any error the caller passed in when the step succeeds.
    error = m_isEscrowAgentViable ? runBlock(block) : authenticateWithAuthorization(block);
    return !error;
}

std::optional<KSInstallerError> KSInstallerExecutor::authenticateWithAuthorization(const Block& block)
{
    // A dry run shows no prompt and leaves m_authorization empty, so a job submitted from its
    // block goes to the launcher with a null authorization.
    const bool dryRun = m_action == KSInstallerActionUninstallDryRun;
    if (!dryRun) {
        sys::AuthorizationRequest request;
        request.rights = {sys::kAuthorizationRightAdmin};
        request.prompt = format("%@ is trying to %@ the Open Relay Bus (ORB) plugin.", m_services.processName(),
            KSInstallerBase::nounForAction(m_action));
        request.flags = sys::kAuthorizationFlagInteractionAllowed | sys::kAuthorizationFlagExtendRights | sys::kAuthorizationFlagPreAuthorize;
        sys::AuthorizationStatus status = sys::Authorization::create(request, m_authorization);
        if (status == sys::kAuthorizationCanceled)
            return KSInstallerError::cancelled();
        if (status != sys::kAuthorizationSuccess) {
            // failed() supplies the text and the shown-as-written flag; domain and code are then
            // replaced so that the authorization status survives for the caller.
            auto error = KSInstallerError::failed(
                format("ORB could not be %@, authorization failed", KSInstallerBase::verbPastParticipleForAction(m_action)));
            error.domain = KSOSStatusErrorDomain;
            error.code = status;
            return error;
        }
    }
    auto error = runBlock(block);
    // The authorization lasts exactly as long as the block and is freed whether the block
    // succeeded or failed. Resetting the member keeps a later performWithAuthorization() from
    // pointing at a freed one.
    if (m_authorization) {
        m_authorization->free();
        m_authorization.reset();
    }
    return error;
}

bool KSInstallerExecutor::perform(std::optional<KSInstallerError>& error, const Block& block)
{
    // The running application's own signature is checked before the agent or the launcher is asked
    // for anything.
    if (!m_services.applicationIsSigned()) {
        error = KSInstallerError::failed("ORB could not be modified, application verification failed");
        return false;
    }
    // Three routes: without a viable agent, the authorization from authenticate() is used; if the
    // agent's execution succeeds, only the block is left to run, with no job submitted here; if it
    // fails, a fresh authorization wraps the submission.
    if (!m_isEscrowAgentViable)
        error = performWithAuthorization(block);
    else if (m_services.escrowAgentExecute())
        error = runBlock(block);
    else
        // The agent's refusal is not the user's business: ask for the password instead.
        error = authenticateWithAuthorization([&](std::optional<KSInstallerError>& inner) {
            // The inner error is passed on as it is, so a cancellation or a launcher refusal
            // reaches the caller unchanged through runBlock().
            inner = performWithAuthorization(block);
            return !inner;
        });
    return !error;
}

std::optional<KSInstallerError> KSInstallerExecutor::performWithAuthorization(const Block& block)
{
    const std::string participle = KSInstallerBase::verbPastParticipleForAction(m_action);
    const std::string toolPath = m_services.installerPath();
    // The tool is verified before its job is submitted, since the launcher will start whatever is
    // at this path as root.
    if (!KSPathSatisfiesRequirement(toolPath, KSInstallToolRequirement()))
        return KSInstallerError::failed(format("ORB could not be %@, installer verification failed", participle));
    // Null when no authorization is held. The pointer refers into the member, so it is valid only
    // while authenticateWithAuthorization() is still running its block. Any job already under the
    // label is removed before the new one is submitted, and the result of that removal is ignored.
    const sys::Authorization* authorization = m_authorization ? &*m_authorization : nullptr;
    (void)sys::Launcher::system().remove(KSInstallToolLabel, authorization);
    auto submitted = sys::Launcher::system().submit(KSInstallToolJob(toolPath), authorization);
    if (!submitted) {
        const auto& refusal = submitted.error();
        if (refusal.message.empty())
            return KSInstallerError::failed(format("ORB could not be %@, authorization failed", participle));
        // The launcher's own domain, code and message are kept; displayAsIs stays false here,
        // unlike in the errors made by failed().
        return KSInstallerError {refusal.domain, refusal.code, refusal.message};
    }
    return runBlock(block);
}
