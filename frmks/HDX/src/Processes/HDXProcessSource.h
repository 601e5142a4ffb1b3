// HDXProcessSource: the current set of audio client process states, read from the HAL or from the audio daemon.
#pragma once

#include "HDXProcessReference.h"
#include "HDXProcessStateProvider.h"
#include "HDXSynchronization.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HDXDispatchQueue;
class HDXDispatchReceiver;
class HDXPropertyListener;

namespace platform::observation {
class NotificationCenter;
}

// Two modes. Local: the source reads the HAL's process objects (the system
// object's process list, and per process its running flags and devices) and
// listens for their changes. Remote: it asks the daemon for the states and
// reads them again whenever the daemon signals a change on a Mach port.
// Remote runs whenever the provider is connected and new enough ("12.5.0d1"
// or later); otherwise the source runs locally. The provider is the one
// given to create() or, without one, the one installed at each status
// change, so a daemon client installed late takes over and one that loses
// its daemon hands back. In the daemon's own process the source stays local
// for its whole life.
//
// Every mode change and update pass runs on queue() ("HDXProcessSource");
// the HAL listeners and the status notification only mark work and queue a
// pass. The lock guards the published states, the notifiers, the virtual
// states and the change marks; it is never held while the HAL or the daemon
// is asked, nor while notifiers run. Published states are never changed
// afterwards, except their process object and listener (local mode, on the
// queue).
class HDXProcessSource : public std::enable_shared_from_this<HDXProcessSource> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Notifier = std::function<void()>;

    // Runs the first mode choice (or the local start) synchronously on the
    // new source's queue before it returns. Not on that queue. Without a
    // provider the installed one is asked at each choice.
    static std::shared_ptr<HDXProcessSource> create(std::shared_ptr<HDXProcessStateProvider> provider);
    HDXProcessSource(PassKey, std::shared_ptr<HDXProcessStateProvider> provider);
    ~HDXProcessSource();
    HDXProcessSource(const HDXProcessSource&) = delete;
    HDXProcessSource& operator=(const HDXProcessSource&) = delete;

    // Any thread.
    HDXProcessStates states() const;
    // Called on queue() after each published change, with no lock held; a
    // notifier may read states() but must not wait for the queue. There is
    // no removal.
    void addUpdateNotifier(Notifier notifier);

    // Virtual processes appear in local mode only. Adding a reference twice,
    // or updating one that was never added, stops the process. Any thread.
    void addVirtualProcess(const std::shared_ptr<HDXProcessState>& state);
    void updateVirtualProcess(const std::shared_ptr<HDXProcessState>& state);
    void removeVirtualProcess(const HDXProcessReference& reference);

    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }

    // For tests and diagnostics: whether the remote mode is the current one.
    // Queue only.
    bool isLocal() const;
    bool isStarted() const;

private:
    using StateTable = std::unordered_map<HDXProcessReference, std::shared_ptr<HDXProcessState>>;
    using ReferenceSet = std::unordered_set<HDXProcessReference>;

    // Each stops the process when run off the queue (or in the wrong mode).
    void _updateAudiodStatus();
    void _startLocal();
    void _stopLocal();
    void _updateLocal();
    bool _startRemote();
    void _stopRemote();
    void _updateRemote();

    // Any thread: marks a change of one state, or of the list (nothing), and
    // queues a pass unless one is queued already.
    void _stateChangedLocal(const std::optional<HDXProcessReference>& reference);
    // Queue only.
    bool _updateProcessListLocal(ReferenceSet& changed);
    bool _updateProcessStateLocal(const std::shared_ptr<HDXProcessState>& state);
    void _startMonitoringProcessLocal(const std::shared_ptr<HDXProcessState>& state);
    void _stopMonitoringProcessLocal(const std::shared_ptr<HDXProcessState>& state);

    void checkOnQueue(const char* operation) const;
    // Publishes `states` and calls every notifier; queue only, lock not held.
    void publish(HDXProcessStates states);
    void scheduleStatusRetry();

    const std::shared_ptr<HDXProcessStateProvider> m_provider; // Given to create(), or null.
    mutable HDXRecursiveLock m_lock;
    std::shared_ptr<const std::vector<Notifier>> m_notifiers;   // Guarded by m_lock; replaced on each addition.
    HDXProcessStates m_states;                                 // Guarded by m_lock.
    StateTable m_virtualStatesByRef;                           // Guarded by m_lock.
    bool m_processListChanged = false;                         // Guarded by m_lock.
    ReferenceSet m_processStatesChanged;                       // Guarded by m_lock.
    bool m_processUpdatePending = false;                       // Guarded by m_lock.

    // Queue only.
    int32_t m_audiodPID = -1;
    bool m_started = false;
    bool m_local = true;
    std::shared_ptr<HDXPropertyListener> m_listener;
    StateTable m_statesByRef;
    std::shared_ptr<HDXDispatchReceiver> m_notifier;
    // The provider the remote mode registered with.
    std::shared_ptr<HDXProcessStateProvider> m_remoteProvider;
    // Counts mode choices, so that a retry after a failed registration is
    // dropped once a later status change has chosen again.
    uint64_t m_statusGeneration = 0;

    std::vector<std::shared_ptr<void>> m_statusObservers;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
};
