// TNAudioHostAppMapping: the guardian chain, the process group, the parent walk, host bundles and the short wait.
#include "TNAudioHostAppMapping.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "HDXProcessInfo.h"
#include "ProcessIdentity+Kernel.h"
#include "TNAudioDebugLog.h"
#include "TNAudioPolicy.h"
#include "platform/System/ProcessInfo.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSteam = "com.valvesoftware.steam";
constexpr std::string_view kSteamHelper = "com.valvesoftware.steam.helper";

// The result includes the dot and is lowercase, so "Foo.APP" gives ".app". A name such as
// "Contents" gives an empty text.
std::string extensionOf(const std::string& component)
{
    std::string extension = fs::path(component).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// "/a/./b/../c/" as "/a/c": what a standardised file URL's path gives.
std::string standardised(const std::string& path)
{
    std::string normal = fs::path(path).lexically_normal().string();
    // Normalising keeps a trailing slash, which would make equal bundle paths differ and add an
    // empty last component when the path is split.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

int32_t processGroup(int32_t pid)
{
    // No process group is -1, so an unreadable group matches no running application, and the tests
    // for a leader above 0 or 1 turn it away.
    return platform::system::ProcessInfo::shared()->processGroupID(pid).value_or(-1);
}

std::string nameOf(int32_t pid)
{
    return HDXProcessInfo::_processNameFromPID(pid);
}

std::string named(int32_t pid)
{
    return nameOf(pid) + "(" + std::to_string(pid) + ")";
}

// Keeps the pid usable when its start time cannot be read. While that remains so, isAlive fails
// for this identity and pruneParentPIDMap drops the mapping that holds it.
ProcessIdentity identityOrGone(int32_t pid)
{
    return processIdentity(pid).value_or(ProcessIdentity {pid, 0, 0});
}

} // namespace

// "/Applications/Foo.app/Contents/Frameworks/Bar.app/Contents/MacOS/Bar" gives
// "/Applications/Foo.app". The main executable "/Applications/Foo.app/Contents/MacOS/Foo" has no
// bundle nested in it and gives none.
std::optional<std::string> TNAudioHelperHostAppPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::vector<std::string> components;
    for (const auto& component : fs::path(standardised(path)))
        components.push_back(component.string());
    // The first match is the outermost application, so a helper inside a helper still leads to the
    // top.
    auto app = std::find_if(components.begin(), components.end(), [](const std::string& c) { return extensionOf(c) == ".app"; });
    if (app == components.end() || app + 1 == components.end() || *(app + 1) != "Contents")
        return std::nullopt;
    auto contents = app + 1;
    auto nested = std::find_if(contents, components.end(), [](const std::string& c) {
        std::string extension = extensionOf(c);
        return extension == ".app" || extension == ".xpc" || extension == ".appex";
    });
    // Applications kept in a Contents/Applications folder stand on their own and are not taken for
    // helpers. The range is valid because "Contents" has no extension, so nested lies at least one
    // component after it.
    if (nested == components.end() || std::find(contents + 1, nested, "Applications") != nested)
        return std::nullopt;
    fs::path host;
    for (auto component = components.begin(); component != app + 1; ++component)
        host /= *component;
    return host.string();
}

// Leaves out processes that ended, including those whose pid was reused, as isAlive compares start
// times. owningApplication calls it before adding a wait, so ended processes do not pile up.
TNAudioHostAppWaits TNAudioHostAppWaits::pruned() const
{
    TNAudioHostAppWaits kept;
    for (const auto& [identity, start] : starts)
        if (isAlive(identity))
            kept.starts.emplace(identity, start);
    return kept;
}

TNAudioHostAppMapping::TNAudioHostAppMapping(TNAudioRunningApplicationStore& store)
    : m_store(store)
{
}

bool TNAudioHostAppMapping::isHostAppMainExecutable(int32_t helperPID, int32_t candidatePID)
{
    auto host = TNAudioHelperHostAppPath(HDXProcessInfo::_processPathFromPID(helperPID));
    if (!host)
        return false;
    // The prefix ends with a slash and the whole folder, so neither "/x/Foo.app2/..." nor another
    // helper nested in the same application is accepted.
    return HDXProcessInfo::_processPathFromPID(candidatePID).starts_with(*host + "/Contents/MacOS/");
}

void TNAudioHostAppMapping::pruneParentPIDMap(ParentMap& parents)
{
    // Both ends must still run: a mapping to an owner that quit would otherwise be returned for as
    // long as the child lives.
    std::erase_if(parents, [](const auto& entry) { return !isAlive(entry.first) || !isAlive(entry.second); });
}

// The store's snapshot comes first, as the other way can read bundle files from disk. A snapshot
// without an identifier also falls through; an empty text means none was found.
std::string TNAudioHostAppMapping::bundleIDOf(int32_t pid) const
{
    const auto& snapshots = m_store.snapshotsByPID();
    if (auto found = snapshots.find(pid); found != snapshots.end() && found->second.bundleID)
        return *found->second.bundleID;
    return TNAudioBundleLookup::bundleInfo(pid, std::nullopt).bundleID.value_or(std::string());
}

std::optional<int32_t> TNAudioHostAppMapping::ownerByHostPath(int32_t pid, const std::vector<int32_t>& guardians) const
{
    auto bundlePaths = m_store.bundlePathsByPID();
    // Goes from the outermost guardian inwards, so the process furthest up the chain that the
    // store lists wins, and pid itself comes last.
    for (auto guardian = guardians.rbegin(); guardian != guardians.rend(); ++guardian)
        if (bundlePaths.count(*guardian))
            return *guardian;
    auto host = TNAudioHelperHostAppPath(HDXProcessInfo::_processPathFromPID(pid));
    if (!host)
        return std::nullopt;
    // Both branches give the process being asked about, as owningApplication puts it at the front
    // of the chain. It must not become its own host.
    const int32_t first = guardians.empty() ? pid : guardians.front();
    for (const auto& [candidate, bundlePath] : bundlePaths)   // Ascending pids: the lowest match wins.
        if (candidate != first && bundlePath && standardised(*bundlePath) == *host)
            return candidate;
    return std::nullopt;
}

// Finds the application a process belongs to. The flag in the result means that the host is still
// awaited and the answer is provisional; a settled answer goes into parents and is returned
// directly next time.
TNAudioHostAppMapping::Owner TNAudioHostAppMapping::owningApplication(int32_t pid, ParentMap& parents, const WaitBegan& waitBegan)
{
    // Comes before any lookup, so the maps read below reflect the applications running now.
    m_store.updateIdentities();
    auto identity = processIdentity(pid);
    // The process has ended, so nothing is stored and the zero start time marks an identity that
    // was not read.
    if (!identity)
        return {{pid, 0, 0}, false};
    // The key includes the start time, so a new process with a reused pid is worked out afresh.
    if (auto known = parents.find(*identity); known != parents.end())
        return {known->second, false};

    const auto& running = m_store.identityByPID();
    const std::string bundleID = bundleIDOf(pid);
    const bool isWindowsProgram = TNAudioPolicy::windowsProcessName(bundleID, nameOf(pid), HDXProcessInfo::_processPathFromPID(pid)).has_value();

    std::vector<int32_t> guardians;
    if (pid >= 2) {
        guardians.push_back(pid);
        // The chain starts with the process itself and ends with its outermost guardian. If 500 is
        // guarded by 400 and 400 by none, it is {500, 400}. The search in the chain stops a loop.
        for (int32_t guardian = HDXProcessInfo::_processGuardianPIDFromPID(pid); guardian > 1
             && std::find(guardians.begin(), guardians.end(), guardian) == guardians.end();
             guardian = HDXProcessInfo::_processGuardianPIDFromPID(guardian))
            guardians.push_back(guardian);
    }
    int32_t outermost = guardians.empty() ? pid : guardians.back();
    // Parents are consulted only when there is no guardian and neither the process nor its group
    // leader is a listed application. If no listed parent turns up, outermost stays the process
    // itself.
    if (guardians.size() == 1 && !running.count(pid) && !running.count(processGroup(pid))) {
        // A bounded walk: a parent table with a loop must not hold the update lock for ever.
        std::vector<int32_t> visited;
        for (int32_t parent = HDXProcessInfo::_processParentPIDFromPID(pid); parent > 1
             && std::find(visited.begin(), visited.end(), parent) == visited.end();
             parent = HDXProcessInfo::_processParentPIDFromPID(parent)) {
            if (running.count(parent)) {
                outermost = parent;
                break;
            }
            visited.push_back(parent);
        }
    }

    const int32_t leader = processGroup(outermost);
    const std::string leaderBundleID = leader > 0 ? bundleIDOf(leader) : std::string();
    int32_t candidate = leader;
    // Anything in Steam's process group other than Steam and its helper, such as a launched game,
    // stands for itself instead of being counted as Steam.
    if (bundleID != kSteam && bundleID != kSteamHelper && leaderBundleID == kSteam)
        candidate = pid;

    int32_t owner = pid;
    bool waits = false;
    bool ownsItself = false;
    if (isWindowsProgram) {
        const auto& snapshots = m_store.snapshotsByPID();
        auto candidateSnapshot = snapshots.find(candidate);
        // A Windows program keeps itself as owner unless the candidate is a listed application
        // that is no Windows program, such as a wrapper around it.
        ownsItself = candidate == pid || candidateSnapshot == snapshots.end()
            || TNAudioPolicy::windowsProcessName(candidateSnapshot->second.bundleID,
                   candidateSnapshot->second.localizedName.value_or(nameOf(candidate)), candidateSnapshot->second.executablePath);
    }
    if (!ownsItself) {
        // The order matters: a listed candidate is the strongest evidence, the host path is only
        // searched when the candidate is another process that is not listed, and the outermost
        // process is the last resort.
        if (running.count(candidate)) {
            owner = candidate;
        } else if (candidate == pid) {
            owner = outermost;
        } else if (auto byHost = ownerByHostPath(pid, guardians)) {
            owner = *byHost;
        } else {
            owner = outermost;
            // Waiting is worthwhile only if the unlisted group leader is the main executable of
            // the application around this helper, which may be about to appear in the store.
            waits = candidate > 1 && isHostAppMainExecutable(pid, candidate);
        }
    }

    // A pid below 2 is no application: the outermost process stands in, with its own start time.
    if (owner < 2)
        owner = outermost;
    // Reuses the identity read at the start, so a process that owns itself has the same start time
    // as key and as value.
    ProcessIdentity ownerIdentity = owner == pid ? *identity : identityOrGone(owner);

    if (!ownsItself) {
        auto waitLine = [&](const char* what) {
            return "TNAudioProcessManager: " + named(pid) + what + nameOf(leader) + "(" + std::to_string(leader) + ")";
        };
        if (waits) {
            auto started = m_waits.starts.find(*identity);
            const auto now = platform::dispatch::MonotonicClock::now();
            // Once the time is up the code goes on to the end and stores the outermost process, so
            // the helper is not held back for longer.
            if (started != m_waits.starts.end() && now - started->second >= kHostAppWait) {
                TNAudioDebugLog([&] { return waitLine(" stopped waiting for host app "); });
            } else {
                if (started == m_waits.starts.end()) {
                    // Pruning replaces the map and invalidates the iterator found above, which is
                    // not used after this. The callback runs only when a wait begins, not on the
                    // repeated calls during it.
                    m_waits = m_waits.pruned();
                    m_waits.starts.emplace(*identity, now);
                    if (waitBegan)
                        waitBegan();
                }
                TNAudioDebugLog([&] { return waitLine(" waiting for host app ") + " to be running"; });
                // Returns without storing in parents, so the next call looks again and can find
                // the host once it is listed.
                return {ownerIdentity, true};
            }
        } else {
            // The owner was found without waiting, so the old start time is dropped and a later
            // wait would have its full length.
            m_waits.starts.erase(*identity);
        }
    }
    if (owner != pid)
        TNAudioDebugLog([&] { return "TNAudioProcessManager: " + leaderBundleID + " parent mapping " + named(pid) + " -> " + named(owner); });
    parents[*identity] = ownerIdentity;
    return {ownerIdentity, false};
}
