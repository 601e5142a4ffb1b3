// TNAudioScriptedOwnerLookups: owner lookups answered from a script, for tests and until the kernel-reading ones are installed.
#pragma once

// Every running audio process of the device library is its own owner unless
// the script names another, or is refused or left waiting; a pid's start time
// is the script's, else 1 while the device library knows the process or the
// script names it as an owner. One source per owner identity, named after
// the owner's process (its bundle identifier and name). It records every
// source-set build it runs, with the time and the full-rebuild flag. Any
// thread; the script may change while the manager runs.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "HDXProcessManager.h"
#include "TNAudioOwnerLookups.h"
#include "platform/Dispatch/Clock.h"

class TNAudioScriptedOwnerLookups : public TNAudioOwnerLookups {
public:
    struct Build {
        platform::dispatch::TimePoint at;
        bool fullRebuild = false;
    };

    // Scripting.
    void setOwner(int32_t pid, int32_t owner);
    // A new start time is a new incarnation of the pid; 0 makes it gone.
    void setStartTime(int32_t pid, int64_t seconds);
    // Never made a source, as the policies refuse some processes.
    void refuse(int32_t pid);
    // Left out of the sources, as a helper waiting for its host application is.
    void setWaiting(int32_t pid, bool waiting);

    std::vector<Build> builds() const;
    void clearBuilds();

    platform::combine::AnyCancellable observeRunningApplications(TNAudioProcessManager& manager, std::function<void()> changed) override;
    void ensureRunningApplicationSnapshots(TNAudioProcessManager&) override { }
    TNAudioProcessSet buildSourceProcesses(TNAudioProcessManager& manager, bool fullRebuild) override;
    ProcessIdentity owningApplication(TNAudioProcessManager& manager, int32_t pid) override;

private:
    ProcessIdentity identity(const HDXProcessManager& processes, int32_t pid) const;
    TNAudioProcessPtr sourceFor(TNAudioProcessManager& manager, const ProcessIdentity& owner, const std::shared_ptr<HDXProcess>& ownerProcess);

    mutable std::mutex m_lock;
    // Guarded by m_lock.
    std::map<int32_t, int32_t> m_owners;
    std::map<int32_t, int64_t> m_startTimes;
    std::set<int32_t> m_refused;
    std::set<int32_t> m_waiting;
    std::vector<Build> m_builds;
    // Update queue, under the manager's update lock.
    std::unordered_map<ProcessIdentity, TNAudioProcessPtr> m_sources;
};
