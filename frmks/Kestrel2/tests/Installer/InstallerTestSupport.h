// InstallerTestSupport: what several installer tests share: the driver's payload, the checks of an installed driver, and the engine's settings put back to their defaults.
#pragma once

#include "ScratchDirectory.h"

#include <string>
#include <vector>

// The driver's payload archive, written into `directory`: a bundle whose
// orbconfig appends its one argument to the file `report`. Its path.
std::string writeDriverPayload(const ScratchDirectory& directory, const std::string& report);

// The driver bundle and the escrow agent that `tool` put in place, as root:
// every file root's and wheel's, orbconfig 0755, the agent a set-user-id
// 04755 copy of the tool.
void expectDriverInstalledAsRoot(const std::string& tool);

// interactive on; force, safe and reinstall-can-hot-swap off.
void resetInstallerSettings();

// Root's trace ring, removed at the end of a test that made it. The tool runs
// with an environment of the test's making and the escrow agent clears its
// own, so the run's "no ring" setting never reaches them, and root's ring,
// which they make as the user's own, would outlast the test run.
class RootsTraceRingCleanup {
public:
    RootsTraceRingCleanup();
    ~RootsTraceRingCleanup();
    RootsTraceRingCleanup(const RootsTraceRingCleanup&) = delete;
    RootsTraceRingCleanup& operator=(const RootsTraceRingCleanup&) = delete;

private:
    bool m_wasThere;
};

// The texts as a null-terminated array for execve and posix_spawn; they must outlive it.
std::vector<char*> nullTerminatedPointers(std::vector<std::string>& texts);
