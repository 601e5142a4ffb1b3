// TNAudioHostAppMapping: which running application owns an audio process: helpers, guardians, process groups, Windows programs and games.
#pragma once

// A decision is made once per process incarnation and kept in the
// manager's parentPIDMap until the running applications change. A helper
// whose host application has started but is not yet listed waits for it at
// most kHostAppWait, and a full update runs again just after that. Every
// call expects the manager's update lock held (the store's tables and the
// map are read and written under it).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ProcessIdentity.h"
#include "TNAudioRunningApplicationStore.h"
#include "platform/Dispatch/Clock.h"

// The application bundle that hosts a helper executable (a nested
// application, an XPC service or an app extension inside its Contents), or
// nothing: the main executable of an application is no helper, nor is an
// application shipped in another's Contents/Applications.
std::optional<std::string> TNAudioHelperHostAppPath(const std::string& path);

struct TNAudioHostAppWaits {
    std::unordered_map<ProcessIdentity, platform::dispatch::TimePoint> starts;
    // The same waits without those of processes that have ended.
    TNAudioHostAppWaits pruned() const;
};

class TNAudioHostAppMapping {
public:
    static constexpr std::chrono::seconds kHostAppWait {5};
    static constexpr std::chrono::milliseconds kRecheckDelay {5100};

    struct Owner {
        ProcessIdentity identity;
        bool waitingForHostApp = false;
        bool operator==(const Owner&) const = default;
    };
    using ParentMap = std::unordered_map<ProcessIdentity, ProcessIdentity>;

    // Runs when a helper begins to wait: the caller asks for a full update
    // kRecheckDelay later, on the manager's update queue.
    using WaitBegan = std::function<void()>;

    explicit TNAudioHostAppMapping(TNAudioRunningApplicationStore& store);

    // A process that has ended is its own owner with a zero start time.
    Owner owningApplication(int32_t pid, ParentMap& parents, const WaitBegan& waitBegan);
    // Keeps the entries whose process and owner both still run.
    static void pruneParentPIDMap(ParentMap& parents);
    // The candidate's executable is the main executable of the helper's host application.
    static bool isHostAppMainExecutable(int32_t helperPID, int32_t candidatePID);

    const TNAudioHostAppWaits& hostAppWaits() const { return m_waits; }

private:
    std::string bundleIDOf(int32_t pid) const;
    std::optional<int32_t> ownerByHostPath(int32_t pid, const std::vector<int32_t>& guardians) const;

    TNAudioRunningApplicationStore& m_store;
    TNAudioHostAppWaits m_waits;   // Update lock held.
};
