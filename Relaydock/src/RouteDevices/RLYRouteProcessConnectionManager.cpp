/*
 * Runs the life of each device's route on the main thread: connection attempts, waits for audio
 * activity, volume restore, reaction to drops and tear-down. runConnectionAttempt() lists the
 * device as attempting, goes through establishRoute(), and clears the state again whether that
 * succeeds or fails. Subscriptions report changes to mirrorConnectionSettled() and
 * routeConnectionChanged(), which start tasks of their own instead of blocking the publisher. The
 * maps and sets have no lock, so coroutines hop back to the main actor before touching them, and
 * an entry may have changed across any suspension. tearDownRoute() undoes a route in a fixed
 * order: subscriptions, connection, flags, then the activity wait.
 */
#include "RLYRouteProcessConnectionManager.h"

#include "RLYDebugLog.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "RLYRouteEventHandlers.h"
#include "RLYRouteProcessConnection.h"
#include "RLYValueText.h"

#include "HDXDevice.h"
#include "HDXError.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

#include <cmath>
#include <exception>

using namespace platform::concurrency;

namespace {

void requireMainThread()
{
    // The maps, sets and device flags here are ordered by the main thread alone.
    platform::check(platform::dispatch::isMainThread(), "the route manager is used on the main thread only");
}

// Gives withTaskCancellationHandler() an operation to run; the task's result or error passes
// straight through.
Async<void> awaitWait(Task<void> task)
{
    co_await task;
}

// The bracketed device at the end of a line about it.
std::string about(const HDXDevice& device)
{
    return " [" + device.description() + "]";
}

Async<void> reactivate(std::shared_ptr<HDXDevice> device, bool visible, RLYRouteProcessConnectionManager* manager)
{
    co_await hopTo(MainActor::shared());
    try {
        co_await activateVAD(device, visible, manager->activation());
    } catch (...) {
        // Its caller is a subscription: nobody to tell.
    }
}

// The handler is taken by value so that it lives in this coroutine's frame while it is suspended,
// even if setRouteDropped() installs another one meanwhile.
Async<void> afterRouteDrop(RLYRouteProcessConnectionManager::RouteDropped dropped, RLYRouteProcessConnectionManager* manager,
    std::shared_ptr<RLYRouteProcessConnection> connection, std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    co_await dropped(*manager, std::move(connection), std::move(device));
}

} // namespace

// Rethrowing is the standard way to learn the type behind an exception_ptr. Null means no error
// and gives false.
bool RLYIsCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The pointer must hold an exception: unlike RLYIsCancellation(), this does not test for null
// first.
std::string RLYErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

RLYRouteProcessConnectionManager& RLYRouteProcessConnectionManager::shared()
{
    // Made on the first call and not destroyed at exit, so tasks that still hold its address stay
    // valid.
    static auto* manager = new RLYRouteProcessConnectionManager(RLYActivationEnvironment::system());
    return *manager;
}

RLYRouteProcessConnectionManager::RLYRouteProcessConnectionManager(RLYActivationEnvironment activation)
    : m_activation(std::move(activation))
    , m_routeDropped(&reconnectAfterRouteDrop)
    , m_handlers(RLYStandardRouteEventHandlers())
    , m_recovery(RecoverySources::system())
    , m_alive(std::make_shared<RLYRouteProcessConnectionManager*>(this))
{
    // Comes last, when the handlers, recovery sources and alive token that observers may use are
    // all in place.
    setupObservers();
}

RLYRouteProcessConnectionManager::~RLYRouteProcessConnectionManager()
{
    // The token goes first, so that weak references to it expire before cancelling tasks and
    // subscriptions can run other code.
    m_alive.reset();
    if (m_reconnectionTask)
        m_reconnectionTask->cancel();
    if (m_sleepWakeTask)
        m_sleepWakeTask->cancel();
    for (const auto& subscription : m_cancellable)
        subscription.cancel();
    for (const auto& [device, subscriptions] : m_deviceCancellable)
        for (const auto& subscription : subscriptions)
            subscription.cancel();
}

std::shared_ptr<RLYRouteProcessConnection> RLYRouteProcessConnectionManager::connection(const std::shared_ptr<HDXDevice>& device)
{
    requireMainThread();
    // A registered connection wins, then one alive in the process-wide table, and only then is a
    // new one made. Whichever is found gets registered, so later calls return the same link until
    // tearDownRoute() erases it.
    if (auto registered = registeredConnection(device))
        return registered;
    auto connection = RLYRouteProcessConnection::liveConnection(device);
    if (!connection)
        connection = RLYRouteProcessConnection::make(device);
    m_deviceConnections[device] = connection;
    return connection;
}

std::shared_ptr<RLYRouteProcessConnection> RLYRouteProcessConnectionManager::registeredConnection(
    const std::shared_ptr<HDXDevice>& device) const
{
    requireMainThread();
    auto found = m_deviceConnections.find(device);
    return found == m_deviceConnections.end() ? nullptr : found->second;
}

// Returns at the first reading that matches and throws when the device is not connected at the
// start or the task is cancelled. One silent reading is enough to count as silence; no minimum
// length is asked for.
Async<void> RLYRouteProcessConnectionManager::pollActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence)
{
    if (!device->isConnected())
        throw RLYRouteError(hdx_errorWithString("Not connected"));
    RLYDebugLog(0, device->description() + " waiting for activity... waitForSilence:" + RLYValueText(waitForSilence));
    for (;;) {
        checkCancellation();
        // The flag is the main thread's: read there, then off it again for the pause.
        co_await hopTo(MainActor::shared());
        const bool active = isAudioActive(*device);
        co_await hopToGlobal();
        // The two differ exactly when the wait is over: active true with waitForSilence false is
        // activity, active false with waitForSilence true is silence. Equal values mean another
        // pause.
        if (active != waitForSilence) {
            RLYDebugLog(0, device->description() + " " + (waitForSilence ? "silence" : "activity") + " detected");
            co_return;
        }
        co_await sleep(kActivityPollPause);
    }
}

// Shares one poll per device among all its waiters. A caller that finds a wait pending joins it,
// and its own waitForSilence is then not used. A normal return does not prove that audio was
// heard, because endActivityWait() also ends the wait without an error.
Async<void> RLYRouteProcessConnectionManager::awaitActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence)
{
    co_await hopTo(MainActor::shared());
    requireMainThread();
    // No suspension lies between this lookup and the insertion below, so two callers cannot both
    // become the creator.
    std::shared_ptr<ActivityWait> wait = pendingActivityWait(device);
    const bool creator = !wait;
    if (creator) {
        setAwaitingActivity(*device, true);
        wait = std::make_shared<ActivityWait>(runDetached(&RLYRouteProcessConnectionManager::pollActivity, device, waitForSilence));
        m_activityWaits[device] = wait;
    }

    std::exception_ptr failure;
    try {
        // Only the creator's cancellation reaches the shared poll.
        std::function<void()> onCancel = [] { };
        if (creator)
            onCancel = [task = wait->task] { task.cancel(); };
        co_await withTaskCancellationHandler(&awaitWait, std::move(onCancel), wait->task);
    } catch (...) {
        // Kept for later, since co_await is not allowed inside a catch block and the clean-up
        // needs the main actor.
        failure = std::current_exception();
    }
    co_await hopTo(MainActor::shared());
    // Every waiter comes through here; the first one removes the entry and the others find nothing
    // left to do.
    dropActivityWaitIfStill(device, wait);
    // A cancellation asked for by endActivityWait() counts as a normal end. Other errors, such as
    // "Not connected", still reach the caller, and so does a cancellation nobody requested that
    // way.
    if (failure && !(wait->endRequested && RLYIsCancellation(failure)))
        std::rethrow_exception(failure);
}

void RLYRouteProcessConnectionManager::endActivityWait(const std::shared_ptr<HDXDevice>& device)
{
    if (auto wait = pendingActivityWait(device)) {
        // Set before the cancel, so a waiter that wakes up already sees why its task ended. The
        // entry itself stays until a waiter or waitForActivityWaitToEnd() drops it.
        wait->endRequested = true;
        wait->task.cancel();
    }
}

Async<void> RLYRouteProcessConnectionManager::waitForActivityWaitToEnd(std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    auto wait = pendingActivityWait(device);
    if (!wait)
        co_return;
    try {
        co_await wait->task;
    } catch (...) {
        // Whatever ended it, it has ended.
    }
    co_await hopTo(MainActor::shared());
    dropActivityWaitIfStill(device, wait);
}

std::shared_ptr<RLYRouteProcessConnectionManager::ActivityWait> RLYRouteProcessConnectionManager::pendingActivityWait(
    const std::shared_ptr<HDXDevice>& device) const
{
    requireMainThread();
    auto found = m_activityWaits.find(device);
    return found == m_activityWaits.end() ? nullptr : found->second;
}

void RLYRouteProcessConnectionManager::dropActivityWaitIfStill(const std::shared_ptr<HDXDevice>& device,
    const std::shared_ptr<ActivityWait>& wait)
{
    requireMainThread();
    // A newer wait of the device is someone else's to drop.
    auto found = m_activityWaits.find(device);
    if (found == m_activityWaits.end() || found->second != wait)
        return;
    m_activityWaits.erase(found);
    // The flag falls only together with the entry, so it stays up while a newer wait is pending.
    setAwaitingActivity(*device, false);
}

Async<void> RLYRouteProcessConnectionManager::tearDownRoute(std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    requireMainThread();
    // First, so the connection's own end below reaches no handler of this route.
    if (auto found = m_deviceCancellable.find(device); found != m_deviceCancellable.end()) {
        // Moved out of the map before cancelling, so that code run by a cancellation cannot
        // disturb the list being walked.
        auto subscriptions = std::move(found->second);
        m_deviceCancellable.erase(found);
        for (const auto& subscription : subscriptions)
            subscription.cancel();
    }
    // The local pointer keeps the connection alive while its route service stops.
    if (auto connection = registeredConnection(device))
        co_await connection->invalidate();
    // Erased only after the service has stopped; until then connection() returns the ending link
    // and does not start a second one beside it.
    m_deviceConnections.erase(device);
    setConnecting(*device, false);
    setActivating(*device, false);
    endActivityWait(device);
    // The flag below is cleared only once the poll is over. Until then storeLastVolume() keeps
    // skipping a device whose route was being established.
    co_await waitForActivityWaitToEnd(device);
    setEstablishingRoute(*device, false);
}

// The single way into establishing a route: an installed replacement takes over completely,
// otherwise establishRouteNow() does the work.
Async<void> RLYRouteProcessConnectionManager::establishRoute(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
    bool waitForActivity, bool allowAutomaticRetry)
{
    co_await hopTo(MainActor::shared());
    if (m_establishRoute)
        co_await m_establishRoute(*this, std::move(device), userDriven, visible, waitForActivity, allowAutomaticRetry);
    else
        co_await establishRouteNow(std::move(device), userDriven, visible, waitForActivity, allowAutomaticRetry);
}

// Returns the previous replacement so that the caller can put it back; an empty function brings
// establishRouteNow() back into use.
RLYRouteProcessConnectionManager::EstablishRoute RLYRouteProcessConnectionManager::setEstablishRoute(EstablishRoute establish)
{
    requireMainThread();
    return std::exchange(m_establishRoute, std::move(establish));
}

// With an empty handler, routeConnectionChanged() ignores drops.
RLYRouteProcessConnectionManager::RouteDropped RLYRouteProcessConnectionManager::setRouteDropped(RouteDropped dropped)
{
    requireMainThread();
    return std::exchange(m_routeDropped, std::move(dropped));
}

void RLYRouteProcessConnectionManager::setRouteEventHandlers(RouteEventHandlers handlers)
{
    requireMainThread();
    m_handlers = std::move(handlers);
}

void RLYRouteProcessConnectionManager::setReachability(std::function<bool(const HDXDevice&)> reachable)
{
    requireMainThread();
    m_reachable = std::move(reachable);
}

void RLYRouteProcessConnectionManager::setConfirmReachable(std::function<Async<bool>(std::shared_ptr<HDXDevice>)> confirm)
{
    requireMainThread();
    m_confirmReachable = std::move(confirm);
}

// Without an installed confirmation the answer is the immediate one from reachable().
Async<bool> RLYRouteProcessConnectionManager::confirmReachable(std::shared_ptr<HDXDevice> device)
{
    co_await hopTo(MainActor::shared());
    if (m_confirmReachable)
        co_return co_await m_confirmReachable(std::move(device));
    co_return reachable(*device);
}

bool RLYRouteProcessConnectionManager::reachable(const HDXDevice& device) const
{
    if (m_reachable)
        return m_reachable(device);
    const platform::observation::AnyValue value = device.valueForKey("isReachable");
    // A missing value or one that is not a bool gives null here and counts as unreachable.
    const bool* reachable = value.get<bool>();
    return reachable && *reachable;
}

void RLYRouteProcessConnectionManager::beginConnectionAttempt(const std::shared_ptr<HDXDevice>& device)
{
    requireMainThread();
    // Done before the early return, because this set is what makes routeConnectionChanged() leave
    // drops to the running attempt. It holds a device once, so a single finishConnectionAttempt()
    // removes it however often an attempt was begun.
    m_activeConnectionAttempts.insert(device);
    if (connecting(*device))
        return;
    const auto registered = registeredConnection(device);
    // A device whose link is already up is not shown as connecting: with a registered, connected
    // link the flag stays false, otherwise it becomes true.
    setConnecting(*device, !(registered && registered->isConnected()));
}

// Wraps establishRoute() so that the attempt's flags are cleared on failure as well as success.
// The error is held back until the clean-up is done and then passed on unchanged.
Async<void> RLYRouteProcessConnectionManager::runConnectionAttempt(std::shared_ptr<HDXDevice> device, bool userDriven,
    bool visible, bool waitForActivity, bool allowAutomaticRetry)
{
    co_await hopTo(MainActor::shared());
    beginConnectionAttempt(device);
    std::exception_ptr failure;
    try {
        co_await establishRoute(device, userDriven, visible, waitForActivity, allowAutomaticRetry);
    } catch (...) {
        failure = std::current_exception();
    }
    // The virtual device goes while the device is still listed as attempting, so a drop reported
    // meanwhile does not start a reconnection next to this failure.
    if (failure)
        co_await deactiveVAD(device, m_activation);
    co_await hopTo(MainActor::shared());
    finishConnectionAttempt(device);
    if (failure)
        std::rethrow_exception(failure);
}

void RLYRouteProcessConnectionManager::finishConnectionAttempt(const std::shared_ptr<HDXDevice>& device)
{
    requireMainThread();
    // One time shared by all devices without grouped AirPlay, taken after failed attempts too. The
    // monotonic clock keeps later comparisons free of changes to the wall clock.
    if (!supportsGroupedAirPlay(*device))
        m_lastAP1ConnectionAttempt = platform::dispatch::MonotonicClock::now();
    m_activeConnectionAttempts.erase(device);
    // Only requests the end, since this method cannot suspend; the waiters drop the entry when
    // they wake.
    endActivityWait(device);
    setConnecting(*device, false);
    setActivating(*device, false);
}

void RLYRouteProcessConnectionManager::mirrorConnectionSettled(bool connected, const std::shared_ptr<HDXDevice>& device, bool visible)
{
    requireMainThread();
    // Read before the establishing flag falls, because from then on storeLastVolume() may replace
    // the saved value with the current one.
    const std::optional<double> saved = rlyLastVolume(*device);
    const double current = device->volume();
    RLYDebugLog(0, "Mirror connection settled connected=" + RLYValueText(connected) + " volume=" + RLYValueText(current)
            + " savedVolume=" + RLYValueText(saved) + " establishingRoute=" + RLYValueText(establishingRoute(*device))
            + about(*device));
    setEstablishingRoute(*device, false);

    if (device->isConnected() && saved) {
        // With 0.2 saved and 0.21 current, the difference times a billion rounds to 10000000,
        // equal to the scaled tolerance, so the saved volume is applied. With 0.205 current it is
        // 5000000 and the volume stays as it is.
        const double difference = std::fabs(current - *saved);
        RLYDebugLog(0, "Considering volume restore: current=" + RLYValueText(current) + ", saved=" + RLYValueText(*saved)
                + ", difference=" + RLYValueText(difference) + about(*device));
        // Compared to a billionth: 0.21 − 0.2 is a little below 0.01 in binary, yet a step of one hundredth.
        if (std::round(difference * 1e9) >= std::round(kVolumeTolerance * 1e9)) {
            RLYDebugLog(1, "Applying stored volume=" + RLYValueText(*saved) + " over current=" + RLYValueText(current) + about(*device));
            (void)device->setVolume(*saved);
            RLYDebugLog(0, "Stored volume apply issued; resulting volume=" + RLYValueText(device->volume()) + about(*device));
        } else {
            RLYDebugLog(0, "Stored volume already matches current volume=" + RLYValueText(current) + about(*device));
        }
    } else {
        RLYDebugLog(0, "No stored volume available for restore" + about(*device));
    }

    // A route that was torn down is no longer registered, so its virtual device is not brought
    // back here.
    if (!connected && registeredConnection(device)) {
        RLYDebugLog(0, device->description() + " connection status changed to disconnected. Reactivating VAD visible="
                + RLYValueText(visible));
        // The virtual device left the system while its route is registered: bring it back.
        (void)runTask(&reactivate, device, visible, this);
    }
}

// Starts the drop handler only for a registered route with no attempt running. The publisher also
// sends its current value on subscription, so a false during an attempt need not be a drop, and
// the attempt deals with its own failures.
void RLYRouteProcessConnectionManager::routeConnectionChanged(bool connected, const std::shared_ptr<HDXDevice>& device,
    const std::shared_ptr<RLYRouteProcessConnection>& connection)
{
    requireMainThread();
    if (connected || m_activeConnectionAttempts.count(device) || !registeredConnection(device))
        return;
    if (m_routeDropped)
        (void)runTask(&afterRouteDrop, m_routeDropped, this, connection, device);
}

// Saves the volume only while the link and the device are both connected and the route is settled.
// A level read during establishment could be a passing one and would overwrite the value that
// mirrorConnectionSettled() restores.
void RLYRouteProcessConnectionManager::storeLastVolume(const std::string& reason,
    const std::shared_ptr<RLYRouteProcessConnection>& connection, const std::shared_ptr<HDXDevice>& device)
{
    requireMainThread();
    if (!connection->isConnected())
        return;
    if (!device->isConnected()) {
        RLYDebugLog(0, "Skipping last-volume store: device is not connected reason=" + reason + about(*device));
        return;
    }
    const double current = device->volume();
    if (establishingRoute(*device)) {
        RLYDebugLog(0, "Skipping last-volume store: route is still establishing volume=" + RLYValueText(current) + " reason="
                + reason + about(*device));
        return;
    }
    RLYDebugLog(0, "Storing last volume:" + RLYValueText(current) + " reason:" + reason + about(*device));
    setRlyLastVolume(*device, current);
}

// Subscriptions kept here live until tearDownRoute() cancels them; the first one for a device
// creates its list.
void RLYRouteProcessConnectionManager::keepForRoute(const std::shared_ptr<HDXDevice>& device,
    platform::combine::AnyCancellable subscription)
{
    requireMainThread();
    m_deviceCancellable[device].push_back(std::move(subscription));
}

size_t RLYRouteProcessConnectionManager::routeSubscriptionCount(const std::shared_ptr<HDXDevice>& device) const
{
    requireMainThread();
    auto found = m_deviceCancellable.find(device);
    return found == m_deviceCancellable.end() ? 0 : found->second.size();
}

// For subscriptions that belong to no single route: tear-down leaves them alone and the destructor
// cancels them.
void RLYRouteProcessConnectionManager::keep(platform::combine::AnyCancellable subscription)
{
    requireMainThread();
    m_cancellable.push_back(std::move(subscription));
}

bool RLYRouteProcessConnectionManager::isAttempting(const std::shared_ptr<HDXDevice>& device) const
{
    requireMainThread();
    return m_activeConnectionAttempts.count(device) != 0;
}

std::vector<std::shared_ptr<HDXDevice>> RLYRouteProcessConnectionManager::attemptingDevices() const
{
    requireMainThread();
    // A copy, so the caller can begin or finish attempts while walking through it.
    return {m_activeConnectionAttempts.begin(), m_activeConnectionAttempts.end()};
}
