// RLYRouteProcessConnection: the application's link to the route-service process of one network receiver, as the route manager holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Combine/Published.h"
#include "platform/Combine/Publisher.h"
#include "platform/Concurrency/Async.h"

class HDXDevice;

// The kind of link (the route-service process and its ports, or a test's
// script) lives in a subclass, made by the process's factory. This base
// keeps what every kind shares: the device, the table of live connections,
// the published connected state and the last exit code, written in the
// order the route manager's observers rely on.
//
// connect(), invalidate() and the connected state belong to the main actor.
// The table may be read and changed from any thread (a connection may be
// released anywhere).
class RLYRouteProcessConnection : public std::enable_shared_from_this<RLYRouteProcessConnection> {
public:
    using Factory = std::function<std::shared_ptr<RLYRouteProcessConnection>(std::shared_ptr<HDXDevice>)>;

    // A new connection for `device` of the kind the factory makes, entered in
    // the table under its device (replacing an earlier entry). Without a
    // factory the process stops: nothing could reach a route service.
    static std::shared_ptr<RLYRouteProcessConnection> make(std::shared_ptr<HDXDevice> device);
    // Which kind make() builds; returns the previous factory. Installed once
    // at start-up (the real link) or by a test (its script).
    static Factory setFactory(Factory factory);
    // The live connection entered for this device object, if one is still
    // alive; the device is held by the table as long as the entry is.
    static std::shared_ptr<RLYRouteProcessConnection> liveConnection(const std::shared_ptr<HDXDevice>& device);

    virtual ~RLYRouteProcessConnection();
    RLYRouteProcessConnection(const RLYRouteProcessConnection&) = delete;
    RLYRouteProcessConnection& operator=(const RLYRouteProcessConnection&) = delete;

    const std::shared_ptr<HDXDevice> device;

    // Launches the route service (or reuses a running one) and returns, once
    // it reports the receiver connected, the device it connected (the route
    // device). Throws CancellationError when the calling task is or becomes
    // cancelled, and after invalidate(); otherwise the route-process or
    // receiver-connection error. Main actor.
    virtual platform::concurrency::Async<std::shared_ptr<HDXDevice>> connect() = 0;
    // Ends the connection for good: leaves the table, publishes false, cancels
    // a connect in progress, and returns once its route service has stopped.
    // Never fails. Main actor.
    virtual platform::concurrency::Async<void> invalidate() = 0;

    // True while the route service reports its receiver connected.
    bool isConnected() const { return m_isConnected.get(); }
    // The current value at once, then every assignment (an unchanged one too).
    platform::combine::Publisher<bool> isConnectedPublisher() const { return m_isConnected.publisher(); }
    // The exit status of the last route service that ended while linked.
    std::optional<int32_t> lastDisconnectExitCode() const { return m_lastDisconnectExitCode; }

protected:
    explicit RLYRouteProcessConnection(std::shared_ptr<HDXDevice> device);

    // What a kind of link reports, in the orders its observers rely on:
    // a completed connection clears the exit code, then publishes true;
    // the route service's end stores its exit status, then publishes false;
    // the service's own report that the receiver went away clears the exit
    // code, then publishes false.
    void didConnect();
    void routeServiceEnded(int32_t exitCode);
    void receiverWasDisconnected();
    // invalidate()'s bookkeeping: out of the table, then false published.
    void markInvalidated();
    bool isInvalidated() const { return m_invalidated; }

    // Plain writes, for a kind of link that needs another order.
    void setConnected(bool connected) { m_isConnected.set(connected); }
    void setLastDisconnectExitCode(std::optional<int32_t> code) { m_lastDisconnectExitCode = code; }

private:
    void enterInTable();
    void leaveTable();

    platform::combine::Published<bool> m_isConnected {false};
    std::optional<int32_t> m_lastDisconnectExitCode;
    bool m_invalidated = false;
};
