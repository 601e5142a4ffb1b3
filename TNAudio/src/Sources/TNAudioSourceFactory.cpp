// TNAudioSourceFactory: the facts of a pid, the refusals in order, the application reference, and the new source.
#include "TNAudioSourceFactory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "CPKAudioSourceMenu.h"
#include "HDXKnownProcesses.h"
#include "HDXProcessInfo.h"
#include "HDXProcessManager.h"
#include "MWApplicationReference+WindowsIcon.h"
#include "NSRunningApplication+HDX.h"
#include "TNAudioDebugLog.h"
#include "TNAudioPolicy.h"
#include "TNAudioWineProcessInfo.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/InstalledApplications.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/RunningApplications.h"

namespace {

// Decides whether a process identity may be an audio source and, if so, builds the source with the
// application reference it is shown under. An existing source just receives the new references,
// unless its application identifier has become known since, in which case it is taken out and
// built anew. For a new one, facts gathers what is known of the process, refused applies the
// policies to it, and groupReference or else generalReference picks the application. The maps gain
// the new source last, after these steps have succeeded. Snapshots come from the shared store,
// whose identities must be current for them to be found.
bool endsWithExe(const std::string& name)
{
    return TNAudioPolicy::isWindowsExecutable(name);
}

std::optional<std::string> nonEmpty(std::string text)
{
    return text.empty() ? std::nullopt : std::optional(std::move(text));
}

// How a list of running applications shows the pid.
std::string entryFor(int32_t pid, const std::vector<platform::system::RunningApplication>& applications)
{
    for (const auto& application : applications)
        if (application.pid == pid)
            return application.bundleIdentifier.empty() ? "listed without bundleID" : application.bundleIdentifier;
    return "unlisted";
}

// A missing process, policy or key, or a value that is not boolean, counts as not ignored.
bool policyIgnores(const HDXProcessManager& processes, int32_t pid)
{
    auto process = processes.processWithPID(pid);
    auto policy = process ? process->policy() : std::nullopt;
    const auto* ignore = policy ? policy->find(HDXProcessPolicyIgnoreKey) : nullptr;
    return ignore && ignore->isBoolean() && ignore->boolean().value_or(false);
}

} // namespace

// What one call of source knows about a process, gathered once so that the refusal and both
// reference builders judge the same values. The snapshot pointer leads into the store and holds
// until its tables are next replaced. Missing identifiers and names are empty strings here, while
// the program fields stay unset.
struct TNAudioSourceFactory::Facts {
    ProcessIdentity identity;
    const RunningApplicationSnapshot* snapshot = nullptr;
    std::string executablePath;
    TNAudioBundleInfo bundleInfo;
    std::string bundleID;
    std::string processName;
    std::string applicationPath;
    bool isWindowsProgram = false;
    std::optional<std::string> programName;   // From a reference's name.
    std::optional<std::string> programPath;
};

TNAudioSourceFactory::TNAudioSourceFactory(TNAudioRunningApplicationStore& store, TNAudioHostAppMapping& mapping)
    : m_store(store)
    , m_mapping(mapping)
{
}

TNAudioSourceFactory::Facts TNAudioSourceFactory::facts(const ProcessIdentity& identity, const std::vector<HDXProcessReference>& references) const
{
    Facts facts;
    facts.identity = identity;
    const int32_t pid = identity.pid;
    facts.snapshot = m_store.snapshot(identity);
    facts.executablePath = facts.snapshot ? facts.snapshot->executablePath : HDXProcessInfo::_processPathFromPID(pid);
    // The bundle is read just for a process without a snapshot. With one, bundleInfo stays blank
    // and the fallbacks below pass through it to an empty identifier or to the executable's path.
    if (!facts.snapshot)
        facts.bundleInfo = TNAudioBundleLookup::bundleInfo(pid, facts.executablePath);
    if (facts.snapshot && facts.snapshot->bundleID)
        facts.bundleID = *facts.snapshot->bundleID;
    else
        facts.bundleID = facts.bundleInfo.bundleID.value_or(std::string());
    facts.processName = HDXProcessInfo::_processNameFromPID(pid);
    if (facts.snapshot && facts.snapshot->bundlePath)
        facts.applicationPath = *facts.snapshot->bundlePath;
    else
        facts.applicationPath = facts.bundleInfo.bundlePath.value_or(facts.executablePath);

    // The first reference named like a Windows executable gives the program name and takes
    // precedence over the name derived from the Wine path further down.
    for (const HDXProcessReference& reference : references) {
        if (auto name = reference.name(); name && endsWithExe(*name)) {
            facts.programName = name;
            break;
        }
    }
    facts.isWindowsProgram = facts.programName
        || TNAudioPolicy::windowsProcessName(facts.bundleID, facts.processName, facts.applicationPath).has_value();
    if (facts.isWindowsProgram) {
        // The Windows path is resolved against the process's own Wine prefix. If the information
        // cannot be read, programPath stays unset and the application path is used for the file
        // reference instead.
        if (auto wine = readWineProcessInfo(pid); wine && wine->windowsExecutable)
            facts.programPath = resolveWindowsPath(*wine->windowsExecutable, wine->prefix);
        if (!facts.programName && facts.programPath) {
            // A resolved path ending in "Games/Foo/Foo.exe" gives "Foo.exe". A path ending in a
            // slash has an empty last component, so the name stays unset and callers fall back to
            // the process name.
            std::string last = std::filesystem::path(*facts.programPath).filename().string();
            if (!last.empty())
                facts.programName = last;
        }
    }
    return facts;
}

bool TNAudioSourceFactory::refused(const Facts& facts, const HDXProcessManager& processes) const
{
    const int32_t pid = facts.identity.pid;
    // Windows programs are exempt because they are named by their executable and need no
    // identifier. An executable outside a bundle also passes and is later referenced by pid.
    if (facts.bundleID.empty() && !facts.isWindowsProgram && TNAudioBundleLookup::isBundledExecutable(facts.executablePath)) {
        TNAudioDebugLog([&] {
            return "TNAudioProcessManager: skipping bundled process without bundleID pid=" + std::to_string(pid) + " path="
                + facts.executablePath;
        });
        // Captures the pid alone, since the facts are gone by the time the main queue runs this.
        // The two lists are read at that later moment and may differ from what the refusal saw.
        platform::dispatch::Queue::main()->async([pid] {
            TNAudioDebugLog([pid] {
                auto snapshot = HDXGetRunningApplicationsSnapshot();
                return "TNAudioProcessManager: skipped pid=" + std::to_string(pid) + " HDX snapshot=" + entryFor(pid, *snapshot)
                    + " NSWorkspace=" + entryFor(pid, platform::system::RunningApplications::shared()->applications());
            });
        });
        return true;
    }
    const auto& ignoredApps = TNAudioPolicy::ignoredApps();
    const auto& neverCapture = TNAudioPolicy::neverCapture();
    // The sets are matched exactly against identifier, process name and application path, so an
    // entry of either set may be any of the three.
    for (const std::string* text : {&facts.bundleID, &facts.processName, &facts.applicationPath})
        if (ignoredApps.count(*text) || neverCapture.count(*text))
            return true;
    return policyIgnores(processes, pid);
}

// Gives the reference of the group's priority application, trying the source menu's special
// reference, then a running copy, then an installed one. Null means that the process is in no
// group or that none of these could be built, and the caller falls back to generalReference.
MWApplicationReferencePtr TNAudioSourceFactory::groupReference(const Facts& facts) const
{
    std::optional<std::string> priority;
    // The assignment inside the condition is intended: the identifier is tried first, then the
    // process name, then the path, and the first to yield a priority application ends the loop.
    for (const std::string* text : {&facts.bundleID, &facts.processName, &facts.applicationPath})
        if ((priority = TNAudioPolicy::priorityBundleIDForGroup(*text)))
            break;
    if (!priority)
        return nullptr;
    auto groups = TNAudioPolicy::appGroupByBundleID();
    auto group = groups.find(*priority);
    std::optional<std::string> groupID = group == groups.end() ? std::nullopt : std::optional(group->second);

    if (groupID) {
        const platform::foundation::Value specialPaths = CPKAudioSourceMenu::specialSourcePaths();
        const auto* paths = specialPaths.dictionary();
        if (paths && paths->contains(std::string_view(*groupID))) {
            // A special reference that is missing or ignored does not end the search; the running
            // and installed copies are still tried.
            if (auto special = CPKAudioSourceMenu::appRefForSpecialApp(*groupID); special && !ignored(*special))
                return special;
        }
    }
    // This table is filled by store itself, so the lookup works even before the identities are
    // read.
    const auto& byBundleID = m_store.snapshotByBundleID();
    if (auto running = byBundleID.find(*priority); running != byBundleID.end()) {
        const RunningApplicationSnapshot& snapshot = running->second;
        auto fileRef = MWFileRef::initWithPath(snapshot.bundlePath.value_or(snapshot.executablePath));
        if (fileRef)
            return MWApplicationReference::initWithFileRef(fileRef, priority, groupID);
    }
    if (auto installed = platform::system::InstalledApplications::pathForBundleIdentifier(*priority)) {
        // With no group identifier, the reference is named after the process being handled, not
        // after the installed application.
        if (auto fileRef = MWFileRef::initWithPath(*installed))
            return MWApplicationReference::initWithFileRef(fileRef, priority, groupID ? groupID : std::optional(facts.processName));
    }
    return nullptr;
}

MWApplicationReferencePtr TNAudioSourceFactory::generalReference(const Facts& facts)
{
    auto fileRef = MWFileRef::initWithPath(facts.programPath ? facts.programPath : std::optional(facts.applicationPath));
    // No identifier is passed for a Windows program, so the reference does not take on that of the
    // application hosting it.
    if (facts.isWindowsProgram)
        return MWApplicationReference::initWithFileRef(fileRef, std::nullopt, facts.programName.value_or(facts.processName));
    std::optional<std::string> customName;
    // The name shown to the user comes first, then the bundle's display name, which can exist just
    // where there is no snapshot, and last the process name.
    if (facts.snapshot && facts.snapshot->localizedName)
        customName = facts.snapshot->localizedName;
    else if (facts.bundleInfo.displayName)
        customName = facts.bundleInfo.displayName;
    else
        customName = facts.processName;
    return MWApplicationReference::initWithFileRef(fileRef, nonEmpty(facts.bundleID), customName);
}

// Only a source made without the snapshot's identifier counts (its references go by pid): one made with it is
// named as the identifier's rules say, even where its reference carries none (a Windows program) or another (a
// group member), and stays as it was made.
bool TNAudioSourceFactory::identifiedSince(const ProcessIdentity& identity, const TNAudioProcess& source) const
{
    if (!source.usesUnbundledReferences())
        return false;
    const RunningApplicationSnapshot* snapshot = m_store.snapshot(identity);
    if (!snapshot || !snapshot->bundleID || snapshot->bundleID->empty())
        return false;
    // A source whose reference already carries the identifier gains nothing from being rebuilt, so
    // it is kept although its references go by pid.
    return !source.appRef() || source.appRef()->bundleID() != snapshot->bundleID;
}

TNAudioProcessPtr TNAudioSourceFactory::source(const ProcessIdentity& identity, const std::vector<HDXProcessReference>& references,
    TNAudioHostAppMapping::ParentMap& parents, const TNAudioHostAppMapping::WaitBegan& waitBegan, SourceMap& sources,
    SourcesByIdentity& sourcesByIdentity, TNAudioProcessSet& replaced, const HDXProcessManager& processes)
{
    if (auto existing = sources.find(identity); existing != sources.end()) {
        if (!identifiedSince(identity, *existing->second)) {
            std::lock_guard lock(existing->second->lock());
            existing->second->addObservedReferences(references);
            return existing->second;
        }
        // Holds the source before the map entry is erased; the iterator and its reference are
        // invalid after that.
        TNAudioProcessPtr previous = existing->second;
        TNAudioDebugLog([&] { return previous->description() + "-replaced pid=" + identity.description(); });
        sources.erase(existing);
        // An identity whose set becomes empty is removed, so no empty set is left behind.
        if (auto owned = sourcesByIdentity.find(identity); owned != sourcesByIdentity.end()) {
            owned->second.erase(previous);
            if (owned->second.empty())
                sourcesByIdentity.erase(owned);
        }
        // From here the old source is out of both maps even if the checks below refuse the
        // process, for instance because its newly known identifier is on an ignore list. The
        // function then returns null and the old source is left in replaced.
        replaced.insert(std::move(previous));
    }
    const int32_t ownPID = platform::system::ProcessInfo::shared()->ownPID();
    // The owner is compared by pid, so when this program is hosted by another application, that
    // application is kept out too.
    if (identity.pid == ownPID || identity.pid == m_mapping.owningApplication(ownPID, parents, waitBegan).identity.pid)
        return nullptr;

    Facts facts = this->facts(identity, references);
    if (refused(facts, processes))
        return nullptr;

    MWApplicationReferencePtr appRef;
    // Windows programs skip the group lookup and so keep the name of their own executable. Without
    // a process name the lookup is skipped as well.
    if (!facts.processName.empty() && !facts.isWindowsProgram)
        appRef = groupReference(facts);
    if (!appRef)
        appRef = generalReference(facts);
    setProcessName(*appRef, facts.isWindowsProgram ? facts.programName.value_or(facts.processName) : facts.processName);
    if (facts.programPath)
        setCachedWindowsIconPath(*appRef, *facts.programPath);

    // True without a snapshot, even if the bundle lookup did find an identifier. With a snapshot
    // it takes both a missing identifier and an executable outside a bundle. This choice is what
    // later lets identifiedSince consider the source for rebuilding.
    bool unbundled = !facts.snapshot
        || (!facts.snapshot->bundleID && !TNAudioBundleLookup::isBundledExecutable(facts.snapshot->executablePath));
    // An unbundled source starts with an explicit empty list of references, to be filled by the
    // observed ones below; otherwise no list is given.
    auto source = TNAudioProcess::create(appRef, unbundled ? std::optional(std::vector<HDXProcessReference>()) : std::nullopt, unbundled);
    {
        std::lock_guard lock(source->lock());
        source->addObservedReferences(references);
    }
    TNAudioDebugLog([&] { return "TNAudioProcess: init name=" + facts.processName + " pid=" + identity.description(); });
    // Entered after the last refusal, so a refused process adds nothing to either map.
    sourcesByIdentity[identity].insert(source);
    sources[identity] = source;
    return source;
}
