/*
 * Forwards requests about a network receiver's device to the route manager, or to the activation
 * environment that manager carries. The entry points differ mainly in where they run: establishing
 * a route and refreshing visibility move to the main actor first, while the two monitor calls
 * leave the caller's actor. Waiting for activity builds on the monitor call, so a wait here begins
 * with a monitor running. Apart from the visibility refresh, failures pass through to the caller.
 */
#include "RLYNetworkDeviceRoute.h"

#include "RLYDebugLog.h"
#include "RLYRouteProcessConnectionManager.h"
#include "RLYValueText.h"
#include "RLYVirtualDeviceActivation.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXError.h"
#include "MWAppController.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"

using namespace platform::concurrency;

namespace {

// A null manager stands for the process-wide one, so the entry points can pass their optional
// argument on unchecked.
RLYRouteProcessConnectionManager& managerOr(RLYRouteProcessConnectionManager* manager)
{
    return manager ? *manager : RLYRouteProcessConnectionManager::shared();
}

} // namespace

Async<void> establishAirPlayRoute(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible, bool waitForActivity,
    bool allowAutomaticRetry, RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    co_await managerOr(manager).runConnectionAttempt(std::move(device), userDriven, visible, waitForActivity, allowAutomaticRetry);
}

Async<void> startAcitivityMonitor(std::shared_ptr<HDXDevice> device, RLYRouteProcessConnectionManager* manager)
{
    // Off the caller's actor: the monitors have their own.
    co_await hopToGlobal();
    co_await managerOr(manager).activation().startMonitor(std::move(device));
}

Async<void> stopAcivityMonitor(std::shared_ptr<HDXDevice> device, RLYRouteProcessConnectionManager* manager)
{
    co_await hopToGlobal();
    co_await managerOr(manager).activation().stopMonitor(std::move(device));
}

Async<void> awaitActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence, RLYRouteProcessConnectionManager* manager)
{
    // The connection is tested before the monitor starts, so a refused call leaves no new monitor
    // behind.
    if (!device->isConnected())
        throw RLYRouteError(hdx_errorWithString("Not connected"));
    co_await startAcitivityMonitor(device, manager);
    // Nothing here stops the monitor once the wait ends or throws; that takes a separate
    // stopAcivityMonitor call.
    co_await managerOr(manager).awaitActivity(std::move(device), waitForSilence);
}

void endAwaitActivity(const std::shared_ptr<HDXDevice>& device, RLYRouteProcessConnectionManager* manager)
{
    managerOr(manager).endActivityWait(device);
}

Async<void> waitForActivityGateToClose(std::shared_ptr<HDXDevice> device, RLYRouteProcessConnectionManager* manager)
{
    co_await managerOr(manager).waitForActivityWaitToEnd(std::move(device));
}

Async<void> deactivateAirPlayRoute(std::shared_ptr<HDXDevice> device, RLYRouteProcessConnectionManager* manager)
{
    co_await managerOr(manager).tearDownRoute(std::move(device));
}

Async<void> refreshVADVisibility(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDeviceManager> deviceManager,
    RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    const bool activeSession = vlIsActiveSession();
    RLYDebugLog(0, "establishAirPlayRoute isActiveSession=" + RLYValueText(activeSession) + " " + device->description());
    // An inactive login session overrides the rest: the default output is shown while the session
    // is active and hidden once another user's session takes over.
    const bool visible = activeSession && (device->isDefault() || deviceManager->soundEffectsDevice() == device);
    try {
        co_await activateVAD(device, visible, managerOr(manager).activation());
    } catch (...) {
        // A later refresh tries again; nobody waits for this one.
    }
}

void startVADVisibilityRefresh(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDeviceManager> deviceManager,
    RLYRouteProcessConnectionManager* manager)
{
    (void)runTask(&refreshVADVisibility, std::move(device), std::move(deviceManager), manager);
}
