// FarunitHostLauncher: the program the daemon runs for a unit host service: it picks the host's architecture,
// finds the host and becomes it.
#pragma once

// The host gets the launcher's arguments after its own path and the
// environment with "VLAU_LAUNCHER_SERVICE_NAME" (the launcher's bundle
// identifier, when it has one) and "VLAU_HOST_ARCH" set. A host executable
// named by "VLAU_HOST_TARGET_EXECUTABLE" is taken only when it lies inside
// the installation the launcher belongs to (the outermost application bundle
// around it, else the folder that holds its bundle); any other is refused
// and the host is searched for as without it. The calls that replace the
// process go through `VLAULauncherSystem`, so tests can make each of them
// fail. Log lines go to the system log, prefixed "[FarunitHostLauncher] ".

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// What replaces the process. Linux has no spawn that replaces the caller with
// an architecture preference: the real one records the preference and execs.
class VLAULauncherSystem {
public:
    virtual ~VLAULauncherSystem() = default;
    // Each answers 0 or an error code, as posix_spawnattr_* do.
    virtual int spawnattrInit() = 0;
    virtual int spawnattrSetExecFlag() = 0;
    // The number of preferences accepted comes back in `accepted`.
    virtual int spawnattrSetX86Preference(size_t& accepted) = 0;
    // Answers only on failure (an error code), or 0 with `pid` when it did not replace the process.
    virtual int spawnExec(const std::string& path, const std::vector<std::string>& arguments, pid_t& pid) = 0;
    // Answers only on failure, with errno set.
    virtual void execv(const std::string& path, const std::vector<std::string>& arguments) = 0;

    static VLAULauncherSystem& real();
};

struct VLAULauncherInputs {
    std::vector<std::string> arguments;        // The launcher's own, its path first.
    std::optional<std::string> bundlePath;     // The launcher's bundle, when it lies in one.
    std::optional<std::string> bundleIdentifier;
};

// The architecture name for the host: "x86_64" or "arm64".
std::string VLAULauncherArchitecture(const std::optional<std::string>& bundleIdentifier);
// The folder the override must lie in; nothing without a bundle.
std::optional<std::string> VLAULauncherInstallationRoot(const std::optional<std::string>& bundlePath);
// Runs the launcher; answers only when the host could not take the process over, with the exit status.
int VLAURunHostLauncher(const VLAULauncherInputs& inputs, VLAULauncherSystem& system);
