// RunningApplicationSnapshot: what the engine keeps of one running application, and an owning application with its snapshot.
#pragma once

#include <cstddef>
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
    // Field by field, in declaration order.
    bool operator==(const RunningApplicationSnapshot&) const = default;
    // Over the same six fields in the same order, an absent text counted
    // apart from an empty one, so snapshots that differ only there hash apart.
    size_t hash() const;
};

template<>
struct std::hash<RunningApplicationSnapshot> {
    size_t operator()(const RunningApplicationSnapshot& snapshot) const { return snapshot.hash(); }
};

struct ResolvedRunningApplication {
    ProcessIdentity identity;
    RunningApplicationSnapshot snapshot;
    bool operator==(const ResolvedRunningApplication&) const = default;
};
