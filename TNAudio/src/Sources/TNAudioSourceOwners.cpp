// TNAudioSourceOwners: the running applications followed, the two-pass source-set build and the owner lookups.
#include "TNAudioSourceOwners.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "HDXProcessInfo.h"
#include "MWApplicationReference+Display.h"
#include "NSRunningApplication+HDX.h"
#include "ProcessIdentity+Kernel.h"
#include "TNAudioPolicy.h"
#include "TNAudioProcessManager.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/ProcessInfo.h"

using platform::system::RunningApplication;

namespace {

// Turns the set of running processes into sources, one per owning application. Lists of running
// applications arrive through the notification publisher or through a direct read on the main
// queue, and both end in takeRunningApplications. A build first charges the processes that match a
// resolved application, then looks up owners for those still left, and finally drops the sources
// that got no charge. Nested calls take the manager's update lock again while holding it, so it
// must be one the same thread can re-enter.
bool endsWithExe(const std::string& text)
{
    return TNAudioPolicy::isWindowsExecutable(text);
}

// A Windows program that the layer's own application reports is no process of that application.
bool leavesWindowsProgram(const RunningApplicationSnapshot& snapshot, const ProcessIdentity& owner, const HDXProcess& process)
{
    // Only Windows executables are ever held back; an application's other processes skip all the
    // checks below.
    if (!endsWithExe(process.name()))
        return false;
    const auto& hosts = TNAudioPolicy::windowsCompatibilityHostBundleIDs();
    if (snapshot.bundleID && std::find(hosts.begin(), hosts.end(), *snapshot.bundleID) != hosts.end())
        return true;
    if (endsWithExe(snapshot.localizedName.value_or(HDXProcessInfo::_processNameFromPID(snapshot.pid))))
        return true;
    if (TNAudioPolicy::isWindowsExecutable(std::filesystem::path(snapshot.executablePath).extension().string()))
        return true;
    if (TNAudioPolicy::appBundleContainsWine(snapshot.executablePath))
        return true;
    // When the application shows no sign of a layer, only its own process is held back: for owner
    // pid 500, process 500 is left to the second pass and process 510 is charged in the first.
    return process.processID() == owner.pid;
}

} // namespace

TNAudioSourceOwners::TNAudioSourceOwners() = default;

std::shared_ptr<TNAudioSourceOwners> TNAudioSourceOwners::install()
{
    // Shared ownership is required: observeRunningApplications uses weak_from_this(), which is
    // empty for an instance that no shared_ptr holds, and its sink would then do nothing.
    auto owners = std::make_shared<TNAudioSourceOwners>();
    TNAudioOwnerLookups::install(owners);
    TNAudioProcess::setDisplayNameProvider([](MWApplicationReference& reference) { return tnDisplayName(reference); });
    return owners;
}

platform::combine::Publisher<std::vector<RunningApplication>> TNAudioSourceOwners::runningApplicationsClean()
{
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // The snapshot is read after the hop to the main queue, so it is the one current at delivery,
    // not at posting. Duplicates are compared after filtering, so a change among ignored
    // applications alone publishes nothing.
    return platform::combine::notificationPublisher(center, std::string(HDXRunningApplicationsSnapshotDidUpdateNotification))
        .receiveOn(platform::dispatch::Queue::main())
        .map([](const platform::observation::Notification&) {
            const auto& ignored = TNAudioPolicy::ignoredBundleIDs();
            std::vector<RunningApplication> clean;
            for (const RunningApplication& application : *HDXGetRunningApplicationsSnapshot())
                if (application.pid >= 1 && !ignored.count(application.bundleIdentifier))
                    clean.push_back(application);
            return clean;
        })
        .removeDuplicates();
}

void TNAudioSourceOwners::takeRunningApplications(TNAudioProcessManager& manager, const std::vector<RunningApplication>& applications)
{
    // Snapshots are made before the lock is taken, so this work does not hold up a build. The
    // store and the parent map then change under one lock, so no lookup pairs the new list with
    // parents remembered from the old one.
    std::vector<RunningApplicationSnapshot> snapshots = m_store.makeSnapshots(applications);
    std::lock_guard lock(manager.updateLock());
    m_store.store(snapshots);
    manager.state().parentPIDMap.clear();
}

platform::combine::AnyCancellable TNAudioSourceOwners::observeRunningApplications(TNAudioProcessManager& manager,
    std::function<void()> changed)
{
    std::weak_ptr<TNAudioProcessManager> weakManager = manager.weak_from_this();
    std::weak_ptr<TNAudioSourceOwners> weakSelf = weak_from_this();
    return runningApplicationsClean().sink([weakManager, weakSelf, changed = std::move(changed)](const std::vector<RunningApplication>& list) {
        auto manager = weakManager.lock();
        auto self = weakSelf.lock();
        if (!manager || !self)
            return;
        self->takeRunningApplications(*manager, list);
        changed();
    });
}

void TNAudioSourceOwners::ensureRunningApplicationSnapshots(TNAudioProcessManager& manager)
{
    {
        // The lock is released before the main queue is waited on: takeRunningApplications needs
        // it there, and holding it here would leave both threads waiting for each other.
        std::lock_guard lock(manager.updateLock());
        if (m_store.hasStoredSnapshots())
            return;
    }
    // The bundle lookups belong to the main queue.
    platform::dispatch::Queue::main()->sync([&] {
        std::vector<RunningApplication> clean;
        const auto& ignored = TNAudioPolicy::ignoredBundleIDs();
        for (const RunningApplication& application : *HDXGetRunningApplicationsSnapshot())
            if (application.pid >= 1 && !ignored.count(application.bundleIdentifier))
                clean.push_back(application);
        takeRunningApplications(manager, clean);
    });
}

TNAudioHostAppMapping::WaitBegan TNAudioSourceOwners::recheckLater(TNAudioProcessManager& manager)
{
    // The callback and the delayed block both hold the manager weakly, so a pending recheck does
    // not keep it alive and does nothing once it is gone.
    return [weakManager = manager.weak_from_this()] {
        auto manager = weakManager.lock();
        if (!manager)
            return;
        manager->updateQueue()->after(TNAudioHostAppMapping::kRecheckDelay, [weakManager] {
            if (auto manager = weakManager.lock())
                manager->scheduleUpdate(true, 0);
        });
    };
}

TNAudioHostAppMapping::Owner TNAudioSourceOwners::owner(TNAudioProcessManager& manager, int32_t pid)
{
    std::lock_guard lock(manager.updateLock());
    return m_mapping.owningApplication(pid, manager.state().parentPIDMap, recheckLater(manager));
}

ProcessIdentity TNAudioSourceOwners::owningApplication(TNAudioProcessManager& manager, int32_t pid)
{
    return owner(manager, pid).identity;
}

std::vector<ResolvedRunningApplication> TNAudioSourceOwners::resolvedRunningApplications(TNAudioProcessManager& manager)
{
    std::lock_guard lock(manager.updateLock());
    m_store.updateIdentities();
    // The table points into the store's own list, so identities are updated first and the list
    // must not change until the loop below has ended.
    std::unordered_map<int32_t, const std::pair<ProcessIdentity, RunningApplicationSnapshot>*> byPID;
    for (const auto& pair : m_store.snapshotsByIdentity())
        byPID[pair.first.pid] = &pair;
    const int32_t ownPID = platform::system::ProcessInfo::shared()->ownPID();
    std::vector<ResolvedRunningApplication> resolved;
    for (const auto& [identity, snapshot] : m_store.snapshotsByIdentity()) {
        auto owner = this->owner(manager, identity.pid);
        // Pids 0 and 1 are the kernel and launchd, not applications, and this process never counts
        // as an owner here.
        if (owner.identity.pid < 2 || owner.waitingForHostApp || owner.identity.pid == ownPID)
            continue;
        auto entry = byPID.find(owner.identity.pid);
        if (entry == byPID.end())
            continue;
        const ProcessIdentity& ownerIdentity = entry->second->first;
        // Several applications may share an owner, and the owner's own snapshot is the one kept:
        // if pids 200 and 300 both resolve to 200, the result holds 200 once.
        if (std::none_of(resolved.begin(), resolved.end(), [&](const auto& r) { return r.identity == ownerIdentity; }))
            resolved.push_back({ownerIdentity, entry->second->second});
    }
    return resolved;
}

TNAudioProcessPtr TNAudioSourceOwners::charge(TNAudioProcessManager& manager, const std::shared_ptr<HDXProcess>& process,
    const ProcessIdentity& owner)
{
    HDXProcessReference reference = process->reference();
    // The end of the build relies on this entry: it supplies the source's full list of references,
    // and a source whose identity has no entry is removed.
    m_charged[owner].push_back(reference);
    return m_factory.source(owner, {reference}, manager.state().parentPIDMap, recheckLater(manager), m_sources,
        manager.state().PIDToTNAudioProcessMap, manager.state().replacedSources, *manager.processManager());
}

TNAudioProcessSet TNAudioSourceOwners::buildSourceProcesses(TNAudioProcessManager& manager, bool fullRebuild)
{
    std::lock_guard lock(manager.updateLock());
    if (fullRebuild)
        m_lastRunningProcesses.clear();
    const HDXProcessManager& processes = *manager.processManager();
    HDXProcessSet running = processes.runningProcesses();
    auto current = [&] {
        TNAudioProcessSet sources;
        for (const auto& [identity, source] : m_sources)
            sources.insert(source);
        return sources;
    };
    // An unchanged set skips every owner lookup and keeps the sources of the last build.
    if (running == m_lastRunningProcesses)
        return current();

    m_store.updateIdentities();
    TNAudioHostAppMapping::pruneParentPIDMap(manager.state().parentPIDMap);
    m_lastRunningProcesses = running;
    HDXProcessSet remaining = running;
    m_charged.clear();

    std::vector<ResolvedRunningApplication> resolved = resolvedRunningApplications(manager);
    auto& bundleIDs = manager.state().parentApplicationBundleIDs;
    bundleIDs.clear();
    for (const auto& application : resolved)
        if (application.snapshot.bundleID)
            bundleIDs.insert(*application.snapshot.bundleID);

    for (const auto& [identity, snapshot] : resolved) {
        if (!snapshot.bundleID && TNAudioBundleLookup::isBundledExecutable(snapshot.executablePath))
            continue;   // Left to the second pass.
        HDXProcessReference reference = TNAudioRunningApplicationStore::processReference(snapshot);
        for (const auto& process : processes.processesWithReference(&reference)) {
            if (leavesWindowsProgram(snapshot, identity, *process))
                continue;
            remaining.erase(process);
            charge(manager, process, identity);
        }
    }
    for (const auto& process : remaining) {
        if (!processIdentity(process->processID()))
            continue;
        auto owner = this->owner(manager, process->processID());
        // No source is made while a host application is awaited; the callback from recheckLater
        // schedules another update.
        if (owner.waitingForHostApp)
            continue;
        charge(manager, process, owner.identity);
    }

    // Each source gets its whole list in one replacement, so processes no longer charged drop out.
    // The source lock is taken inside the update lock, and that order must hold elsewhere too.
    // Uncharged sources are emptied before they are erased, since others may still hold them.
    for (const auto& [identity, source] : m_sources) {
        auto charged = m_charged.find(identity);
        std::lock_guard sourceLock(source->lock());
        source->replaceObservedReferences(charged == m_charged.end() ? std::vector<HDXProcessReference>() : charged->second);
    }
    std::erase_if(m_sources, [&](const auto& entry) { return !m_charged.count(entry.first); });
    return current();
}
