// TNAudioProcessManager: the engine's process-wide list of audio sources, one per application, and the passes that keep it current.
#pragma once

// Triggers (the device library's process notifier, the running applications,
// each device's hogging process and stream format, the sources' follow-ups,
// the assertion poll) all ask scheduleUpdate(), which coalesces them on the
// serial queue "TNAudioProcessManager.update": a burst costs one gathering
// step, at most 0.5 s after its first request with a delay, and a request
// with no delay runs the step at once. The gathering step reads the device
// library on that queue and hands an UpdateResult to the applying step on the
// main queue, which changes the sources and the published values. The update
// lock (recursive) is held across the source-set build and across the whole
// applying step, so a lookup from another thread never sees half-built maps;
// the published values change only on the main queue.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "HDXDevice.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "ProcessIdentity.h"
#include "TNAudioOwnerLookups.h"
#include "TNAudioProcess.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/WorkItem.h"

class TNAudioProcessManager : public std::enable_shared_from_this<TNAudioProcessManager> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using DeviceAssignments = std::vector<std::pair<TNAudioProcessPtr, std::shared_ptr<HDXDevice>>>;

    // What a gathering step hands to the applying step.
    struct UpdateResult {
        TNAudioProcessSet updated;   // The sources the source-set build found.
        TNAudioProcessSet removed;   // Sources of the previous published set not in `updated`.
        TNAudioProcessSet replaced;  // Sources the build made again for their identity, to be ended.
        DeviceAssignments hoggingAssignments;
        DeviceAssignments unmixableAssignments;
        std::map<TNAudioProcessPtr, bool> activeMap;
        std::map<TNAudioProcessPtr, HDXDeviceSet> activeDevicesMap;
        bool shouldPollAssertions = false;
        bool hasScreenCapture = false;
    };

    // What the manager shares with the owner lookups. Guarded by updateLock().
    struct State {
        // The sources that belong to an owning application's identity.
        std::unordered_map<ProcessIdentity, TNAudioProcessSet> PIDToTNAudioProcessMap;
        // Process -> owning application, as the helper-to-host mapping decided.
        std::unordered_map<ProcessIdentity, ProcessIdentity> parentPIDMap;
        // Bundle identifiers of the running applications, written by the source-set build.
        std::set<std::string> parentApplicationBundleIDs;
        // Sources whose processes ended, kept while they are recently active.
        TNAudioProcessSet deadProcesses;
        // Sources the source-set build made again for an identity whose application became known; the
        // gathering step hands them on to be ended.
        TNAudioProcessSet replacedSources;
        bool managerIsUpdating = false;
    };

    // The instance, started on first access with the installed owner lookups. Any thread.
    static std::shared_ptr<TNAudioProcessManager> shared();
    // The instance when one was made, without making it.
    static std::shared_ptr<TNAudioProcessManager> existingShared();
    // A manager of its own, started like the shared one, following `processes`
    // (null: the device library's shared process manager); for tests, which
    // install it with setShared() so that sources reach it.
    static std::shared_ptr<TNAudioProcessManager> create(std::shared_ptr<TNAudioOwnerLookups> lookups,
        std::shared_ptr<HDXProcessManager> processes = nullptr);
    static void setShared(std::shared_ptr<TNAudioProcessManager> manager);

    TNAudioProcessManager(PassKey, std::shared_ptr<TNAudioOwnerLookups> lookups, std::shared_ptr<HDXProcessManager> processes);
    ~TNAudioProcessManager();
    TNAudioProcessManager(const TNAudioProcessManager&) = delete;
    TNAudioProcessManager& operator=(const TNAudioProcessManager&) = delete;

    // Published, main queue.
    TNAudioProcessSet processes() const { return m_processes.get(); }
    platform::combine::Publisher<TNAudioProcessSet> processesPublisher() const { return m_processes.publisher(); }
    bool hasActiveScreenCapture() const { return m_hasActiveScreenCapture.get(); }
    platform::combine::Publisher<bool> hasActiveScreenCapturePublisher() const { return m_hasActiveScreenCapture.publisher(); }
    // Each non-empty set of sources that started playing in one applying step,
    // on the main queue; always a subset of processes() when sent.
    platform::combine::Publisher<TNAudioProcessSet> processesBecameActive() const { return m_processesBecameActive.publisher(); }

    // Lookups; any thread.
    // The sources of the application that owns the process; empty for an
    // exempt process, this program's own, or a virtual process that stopped.
    TNAudioProcessSet process(const std::shared_ptr<HDXProcess>& process);
    // A source whose references include all of the application's, or none.
    TNAudioProcessPtr process(MWApplicationReference& application);
    bool hasRunningApplication(const std::string& bundleID);

    // Update requests; any thread.
    void needsUpdate() { scheduleUpdate(false, 0.1); }
    void scheduleUpdate(bool fullRebuild, double delay);
    // The gathering step; update queue only.
    void performUpdate(bool fullRebuild);
    // The applying step; main queue only.
    void applyUpdate(const UpdateResult& result);

    // Screen capture; main queue, from the applying step.
    void setPollingAssertions(bool poll);
    bool isPollingAssertions() const { return m_pollAssertionsTimer != nullptr; }
    void setHasActiveScreenCapture(bool hasCapture);

    // The processes capturing the system's audio through a tap, or holding a
    // listed screen-sharing client's assertion. Any thread; never fails.
    std::set<std::shared_ptr<HDXProcess>> processesWithCaptureAssertions() const;
    // The outputs a process with unlisted output may be playing to: every real
    // output device running now, and the stereo mix-down device. Any thread.
    static HDXDeviceSet unlistedOutputDevices();

    // For the owner lookups.
    // The device library's process manager this one follows.
    const std::shared_ptr<HDXProcessManager>& processManager() const { return m_processManager; }
    std::recursive_mutex& updateLock() const { return m_updateLock; }
    // Expects updateLock() held.
    State& state() { return m_state; }
    const std::shared_ptr<platform::dispatch::Queue>& updateQueue() const { return m_updateQueue; }

private:
    void start();
    void processesChanged(const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated);
    void connectedDevicesChanged(const HDXDeviceSet& devices);
    // Update queue.
    void coalesce(bool fullRebuild, double delay);
    void runPendingUpdate();
    bool scanForScreenCapture() const;
    // Expects updateLock() held.
    bool shouldPollAssertions() const;
    TNAudioProcessSet processLocked(const std::shared_ptr<HDXProcess>& process);
    void findActivity(const TNAudioProcessPtr& source, const HDXDeviceSet& unlistedDevices, UpdateResult& result) const;
    // Main queue, update lock held.
    static void assignDevices(const DeviceAssignments& assignments, const TNAudioProcessSet& sources, bool hogging);
    void publish(const UpdateResult& result);
    void retireEndedSources();
    static void endReplacedSources(const TNAudioProcessSet& replaced);

    const std::shared_ptr<TNAudioOwnerLookups> m_lookups;
    const std::shared_ptr<HDXProcessManager> m_processManager;
    const std::shared_ptr<platform::dispatch::Queue> m_updateQueue;

    platform::combine::Published<TNAudioProcessSet> m_processes{{}};
    platform::combine::Published<bool> m_hasActiveScreenCapture{false};
    platform::combine::PassthroughSubject<TNAudioProcessSet> m_processesBecameActive;

    mutable std::recursive_mutex m_updateLock;
    State m_state;   // Guarded by m_updateLock.

    mutable std::mutex m_processesSnapshotLock;
    TNAudioProcessSet m_processesSnapshotCache;   // Guarded by m_processesSnapshotLock.

    // Main queue only.
    std::set<int32_t> m_playingPIDs;
    std::map<std::shared_ptr<HDXDevice>, platform::combine::AnyCancellable> m_deviceHoggingCancellables;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_pollAssertionsTimer;
    HDXProcessManager::Notifier m_processNotifier;

    // Update queue only.
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingUpdate;
    std::optional<platform::dispatch::TimePoint> m_pendingUpdateDeadline;
    bool m_fullRebuildRequested = false;
};
