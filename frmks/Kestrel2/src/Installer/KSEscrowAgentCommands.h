// KSEscrowAgentCommands: the escrow agent's "probe" and "execute": the install tool its caller may have started, and the job that starts it as root.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

// What the agent asks of the system; tests replace parts of it.
struct KSEscrowAgentServices {
    // The caller: the process that started the agent.
    std::function<pid_t()> caller;
    // The caller is still the process it was when the agent started (a pid
    // alone could have been taken over by another process meanwhile).
    std::function<bool(pid_t)> callerUnchanged;
    std::function<std::string(pid_t)> processPath;
    std::function<std::string(pid_t)> processBundleID;
    std::function<bool(pid_t)> processIsMakersApplication;
    std::function<bool()> inAgentContext;
    std::function<uid_t()> realUser;
    std::function<void()> becomeRoot;
    // launchctl's lines for these arguments: none on success.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> launchctl;
    static KSEscrowAgentServices system();
};

// The install tool that belongs to the caller: the caller itself when it is a
// bare "orbinstaller…" executable, else the tool in its application bundle's
// Resources; a regular 0755 file signed as the install tool. Each refusal logs one line.
std::optional<std::string> KSEscrowValidatedInstallerPath(const KSEscrowAgentServices& services);

// Copies the validated tool (with its signature) to the root-owned place the
// job runs it from, and checks the copy: a tool swapped after its check
// never runs as root. The copy's path, or nothing after an ERROR line.
std::optional<std::string> KSEscrowCopyInstallerTool(const std::string& toolPath);

// The commands: their exit status.
int KSEscrowAgentRunProbe(const KSEscrowAgentServices& services, std::ostream& out, std::ostream& err);
int KSEscrowAgentRunExecute(const KSEscrowAgentServices& services, std::ostream& out);
