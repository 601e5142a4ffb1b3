// RLYRouteProcessConnectionManager: the owner of every route to a network receiver: its connection, its subscriptions, its attempts and its activity waits.
#pragma once

#include <exception>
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
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Error.h"

class HDXDevice;
class HDXPropertyListener;
class RLYRouteProcessConnection;

// An error of another library (the device library's "Not connected", the
// daemon's refusal of a configuration) thrown as it came.
class RLYRouteError : public std::runtime_error {
public:
    explicit RLYRouteError(platform::Error reason) : std::runtime_error(reason.message), error(std::move(reason)) { }
    platform::Error error;
};

// Whether `error` is the cancellation error (false for none).
bool RLYIsCancellation(const std::exception_ptr& error);
// The error's own text, as a failure line shows it.
std::string RLYErrorDescription(const std::exception_ptr& error);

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

    // The handlers a running route's subscriptions call besides the manager's
    // own; a new manager has the standard ones, a test may replace them (none: nothing).
    struct RouteEventHandlers {
        // A volume change of the device while its route is not yet connected.
        std::function<void(RLYRouteProcessConnectionManager&, std::shared_ptr<HDXDevice> device,
            std::shared_ptr<RLYRouteProcessConnection> connection)> volumeBeforeConnection;
        // The two directions of the volume sync and the hand-over that turns it on (`sync`).
        std::function<void(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)>
            mirrorVolumeChanged;
        std::function<void(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync)>
            routeVolumeChanged;
        std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice,
            std::shared_ptr<bool> sync)> volumeHandOver;
        // The device became unreachable while its route runs.
        std::function<void(RLYRouteProcessConnectionManager&, std::shared_ptr<HDXDevice> device)> unreachable;
    };

    // A wait for a device's audio (or its silence) that every caller shares.
    class ActivityWait {
    public:
        explicit ActivityWait(platform::concurrency::Task<void> task) : task(std::move(task)) { }
        const platform::concurrency::Task<void> task;
        bool endRequested = false;
    };

    // What the recovery reads of the audio daemon and the HAL.
    struct RecoverySources {
        std::function<bool()> daemonConnected;
        std::function<int32_t()> daemonProcessID;   // -1 while not connected
        std::function<AudioObjectID()> defaultOutputDeviceID;
        // The process's daemon client and the HAL's default output.
        static RecoverySources system();
    };

    static constexpr auto kActivityPollPause = std::chrono::milliseconds(250);
    static constexpr auto kDaemonCheckPause = std::chrono::seconds(1);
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
    // None: the manager's own (below). A new manager reconnects a dropped route as the handlers do.
    EstablishRoute setEstablishRoute(EstablishRoute establish);
    RouteDropped setRouteDropped(RouteDropped dropped);
    void setRouteEventHandlers(RouteEventHandlers handlers);
    // Whether a receiver can be reached now; the device's "isReachable" unless a test says.
    void setReachability(std::function<bool(const HDXDevice&)> reachable);
    // The device list's second look at a receiver after its route dropped; the
    // reachability above unless a test says.
    platform::concurrency::Async<bool> confirmReachable(std::shared_ptr<HDXDevice> device);
    void setConfirmReachable(std::function<platform::concurrency::Async<bool>(std::shared_ptr<HDXDevice>)> confirm);

    // The one attempt from the request to a running route. Returns when the
    // route is up, was up as asked, or an automatic request was refused for
    // a device whose automatic connection is off; otherwise throws. Waits,
    // cancellably and without limit, until the receiver is reachable and no
    // other establishment of it runs. Every subscription it installs is the
    // route's, so a tear-down ends them all; a refused re-pointing of the
    // virtual device tears the route down before its error goes on.
    platform::concurrency::Async<void> establishRouteNow(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
        bool waitForActivity, bool allowAutomaticRetry);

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

    // Recovery across sleep, wake and restarts of the daemon or the HAL. The
    // observers (sleep, wake, the daemon's status, the HAL's service restart)
    // are installed when the manager is made and reach it weakly. A sleep
    // invalidates every registered connection one after the other, keeping
    // the registrations; a wake abandons a pending reconnection and tears
    // down and establishes every registered route again, all at once. A
    // daemon back under a process id (or a HAL restart, while there is a
    // default output) schedules one reconnection per process id: after 1 s,
    // and while the daemon is away 1 s at a time, every route is torn down
    // and established again with its volume persisted and restored. A
    // reconnection acts, and clears the shared fields, only while its
    // generation and process id are still current.
    void setRecoverySources(RecoverySources sources);
    void handleWillSleep();
    void handleDidWake();
    void handleAudiodStatusChange();
    void scheduleReconnection();
    uint64_t reconnectionGeneration() const { return m_reconnectionGeneration; }
    int32_t reconnectionAudiodProcessID() const { return m_reconnectionAudiodProcessID; }
    bool reconnectionPending() const { return m_reconnectionTask.has_value(); }
    std::optional<platform::concurrency::Task<void>> sleepWakeTask() const { return m_sleepWakeTask; }
    std::optional<platform::concurrency::Task<void>> reconnectionTask() const { return m_reconnectionTask; }

    bool isAttempting(const std::shared_ptr<HDXDevice>& device) const;
    std::vector<std::shared_ptr<HDXDevice>> attemptingDevices() const;
    std::optional<platform::dispatch::TimePoint> lastAP1ConnectionAttempt() const { return m_lastAP1ConnectionAttempt; }

private:
    struct RecoveryItem;
    void setupObservers();
    void abandonReconnection();
    static platform::concurrency::Async<void> sleepBody(RLYRouteProcessConnectionManager* manager);
    static platform::concurrency::Async<void> wakeBody(RLYRouteProcessConnectionManager* manager);
    static platform::concurrency::Async<void> reestablishAfterWake(RecoveryItem item);
    static platform::concurrency::Async<void> reconnectActiveRoutes(std::weak_ptr<RLYRouteProcessConnectionManager*> alive,
        uint64_t generation, int32_t audiodProcessID);
    static platform::concurrency::Async<void> reconnectRoute(RecoveryItem item);
    static void cleanUpReconnection(const std::weak_ptr<RLYRouteProcessConnectionManager*>& alive, uint64_t generation);
    bool daemonStillServes(uint64_t generation, int32_t audiodProcessID) const;
    std::vector<RecoveryItem> recoveryItems(uint64_t generation, int32_t audiodProcessID);

    platform::concurrency::Async<void> establishHoldingTheGate(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
        bool waitForActivity, bool allowAutomaticRetry);
    platform::concurrency::Async<void> establishAnew(std::shared_ptr<HDXDevice> device, std::shared_ptr<RLYRouteProcessConnection> connection,
        bool grouped, bool visible, bool waitForActivity);
    void installRunningRouteSubscriptions(const std::shared_ptr<HDXDevice>& device,
        const std::shared_ptr<RLYRouteProcessConnection>& connection, bool settledVisibility);
    bool reachable(const HDXDevice& device) const;
    static platform::concurrency::Async<void> pollActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence);
    void dropActivityWaitIfStill(const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<ActivityWait>& wait);

    const RLYActivationEnvironment m_activation;
    EstablishRoute m_establishRoute;
    RouteDropped m_routeDropped;
    RouteEventHandlers m_handlers;
    std::function<bool(const HDXDevice&)> m_reachable;
    std::function<platform::concurrency::Async<bool>(std::shared_ptr<HDXDevice>)> m_confirmReachable;

    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<RLYRouteProcessConnection>> m_deviceConnections;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::map<std::shared_ptr<HDXDevice>, std::vector<platform::combine::AnyCancellable>> m_deviceCancellable;
    std::set<std::shared_ptr<HDXDevice>> m_activeConnectionAttempts;
    std::optional<platform::dispatch::TimePoint> m_lastAP1ConnectionAttempt;
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<ActivityWait>> m_activityWaits;

    RecoverySources m_recovery;
    std::shared_ptr<HDXPropertyListener> m_listener;
    std::optional<platform::concurrency::Task<void>> m_sleepWakeTask;
    std::optional<platform::concurrency::Task<void>> m_reconnectionTask;
    uint64_t m_reconnectionGeneration = 0;
    int32_t m_reconnectionAudiodProcessID = -1;
    // What observers and the reconnection task hold: gone with the manager.
    std::shared_ptr<RLYRouteProcessConnectionManager*> m_alive;
};
