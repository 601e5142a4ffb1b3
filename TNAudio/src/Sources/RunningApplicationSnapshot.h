// RunningApplicationSnapshot: what the engine keeps of one running application, and an owning application with its snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ProcessIdentity.h"

struct RunningApplicationSnapshot {
    int32_t pid = 0;
    std::optional<std::string> bundleID;
    // Absent when the system reports none or only white space and controls.
    std::optional<std::string> localizedName;
    std::optional<std::string> bundlePath;
    std::string executablePath;
    // The identifier and bundle path were found from the bundle around the
    // executable, since the application reported no identifier.
    bool bundlePathFromExecutable = false;
    bool operator==(const RunningApplicationSnapshot&) const = default;
};

struct ResolvedRunningApplication {
    ProcessIdentity identity;
    RunningApplicationSnapshot snapshot;
    bool operator==(const ResolvedRunningApplication&) const = default;
};
