// RLYActivityMonitor: whether audio flows to a network device's virtual device, read from a metering graph the daemon runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Concurrency/Task.h"
#include "platform/Observation/Observable.h"

class HDXDevice;
class HDXSource;
class KSAudiodClient;
class WLGraph;
class WLLevelMeterNode;
class WLRemoteGraph;

// What plays on the receiver's own device (its UID, output scope), taken
// from every process, never muted, channels 1 and 2 to 1 and 2; on demand:
// captured only while something plays there.
HDXSource RLYReceiverSource(const HDXDevice& device, bool onDemand);

// A receiver fed by the application's graphs, a source capturing the
// device's virtual device and a level meter, registered with the daemon as
// one on-demand remote graph, connected and watched. The daemon runs it only
// while something plays on the device, so its state notices stop when the
// device is silent. Made and torn down on one task at a time.
class RLYActivityGraph {
public:
    static constexpr float kMeterFalloff = 50.0f;
    static constexpr uint32_t kChannelCount = 2;

    // Registers and connects the graph; throws the daemon's refusal
    // (RLYDaemonRequestError) after tearing down what it made.
    static std::shared_ptr<RLYActivityGraph> create(const std::shared_ptr<HDXDevice>& device, std::shared_ptr<KSAudiodClient> client);
    ~RLYActivityGraph();
    RLYActivityGraph(const RLYActivityGraph&) = delete;
    RLYActivityGraph& operator=(const RLYActivityGraph&) = delete;

    // Stops and disconnects; deletes the graph only in the daemon that took
    // it (one that restarted since no longer holds it). Again does no harm.
    void teardown();

    const std::shared_ptr<WLGraph> graph;
    const std::shared_ptr<WLRemoteGraph> remoteGraph;
    const std::shared_ptr<WLLevelMeterNode> meterNode;

private:
    RLYActivityGraph(std::shared_ptr<WLGraph> graph, std::shared_ptr<WLRemoteGraph> remoteGraph,
        std::shared_ptr<WLLevelMeterNode> meterNode, std::shared_ptr<KSAudiodClient> client);

    const std::shared_ptr<KSAudiodClient> m_client;
    bool m_didCreateGraph = false;
    int32_t m_createdAudiodProcessID = -1;
};

// Wakes the observation loop when the remote graph has new state, or when
// its link ends. The loop, the observation callbacks (any thread) and
// cancellation handlers share it: the lock guards the waiter and the
// generation, and the waiter is resumed after the lock is released.
class RLYActivityGate : public std::enable_shared_from_this<RLYActivityGate> {
public:
    static std::shared_ptr<RLYActivityGate> create(std::shared_ptr<WLRemoteGraph> remoteGraph);

    void signal();
    // Returns once the remote graph has new state or is no longer connected,
    // or when the task is cancelled; each signal makes it look again, so a
    // signal between its look and its suspension is not lost. One waiter at a time.
    platform::concurrency::Async<void> waitForSignal();
    // Ends the observations; a gate without them is woken only by signal().
    void dropObservation();

    uint64_t signalGeneration() const;

private:
    explicit RLYActivityGate(std::shared_ptr<WLRemoteGraph> remoteGraph);
    bool hasReason() const;
    static platform::concurrency::Async<void> suspendUnlessSignalled(RLYActivityGate* gate, uint64_t generation);
    void parkUnlessSignalled(uint64_t generation, platform::concurrency::CheckedContinuation<void> continuation);

    const std::shared_ptr<WLRemoteGraph> m_remoteGraph;
    mutable std::mutex m_lock;
    std::optional<platform::concurrency::CheckedContinuation<void>> m_waiter;  // Guarded by m_lock.
    uint64_t m_signalGeneration = 0;                                          // Guarded by m_lock.
    std::shared_ptr<platform::observation::Observable::Observation> m_newStateObservation;   // Guarded by m_lock.
    std::shared_ptr<platform::observation::Observable::Observation> m_connectionObservation; // Guarded by m_lock.
};

// One device's monitor. Its fields belong to its executor; the observation
// loop runs in a task of its own and reaches the monitor through a weak
// reference. isAudioActive is written on the main actor only.
class RLYActivityMonitor : public platform::concurrency::Actor, public std::enable_shared_from_this<RLYActivityMonitor> {
public:
    static constexpr float kActivityThreshold = 0.001f;   // A peak must be above it.
    static constexpr auto kReadingPause = std::chrono::milliseconds(250);

    RLYActivityMonitor(std::shared_ptr<HDXDevice> device, std::shared_ptr<KSAudiodClient> client);

    // Returns at once while running; joins a start in progress (a joiner
    // that was cancelled meanwhile gets CancellationError once it ends);
    // otherwise builds the graph and starts the loop, throwing its failure.
    platform::concurrency::Async<void> start();
    // Cancels a start in progress and ends the loop; leaves no graph behind.
    platform::concurrency::Async<void> stop();

    // What a test may ask: whether a loop runs and the graph it watches.
    platform::concurrency::Async<bool> isObserving();
    platform::concurrency::Async<std::shared_ptr<RLYActivityGraph>> currentGraph();

private:
    platform::concurrency::Async<void> performStart();
    platform::concurrency::Async<void> stopObservation();
    // The loop's end: forgets the loop and its graph while they are still this monitor's.
    platform::concurrency::Async<void> observationEnded(std::shared_ptr<RLYActivityGraph> graph);
    static platform::concurrency::Async<void> observe(std::shared_ptr<RLYActivityGate> gate, std::shared_ptr<RLYActivityGraph> graph,
        std::shared_ptr<HDXDevice> device, std::weak_ptr<RLYActivityMonitor> monitor);

    const std::shared_ptr<HDXDevice> m_device;
    const std::shared_ptr<KSAudiodClient> m_client;
    std::shared_ptr<RLYActivityGraph> m_activityGraph;
    std::optional<platform::concurrency::Task<void>> m_observationTask;
    std::optional<platform::concurrency::Task<void>> m_pendingStart;
};

// The monitors of the process, one per device UID.
class RLYActivityMonitorCoordinator : public platform::concurrency::Actor {
public:
    // Over the process's daemon client; made on first use, never released.
    static RLYActivityMonitorCoordinator& shared();
    explicit RLYActivityMonitorCoordinator(std::shared_ptr<KSAudiodClient> client);

    // A start that fails leaves no monitor for the device.
    platform::concurrency::Async<void> startMonitor(std::shared_ptr<HDXDevice> device);
    platform::concurrency::Async<void> stopMonitor(std::shared_ptr<HDXDevice> device);
    platform::concurrency::Async<std::shared_ptr<RLYActivityMonitor>> monitor(std::string uid);

private:
    const std::shared_ptr<KSAudiodClient> m_client;
    std::map<std::string, std::shared_ptr<RLYActivityMonitor>> m_monitors;
};
