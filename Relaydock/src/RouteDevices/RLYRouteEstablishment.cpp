// The manager's establishment of one route: announce and gate, wait, decide, establish, finish.
#include "RLYRouteProcessConnectionManager.h"

#include "RLYDebugLog.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYRouteProcessConnection.h"
#include "RLYValueText.h"
#include "RLYVirtualDeviceHost.h"

#include "HDXChannelMapping.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXPlayer.h"
#include "HDXVirtualDeviceConfig.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <chrono>
#include <exception>

using namespace platform::concurrency;
using namespace std::chrono_literals;
using platform::combine::keyValuePublisher;
using platform::combine::notificationPublisher;

namespace {

// The interval at which both gate loops poll, so an attempt may notice a change up to about 100 ms
// late.
constexpr auto kGatePause = 100ms;
constexpr auto kAP1Pause = 100ms;
constexpr auto kAP1Wait = 500ms;
constexpr auto kRefreshDelay = 5s;
constexpr auto kVolumeDebounce = 300ms;
constexpr auto kConnectionDebounce = 300ms;
constexpr auto kRouteVolumeDebounce = 100ms;
constexpr auto kOutputDebounce = 5s;
constexpr const char* kWillTerminate = "NSApplicationWillTerminateNotification";

std::string about(const HDXDevice& device)
{
    return " [" + device.description() + "]";
}

// Repeats the visibility decision a few seconds after an already connected route was shown. That
// first decision ignores the login session, and refreshVADVisibility takes it into account.
Async<void> refreshLater(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDeviceManager> deviceManager,
    RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    try {
        co_await sleep(kRefreshDelay);
    } catch (...) {
        // Cancelled or not, the refresh comes.
    }
    co_await refreshVADVisibility(std::move(device), std::move(deviceManager), manager);
}

// The handler is taken by value so that the coroutine's frame owns it for as long as the hand-over
// runs, even if the manager's handlers are replaced meanwhile.
Async<void> handOver(std::function<Async<void>(std::shared_ptr<HDXDevice>, std::shared_ptr<HDXDevice>, std::shared_ptr<bool>)> handler,
    std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)
{
    co_await hopTo(MainActor::shared());
    co_await handler(std::move(device), std::move(routeDevice), std::move(sync));
}

} // namespace

// Lets one establishment per device through at a time. The connecting-internal flag is the gate:
// it is raised once the receiver is reachable and no other attempt holds it, and lowered again
// whether the attempt succeeds or throws.
Async<void> RLYRouteProcessConnectionManager::establishRouteNow(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
    bool waitForActivity, bool allowAutomaticRetry)
{
    co_await hopTo(MainActor::shared());
    RLYDebugLog(1, "Establishing AirPlay route request for " + device->description() + " - waiting " + RLYValueText(waitForActivity)
            + " reachable: " + RLYValueText(reachable(*device)));
    // Returns normally without a route, so a caller cannot take a plain return as proof of a
    // connection. The flag tested here is set by an earlier attempt whose connect failed, and a
    // successful connect clears it.
    if (!userDriven && !allowAutomaticRetry && autoConnectionDisabled(*device))
        co_return;

    // Without limit by design: cancellation is the way out of both waits.
    while (!reachable(*device))
        co_await sleep(kGatePause);
    // An earlier attempt may be holding the gate while it waits for audio. Ending that wait lets
    // it go on and release the gate; otherwise this call would poll below for as long as the
    // receiver stays silent.
    if (!waitForActivity && awaitingActivity(*device)) {
        endActivityWait(device);
        co_await waitForActivityWaitToEnd(device);
    }
    // Nothing suspends between the last test of this loop and raising the flag after it. Keep it
    // that way, or two waiting attempts could both pass.
    while (connectingInternal(*device))
        co_await sleep(kGatePause);

    setConnectingInternal(*device, true);
    std::exception_ptr failure;
    try {
        co_await establishHoldingTheGate(device, userDriven, visible, waitForActivity, allowAutomaticRetry);
    } catch (...) {
        // The exception is kept and rethrown later because a catch block may not contain co_await,
        // and the hop to the main actor has to come before the flag is lowered.
        failure = std::current_exception();
    }
    co_await hopTo(MainActor::shared());
    // Without this on the failure path too, later attempts for the device would poll at the gate
    // until cancelled.
    setConnectingInternal(*device, false);
    if (failure)
        std::rethrow_exception(failure);
}

// Runs with the gate held and picks the least work that serves the request: adjusting visibility
// on a connected route, nothing when connection and visibility already fit, or a full
// establishment.
Async<void> RLYRouteProcessConnectionManager::establishHoldingTheGate(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
    bool waitForActivity, bool allowAutomaticRetry)
{
    // An attempt cancelled during the waits stops here before it changes the route; the caller
    // still lowers the gate.
    if (isCancelled()) {
        RLYDebugLog(0, "Task cancelled while waiting for connection to " + device->description());
        throw CancellationError();
    }

    const auto deviceManager = HDXDeviceManager::sharedDeviceManager();
    if (userDriven || allowAutomaticRetry) {
        // A registered connection that is not connected is a leftover of a failed or dropped
        // route. User-driven and retrying calls remove it so that they start afresh.
        if (auto registered = registeredConnection(device); registered && !registered->isConnected()) {
            RLYDebugLog(1, "Retrying connection - tearing down existing route for " + device->description());
            co_await tearDownRoute(device);
        }
    }

    if (auto registered = registeredConnection(device); registered && registered->isConnected()) {
        // Checked a second time because an activity wait may have begun while this call stood at
        // the gate.
        if (!waitForActivity && awaitingActivity(*device)) {
            endActivityWait(device);
            co_await waitForActivityWaitToEnd(device);
        }
        // One reason is enough: the default output is shown even when the caller passed visible as
        // false.
        const bool shown = device->isDefault() || deviceManager->soundEffectsDevice() == device || visible;
        co_await activateVAD(device, shown, m_activation);
        (void)runTask(&refreshLater, device, deviceManager, this);
        co_return;
    }

    const bool grouped = supportsGroupedAirPlay(*device, m_activation.settings);
    if (!device->isConnected() && !registeredConnection(device))
        co_await tearDownRoute(device);   // what a former route left behind
    const auto connection = this->connection(device);
    // The left side is the wanted visibility and the right side says hidden, so unequal values
    // mean that they agree. Wanted visible and not hidden gives true != false, and the work is
    // done; wanted visible but hidden gives true != true, and the route is established anew.
    if (connection->isConnected() && (visible && grouped) != m_activation.isDeviceHidden(device->deviceID())) {
        RLYDebugLog(1, "AirPlay connection already established");
        co_return;
    }
    co_await establishAnew(device, connection, grouped, visible, waitForActivity);
}

// Brings a route up in a fixed order: virtual device, volume recording, optional wait for audio,
// yielding to AirPlay 1, connecting, then wiring the virtual device to the route's own device.
// Subscriptions are kept with the route, so tearing it down ends them.
Async<void> RLYRouteProcessConnectionManager::establishAnew(std::shared_ptr<HDXDevice> device,
    std::shared_ptr<RLYRouteProcessConnection> connection, bool grouped, bool visible, bool waitForActivity)
{
    const auto deviceManager = HDXDeviceManager::sharedDeviceManager();
    const auto main = platform::dispatch::Queue::main();
    setConnecting(*device, true);
    const auto start = platform::dispatch::MonotonicClock::now();
    std::exception_ptr failure;
    try {
        // The virtual device comes before the connection so that there is something to play to
        // while waiting for audio. A receiver without grouped AirPlay is shown at this stage only
        // if it is the default output.
        co_await activateVAD(device, (grouped && visible) || device->isDefault(), m_activation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Whoever waits for this device's activity would otherwise go on waiting for an attempt
        // that has already failed.
        endActivityWait(device);
        std::rethrow_exception(failure);
    }

    // Held weakly so that the stored subscriptions do not keep the connection alive after its
    // route is gone.
    std::weak_ptr<RLYRouteProcessConnection> weakConnection = connection;
    // Installed ahead of the activity wait, which has no time limit, so that volume changes made
    // during it are recorded. dropFirst skips the value present at subscription, and the debounce
    // reduces a slider drag to its final value.
    keepForRoute(device, keyValuePublisher<double>(device, "volume").dropFirst().debounce(kVolumeDebounce, main).sink(
        [this, device, weakConnection](const double&) {
            auto held = weakConnection.lock();
            if (held && m_handlers.volumeBeforeConnection)
                m_handlers.volumeBeforeConnection(*this, device, held);
        }));

    // The leading colons are needed: a manager member of the same name hides the free function,
    // and the free one also starts the monitor. Passing false waits for audio, not silence.
    if (waitForActivity)
        co_await ::awaitActivity(device, false, this);

    if (grouped) {
        // The short pause gives AirPlay 1 attempts begun at the same moment time to show up in the
        // list. The longer wait happens once and is not repeated until they finish, so this block
        // adds roughly 600 ms at most.
        co_await sleep(kAP1Pause);
        bool ap1Running = false;
        for (const auto& attempting : attemptingDevices())
            ap1Running = ap1Running || !supportsGroupedAirPlay(*attempting, m_activation.settings);
        if (ap1Running) {
            RLYDebugLog(1, "Waiting for AP1 connections to be established before establishing route" + about(*device));
            co_await sleep(kAP1Wait);
        }
    }

    // Kept with the route's own subscriptions, so that its tear-down ends them
    // too: a session change after a tear-down must not bring a removed
    // receiver's virtual device back.
    const auto refresh = [this, device, deviceManager](const auto&) { startVADVisibilityRefresh(device, deviceManager, this); };
    // Both output properties are debounced for five seconds, so switching quickly between outputs
    // leads to one refresh for the output finally chosen.
    keepForRoute(device, keyValuePublisher(deviceManager, "soundEffectsDevice").debounce(kOutputDebounce, main).sink(refresh));
    keepForRoute(device, keyValuePublisher(deviceManager, "defaultOutputDevice").debounce(kOutputDebounce, main).sink(refresh));
    // Session notifications are posted to the workspace's own center, not the default one. They
    // are not debounced, so visibility follows a user switch directly.
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    keepForRoute(device, notificationPublisher(workspace, platform::appkit::WorkspaceSessionDidBecomeActiveNotification).sink(refresh));
    keepForRoute(device, notificationPublisher(workspace, platform::appkit::WorkspaceSessionDidResignActiveNotification).sink(refresh));

    RLYDebugLog(1, "Establishing AirPlay route for " + device->description());
    RLYDebugLog(0, "Starting route connection volume=" + RLYValueText(device->volume()) + " savedVolume="
            + RLYValueText(rlyLastVolume(*device)) + " isConnected=" + RLYValueText(device->isConnected()) + about(*device));
    // From here storeVolumeBeforeConnection ignores volume changes, since they may come from the
    // connection and not from the user.
    setEstablishingRoute(*device, true);

    std::shared_ptr<HDXDevice> routeDevice;
    try {
        routeDevice = co_await connection->connect();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Cancelling says nothing about the receiver, so only a real failure blocks later
        // automatic attempts.
        if (!RLYIsCancellation(failure))
            setAutoConnectionDisabled(*device, true);
        co_await tearDownRoute(device);
        co_await deactiveVAD(device, m_activation);
        co_await hopTo(MainActor::shared());
        std::rethrow_exception(failure);
    }

    RLYDebugLog(0, "Route connection returned routeDevice=" + routeDevice->description() + " routeVolume="
            + RLYValueText(routeDevice->volume()) + " mirrorVolume=" + RLYValueText(device->volume()) + " savedVolume="
            + RLYValueText(rlyLastVolume(*device)) + about(*device));
    // Cleared as soon as connect succeeds, so a virtual device update refused further down does
    // not block automatic attempts.
    setAutoConnectionDisabled(*device, false);

    const std::string uid = device->deviceUID().value_or("");
    // There is nothing to wire when the route plays through the device itself or when the host has
    // no virtual device for the UID. The block below is then skipped, but the running-route
    // subscriptions are still installed.
    std::shared_ptr<HDXVirtualDeviceConfig> config = routeDevice == device ? nullptr : m_activation.host->virtualDeviceForUID(uid);
    if (config) {
        HDXPlayer player;
        player.setRunMode(HDXRunModeWhenActive);
        // Stereo passes straight through: channel 1 to 1 and channel 2 to 2 of the route's device.
        const std::vector<HDXChannelMappingPtr> mappings {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)),
            HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))};
        player.setChannelMappings(mappings);
        player.setDeviceReference(routeDevice->reference());
        const std::vector<HDXPlayer> players {player};
        config->setPlayers(&players);
        if (auto refused = m_activation.host->updateVirtualDevice(*config); !refused.ok()) {
            // Not left running: a connected, registered route whose device plays nowhere would be orphaned.
            co_await tearDownRoute(device);
            co_await hopTo(MainActor::shared());
            throw RLYRouteError(refused.error());
        }
        // One flag shared by both volume observers and the hand-over. It starts false so that the
        // route device's initial volume cannot overwrite the user's before the hand-over has
        // finished.
        auto sync = std::make_shared<bool>(false);
        keepForRoute(device, keyValuePublisher<double>(device, "volume").sink([this, device, routeDevice, sync](const double&) {
            if (m_handlers.mirrorVolumeChanged)
                m_handlers.mirrorVolumeChanged(device, routeDevice, sync);
        }));
        // Only this direction is debounced, so that a burst of volume reports from the receiver
        // settles before it reaches the user's device.
        keepForRoute(device, keyValuePublisher<double>(routeDevice, "volume").debounce(kRouteVolumeDebounce, main).sink(
            [this, device, routeDevice, sync](const double&) {
                if (m_handlers.routeVolumeChanged)
                    m_handlers.routeVolumeChanged(device, routeDevice, sync);
            }));
        // Not awaited, because the standard hand-over runs for about twenty seconds and would hold
        // the gate that long.
        if (m_handlers.volumeHandOver)
            (void)runTask(&handOver, m_handlers.volumeHandOver, device, routeDevice, sync);
    }

    installRunningRouteSubscriptions(device, connection, visible && grouped);
    const double took = std::chrono::duration<double>(platform::dispatch::MonotonicClock::now() - start).count();
    RLYDebugLog(1, "AirPlay route established. Took " + RLYValueText(took) + "s" + about(*device));
}

// Watches an established route for the events that end or change it. The callbacks capture the
// manager as a plain pointer, so the subscriptions must not outlive it.
void RLYRouteProcessConnectionManager::installRunningRouteSubscriptions(const std::shared_ptr<HDXDevice>& device,
    const std::shared_ptr<RLYRouteProcessConnection>& connection, bool settledVisibility)
{
    const auto main = platform::dispatch::Queue::main();
    std::weak_ptr<RLYRouteProcessConnection> weakConnection = connection;
    // Reacts only to a loss of reachability after this point: the current value is dropped and
    // changes back to reachable are filtered out.
    keepForRoute(device, keyValuePublisher<bool>(device, "isReachable").dropFirst().filter([](const bool& up) { return !up; }).sink(
        [this, device](const bool&) {
            if (m_handlers.unreachable)
                m_handlers.unreachable(*this, device);
        }));
    keepForRoute(device, keyValuePublisher<bool>(device, "isConnected").debounce(kConnectionDebounce, main).sink(
        [this, device, settledVisibility](const bool& connected) { mirrorConnectionSettled(connected, device, settledVisibility); }));
    // Not debounced, so a dropped route is handled at once; removeDuplicates keeps a repeated
    // state from being handled twice.
    keepForRoute(device, connection->isConnectedPublisher().removeDuplicates().sink([this, device, weakConnection](const bool& connected) {
        if (auto held = weakConnection.lock())
            routeConnectionChanged(connected, device, held);
    }));
    keepForRoute(device, keyValuePublisher<double>(device, "volume").dropFirst().debounce(kVolumeDebounce, main).sink(
        [this, device, weakConnection](const double&) {
            if (auto held = weakConnection.lock())
                storeLastVolume("volume changed", held, device);
        }));
    // A change made in the last 300 ms before quitting is still held by the debounce above and
    // would be lost, so the volume is stored once more here.
    keepForRoute(device, notificationPublisher(platform::observation::NotificationCenter::defaultCenter(), kWillTerminate).sink(
        [this, device, weakConnection](const platform::observation::Notification&) {
            if (auto held = weakConnection.lock())
                storeLastVolume("willTerminateNotification", held, device);
        }));
}
