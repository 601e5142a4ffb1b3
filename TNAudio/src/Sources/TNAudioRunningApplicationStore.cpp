// TNAudioRunningApplicationStore: snapshots made, stored and given identities; the applications' process references.
#include "TNAudioRunningApplicationStore.h"

#include <algorithm>
#include <unistd.h>

#include "HDXProcessInfo.h"
#include "HDXProcessReferenceWith.h"
#include "ProcessIdentity+Kernel.h"
#include "TNAudioPolicy.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/ProcessInfo.h"

namespace {


// Turns a list of running applications into snapshots, installs them as the current picture and
// looks them up again by identity. Data moves one way: makeSnapshots filters and completes the
// list, store swaps it in and drops what was derived from the old one, and updateIdentities fills
// the identity tables on demand. Until that last step has run after a store, snapshot finds
// nothing and bundlePathsByPID is empty. A separate static step turns one snapshot into a process
// reference, with its own cases for Windows programs, unbundled executables and Steam.
bool isSteamClient(const std::string& bundleID)
{
    return bundleID == "com.valvesoftware.steam" || bundleID == "com.valvesoftware.steam.streamingclient"
        || bundleID == "com.valvesoftware.steam.helper";
}

} // namespace

std::vector<RunningApplicationSnapshot> TNAudioRunningApplicationStore::makeSnapshots(
    const std::vector<platform::system::RunningApplication>& applications)
{
    const int32_t ownPID = platform::system::ProcessInfo::shared()->ownPID();
    const auto& ignored = TNAudioPolicy::ignoredBundleIDs();
    // Collects the lookups of this pass and replaces the cache at the end, so entries of processes
    // no longer listed drop out without a separate cleanup.
    std::unordered_map<ProcessIdentity, TNAudioBundleTriple> lookups;
    std::vector<RunningApplicationSnapshot> snapshots;
    for (const auto& application : applications) {
        if (!application.executableURL || application.pid == ownPID)
            continue;
        std::string executable = application.executableURL->path();
        std::optional<std::string> bundleURLPath = application.bundleURL ? std::optional(application.bundleURL->path()) : std::nullopt;
        TNAudioBundleTriple triple;
        if (!application.bundleIdentifier.empty()) {
            triple = {application.bundleIdentifier, bundleURLPath, false};
        } else if (auto identity = processIdentity(application.pid)) {
            // Keyed by identity, not by pid, so a new process that reuses a pid does not inherit
            // the old one's bundle.
            auto known = m_executableBundleLookups.find(*identity);
            triple = known != m_executableBundleLookups.end() ? known->second
                                                               : TNAudioBundleLookup::bundleInfo(std::nullopt, bundleURLPath, executable);
            // Kept before the ignore test below, so an ignored application without an identifier
            // of its own is not looked up again on the next pass.
            lookups[*identity] = triple;
        } else {
            // Without an identity there is no key to cache under, so this lookup is repeated on
            // the next pass.
            triple = TNAudioBundleLookup::bundleInfo(std::nullopt, bundleURLPath, executable);
        }
        if (triple.bundleID && ignored.count(*triple.bundleID))
            continue;
        std::optional<std::string> name;
        // The trimmed text serves just for the test: a name of blanks or control characters counts
        // as none, while an accepted name is stored untrimmed.
        if (!trimmedOfWhitespaceAndControls(application.localizedName).empty())
            name = application.localizedName;
        snapshots.push_back({application.pid, triple.bundleID, name, triple.bundlePath, executable, triple.bundlePathFromExecutable});
    }
    m_executableBundleLookups = std::move(lookups);
    return snapshots;
}

void TNAudioRunningApplicationStore::store(const std::vector<RunningApplicationSnapshot>& snapshots)
{
    std::map<int32_t, RunningApplicationSnapshot> byPID;
    std::unordered_map<std::string, RunningApplicationSnapshot> byBundleID;
    for (const auto& snapshot : snapshots) {
        byPID.insert_or_assign(snapshot.pid, snapshot);
        if (!snapshot.bundleID)
            continue;
        auto [existing, inserted] = byBundleID.emplace(*snapshot.bundleID, snapshot);
        // The first snapshot of an identifier stays unless a later one took its bundle path from
        // the executable. With A (false), B (true) and C (false) listed in that order, B ends up
        // in the table.
        if (!inserted && snapshot.bundlePathFromExecutable)
            existing->second = snapshot;
    }
    m_snapshotsByPID = std::move(byPID);
    m_snapshotByBundleID = std::move(byBundleID);
    m_identityByPID.clear();
    m_byIdentity.clear();
    m_indexByIdentity.clear();
    m_identitiesAreCurrent = false;
    m_hasStored = true;
}

void TNAudioRunningApplicationStore::updateIdentities()
{
    if (m_identitiesAreCurrent)
        return;
    // Set before the reads: a pid whose identity cannot be read now is left out until the next
    // store and is not retried on each call.
    m_identitiesAreCurrent = true;
    for (const auto& [pid, snapshot] : m_snapshotsByPID) {
        auto identity = processIdentity(pid);
        if (!identity)
            continue;
        m_identityByPID[pid] = *identity;
        // The index is the size before the append. With pids 200, 310 and 455, where 310 has
        // ended, 455 gets index 1.
        m_indexByIdentity[*identity] = m_byIdentity.size();
        m_byIdentity.emplace_back(*identity, snapshot);
    }
}

// The pointer leads into m_byIdentity, so it must not be kept across the next store, which clears
// that vector.
const RunningApplicationSnapshot* TNAudioRunningApplicationStore::snapshot(const ProcessIdentity& identity) const
{
    auto found = m_indexByIdentity.find(identity);
    return found == m_indexByIdentity.end() ? nullptr : &m_byIdentity[found->second].second;
}

std::map<int32_t, std::optional<std::string>> TNAudioRunningApplicationStore::bundlePathsByPID() const
{
    std::map<int32_t, std::optional<std::string>> paths;
    for (const auto& [pid, snapshot] : m_snapshotsByPID)
        if (m_identityByPID.count(pid))
            paths.emplace(pid, snapshot.bundlePath);
    return paths;
}

HDXProcessReference TNAudioRunningApplicationStore::processReference(const RunningApplicationSnapshot& snapshot)
{
    std::optional<std::string> name = snapshot.localizedName;
    if (!name)
        name = HDXProcessInfo::_processNameFromPID(snapshot.pid);
    if (TNAudioPolicy::windowsProcessName(snapshot.bundleID, name, snapshot.executablePath))
        return HDXProcessReferenceWith(std::nullopt, name, false);
    bool hierarchal = true;
    if (!snapshot.bundleID) {
        // An executable outside a bundle has no identifier to go by, so its reference is tied to
        // the pid. One inside a bundle falls through and is referenced by name, without an
        // identifier.
        if (!TNAudioBundleLookup::isBundledExecutable(snapshot.executablePath)) {
            platform::foundation::Dictionary attributes;
            attributes.set(std::string(HDXProcessPIDKey), snapshot.pid);
            attributes.set(std::string(HDXProcessHierarchalKey), false);
            return HDXProcessReference::initWithAttributes(std::move(attributes));
        }
    } else if (isSteamClient(*snapshot.bundleID)) {
        hierarchal = false;
    }
    // Tests the listed name, not the fallback read from the pid, and applies whatever the
    // identifier is.
    if (snapshot.localizedName == std::string("Steam Helper"))
        hierarchal = false;
    return HDXProcessReferenceWith(snapshot.bundleID, name, hierarchal);
}
