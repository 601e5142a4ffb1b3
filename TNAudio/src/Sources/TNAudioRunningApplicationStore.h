// TNAudioRunningApplicationStore: the engine's picture of the running applications, by pid, by bundle identifier and by identity.
#pragma once

// The snapshots are made on the main queue from each new list of the
// workspace (makeSnapshots, which alone touches the bundle lookups) and
// installed whole under the manager's update lock; the identities are read
// lazily, at most once per installed list, by whichever update step needs
// them first (update lock held). Readers hold the update lock.

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "HDXProcessReference.h"
#include "RunningApplicationSnapshot.h"
#include "TNAudioBundleLookup.h"
#include "platform/System/RunningApplications.h"

class TNAudioRunningApplicationStore {
public:
    // Main queue. Skips this program and applications without an executable
    // or with an ignored identifier; reads the bundle of an identifier-less
    // application once per process identity.
    std::vector<RunningApplicationSnapshot> makeSnapshots(const std::vector<platform::system::RunningApplication>& applications);

    // Update lock held: installs the snapshots and marks the identities stale.
    void store(const std::vector<RunningApplicationSnapshot>& snapshots);
    // Update lock held: reads the identities of the stored snapshots' pids when they are stale.
    void updateIdentities();

    // Update lock held.
    const std::map<int32_t, RunningApplicationSnapshot>& snapshotsByPID() const { return m_snapshotsByPID; }
    const std::unordered_map<std::string, RunningApplicationSnapshot>& snapshotByBundleID() const { return m_snapshotByBundleID; }
    const std::unordered_map<int32_t, ProcessIdentity>& identityByPID() const { return m_identityByPID; }
    const RunningApplicationSnapshot* snapshot(const ProcessIdentity& identity) const;
    // The identities' snapshots in the order of their pids.
    const std::vector<std::pair<ProcessIdentity, RunningApplicationSnapshot>>& snapshotsByIdentity() const { return m_byIdentity; }
    // Each snapshot whose pid has an identity, with its bundle path.
    std::map<int32_t, std::optional<std::string>> bundlePathsByPID() const;
    bool hasStoredSnapshots() const { return m_hasStored; }

    // The reference under which the device library finds the application's audio processes.
    static HDXProcessReference processReference(const RunningApplicationSnapshot& snapshot);

private:
    // Main queue only.
    std::unordered_map<ProcessIdentity, TNAudioBundleTriple> m_executableBundleLookups;

    // Update lock held.
    bool m_hasStored = false;
    std::map<int32_t, RunningApplicationSnapshot> m_snapshotsByPID;
    std::unordered_map<std::string, RunningApplicationSnapshot> m_snapshotByBundleID;
    bool m_identitiesAreCurrent = false;
    std::unordered_map<int32_t, ProcessIdentity> m_identityByPID;
    std::vector<std::pair<ProcessIdentity, RunningApplicationSnapshot>> m_byIdentity;
    std::unordered_map<ProcessIdentity, size_t> m_indexByIdentity;
};
