// TNGraphControlObservers: what graph control follows once started, each change turned into a request for an update or a state pass.
#pragma once

// Every observer only asks: for an update (coalesced, or immediate for a
// mute), for the newly-active handling, or for a state pass; none builds a
// graph. The process's set is installed once by TNGraphController::start()
// and lives for the rest of the process; tests install sets of their own
// over their own objects and end them by releasing them.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "TNGraphController.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/RunLoopTimer.h"

class HDXDeviceManager;
class ModelsList;
class TNAudio;
class TNAudioProcessManager;

class TNGraphControlObservers {
public:
    // What the observers follow. The daemon is told by the sender of its
    // status notification and a reading of its connection.
    struct Sources {
        std::shared_ptr<ModelsList> models;
        std::shared_ptr<TNAudioProcessManager> processes;
        std::shared_ptr<HDXDeviceManager> devices;
        std::shared_ptr<TNAudio> engine;
        std::shared_ptr<void> daemon;
        std::function<bool()> daemonIsConnected;
        // Where the timer's state requests go.
        std::function<void(TNGraphController::StateUpdateRequest)> requestStateUpdate;
        // The process's own objects.
        static Sources process();
    };

    // Installs every observer and the one-second state timer. Main thread.
    static std::unique_ptr<TNGraphControlObservers> install(Sources sources);
    ~TNGraphControlObservers();
    TNGraphControlObservers(const TNGraphControlObservers&) = delete;
    TNGraphControlObservers& operator=(const TNGraphControlObservers&) = delete;

    // The connected devices changed: a stream for each device that joined,
    // none kept for one that left, then one update. Any thread; two
    // deliveries never interleave.
    void connectedDevicesChanged(const HDXDeviceSet& devices);
    // The devices observed now. Any thread.
    HDXDeviceSet observedDevices() const;

    // Whether the last status notification found the daemon gone. Update queue.
    bool daemonWasDisconnected() const { return m_daemonWasDisconnected; }

private:
    class CommitObserver;
    explicit TNGraphControlObservers(Sources sources);
    void daemonStatusDidChange();

    const Sources m_sources;
    std::vector<platform::combine::AnyCancellable> m_tokens;
    std::vector<std::shared_ptr<void>> m_observers;  // notification and key-value observations
    std::unique_ptr<CommitObserver> m_commitObserver;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_stateTimer;
    mutable std::mutex m_deviceLock;
    std::map<std::shared_ptr<HDXDevice>, platform::combine::AnyCancellable> m_deviceObservations;  // Guarded by m_deviceLock.
    bool m_daemonWasDisconnected = false;  // Update queue.
};
