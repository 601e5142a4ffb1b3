// RLYRouteProcessConnectionManager: the owner of every route to a network receiver: its connection, its subscriptions, its attempts and its activity waits.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "RLYVirtualDeviceActivation.h"

#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Error.h"

class HDXDevice;
class RLYRouteProcessConnection;

// An error of another library (the device library's "Not connected", the
// daemon's refusal of a configuration) thrown as it came.
class RLYRouteError : public std::runtime_error {
public:
    explicit RLYRouteError(platform::Error reason) : std::runtime_error(reason.message), error(std::move(reason)) { }
    platform::Error error;
};

// Everything here is main-thread state: the operations, the handlers and the
// tasks it starts run there, and a call from another thread stops the
// process. Only the activity poll runs elsewhere; it reads the device's
// activity on the main actor.
class RLYRouteProcessConnectionManager {
public:
    // One attempt to bring a device's route up, as route establishment does it.
    using EstablishRoute = std::function<platform::concurrency::Async<void>(RLYRouteProcessConnectionManager& manager,
        std::shared_ptr<HDXDevice> device, bool userDriven, bool visible, bool waitForActivity, bool allowAutomaticRetry)>;
    // What runs when a registered route drops outside an attempt.
    using RouteDropped = std::function<platform::concurrency::Async<void>(RLYRouteProcessConnectionManager& manager,
        std::shared_ptr<RLYRouteProcessConnection> connection, std::shared_ptr<HDXDevice> device)>;

    // A wait for a device's audio (or its silence) that every caller shares.
    class ActivityWait {
    public:
        explicit ActivityWait(platform::concurrency::Task<void> task) : task(std::move(task)) { }
        const platform::concurrency::Task<void> task;
        bool endRequested = false;
    };

    static constexpr auto kActivityPollPause = std::chrono::milliseconds(250);
    static constexpr double ap1ReconnectWindow = 3.0;
    static constexpr double kVolumeTolerance = 0.01;

    // The process's, over the process's daemon, device manager and monitors; made on first use, never released.
    static RLYRouteProcessConnectionManager& shared();
    explicit RLYRouteProcessConnectionManager(RLYActivationEnvironment activation);
    ~RLYRouteProcessConnectionManager();
    RLYRouteProcessConnectionManager(const RLYRouteProcessConnectionManager&) = delete;
    RLYRouteProcessConnectionManager& operator=(const RLYRouteProcessConnectionManager&) = delete;

    // How its activations reach the daemon, the system and the monitors.
    const RLYActivationEnvironment& activation() const { return m_activation; }

    // The registered connection, else a live one taken up again (never a
    // second route service for one receiver), else a new one; registered.
    std::shared_ptr<RLYRouteProcessConnection> connection(const std::shared_ptr<HDXDevice>& device);
    std::shared_ptr<RLYRouteProcessConnection> registeredConnection(const std::shared_ptr<HDXDevice>& device) const;

    // Returns once audio is active on the device (inactive, with
    // `waitForSilence`), polled every 250 ms without limit. A wait in
    // progress is joined whatever it waits for. The creator's cancellation
    // cancels the wait for every caller; a joiner's cancellation changes
    // nothing. A wait ended by request returns normally to all; a device not
    // connected when the poll starts fails it with "Not connected".
    platform::concurrency::Async<void> awaitActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence);
    // Ends the device's pending wait, if any, so that its callers return normally.
    void endActivityWait(const std::shared_ptr<HDXDevice>& device);
    // Returns once the device's pending wait, if any, has ended, and drops it.
    platform::concurrency::Async<void> waitForActivityWaitToEnd(std::shared_ptr<HDXDevice> device);
    std::shared_ptr<ActivityWait> pendingActivityWait(const std::shared_ptr<HDXDevice>& device) const;

    // Cancels the route's subscriptions (before anything else, so the
    // tear-down reports no drop), invalidates and drops its connection,
    // clears `connecting` and `activating`, ends its activity wait and waits
    // for it, and clears `establishingRoute`. Never fails.
    platform::concurrency::Async<void> tearDownRoute(std::shared_ptr<HDXDevice> device);

    // One attempt; what it does is the installed establishment's.
    platform::concurrency::Async<void> establishRoute(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
        bool waitForActivity, bool allowAutomaticRetry);
    EstablishRoute setEstablishRoute(EstablishRoute establish);
    RouteDropped setRouteDropped(RouteDropped dropped);

    // An attempt's bookkeeping around establishRoute, as the device's entry
    // point and the recovery paths wrap it: entered in the attempts, the
    // device's `connecting` set unless its registered connection is up; on
    // a failure the virtual device is removed before the attempt finishes
    // and the error goes on.
    void beginConnectionAttempt(const std::shared_ptr<HDXDevice>& device);
    platform::concurrency::Async<void> runConnectionAttempt(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
        bool waitForActivity, bool allowAutomaticRetry);
    // Ends an attempt: when the device has no grouped support the time is
    // kept, the device leaves the attempts, its activity wait is ended and
    // `connecting` and `activating` are cleared.
    void finishConnectionAttempt(const std::shared_ptr<HDXDevice>& device);

    // The handlers of a running route's subscriptions.
    void mirrorConnectionSettled(bool connected, const std::shared_ptr<HDXDevice>& device, bool visible);
    void routeConnectionChanged(bool connected, const std::shared_ptr<HDXDevice>& device,
        const std::shared_ptr<RLYRouteProcessConnection>& connection);
    void storeLastVolume(const std::string& reason, const std::shared_ptr<RLYRouteProcessConnection>& connection,
        const std::shared_ptr<HDXDevice>& device);

    // The route's subscriptions, cancelled by its tear-down.
    void keepForRoute(const std::shared_ptr<HDXDevice>& device, platform::combine::AnyCancellable subscription);
    size_t routeSubscriptionCount(const std::shared_ptr<HDXDevice>& device) const;
    // Subscriptions as long-lived as the manager.
    void keep(platform::combine::AnyCancellable subscription);

    bool isAttempting(const std::shared_ptr<HDXDevice>& device) const;
    std::vector<std::shared_ptr<HDXDevice>> attemptingDevices() const;
    std::optional<platform::dispatch::TimePoint> lastAP1ConnectionAttempt() const { return m_lastAP1ConnectionAttempt; }

private:
    static platform::concurrency::Async<void> pollActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence);
    void dropActivityWaitIfStill(const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<ActivityWait>& wait);

    const RLYActivationEnvironment m_activation;
    EstablishRoute m_establishRoute;
    RouteDropped m_routeDropped;

    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<RLYRouteProcessConnection>> m_deviceConnections;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::map<std::shared_ptr<HDXDevice>, std::vector<platform::combine::AnyCancellable>> m_deviceCancellable;
    std::set<std::shared_ptr<HDXDevice>> m_activeConnectionAttempts;
    std::optional<platform::dispatch::TimePoint> m_lastAP1ConnectionAttempt;
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<ActivityWait>> m_activityWaits;
};
