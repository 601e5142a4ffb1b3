// NSRunningApplication+HDX: snapshot tables swapped whole under one plain lock.
#include "NSRunningApplication+HDX.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

using platform::dispatch::Queue;
using platform::observation::NotificationCenter;
using platform::system::RunningApplication;

namespace {

// A reader may still use application objects it took just before a swap;
// replaced lists are kept this long.
constexpr std::chrono::seconds kDeferredReleaseDelay {60};

using ApplicationsByBundleID = std::map<std::string, HDXRunningApplications, std::less<>>;
using RecordsByBundleID = std::map<std::string, std::vector<HDXApplicationRecord>, std::less<>>;
using RecordsByPID = std::map<pid_t, HDXApplicationRecord>;

// Threads that arrive during the installation wait in call_once until the first refresh is done,
// so their lookups find filled tables.
std::once_flag s_installed;
// Guards only the four pointers below. The tables behind them are const once published, so a
// reader that has copied a pointer reads on without the lock.
std::mutex sHDXApplicationSnapshotLock;
std::shared_ptr<const HDXRunningApplications> sHDXRunningApplications;             // Guarded by the lock.
std::shared_ptr<const ApplicationsByBundleID> sHDXRunningApplicationsByBundleID;   // Guarded by the lock.
std::shared_ptr<const RecordsByBundleID> sHDXApplicationsByBundleID;               // Guarded by the lock.
std::shared_ptr<const RecordsByPID> sHDXApplicationsByPID;                         // Guarded by the lock.
// Main thread only.
std::vector<std::shared_ptr<const HDXRunningApplications>> sHDXDeferredRunningApplicationSnapshots;
std::shared_ptr<NotificationCenter::Observer> s_observer;

// The dispatch layer records a thread (and recognises the process's first
// thread as the main one) on its first touch; touch it before comparing, or
// the very first answer on the main thread is no.
bool onMainThread()
{
    (void)platform::dispatch::currentThreadID();
    return platform::dispatch::isMainThread();
}

// The table comes in by reference on purpose: the pointer must be read after the installation and
// under the lock. A by-value parameter would copy it before both, giving null on first use.
template<typename Table>
std::shared_ptr<const Table> take(const std::shared_ptr<const Table>& table)
{
    // Must come before the lock: the first refresh takes the same non-recursive mutex, often on
    // another thread while this one waits, and would deadlock if it were held here.
    HDXInstallApplicationSnapshot();
    std::lock_guard lock(sHDXApplicationSnapshotLock);
    return table;
}

// Registers before the first refresh, so a change that falls between the two steps still triggers
// another refresh; the other order could miss it.
void registerAndRefresh()
{
    // Any provider's change counts, so a provider installed later is followed too.
    s_observer = NotificationCenter::defaultCenter().addObserver(
        std::string(platform::system::RunningApplications::kDidChangeNotification), nullptr, nullptr,
        [](const platform::observation::Notification&) {
            // The refresh insists on the main thread. A change seen there is applied at once, one
            // seen elsewhere is queued to the main thread and shows up in the snapshot a little
            // later.
            if (onMainThread())
                HDXRefreshApplicationSnapshot();
            else
                Queue::main()->async([] { HDXRefreshApplicationSnapshot(); });
        });
    HDXRefreshApplicationSnapshot();
}

} // namespace

void HDXInstallApplicationSnapshot()
{
    // The main thread has to run the registration directly, because a sync onto its own queue
    // would wait for itself.
    std::call_once(s_installed, [] {
        if (onMainThread())
            registerAndRefresh();
        else
            Queue::main()->sync([] { registerAndRefresh(); });
    });
}

void HDXInstallApplicationSnapshotAtLaunch()
{
    // HDXInstallApplicationSnapshot() would also work from another thread, but only by waiting for
    // the main thread, which is the wait this early call exists to avoid.
    platform::check(onMainThread(),
        "HDXInstallApplicationSnapshotAtLaunch (NSRunningApplication+HDX): a program installs the snapshot from its main thread");
    HDXInstallApplicationSnapshot();
}

// Builds a complete new set of tables without the lock, swaps them in together, then keeps the
// replaced list alive for the grace period and announces the refresh.
void HDXRefreshApplicationSnapshot()
{
    platform::check(onMainThread(),
        "HDXRefreshApplicationSnapshot (NSRunningApplication+HDX): NSRunningApplication snapshot must be refreshed on the main thread");

    // The workspace is read once and the tables are built from this copy, so they agree with each
    // other.
    auto applications = std::make_shared<HDXRunningApplications>(platform::system::RunningApplications::shared()->applications());
    auto applicationsByBundleID = std::make_shared<ApplicationsByBundleID>();
    auto recordsByBundleID = std::make_shared<RecordsByBundleID>();
    auto recordsByPID = std::make_shared<RecordsByPID>();
    for (const RunningApplication& application : *applications) {
        // Such an application remains in the whole list but enters none of the lookup tables, so
        // searches by identifier or pid do not find it.
        if (application.pid <= 0)
            continue;
        HDXApplicationRecord record;
        record.pid = application.pid;
        if (!application.bundleIdentifier.empty())
            record.bundleID = application.bundleIdentifier;
        record.bundleURL = application.bundleURL;
        (*recordsByPID)[application.pid] = record;
        // Appending in list order is what makes front() the first instance later: two instances
        // listed with pids 40 and 52 give a record list of 40, 52, and a lookup by identifier
        // answers 40.
        if (record.bundleID) {
            (*applicationsByBundleID)[*record.bundleID].push_back(application);
            (*recordsByBundleID)[*record.bundleID].push_back(record);
        }
    }

    // Declared outside the locked block so that the old list outlives the lock.
    std::shared_ptr<const HDXRunningApplications> previous;
    {
        // One lock covers the four swaps, so no reader sees a half-replaced set. Two separate
        // lookups can still straddle a refresh and answer from different snapshots.
        std::lock_guard lock(sHDXApplicationSnapshotLock);
        previous = std::exchange(sHDXRunningApplications, std::move(applications));
        sHDXRunningApplicationsByBundleID = std::move(applicationsByBundleID);
        sHDXApplicationsByBundleID = std::move(recordsByBundleID);
        sHDXApplicationsByPID = std::move(recordsByPID);
    }
    // The first refresh has no predecessor, and an empty list holds no application objects a
    // reader could still be using.
    if (previous && !previous->empty()) {
        // The block below holds a reference of its own, so the list's address cannot be reused
        // before its release runs and the search by pointer finds the right entry.
        sHDXDeferredRunningApplicationSnapshots.push_back(previous);
        Queue::main()->after(kDeferredReleaseDelay, [previous] { HDXDeferRunningApplicationSnapshotRelease(previous); });
    }
    // Posted after the lock is released, so an observer may look things up in the new snapshot
    // without deadlocking.
    NotificationCenter::defaultCenter().post(std::string(HDXRunningApplicationsSnapshotDidUpdateNotification));
}

void HDXDeferRunningApplicationSnapshotRelease(const std::shared_ptr<const HDXRunningApplications>& applications)
{
    platform::check(onMainThread(),
        "HDXDeferRunningApplicationSnapshotRelease (NSRunningApplication+HDX): NSRunningApplication snapshots must be released on the main thread");
    auto& deferred = sHDXDeferredRunningApplicationSnapshots;
    // Compares pointers, not contents: two snapshots with equal applications stay separate
    // entries, each with its own delay. A list that is not held is ignored.
    auto found = std::find(deferred.begin(), deferred.end(), applications);
    if (found != deferred.end())
        deferred.erase(found);
}

size_t HDXDeferredRunningApplicationSnapshotCount()
{
    return sHDXDeferredRunningApplicationSnapshots.size();
}

std::shared_ptr<const HDXRunningApplications> HDXGetRunningApplicationsSnapshot()
{
    auto applications = take(sHDXRunningApplications);
    // Callers get an empty list in place of null and can use the result unchecked.
    return applications ? applications : std::make_shared<const HDXRunningApplications>();
}

HDXRunningApplications HDXGetRunningApplicationsSnapshotForBundleIdentifier(std::string_view bundleIdentifier)
{
    // Answered before take(), so an empty identifier neither installs the snapshot nor waits for
    // the main thread.
    if (bundleIdentifier.empty())
        return {};
    auto table = take(sHDXRunningApplicationsByBundleID);
    if (!table)
        return {};
    auto found = table->find(bundleIdentifier);
    // Returns a copy of the applications, which stays valid after the table is replaced.
    return found == table->end() ? HDXRunningApplications {} : found->second;
}

std::optional<HDXApplicationRecord> HDXApplicationSnapshotForBundleID(std::string_view bundleIdentifier)
{
    if (bundleIdentifier.empty())
        return std::nullopt;
    auto table = take(sHDXApplicationsByBundleID);
    if (!table)
        return std::nullopt;
    auto found = table->find(bundleIdentifier);
    if (found == table->end() || found->second.empty())
        return std::nullopt;
    // With several instances running, the one listed first by the workspace stands for the
    // identifier.
    return found->second.front();
}

std::optional<HDXApplicationRecord> HDXApplicationSnapshotForPID(pid_t pid)
{
    // Zero and negative pids are left out of the table by the refresh, so the answer is known
    // without installing or locking anything.
    if (pid <= 0)
        return std::nullopt;
    auto table = take(sHDXApplicationsByPID);
    if (!table)
        return std::nullopt;
    auto found = table->find(pid);
    return found == table->end() ? std::nullopt : std::optional<HDXApplicationRecord>(found->second);
}

HDXRunningApplications hdx_runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier)
{
    return HDXGetRunningApplicationsSnapshotForBundleIdentifier(bundleIdentifier);
}

bool hdx_isRunningWithBundleIdentifier(std::string_view bundleIdentifier)
{
    // Relies on the records table, so an application listed without a positive pid counts as not
    // running.
    return HDXApplicationSnapshotForBundleID(bundleIdentifier).has_value();
}

bool hdx_isRunningWithBundleIdentifier(const std::string* bundleIdentifier)
{
    return bundleIdentifier && hdx_isRunningWithBundleIdentifier(std::string_view(*bundleIdentifier));
}

pid_t hdx_processIdentifierWithBundleIdentifier(std::string_view bundleIdentifier)
{
    auto record = HDXApplicationSnapshotForBundleID(bundleIdentifier);
    return record ? record->pid : 0;
}

pid_t hdx_processIdentifierWithBundleIdentifier(const std::string* bundleIdentifier)
{
    return bundleIdentifier ? hdx_processIdentifierWithBundleIdentifier(std::string_view(*bundleIdentifier)) : 0;
}

std::optional<std::string> hdx_bundleIdentifierWithProcessIdentifier(pid_t pid)
{
    auto record = HDXApplicationSnapshotForPID(pid);
    // Nothing can mean two things here: no application has this pid, or it has one but no bundle
    // identifier.
    return record ? record->bundleID : std::nullopt;
}

std::optional<platform::foundation::URL> hdx_bundleURLWithProcessIdentifier(pid_t pid)
{
    auto record = HDXApplicationSnapshotForPID(pid);
    // As with the identifier, an unknown pid and an application without a URL give the same
    // answer.
    return record ? record->bundleURL : std::nullopt;
}
