// TNAudioSourceOwners: the owner lookups that read the kernel's process tree: snapshots, owners, source creation and the source list.
#pragma once

// Installed into the process manager with install(), which also makes the
// sources take their names from tnDisplayName. It keeps its own tables (the
// running-application store, the per-identity sources, the host waits and
// the previous build's processes) and the manager's shared state, all under
// the manager's update lock, except the bundle lookups of the snapshots,
// which only the main queue touches.

#include <memory>
#include <vector>

#include "HDXProcessManager.h"
#include "TNAudioHostAppMapping.h"
#include "TNAudioOwnerLookups.h"
#include "TNAudioRunningApplicationStore.h"
#include "TNAudioSourceFactory.h"
#include "platform/Combine/Publisher.h"

class TNAudioSourceOwners : public TNAudioOwnerLookups, public std::enable_shared_from_this<TNAudioSourceOwners> {
public:
    TNAudioSourceOwners();

    // Installs a new instance for the managers made from now on. Any thread.
    static std::shared_ptr<TNAudioSourceOwners> install();

    // The workspace's running applications, without ignored identifiers and
    // pids below 1, on the main queue, each list only when it changed.
    static platform::combine::Publisher<std::vector<platform::system::RunningApplication>> runningApplicationsClean();

    platform::combine::AnyCancellable observeRunningApplications(TNAudioProcessManager& manager, std::function<void()> changed) override;
    void ensureRunningApplicationSnapshots(TNAudioProcessManager& manager) override;
    TNAudioProcessSet buildSourceProcesses(TNAudioProcessManager& manager, bool fullRebuild) override;
    ProcessIdentity owningApplication(TNAudioProcessManager& manager, int32_t pid) override;

    // Main queue: makes snapshots of the list and stores them.
    void takeRunningApplications(TNAudioProcessManager& manager, const std::vector<platform::system::RunningApplication>& applications);
    // Update lock held: the owning applications of the running applications, each once.
    std::vector<ResolvedRunningApplication> resolvedRunningApplications(TNAudioProcessManager& manager);
    // Update lock held.
    TNAudioHostAppMapping::Owner owner(TNAudioProcessManager& manager, int32_t pid);
    const TNAudioRunningApplicationStore& store() const { return m_store; }
    const TNAudioHostAppMapping& mapping() const { return m_mapping; }

private:
    TNAudioHostAppMapping::WaitBegan recheckLater(TNAudioProcessManager& manager);
    TNAudioProcessPtr charge(TNAudioProcessManager& manager, const std::shared_ptr<HDXProcess>& process, const ProcessIdentity& owner);

    // Update lock held.
    TNAudioRunningApplicationStore m_store;
    TNAudioHostAppMapping m_mapping {m_store};
    TNAudioSourceFactory m_factory {m_store, m_mapping};
    TNAudioSourceFactory::SourceMap m_sources;   // TNAudioProcessMap.
    HDXProcessSet m_lastRunningProcesses;
    // One build's charges.
    std::unordered_map<ProcessIdentity, std::vector<HDXProcessReference>> m_charged;
};
