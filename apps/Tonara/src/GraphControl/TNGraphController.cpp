/*
 * Carries a controller from its creation and registration with the source, through its coalesced
 * updates, to the teardown of its graph in the daemon. A change of the source arrives through a
 * relay on the main thread, sets a pending flag and queues a block on the serial update queue,
 * which updates the graph and then asks for a pass over the controllers. The node tables sit under
 * a lock of their own, so any thread can copy them while the graph itself stays on the queue. The
 * queue, update lock, controller table and daemon client that controllers share are also handed
 * out here.
 */
#include "TNGraphController.h"

#include <cmath>

#include "HDXDevice.h"
#include "KSAudiodClient.h"
#include "QXModelObserver.h"
#include "TNAudioImmediateDispatch.h"
#include "TNDeviceModelSource.h"
#include "TNGraphControlDebug.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSource.h"
#include "WLGraph.h"
#include "WLRemoteGraph.h"
#include "platform/Dispatch/Thread.h"

using platform::dispatch::Queue;

// Sources hold their observers by address and may call them on the main
// thread at any moment, while a controller can go away on the update queue.
// The source therefore holds this relay, which outlives the controller and
// reaches it only through a weak reference; it is registered and removed on
// the main queue, where the source's observer lists live.
class TNGraphController::ChangeRelay final : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override
    {
        // The locked pointer holds the controller through the call, so it cannot be destroyed
        // halfway. If it turns out to be the last hold, the destructor runs here.
        if (auto controller = m_controller.lock())
            controller->modelDidChange();
    }
    std::weak_ptr<TNGraphController> m_controller;
};

namespace {

std::mutex s_hooksMutex;
std::shared_ptr<KSAudiodClient> s_daemonClient;  // Guarded by s_hooksMutex.

// The slot is filled at first use and setUpdateLock() ignores null, so a load never yields null.
// It is never freed, so work still running at the process's exit can use it.
std::atomic<std::shared_ptr<std::mutex>>& updateLockSlot()
{
    static auto* slot = new std::atomic<std::shared_ptr<std::mutex>>(std::make_shared<std::mutex>());
    return *slot;
}

} // namespace

std::shared_ptr<TNGraphController> TNGraphController::make(
    std::shared_ptr<TNModelSource> model, std::shared_ptr<HDXDevice> device, bool isSharedGraph)
{
    auto controller = std::make_shared<TNGraphController>(PassKey(), std::move(model), std::move(device), isSharedGraph);
    // The weak reference can be set only once a shared pointer owns the controller, so not in its
    // constructor. It must precede the registration, as the relay drops changes while the
    // reference is empty.
    controller->m_changeRelay->m_controller = controller;
    if (platform::dispatch::isMainThread()) {
        controller->m_model->addChangeObserver(*controller->m_changeRelay);
    } else {
        // If the controller dies before this block runs, the lock fails and nothing is registered
        // after the destructor's removal.
        Queue::main()->async([weak = std::weak_ptr(controller), relay = controller->m_changeRelay] {
            if (auto held = weak.lock())
                held->m_model->addChangeObserver(*relay);
        });
    }
    return controller;
}

// PassKey is private to the class: make_shared can call this public constructor, while outside
// code has to go through make(), which connects the relay.
TNGraphController::TNGraphController(
    PassKey, std::shared_ptr<TNModelSource> model, std::shared_ptr<HDXDevice> device, bool isSharedGraph)
    : m_uuid(platform::foundation::UUID::random())
    , m_model(std::move(model))
    , m_device(std::move(device))
    , m_isSharedGraph(isSharedGraph)
    , m_workgroupDevice(m_device)
    , m_changeRelay(std::make_shared<ChangeRelay>())
{
}

TNGraphController::~TNGraphController()
{
    if (platform::dispatch::isMainThread()) {
        m_model->removeObserver(*m_changeRelay);
    } else {
        // The relay is weak towards this controller by now: a change delivered before the removal reaches nobody.
        Queue::main()->async([model = m_model, relay = m_changeRelay] { model->removeObserver(*relay); });
    }

    // Waits for the step to finish, so the block may hold a bare this; weak_from_this() is already
    // expired in a destructor.
    syncImmed(updateQueue(), [this] { stopAndDeleteStep(); });

    NodeTables tables;
    {
        std::lock_guard lock(m_nodeLock);
        tables = std::move(m_nodeTables);
    }
    // Prefers the targets kept with the last state keys; a controller that never got any works
    // them out from its source and device.
    TNMeterFadeLevels(tables.stateKeys ? tables.stateKeys->meterTargets : TNMeterTargets(*m_model, m_device));

    for (const auto& [source, nodes] : tables.sourceNodes) {
        if (source && dynamic_cast<TNInputDeviceModelSource*>(source.get())) {
            // The block holds the source itself, because the controller may be gone when the main
            // queue gets to it.
            Queue::main()->async([source = source] {
                if (const auto& tracker = source->tapActivity())
                    tracker->reset();
            });
        }
    }

    graphControlDebugLog([&] { return description() + " deinit:" + m_device->description(); });
}

std::string TNGraphController::description() const
{
    return std::string(m_isSharedGraph ? "TNGraphController<shared-" : "TNGraphController<") + m_uuid.uuidString() + "-" +
        m_model->name() + "-" + m_device->reference().string() + ">";
}

std::string TNGraphController::graphUID() const
{
    return m_isSharedGraph ? sharedGraphUIDFor(*m_model) : graphUIDFor(*m_device, *m_model);
}

// Exchanges all the tables in one step, so nodeTables() never returns the nodes of one graph with
// the state keys of another.
void TNGraphController::replaceNodeTables(NodeTables tables)
{
    {
        std::lock_guard lock(m_nodeLock);
        std::swap(m_nodeTables, tables);
    }
    // The tables let go here, outside the lock: the last hold of a node may end with it.
}

// Parts that must match should come from one call here: sourceNodes() followed by stateKeys()
// locks twice and may straddle a replacement. The copied pointers keep their nodes alive after the
// tables move on.
TNGraphController::NodeTables TNGraphController::nodeTables() const
{
    std::lock_guard lock(m_nodeLock);
    return m_nodeTables;
}

TNGraphController::SourceNodes TNGraphController::sourceNodes() const
{
    std::lock_guard lock(m_nodeLock);
    return m_nodeTables.sourceNodes;
}

TNGraphController::EffectNodes TNGraphController::effectNodes() const
{
    std::lock_guard lock(m_nodeLock);
    return m_nodeTables.effectNodes;
}

TNGraphController::MeterNodes TNGraphController::meterNodes() const
{
    std::lock_guard lock(m_nodeLock);
    return m_nodeTables.meterNodes;
}

std::optional<StateKeys> TNGraphController::stateKeys() const
{
    std::lock_guard lock(m_nodeLock);
    return m_nodeTables.stateKeys;
}

bool TNGraphController::updatePending() const
{
    std::lock_guard lock(m_pendingUpdateLock);
    return m_updatePending;
}

// The flag merges bursts: three changes before the queued block starts give one update, while a
// fourth that comes during that update queues a second.
void TNGraphController::modelDidChange()
{
    {
        std::lock_guard lock(m_pendingUpdateLock);
        if (m_updatePending)
            return;
        m_updatePending = true;
    }
    updateQueue()->async([weak = weak_from_this()] {
        auto controller = weak.lock();
        if (!controller)
            return;
        {
            // Cleared before the update reads the source; if it were cleared afterwards, a change
            // made during the update would find the flag set and be lost.
            std::lock_guard lock(controller->m_pendingUpdateLock);
            controller->m_updatePending = false;
        }
        controller->update();
        updateWithImmediately(false);
    });
}

void TNGraphController::update()
{
    auto updated = updateWithModel(*m_model, classState().smoothing.load());
    if (!updated)
        graphControlDebugLog([&] { return "update error:" + updated.error().message + " [" + description() + "]"; });
}

void TNGraphController::stopAndDeleteGraph()
{
    syncImmed(updateQueue(), [this] { stopAndDeleteStep(); });
}

void TNGraphController::stopAndDeleteStep()
{
    stopAndDeleteInDaemon(m_graph, m_remoteGraph, m_lastAppliedGraphFingerprint);
}

void TNGraphController::stopAndDeleteInDaemon(
    std::shared_ptr<WLGraph>& graph, std::shared_ptr<WLRemoteGraph>& remoteGraph, std::optional<std::string>& fingerprint)
{
    // With no graph, the link and fingerprint stay as they are. This also makes a repeated call
    // harmless, as when the destructor follows stopAndDeleteGraph().
    if (!graph)
        return;
    graph->stop();
    if (remoteGraph)
        remoteGraph->disconnect();
    // A refused delete leaves a graph the daemon drops with this process; the next pass makes a new one.
    const std::string uid = graph->uid();
    (void)daemonClient()->deleteGraph(&uid);
    remoteGraph = nullptr;
    graph = nullptr;
    fingerprint.reset();
}

double TNGraphController::clampedGraphSampleRate(double rate)
{
    // NaN needs its own test because every comparison with it is false, so max and min would pass
    // it through. Otherwise 22050 becomes 44100, 96000 stays and 384000 becomes 192000.
    if (std::isnan(rate))
        return 44100;
    return std::min(std::max(rate, 44100.0), 192000.0);
}

uint32_t TNGraphController::normalizedGraphChannelCount(int64_t count)
{
    // Zero and negative counts also end as 2. Above that, odd counts go up by one: 3 gives 4, 5
    // gives 6, and 6 stays.
    if (count < 3)
        return 2;
    // Counts past the type's range are no device's: the widest even count stands for them.
    if (count >= static_cast<int64_t>(UINT32_MAX))
        return UINT32_MAX - 1;
    return static_cast<uint32_t>(count % 2 == 1 ? count + 1 : count);
}

const std::shared_ptr<Queue>& TNGraphController::updateQueue()
{
    // Never destroyed: its thread may still run work at the process's exit.
    static const auto* queue = new std::shared_ptr<Queue>(Queue::createSerial("TNGraphController.update"));
    return *queue;
}

std::shared_ptr<std::mutex> TNGraphController::updateLock()
{
    return updateLockSlot().load();
}

void TNGraphController::setUpdateLock(std::shared_ptr<std::mutex> lock)
{
    if (lock)
        updateLockSlot().store(std::move(lock));
}

TNGraphController::ClassState& TNGraphController::classState()
{
    static auto* state = new ClassState();
    return *state;
}

TNGraphController::ControllerTable& TNGraphController::controllers()
{
    static auto* table = new ControllerTable();
    return *table;
}


std::shared_ptr<KSAudiodClient> TNGraphController::daemonClient()
{
    {
        // The lock covers only the look at the override and ends before sharedClient() is called,
        // so that call never runs under it.
        std::lock_guard lock(s_hooksMutex);
        if (s_daemonClient)
            return s_daemonClient;
    }
    return KSAudiodClient::sharedClient();
}

void TNGraphController::setDaemonClient(std::shared_ptr<KSAudiodClient> client)
{
    std::lock_guard lock(s_hooksMutex);
    s_daemonClient = std::move(client);
}
