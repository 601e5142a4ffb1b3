// RLYRouteServiceConnection: the route connection of one receiver through its route service child: shared attempts, the 120 s wait, exit codes as errors, the service's messages.
#pragma once

// The kind of RLYRouteProcessConnection the application runs (installed by
// RLYInstallRouteServiceConnections()). It owns at most one RLYRouteProcess:
// a running one is reused, an ended one stopped and replaced. Concurrent
// connect() calls share one attempt and its result; cancelling any caller
// cancels the attempt for all, stops the service and starts the dismissal
// of the system alert the attempt may have left. A failure that is not a
// cancellation keeps the service for the next attempt. Main actor.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RLYRouteProcess.h"
#include "RLYRouteProcessConnection.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/System/AccessibilityElements.h"

class HDXDevice;

// What a connection reaches outside itself; system() is the process's own.
struct RLYRouteServiceEnvironment {
    // Activates the receiver's virtual device, hidden (activateVAD(visible: false)).
    std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXDevice>)> activateHidden;
    std::function<bool(const HDXDevice&)> isReachable;
    // Asks the network device list for a scan of this many seconds.
    std::function<void(double)> performScan;
    // The button of the system's "Could not connect to" alert for the receiver, or none.
    std::function<platform::concurrency::Async<AXUIElementRef>(std::shared_ptr<HDXDevice>)> alertButton;

    static const RLYRouteServiceEnvironment& system();
};

// The wait for the receiver, and the dismissal's first look and its limit.
inline constexpr double kRLYRouteConnectionTimeout = 120;
inline constexpr auto kRLYAlertDismissalStep = std::chrono::milliseconds(20);
inline constexpr auto kRLYAlertDismissalLimit = std::chrono::seconds(30);

class RLYRouteServiceConnection : public RLYRouteProcessConnection {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<RLYRouteServiceConnection> create(std::shared_ptr<HDXDevice> device,
        RLYRouteServiceEnvironment environment = RLYRouteServiceEnvironment::system());
    RLYRouteServiceConnection(PassKey, std::shared_ptr<HDXDevice> device, RLYRouteServiceEnvironment environment);

    platform::concurrency::Async<std::shared_ptr<HDXDevice>> connect() override;
    platform::concurrency::Async<void> invalidate() override;

    // Main actor.
    const std::shared_ptr<RLYRouteProcess>& routeProcess() const { return m_routeProcess; }
    bool hasOngoingConnect() const { return m_ongoingConnect.has_value(); }

private:
    using Attempt = platform::concurrency::Task<std::shared_ptr<HDXDevice>>;

    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> connectOf(std::shared_ptr<RLYRouteServiceConnection> self);
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> performConnect(std::shared_ptr<RLYRouteServiceConnection> self);
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> attemptFailed(std::shared_ptr<RLYRouteServiceConnection> self,
        std::shared_ptr<RLYRouteProcess> process, std::exception_ptr error);
    static platform::concurrency::Async<void> invalidateOf(std::shared_ptr<RLYRouteServiceConnection> self);
    static platform::concurrency::Async<void> serviceEnded(std::weak_ptr<RLYRouteServiceConnection> weak, int32_t exitCode);
    static platform::concurrency::Async<std::optional<std::string>> serviceSent(std::weak_ptr<RLYRouteServiceConnection> weak,
        RLYServiceToAppMessage message);
    static platform::concurrency::Async<void> dismissAlert(std::shared_ptr<RLYRouteServiceConnection> self);
    void cleanUp();
    std::exception_ptr mapped(std::exception_ptr error) const;

    const RLYRouteServiceEnvironment m_environment;
    std::shared_ptr<RLYRouteProcess> m_routeProcess;
    std::optional<Attempt> m_ongoingConnect;
};

// Makes RLYRouteProcessConnection::make() build route service connections.
void RLYInstallRouteServiceConnections();

// The carrier of `device` as an error names it: its archive (empty when the
// manager has none) and its name without this process's " [name]".
HDXDeviceCodable RLYErrorCarrier(const HDXDevice& device);
