/*
 * Decides whether sound is playing on a device by reading peak levels from a metering graph that
 * the daemon runs. The coordinator finds or makes the monitor for a device UID; the monitor
 * registers a graph, wraps its remote side in a gate and launches a detached loop. The loop sleeps
 * in the gate until the remote graph has news, reads the meter and writes the answer to the device
 * on the main actor. Other calls may enter an actor at a co_await, so the code keeps local copies
 * of shared fields and compares them again after waiting. Stopping cancels the loop and waits for
 * it, and the loop itself tears its graph down.
 */
#include "RLYActivityMonitor.h"

#include "DeviceMutationCoordinator.h"
#include "RLYDebugLog.h"
#include "RLYDeviceConnectionState.h"
#include "RLYMirrorGraph.h"

#include "HDXDevice.h"
#include "HDXSource.h"
#include "KSAudiodClient.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Foundation/Array.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

using namespace platform::concurrency;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::string bracketed(const HDXDevice& device)
{
    return " [" + device.description() + "]";
}

// The device is taken by value so that the coroutine owns it across both hops. The hop to the main
// actor is required: storing the flag checks for the main thread and stops the process elsewhere.
Async<void> updateActivityOnMain(std::shared_ptr<HDXDevice> device, bool active)
{
    co_await hopTo(MainActor::shared());
    updateAudioActivity(*device, active);
    // The loop's reads reach the daemon: they go on off the main actor.
    co_await hopToGlobal();
}

} // namespace

HDXSource RLYReceiverSource(const HDXDevice& device, bool onDemand)
{
    Dictionary attributes {{std::string(HDXDeviceUIDKey), Value(device.deviceUID().value_or(""))}, {std::string(HDXDeviceInputKey), Value(false)}};
    if (onDemand)
        attributes.set(std::string(HDXDeviceOnDemandKey), Value(true));
    HDXSource source;
    source.setDeviceReference(HDXDeviceReference::initWithAttributes(std::move(attributes)));
    source.setMutingMode(HDXMutingModeNever);
    // The empty list works together with setExclusive(true): the list then names the processes
    // left out, so naming none captures them all. Without the exclusive setting, the same empty
    // list would select nobody.
    const Value none(platform::foundation::Array {});
    source.setProcessReferences(&none);
    source.setExclusive(true);
    const std::vector<HDXChannelMappingPtr> mappings {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)),
        HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))};
    source.setChannelMappings(mappings);
    return source;
}

// The graph.

RLYActivityGraph::RLYActivityGraph(std::shared_ptr<WLGraph> graphMade, std::shared_ptr<WLRemoteGraph> remoteMade,
    std::shared_ptr<WLLevelMeterNode> meterMade, std::shared_ptr<KSAudiodClient> client)
    : graph(std::move(graphMade))
    , remoteGraph(std::move(remoteMade))
    , meterNode(std::move(meterMade))
    , m_client(std::move(client))
{
}

std::shared_ptr<RLYActivityGraph> RLYActivityGraph::create(const std::shared_ptr<HDXDevice>& device, std::shared_ptr<KSAudiodClient> client)
{
    // Read once, before anything is built, because it goes into the graph's UID and is later
    // compared in teardown() to tell whether the daemon is still the one that took the graph.
    const int32_t audiodProcessID = client->processID();
    auto graph = WLGraph::create();
    graph->setUID(RLYMirrorGraph::activityGraphUID(*device, audiodProcessID));
    graph->setMeteringEnabled(true);

    // The chain is receiver to source to meter. Each node is added to the graph before the link
    // that names it.
    auto receiver = std::make_shared<WLReceiverNode>();
    (void)receiver->setUID(RLYMirrorGraph::receiverNodeUID(*device, true, int32_t(getpid())));
    receiver->setChannelCount(kChannelCount);
    auto source = std::make_shared<WLSourceNode>(RLYReceiverSource(*device, true));
    (void)source->setUID(RLYMirrorGraph::activitySourceNodeUID(*device));
    source->setChannelCount(kChannelCount);
    auto meter = std::make_shared<WLLevelMeterNode>();
    (void)meter->setUID(RLYMirrorGraph::activityMeterNodeUID(*device));
    (void)meter->setValueForKey("falloff", Value(double(kMeterFalloff)));
    meter->setChannelCount(kChannelCount);

    (void)graph->addNode(receiver);
    (void)graph->addNode(source);
    (void)graph->addLinkFromOutput(receiver, source);
    (void)graph->addNode(meter);
    (void)graph->addLinkFromOutput(source, meter);

    // Nothing is registered yet, so a failure here throws without any teardown.
    auto remote = WLRemoteGraph::initWithGraph(graph);
    if (!remote)
        throw RLYDaemonRequestError(platform::Error {"HDXErrorDomain", -1, "UID not valid"});
    remote->setManaged(false);
    remote->graph()->setOnDemand(true);
    remote->setClient(client);

    // The constructor is private, which rules out make_shared. The object exists before
    // registration so that both failure paths below can undo their work through teardown().
    auto made = std::shared_ptr<RLYActivityGraph>(new RLYActivityGraph(graph, remote, meter, client));
    made->m_createdAudiodProcessID = audiodProcessID;
    if (auto created = client->createGraph(remote.get()); !created) {
        made->teardown();
        throw RLYDaemonRequestError(created.error());
    }
    // Set before connecting, so that a failed connect also deletes the registration. When
    // createGraph itself fails the flag is still false and teardown() asks for no deletion.
    made->m_didCreateGraph = true;
    if (auto connected = remote->connect(); !connected) {
        made->teardown();
        throw RLYDaemonRequestError(connected.error());
    }
    // The daemon runs a remote graph from its creation, on demand while its
    // source plays: there is nothing to start here.
    RLYDebugLog(0, "Started activity graph uid=" + graph->uid() + " audiodPID=" + std::to_string(client->processID()) + bracketed(*device));
    return made;
}

RLYActivityGraph::~RLYActivityGraph()
{
    // Covers a graph whose loop never reached its own teardown. After an earlier teardown the
    // cleared flag keeps this from asking for a second deletion.
    teardown();
}

void RLYActivityGraph::teardown()
{
    // Stays false when the client has no connection, so no deletion is requested then. For
    // example, a graph created under process 410 is not deleted once the client reports 523.
    bool sameDaemon = false;
    if (m_client->isConnected())
        sameDaemon = m_client->processID() == m_createdAudiodProcessID;
    remoteGraph->disconnect();
    graph->stop();
    if (m_didCreateGraph && sameDaemon)
        (void)m_client->deleteGraph(&graph->uid());
    m_didCreateGraph = false;
}

// The gate.

RLYActivityGate::RLYActivityGate(std::shared_ptr<WLRemoteGraph> remoteGraph) : m_remoteGraph(std::move(remoteGraph)) { }

std::shared_ptr<RLYActivityGate> RLYActivityGate::create(std::shared_ptr<WLRemoteGraph> remoteGraph)
{
    auto gate = std::shared_ptr<RLYActivityGate>(new RLYActivityGate(std::move(remoteGraph)));
    // The gate owns the observations, and these own the callbacks. Strong captures would close a
    // cycle and the gate would never be freed.
    std::weak_ptr<RLYActivityGate> weak = gate;
    // Announced on whatever thread changes the flags: the notifier's queue, the loop's reads.
    auto newState = gate->m_remoteGraph->observe("hasNewState", platform::observation::Observable::New,
        [weak](const platform::observation::Observable::Change&) {
            if (auto alive = weak.lock(); alive && alive->m_remoteGraph->hasNewState())
                alive->signal();
        });
    // A link that ends while the loop sleeps must wake it, or it never sees the daemon go.
    auto connection = gate->m_remoteGraph->observe("isConnected", platform::observation::Observable::New,
        [weak](const platform::observation::Observable::Change&) {
            if (auto alive = weak.lock(); alive && !alive->m_remoteGraph->isConnected())
                alive->signal();
        });
    // Locked only after both observations are made: a callback run on this thread during observe()
    // would reach signal(), which takes the same non-recursive mutex.
    std::lock_guard hold(gate->m_lock);
    gate->m_newStateObservation = std::move(newState);
    gate->m_connectionObservation = std::move(connection);
    return gate;
}

void RLYActivityGate::signal()
{
    std::optional<CheckedContinuation<void>> waiter;
    {
        std::lock_guard hold(m_lock);
        // Counted even when nobody waits, which is how a task about to suspend learns that it
        // missed a signal. Swapping the waiter out under the lock ensures that a single signaller
        // resumes it.
        ++m_signalGeneration;
        waiter.swap(m_waiter);
    }
    // Resuming under the lock could deadlock, since the resumed loop calls signalGeneration(),
    // which locks again.
    if (waiter)
        waiter->resume();
}

uint64_t RLYActivityGate::signalGeneration() const
{
    std::lock_guard hold(m_lock);
    return m_signalGeneration;
}

bool RLYActivityGate::hasReason() const
{
    return m_remoteGraph->hasNewState() || !m_remoteGraph->isConnected();
}

Async<void> RLYActivityGate::waitForSignal()
{
    for (;;) {
        if (isCancelled())
            co_return;
        // The generation must be read before the reasons are checked. Say it is 7 and there is no
        // reason yet; state then arrives and signal() makes it 8. Parking compares 7 with 8 and
        // resumes at once. Read the other way round, it would be 8 on both sides and the task
        // would sleep through the news.
        const uint64_t generation = signalGeneration();
        if (hasReason())
            co_return;
        // Named locals, not temporaries of the awaited call: g++ 12 destroys those twice.
        std::weak_ptr<RLYActivityGate> weak = weak_from_this();
        // Cancelling does not resume a parked continuation by itself, so the handler signals; the
        // loop then comes round and leaves at its isCancelled() check.
        std::function<void()> onCancel = [weak] {
            if (auto alive = weak.lock())
                alive->signal();
        };
        auto suspended = withTaskCancellationHandler(&RLYActivityGate::suspendUnlessSignalled, std::move(onCancel), this, generation);
        co_await std::move(suspended);
    }
}

Async<void> RLYActivityGate::suspendUnlessSignalled(RLYActivityGate* gate, uint64_t generation)
{
    // The raw pointer relies on the caller of waitForSignal() owning the gate for the whole wait,
    // as observe() does through its parameter.
    auto start = [gate, generation](CheckedContinuation<void> continuation) { gate->parkUnlessSignalled(generation, std::move(continuation)); };
    co_await withCheckedContinuation<void>(std::move(start));
}

void RLYActivityGate::parkUnlessSignalled(uint64_t generation, CheckedContinuation<void> continuation)
{
    {
        // Comparing and parking under the lock that signal() takes leaves two cases: the signal
        // came first and the generation differs, or it comes later and finds the waiter.
        std::lock_guard hold(m_lock);
        // A signal since the generation was read, or a cancellation (whose
        // handler signals), lets the waiter go on at once.
        if (!isCancelled() && m_signalGeneration == generation) {
            m_waiter = std::move(continuation);
            return;
        }
    }
    // Reached with the lock released and the continuation not moved from. It must be resumed here,
    // or the awaiting task would hang.
    continuation.resume();
}

void RLYActivityGate::dropObservation()
{
    // Declared outside the locked block so that they are destroyed after the lock is released.
    std::shared_ptr<platform::observation::Observable::Observation> newState;
    std::shared_ptr<platform::observation::Observable::Observation> connection;
    {
        std::lock_guard hold(m_lock);
        newState.swap(m_newStateObservation);
        connection.swap(m_connectionObservation);
    }
    // Released outside the lock: a callback running now may be about to signal.
}

// The monitor.

RLYActivityMonitor::RLYActivityMonitor(std::shared_ptr<HDXDevice> device, std::shared_ptr<KSAudiodClient> client)
    : Actor("RLYActivityMonitor")
    , m_device(std::move(device))
    , m_client(std::move(client))
{
}

Async<void> RLYActivityMonitor::start()
{
    co_await hopTo(*this);
    // All three are needed: a graph whose link has ended may still have its loop finishing, and
    // that must lead to a rebuild.
    if (m_activityGraph && m_observationTask && m_activityGraph->remoteGraph->isConnected())
        co_return;
    if (m_pendingStart) {
        // A copy, because the field may be reset or replaced during the wait. Awaiting it also
        // passes the running start's failure on to this joiner.
        const Task<void> pending = *m_pendingStart;
        co_await pending;
        checkCancellation();
        co_return;
    }
    std::weak_ptr<RLYActivityMonitor> weak = weak_from_this();
    const Task<void> task = runTask([weak]() -> Async<void> {
        if (auto self = weak.lock())
            co_await self->performStart();
    });
    // Stored before the first suspension, so that a second start() arriving during the wait joins
    // this task instead of building another graph.
    m_pendingStart = task;
    // The failure is held back until the pending task is cleared; otherwise later starts would
    // join the finished task and get its old error again.
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop meanwhile may have cleared it, and a later start set its own.
    if (m_pendingStart && *m_pendingStart == task)
        m_pendingStart.reset();
    if (failure)
        std::rethrow_exception(failure);
}

Async<void> RLYActivityMonitor::performStart()
{
    co_await hopTo(*this);
    RLYDebugLog(0, "Starting activity monitor" + bracketed(*m_device));
    co_await stopObservation();
    // A stop() may have cancelled this task during the wait above. Checking here avoids
    // registering a graph nobody wants.
    checkCancellation();
    // There is no suspension from here until the loop's task is stored, so other calls on this
    // actor see the graph and its loop appear together.
    auto graph = RLYActivityGraph::create(m_device, m_client);
    m_activityGraph = graph;
    auto gate = RLYActivityGate::create(graph->remoteGraph);
    m_observationTask = runDetached(kUtilityPriority, &RLYActivityMonitor::observe, gate, graph, m_device, weak_from_this());
    co_await hopTo(MainActor::shared());
    updateAudioActivity(*m_device, false);
}

Async<void> RLYActivityMonitor::stop()
{
    co_await hopTo(*this);
    if (m_pendingStart) {
        const Task<void> pending = *m_pendingStart;
        pending.cancel();
        // The outcome is dropped: cancellation is the expected result here, and a real failure is
        // reported to whoever called start().
        try {
            co_await pending;
        } catch (...) {
        }
        if (m_pendingStart && *m_pendingStart == pending)
            m_pendingStart.reset();
    }
    // Needed after a cancelled start too, since the cancellation may have come after
    // performStart() had already launched the loop.
    co_await stopObservation();
}

Async<void> RLYActivityMonitor::stopObservation()
{
    co_await hopTo(*this);
    if (m_observationTask) {
        // Copied because the ending loop calls observationEnded(), which resets the field while
        // this method is suspended.
        const Task<void> observation = *m_observationTask;
        observation.cancel();
        co_await observation;
    }
    m_observationTask.reset();
    m_activityGraph.reset();
}

Async<void> RLYActivityMonitor::observationEnded(std::shared_ptr<RLYActivityGraph> graph)
{
    co_await hopTo(*this);
    if (m_activityGraph == graph) {
        m_observationTask.reset();
        m_activityGraph.reset();
    }
}

Async<bool> RLYActivityMonitor::isObserving()
{
    co_await hopTo(*this);
    co_return m_observationTask.has_value();
}

Async<std::shared_ptr<RLYActivityGraph>> RLYActivityMonitor::currentGraph()
{
    co_await hopTo(*this);
    co_return m_activityGraph;
}

Async<void> RLYActivityMonitor::observe(std::shared_ptr<RLYActivityGate> gate, std::shared_ptr<RLYActivityGraph> graph,
    std::shared_ptr<HDXDevice> device, std::weak_ptr<RLYActivityMonitor> monitor)
{
    const std::shared_ptr<WLRemoteGraph>& remote = graph->remoteGraph;
    for (;;) {
        if (isCancelled() || !remote->isConnected())
            break;
        if (!remote->hasNewState()) {
            // No new state means nothing is playing, so the flag is cleared before sleeping;
            // otherwise it would stay true through the silence.
            co_await updateActivityOnMain(device, false);
            co_await gate->waitForSignal();
            continue;
        }
        (void)graph->graph->updateStateForNodes({graph->meterNode});
        const std::vector<float> peaks = graph->meterNode->peakLevels();
        // One channel above the threshold is enough: peaks of 0.0004 and 0.02 count as loud, while
        // 0.001 and 0 do not, as the comparison is strict. An empty list counts as silent.
        const bool loud = std::any_of(peaks.begin(), peaks.end(), [](float peak) { return peak > kActivityThreshold; });
        co_await updateActivityOnMain(device, loud && device->isConnected());
        bool cancelled = false;
        // Cancellation is caught rather than passed on, because the cleanup after the loop has to
        // run. The pause limits readings to about four a second.
        try {
            co_await sleep(kReadingPause);
        } catch (const CancellationError&) {
            cancelled = true;
        }
        if (cancelled)
            break;
    }
    if (!remote->isConnected())
        RLYDebugLog(0, "Activity graph disconnected; awaiting recreation" + bracketed(*device));
    // The last reading may have been loud, and nobody would correct it once the loop is gone.
    co_await updateActivityOnMain(device, false);
    if (auto alive = monitor.lock())
        co_await alive->observationEnded(graph);
    gate->dropObservation();
    gate->signal();
    // Done explicitly, since a caller of currentGraph() may still hold the graph and delay its
    // destructor.
    graph->teardown();
}

// The coordinator.

RLYActivityMonitorCoordinator& RLYActivityMonitorCoordinator::shared()
{
    static auto* coordinator = new RLYActivityMonitorCoordinator(KSAudiodClient::sharedClient());
    return *coordinator;
}

RLYActivityMonitorCoordinator::RLYActivityMonitorCoordinator(std::shared_ptr<KSAudiodClient> client)
    : Actor("RLYActivityMonitorCoordinator")
    , m_client(std::move(client))
{
}

Async<void> RLYActivityMonitorCoordinator::startMonitor(std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(*this);
    const std::string uid = device->deviceUID().value_or("");
    auto& entry = m_monitors[uid];
    if (!entry)
        entry = std::make_shared<RLYActivityMonitor>(device, m_client);
    // Own reference: stopMonitor() may erase the map entry while the start is awaited.
    const std::shared_ptr<RLYActivityMonitor> monitor = entry;
    std::exception_ptr failure;
    try {
        co_await monitor->start();
    } catch (...) {
        failure = std::current_exception();
    }
    // Starting the monitor ran on other executors, so return to this one before touching the map.
    co_await hopTo(*this);
    if (failure) {
        // Erase only the monitor that failed. A stop and a new start during the wait may have put
        // a different one under the same UID.
        if (auto found = m_monitors.find(uid); found != m_monitors.end() && found->second == monitor)
            m_monitors.erase(found);
        std::rethrow_exception(failure);
    }
}

Async<void> RLYActivityMonitorCoordinator::stopMonitor(std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(*this);
    auto found = m_monitors.find(device->deviceUID().value_or(""));
    if (found == m_monitors.end())
        co_return;
    const std::shared_ptr<RLYActivityMonitor> monitor = found->second;
    // Erased before waiting, so that a startMonitor() arriving meanwhile makes a fresh monitor
    // instead of reusing the one being stopped.
    m_monitors.erase(found);
    co_await monitor->stop();
}

Async<std::shared_ptr<RLYActivityMonitor>> RLYActivityMonitorCoordinator::monitor(std::string uid)
{
    co_await hopTo(*this);
    auto found = m_monitors.find(uid);
    co_return found == m_monitors.end() ? nullptr : found->second;
}
