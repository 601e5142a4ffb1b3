// HDXProcessManager: the process-wide list of audio client processes, folded from the process source's states.
#pragma once

#include "HDXDevice.h"
#include "HDXKVOHelper.h"
#include "HDXProcess.h"
#include "HDXProcessManagerNotifier.h"
#include "HDXProcessReference.h"
#include "HDXProcessStateProvider.h"
#include "HDXPublishedSnapshots.h"
#include "platform/Observation/Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class HDXProcessSource;

namespace platform::dispatch {
class Queue;
}

// Owns the one process source and turns each new set of states into
// long-lived HDXProcess objects, creating, updating and terminating them.
// Clients hear of changes through key-value observation of
// "runningProcesses" and "exemptProcesses" (on the main thread) and through
// notifiers. Updates run on the source's queue under the manager lock (then
// each process's lock, released before devices are told); notifiers and
// observers are told after the manager lock is released. Lookups may run on
// any thread.
class HDXProcessManager : public platform::observation::Observable, public std::enable_shared_from_this<HDXProcessManager> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Receives the added, terminated and updated processes of one update;
    // the sets are made for that update alone and may be kept.
    using NotifierBlock = HDXProcessManagerNotifier::Block;
    // A registration's identity is its block's: the caller keeps the pointer
    // to register again (nothing happens) or to remove it.
    using Notifier = std::shared_ptr<const NotifierBlock>;

    // The singleton, populated with the source's first pass before it is
    // first returned. Makes sure the device manager exists first. Its source
    // asks HDXProcessStateProvider::shared() at each status change, so a
    // daemon client installed later still takes over.
    static std::shared_ptr<HDXProcessManager> sharedProcessManager();
    // For tests: forgets the singleton once its source's queue has settled,
    // so that the next sharedProcessManager() starts afresh on whatever HAL
    // is current; a holder of the old one keeps it until it lets go.
    static void resetSharedProcessManager();
    // A manager of its own, not the singleton: for tests and tools that give
    // it their own provider (null: the installed one, as the singleton).
    static std::shared_ptr<HDXProcessManager> create(std::shared_ptr<HDXProcessStateProvider> provider);

    HDXProcessManager(PassKey);
    ~HDXProcessManager() override;

    // Observable keys: fresh sets, or while HDXKVOHelper publishes on this
    // thread, the published copies.
    HDXProcessSet runningProcesses() const;
    HDXProcessSet exemptProcesses() const;

    // Lookups. Any thread.
    std::shared_ptr<HDXProcess> processWithPID(int32_t pid) const;
    HDXProcessSet processesWithReference(const HDXProcessReference* reference) const;
    std::shared_ptr<HDXProcess> processWithReference(const HDXProcessReference* reference) const;
    HDXProcessSet processesWithName(const std::string* name) const;
    HDXProcessSet processesWithBundleID(const std::string* bundleID) const;

    // Without a queue the block runs at once on the updating thread (the
    // source's queue) and must not wait for it. A new notifier hears at once
    // of every running process as added and updated. Any thread.
    void addProcessNotifier(std::shared_ptr<platform::dispatch::Queue> queue, Notifier block);
    void removeProcessNotifier(const Notifier& block);

    static bool isProcessExcluded(const std::string* bundleID, const std::string* name);
    static bool isProcessExcludedWithBundleID(const std::string* bundleID);
    static bool isProcessExcludedWithName(const std::string* name);

    // Runs `block` on the "HDXProcessManager" queue through HDXCallBlock.
    static void dispatch_async(std::function<void()> block);

    const std::shared_ptr<HDXKVOHelper>& kvo() const { return m_kvo; }
    const std::shared_ptr<HDXProcessSource>& source() const { return m_source; }

    // Always true here; a subclass may keep a manager from following its source.
    virtual bool _isOperationallyViable() const { return true; }

private:
    void start(std::shared_ptr<HDXProcessStateProvider> provider);
    void _updateProcessStates(const HDXProcessStates& states);
    // Expects the manager lock held.
    void _updateProcessDisplayNames();
    HDXProcessSet setFromTable() const;

    std::shared_ptr<HDXKVOHelper> m_kvo;
    HDXPublishedSnapshots m_snapshots;
    std::shared_ptr<HDXProcessSource> m_source;

    // Guarded by the manager lock.
    std::vector<HDXProcessManagerNotifier> m_notifiers;
    HDXProcessSet m_exemptProcesses;
    std::unordered_map<HDXProcessReference, std::shared_ptr<HDXProcess>> m_runningProcessesByRef;
    uint64_t m_runningProcessesGeneration = 0;
    HDXProcessSet m_updatedProcesses;
};
