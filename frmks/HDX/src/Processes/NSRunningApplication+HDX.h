// NSRunningApplication+HDX: the running-applications snapshot, refreshed on the main thread and read from any thread.
#pragma once

#include "platform/Foundation/URL.h"
#include "platform/System/RunningApplications.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

using HDXRunningApplications = std::vector<platform::system::RunningApplication>;

// Posted on the default notification centre after every refresh, changed or not.
inline constexpr std::string_view HDXRunningApplicationsSnapshotDidUpdateNotification =
    "com.velmora.HDX.runningApplicationsSnapshotDidUpdate";

// What the snapshot keeps of one application.
struct HDXApplicationRecord {
    pid_t pid = 0;
    std::optional<std::string> bundleID;   // Only a non-empty identifier.
    std::optional<platform::foundation::URL> bundleURL;
    bool operator==(const HDXApplicationRecord&) const = default;
};

// The snapshot: a copy of platform::system::RunningApplications::shared()'s
// list with tables by bundle identifier and by pid. It is installed on first
// use: the installing thread waits until the main thread has registered for
// the workspace's changes and refreshed once, so the first lookup must not
// come from a thread the main thread waits for. Tables are replaced whole, so
// every function below takes one under a short lock and never touches the
// workspace. Any thread.

// The whole list as last read (empty before the first refresh). The caller may keep it.
std::shared_ptr<const HDXRunningApplications> HDXGetRunningApplicationsSnapshot();
// The applications with that identifier, in the workspace's order; empty for "" or none.
HDXRunningApplications HDXGetRunningApplicationsSnapshotForBundleIdentifier(std::string_view bundleIdentifier);

// Class helpers of the running-application type, answered from the snapshot.
HDXRunningApplications hdx_runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier);
bool hdx_isRunningWithBundleIdentifier(std::string_view bundleIdentifier);
bool hdx_isRunningWithBundleIdentifier(const std::string* bundleIdentifier);   // False for none.
// The first instance's pid in the workspace's order, 0 when none.
pid_t hdx_processIdentifierWithBundleIdentifier(std::string_view bundleIdentifier);
pid_t hdx_processIdentifierWithBundleIdentifier(const std::string* bundleIdentifier);   // 0 for none.
std::optional<std::string> hdx_bundleIdentifierWithProcessIdentifier(pid_t pid);
std::optional<platform::foundation::URL> hdx_bundleURLWithProcessIdentifier(pid_t pid);

// The snapshot's machinery.
void HDXInstallApplicationSnapshot();                 // Once per process; later calls return at once.
// A program's main calls this on its main thread before it starts any queue, in
// place of a load hook: the snapshot is then installed there, and no queue's
// first lookup waits for a main thread that may be waiting on that queue.
void HDXInstallApplicationSnapshotAtLaunch();
void HDXRefreshApplicationSnapshot();                 // Main thread only.
// Main thread only: lets go of a replaced list (found by identity).
void HDXDeferRunningApplicationSnapshotRelease(const std::shared_ptr<const HDXRunningApplications>& applications);
std::optional<HDXApplicationRecord> HDXApplicationSnapshotForBundleID(std::string_view bundleIdentifier);
std::optional<HDXApplicationRecord> HDXApplicationSnapshotForPID(pid_t pid);
// Main thread only: replaced lists still held for their grace period.
size_t HDXDeferredRunningApplicationSnapshotCount();
