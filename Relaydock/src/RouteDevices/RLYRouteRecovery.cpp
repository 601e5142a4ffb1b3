// The route manager's recovery across sleep, wake and restarts of the audio daemon or the HAL.
#include "RLYRouteProcessConnectionManager.h"

#include "RLYDebugLog.h"
#include "RLYNetworkDevice.h"
#include "RLYRouteProcessConnection.h"
#include "RLYValueText.h"

#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "KSAudiodClient.h"
#include "ZLDebug.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/SequenceOperations.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <exception>

using namespace platform::concurrency;

struct RLYRouteProcessConnectionManager::RecoveryItem {
    RLYRouteProcessConnectionManager* manager;
    std::shared_ptr<HDXDevice> device;
    uint64_t generation;
    int32_t audiodProcessID;
};

RLYRouteProcessConnectionManager::RecoverySources RLYRouteProcessConnectionManager::RecoverySources::system()
{
    return {
        [] { return KSAudiodClient::sharedClient()->isConnected(); },
        [] { return KSAudiodClient::sharedClient()->processID(); },
        [] { return HDXDeviceQueries::shared()._deviceDefaultOutputDeviceID(); },
    };
}

void RLYRouteProcessConnectionManager::setRecoverySources(RecoverySources sources)
{
    m_recovery = std::move(sources);
}

void RLYRouteProcessConnectionManager::setupObservers()
{
    const auto main = platform::dispatch::Queue::main();
    std::weak_ptr<RLYRouteProcessConnectionManager*> alive = m_alive;
    const auto on = [alive](void (RLYRouteProcessConnectionManager::*handler)()) {
        return [alive, handler](const platform::observation::Notification&) {
            if (auto held = alive.lock())
                ((*held)->*handler)();
        };
    };
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    using platform::combine::notificationPublisher;
    m_cancellable.push_back(notificationPublisher(workspace, platform::appkit::WorkspaceWillSleepNotification)
            .receiveOn(main)
            .sink(on(&RLYRouteProcessConnectionManager::handleWillSleep)));
    m_cancellable.push_back(notificationPublisher(workspace, platform::appkit::WorkspaceDidWakeNotification)
            .receiveOn(main)
            .sink(on(&RLYRouteProcessConnectionManager::handleDidWake)));
    // By name alone: the daemon client is the only poster of it, and naming it here would start it.
    m_cancellable.push_back(notificationPublisher(platform::observation::NotificationCenter::defaultCenter(),
        std::string(KSAudiodStatusDidChangeNotification))
            .receiveOn(main)
            .sink(on(&RLYRouteProcessConnectionManager::handleAudiodStatusChange)));
    m_listener = HDXPropertyAddress::hardwareServiceRestarted().listenerWithObjectID(kAudioObjectSystemObject, main,
        std::weak_ptr<void>(m_alive), HDXPropertyAddress::Block([](const std::shared_ptr<void>& target, const HDXPropertyAddress&) {
            (*std::static_pointer_cast<RLYRouteProcessConnectionManager*>(target))->scheduleReconnection();
        }));
    m_listener->start();
}

void RLYRouteProcessConnectionManager::handleWillSleep()
{
    if (m_sleepWakeTask)
        m_sleepWakeTask->cancel();
    m_sleepWakeTask = runTask(&RLYRouteProcessConnectionManager::sleepBody, this);
}

Async<void> RLYRouteProcessConnectionManager::sleepBody(RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    RLYDebugLog(0, "Terminating active route processes for sleep");
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const auto& [device, connection] : manager->m_deviceConnections)
        devices.push_back(device);
    // One after the other; the registrations stay for the wake to find.
    for (const auto& device : devices) {
        if (auto connection = manager->registeredConnection(device))
            co_await connection->invalidate();
        co_await hopTo(MainActor::shared());
    }
}

void RLYRouteProcessConnectionManager::abandonReconnection()
{
    ++m_reconnectionGeneration;
    if (m_reconnectionTask)
        m_reconnectionTask->cancel();
    m_reconnectionTask.reset();
    m_reconnectionAudiodProcessID = -1;
}

void RLYRouteProcessConnectionManager::handleDidWake()
{
    abandonReconnection();
    if (m_sleepWakeTask)
        m_sleepWakeTask->cancel();
    m_sleepWakeTask = runTask(&RLYRouteProcessConnectionManager::wakeBody, this);
}

std::vector<RLYRouteProcessConnectionManager::RecoveryItem> RLYRouteProcessConnectionManager::recoveryItems(uint64_t generation,
    int32_t audiodProcessID)
{
    std::vector<RecoveryItem> items;
    for (const auto& [device, connection] : m_deviceConnections)
        items.push_back({this, device, generation, audiodProcessID});
    return items;
}

Async<void> RLYRouteProcessConnectionManager::wakeBody(RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    co_await concurrentForEach(manager->recoveryItems(0, -1), std::nullopt,
        &RLYRouteProcessConnectionManager::reestablishAfterWake);
}

Async<void> RLYRouteProcessConnectionManager::reestablishAfterWake(RecoveryItem item)
{
    co_await hopTo(MainActor::shared());
    RLYDebugLog(4, "re-establish route process for " + item.device->description() + " after wake");
    co_await item.manager->tearDownRoute(item.device);
    try {
        co_await item.manager->runConnectionAttempt(item.device, false, false, true, true);
    } catch (...) {
        RLYDebugLog(4, "Failed to re-establish route process for " + item.device->description() + " after wake: "
                + RLYErrorDescription(std::current_exception()));
    }
}

void RLYRouteProcessConnectionManager::handleAudiodStatusChange()
{
    if (!m_recovery.daemonConnected()) {
        // The routes stay as they are until the daemon is back.
        abandonReconnection();
        return;
    }
    scheduleReconnection();
}

void RLYRouteProcessConnectionManager::scheduleReconnection()
{
    if (m_recovery.defaultOutputDeviceID() == 0)
        return;
    const int32_t processID = m_recovery.daemonProcessID();
    if (m_reconnectionTask && m_reconnectionAudiodProcessID == processID)
        return;
    const uint64_t generation = ++m_reconnectionGeneration;
    if (m_reconnectionTask)
        m_reconnectionTask->cancel();
    m_reconnectionAudiodProcessID = processID;
    m_reconnectionTask = runTask(&RLYRouteProcessConnectionManager::reconnectActiveRoutes,
        std::weak_ptr<RLYRouteProcessConnectionManager*>(m_alive), generation, processID);
}

bool RLYRouteProcessConnectionManager::daemonStillServes(uint64_t generation, int32_t audiodProcessID) const
{
    return m_reconnectionGeneration == generation && m_recovery.daemonConnected() && m_recovery.daemonProcessID() == audiodProcessID;
}

void RLYRouteProcessConnectionManager::cleanUpReconnection(const std::weak_ptr<RLYRouteProcessConnectionManager*>& alive,
    uint64_t generation)
{
    auto held = alive.lock();
    // A newer reconnection owns the fields: a superseded task leaves them alone.
    if (!held || (*held)->m_reconnectionGeneration != generation)
        return;
    (*held)->m_reconnectionTask.reset();
    (*held)->m_reconnectionAudiodProcessID = -1;
}

Async<void> RLYRouteProcessConnectionManager::reconnectActiveRoutes(std::weak_ptr<RLYRouteProcessConnectionManager*> alive,
    uint64_t generation, int32_t audiodProcessID)
{
    co_await hopTo(MainActor::shared());
    bool cancelled = false;
    try {
        co_await sleep(kDaemonCheckPause);
        co_await hopTo(MainActor::shared());
        checkCancellation();
        for (;;) {
            auto held = alive.lock();
            if (!held || (*held)->m_recovery.daemonConnected())
                break;
            held.reset();
            co_await sleep(kDaemonCheckPause);
            co_await hopTo(MainActor::shared());
            ZLLog(ZLLogLevelDebug, "[Relaydock] Awaiting client availability after KSAudiodStatusDidChange\n");
        }
    } catch (const CancellationError&) {
        cancelled = true;
    }
    co_await hopTo(MainActor::shared());
    if (cancelled) {
        cleanUpReconnection(alive, generation);
        co_return;
    }
    auto held = alive.lock();
    if (!held || !(*held)->daemonStillServes(generation, audiodProcessID)) {
        cleanUpReconnection(alive, generation);
        co_return;
    }
    RLYRouteProcessConnectionManager* manager = *held;
    held.reset();
    RLYDebugLog(0, "Reconnecting active routes following KSAudiodStatusDidChange");
    try {
        co_await concurrentForEach(manager->recoveryItems(generation, audiodProcessID), std::nullopt,
            &RLYRouteProcessConnectionManager::reconnectRoute);
    } catch (...) {
        // Each route's failure was its own line.
    }
    co_await hopTo(MainActor::shared());
    cleanUpReconnection(alive, generation);
}

Async<void> RLYRouteProcessConnectionManager::reconnectRoute(RecoveryItem item)
{
    co_await hopTo(MainActor::shared());
    RLYRouteProcessConnectionManager* manager = item.manager;
    const auto& device = item.device;
    if (isCancelled() || !manager->daemonStillServes(item.generation, item.audiodProcessID))
        co_return;
    const double persisted = rlyLastVolume(*device).value_or(device->volume());
    RLYDebugLog(0, "Persisting device volume for reconnection " + RLYValueText(persisted));
    setRlyLastVolume(*device, persisted);
    // While the route's subscriptions are still there: a connected route reports its drop.
    if (auto connection = manager->registeredConnection(device))
        co_await connection->invalidate();
    co_await manager->tearDownRoute(device);
    try {
        co_await manager->runConnectionAttempt(device, false, false, true, true);
    } catch (...) {
        RLYDebugLog(4, "Reconnecting active route for " + device->description() + " failed with error: "
                + RLYErrorDescription(std::current_exception()));
    }
    co_await hopTo(MainActor::shared());
    RLYDebugLog(0, "Restoring device volume after reconnection current: " + RLYValueText(device->volume()) + " restored: "
            + RLYValueText(persisted));
    (void)device->setVolume(persisted);
}
