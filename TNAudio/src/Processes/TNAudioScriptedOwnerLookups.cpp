// TNAudioScriptedOwnerLookups: the scripted owners and the one-source-per-owner build.
#include "TNAudioScriptedOwnerLookups.h"

#include <unistd.h>

#include "HDXProcessManager.h"
#include "NSRunningApplication+HDX.h"
#include "TNAudioProcessManager.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/ProcessInfo.h"

void TNAudioScriptedOwnerLookups::setOwner(int32_t pid, int32_t owner)
{
    std::lock_guard lock(m_lock);
    m_owners[pid] = owner;
}

void TNAudioScriptedOwnerLookups::setStartTime(int32_t pid, int64_t seconds)
{
    std::lock_guard lock(m_lock);
    m_startTimes[pid] = seconds;
}

void TNAudioScriptedOwnerLookups::refuse(int32_t pid)
{
    std::lock_guard lock(m_lock);
    m_refused.insert(pid);
}

void TNAudioScriptedOwnerLookups::setWaiting(int32_t pid, bool waiting)
{
    std::lock_guard lock(m_lock);
    if (waiting)
        m_waiting.insert(pid);
    else
        m_waiting.erase(pid);
}

std::vector<TNAudioScriptedOwnerLookups::Build> TNAudioScriptedOwnerLookups::builds() const
{
    std::lock_guard lock(m_lock);
    return m_builds;
}

void TNAudioScriptedOwnerLookups::clearBuilds()
{
    std::lock_guard lock(m_lock);
    m_builds.clear();
}

platform::combine::AnyCancellable TNAudioScriptedOwnerLookups::observeRunningApplications(TNAudioProcessManager&,
    std::function<void()> changed)
{
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    return platform::combine::notificationPublisher(center, std::string(HDXRunningApplicationsSnapshotDidUpdateNotification))
        .sink([changed = std::move(changed)](const platform::observation::Notification&) { changed(); });
}

ProcessIdentity TNAudioScriptedOwnerLookups::identity(const HDXProcessManager& processes, int32_t pid) const
{
    {
        std::lock_guard lock(m_lock);
        if (auto start = m_startTimes.find(pid); start != m_startTimes.end())
            return {pid, start->second, 0};
        for (const auto& [helper, owner] : m_owners) {
            if (owner == pid)
                return {pid, 1, 0};
        }
    }
    bool known = processes.processWithPID(pid) != nullptr;
    return {pid, known ? 1 : 0, 0};
}

ProcessIdentity TNAudioScriptedOwnerLookups::owningApplication(TNAudioProcessManager& manager, int32_t pid)
{
    int32_t owner = pid;
    {
        std::lock_guard lock(m_lock);
        if (auto found = m_owners.find(pid); found != m_owners.end())
            owner = found->second;
    }
    const HDXProcessManager& processes = *manager.processManager();
    if (identity(processes, pid).isGone())
        return {pid, 0, 0};
    return identity(processes, owner);
}

TNAudioProcessPtr TNAudioScriptedOwnerLookups::sourceFor(TNAudioProcessManager& manager, const ProcessIdentity& owner,
    const std::shared_ptr<HDXProcess>& ownerProcess)
{
    if (auto existing = m_sources.find(owner); existing != m_sources.end())
        return existing->second;
    std::string bundleID = ownerProcess ? ownerProcess->bundleID() : std::string();
    std::string name = ownerProcess ? ownerProcess->name() : std::to_string(owner.pid);
    auto reference = MWApplicationReference::initWithFileRef(nullptr,
        bundleID.empty() ? std::nullopt : std::optional<std::string>(bundleID), name);
    auto source = TNAudioProcess::create(reference, std::nullopt, bundleID.empty());
    m_sources[owner] = source;
    manager.state().PIDToTNAudioProcessMap[owner].insert(source);
    return source;
}

TNAudioProcessSet TNAudioScriptedOwnerLookups::buildSourceProcesses(TNAudioProcessManager& manager, bool fullRebuild)
{
    {
        std::lock_guard lock(m_lock);
        m_builds.push_back({platform::dispatch::MonotonicClock::now(), fullRebuild});
    }
    const auto& processes = manager.processManager();
    std::set<std::string> applications;
    for (const auto& application : *HDXGetRunningApplicationsSnapshot()) {
        if (!application.bundleIdentifier.empty())
            applications.insert(application.bundleIdentifier);
    }
    manager.state().parentApplicationBundleIDs = std::move(applications);

    std::unordered_map<ProcessIdentity, std::vector<HDXProcessReference>> references;
    for (const auto& process : processes->runningProcesses()) {
        int32_t pid = process->processID();
        bool skipped;
        {
            std::lock_guard lock(m_lock);
            skipped = m_refused.count(pid) || m_waiting.count(pid);
        }
        if (skipped || process->isExempt() || pid == platform::system::ProcessInfo::shared()->ownPID())
            continue;
        ProcessIdentity owner = owningApplication(manager, pid);
        if (owner.isGone())
            continue;
        auto source = sourceFor(manager, owner, processes->processWithPID(owner.pid));
        references[owner].push_back(process->reference());
    }
    TNAudioProcessSet sources;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        auto charged = references.find(it->first);
        std::lock_guard lock(it->second->lock());
        it->second->replaceObservedReferences(charged == references.end() ? std::vector<HDXProcessReference>{} : charged->second);
        if (charged == references.end()) {
            it = m_sources.erase(it);
            continue;
        }
        sources.insert(it->second);
        ++it;
    }
    return sources;
}
