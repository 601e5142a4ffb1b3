/*
 * Keeps a route's volume in step with the device the user sees, and recovers the route when the
 * receiver disappears or the connection drops. A shared flag holds back both directions of volume
 * syncing until the hand-over has run its steps. Recovery tears down or waits as the cause
 * requires, then makes an automatic connection attempt through the manager. Each attempt begun is
 * also finished, on failure too.
 */
#include "RLYRouteEventHandlers.h"

#include "RLYDebugLog.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYRouteMessages.h"
#include "RLYRouteProcessConnection.h"
#include "RLYValueText.h"
#include "RLYVirtualDeviceActivation.h"

#include "HDXDevice.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"

#include <chrono>
#include <cmath>
#include <exception>

using namespace platform::concurrency;

namespace {

// Fifty steps of 400 ms make the hand-over last about 20 seconds.
constexpr auto kHandOverStep = std::chrono::milliseconds(400);
constexpr int kHandOverSteps = 50;
constexpr auto kExternalActivityPause = std::chrono::seconds(2);

std::string about(const HDXDevice& device)
{
    return " [" + device.description() + "]";
}

// A device without a volume control counts as full volume, so the route's device is set to 1.0.
double volumeBase(const HDXDevice& device)
{
    return device.hasVolume() ? device.volume() : 1.0;
}

// The tolerance also ends the echo between the two sync handlers: setting one device's volume
// triggers the other handler, which then finds the values close enough and stops.
bool differsByAHundredth(double a, double b)
{
    return std::fabs(a - b) >= RLYRouteProcessConnectionManager::kVolumeTolerance;
}


// Whether an AirPlay 1 connection explains a drop: one is being attempted or ended within the window.
bool airPlay1Activity(const RLYRouteProcessConnectionManager& manager)
{
    for (const auto& attempting : manager.attemptingDevices())
        if (!supportsGroupedAirPlay(*attempting))
            return true;
    const auto last = manager.lastAP1ConnectionAttempt();
    return last
        && std::chrono::duration<double>(platform::dispatch::MonotonicClock::now() - *last).count()
        < RLYRouteProcessConnectionManager::ap1ReconnectWindow;
}

// Removes the route and virtual device of a vanished receiver, then asks for a new route that
// waits for audio. Allowing automatic retry gets the attempt past a block left by an earlier
// failure.
Async<void> rearmAfterUnreachable(RLYRouteProcessConnectionManager* manager, std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    RLYDebugLog(0, device->description() + " isReachable changed to unreachable. Deactivating device and route");
    co_await manager->tearDownRoute(device);
    co_await deactiveVAD(device, manager->activation());
    co_await hopTo(MainActor::shared());
    const bool visible = device->isDefault();
    manager->beginConnectionAttempt(device);
    std::exception_ptr failure;
    try {
        co_await manager->establishRoute(device, false, visible, true, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await deactiveVAD(device, manager->activation());
    co_await hopTo(MainActor::shared());
    manager->finishConnectionAttempt(device);
    if (failure)
        RLYDebugLog(4, "Failed to re-establish route after " + device->description() + " went unreachable: " + RLYErrorDescription(failure));
}

} // namespace

RLYRouteProcessConnectionManager::RouteEventHandlers RLYStandardRouteEventHandlers()
{
    RLYRouteProcessConnectionManager::RouteEventHandlers handlers;
    handlers.volumeBeforeConnection = &storeVolumeBeforeConnection;
    handlers.mirrorVolumeChanged = &syncRouteVolume;
    handlers.routeVolumeChanged = &syncDeviceVolume;
    handlers.volumeHandOver = &handOverRouteVolume;
    handlers.unreachable = &handleDeviceUnreachable;
    return handlers;
}

void storeVolumeBeforeConnection(RLYRouteProcessConnectionManager&, std::shared_ptr<HDXDevice> device,
    std::shared_ptr<RLYRouteProcessConnection> connection)
{
    if (!device->isConnected())
        return;
    // Once the route is connected or being established, a change may come from the receiver, and
    // storing it would replace the volume the user had chosen beforehand.
    if (connection->isConnected() || establishingRoute(*device))
        return;
    const double volume = device->volume();
    RLYDebugLog(0, "Storing last volume before connection:" + RLYValueText(volume) + about(*device));
    setRlyLastVolume(*device, volume);
}

void syncRouteVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)
{
    if (!*sync)
        return;
    const double base = volumeBase(*device);
    if (differsByAHundredth(routeDevice->volume(), base))
        (void)routeDevice->setVolume(base);
}

void syncDeviceVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)
{
    if (!*sync)
        return;
    const double routeVolume = routeDevice->volume();
    if (differsByAHundredth(device->volume(), routeVolume))
        (void)device->setVolume(routeVolume);
}

Async<void> handOverRouteVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)
{
    co_await hopTo(MainActor::shared());
    (void)routeDevice->setVolume(volumeBase(*device));
    // The device's volume is read again at each step, so changes by the user are followed. At 0.50
    // the route gets 0.51, 0.50, 0.51 and so on up to step 49; the alternation makes each write a
    // real change. Step 50 writes no volume and only turns syncing on.
    for (int step = 1; step <= kHandOverSteps; ++step) {
        try {
            co_await sleep(kHandOverStep);
        } catch (...) {
            // Nobody holds this task to cancel it; the steps go on regardless.
        }
        co_await hopTo(MainActor::shared());
        if (step == kHandOverSteps) {
            *sync = true;
            co_return;
        }
        (void)routeDevice->setVolume(volumeBase(*device) + (step % 2 ? 0.01 : 0.0));
    }
}

// Chooses by cause how to reconnect: at once after a renderer failure or an AirPlay 1 connection,
// otherwise after a pause and a period of silence. The manager is held by reference across
// suspensions, so it must outlive this coroutine.
Async<void> reconnectAfterRouteDrop(RLYRouteProcessConnectionManager& manager, std::shared_ptr<RLYRouteProcessConnection> connection,
    std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    // The exit code and AirPlay 1 activity are read before the reachability test, which may take
    // long enough for the time window to pass or the state to change.
    const auto code = connection->lastDisconnectExitCode();
    const bool rendererFailure = code && *code == static_cast<int32_t>(RLYRouteServiceExitCode::rendererFailed);
    const bool airPlay1 = airPlay1Activity(manager);

    const bool reachable = co_await manager.confirmReachable(device);
    co_await hopTo(MainActor::shared());
    if (!reachable) {
        RLYDebugLog(0, "AirPlay route failed reachability test. Bailing out of automatic reconnection" + about(*device));
        co_await manager.tearDownRoute(device);
        co_await deactiveVAD(device, manager.activation());
        co_return;
    }

    std::exception_ptr failure;
    // Tells a failure of the attempt from one in the pause or the silence wait. The latter comes
    // before beginConnectionAttempt, so there is no attempt to finish and the virtual device is
    // left alone.
    bool attempted = false;
    try {
        bool waitForActivity = false;
        if (rendererFailure) {
            RLYDebugLog(1, "AirPlay route process failed in renderer; restarting child process" + about(*device));
        } else if (!airPlay1) {
            co_await sleep(kExternalActivityPause);
            co_await hopTo(MainActor::shared());
            RLYDebugLog(0, "AirPlay route disconnected due to external activity. Waiting for silence to reconnect" + about(*device));
            co_await awaitActivity(device, true, &manager);
            co_await hopTo(MainActor::shared());
            // Silence only shows that the other sender has stopped; the new route then waits for
            // audio on this device before it connects.
            waitForActivity = true;
        } else {
            RLYDebugLog(0, "AirPlay route disconnected due to an AP1 connection" + about(*device));
        }
        RLYDebugLog(0, "Reconnecting AirPlay route" + about(*device));
        manager.beginConnectionAttempt(device);
        attempted = true;
        co_await manager.establishRoute(device, false, false, waitForActivity, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && attempted)
        co_await deactiveVAD(device, manager.activation());
    co_await hopTo(MainActor::shared());
    if (attempted)
        manager.finishConnectionAttempt(device);
    // Cancellation is a normal end and is not logged as a failure.
    if (failure && !RLYIsCancellation(failure))
        RLYDebugLog(4, "Failed to reconnect AirPlay route" + about(*device) + ": " + RLYErrorDescription(failure));
}

// Returns at once, since re-arming can wait indefinitely for audio. The task holds a plain pointer
// to the manager, which must outlive it.
void handleDeviceUnreachable(RLYRouteProcessConnectionManager& manager, std::shared_ptr<HDXDevice> device)
{
    (void)runTask(&rearmAfterUnreachable, &manager, std::move(device));
}
