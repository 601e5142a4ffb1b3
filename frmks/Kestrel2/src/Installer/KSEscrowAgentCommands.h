// KSEscrowAgentCommands: the escrow agent's "probe" and "execute": the install tool its caller may have started, and the job that starts it as root.
//
// The caller's files are read with the caller's rights only, once each and
// never through a link; root writes nothing but those checked bytes, and
// nothing of it is open to others before it is checked and in place.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Where "execute" stands when it lets a test hold it (KSEscrowAgentServices::pause).
enum class KSEscrowAgentStep {
    // The caller's tool and signature are read and checked; nothing is copied yet.
    Checked,
    // The copy is written under its temporary names, closed to others; not yet checked or in place.
    CopyWritten,
};

// What the agent asks of the system; tests replace parts of it.
struct KSEscrowAgentServices {
    // The caller: the process that started the agent.
    std::function<pid_t()> caller;
    // The caller is still the process it was when the agent started (a pid
    // alone could have been taken over by another process meanwhile).
    std::function<bool(pid_t)> callerUnchanged;
    std::function<std::string(pid_t)> processPath;
    // The file the process runs, as its descriptor shows it (/proc/<pid>/exe
    // opened, not its text): nothing when it cannot be opened.
    std::function<std::optional<struct stat>(pid_t)> runningProgram;
    std::function<std::string(pid_t)> processBundleID;
    std::function<bool(pid_t)> processIsMakersApplication;
    std::function<bool()> inAgentContext;
    std::function<uid_t()> realUser;
    // Runs `body` with the caller's rights on files (the real user and group
    // of a set-user-id start), then takes the agent's back; false when the
    // rights could not be changed, and `body` did not run.
    std::function<bool(const std::function<void()>& body)> asCaller;
    // Root for good: no supplementary groups, then real, effective and saved
    // group, then user, all 0.
    std::function<void()> becomeRoot;
    // launchctl's lines for these arguments: none on success.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> launchctl;
    // Called at each step when set (tests hold the agent there).
    std::function<void(KSEscrowAgentStep)> pause;
    static KSEscrowAgentServices system();
};

// The caller's install tool as the agent read it: each file opened once,
// without following a link, with the caller's rights, and read whole. These
// bytes are what was checked and what is copied; the path is never read again.
struct KSEscrowCallerTool {
    std::string path;
    std::string tool;
    std::string signature;
};

// The install tool that belongs to the caller: the caller itself when it is a
// bare "orbinstaller…" executable that lies below the system root where only
// root may change it (the application's own tool as installed; a copy
// elsewhere is refused: its install could never be served to its caller,
// whose look-up is in its own bootstrap folder), else the tool in its
// application bundle's Resources; a regular 0755 file whose bytes are signed
// as the install tool. The caller is judged by what it runs: a caller whose
// program was deleted, or whose path is not the file it runs (device and
// inode), is refused. Call it with the caller's rights. Each refusal logs one line.
std::optional<KSEscrowCallerTool> KSEscrowReadCallerTool(const KSEscrowAgentServices& services);

// Writes the tool's bytes (with its signature) as root under temporary names
// closed to others, checks what was written, and only then gives the files
// their modes and renames them to the root-owned place the job runs the tool
// from. The copy's path, or nothing after an ERROR line (and nothing left behind).
std::optional<std::string> KSEscrowCopyInstallerTool(const KSEscrowCallerTool& tool, const KSEscrowAgentServices& services);

// The commands: their exit status.
int KSEscrowAgentRunProbe(const KSEscrowAgentServices& services, std::ostream& out, std::ostream& err);
int KSEscrowAgentRunExecute(const KSEscrowAgentServices& services, std::ostream& out);
