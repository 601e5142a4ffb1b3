// RLYRoutePickerConnection: the client of the route picker service: each call always finishes, with the service's answer or a fixed fallback.
#pragma once

// One process-wide object (shared()). Each call waits for its answer; an
// error of the connection, its interruption or invalidation, or a service
// that neither answers nor drops the connection for kRLYRoutePickerCallLimit
// finishes it with its fallback (empty list, false, or a plain return), and a
// late answer is dropped. An interruption or invalidation finishes every
// waiting call and connects again one second later, on the main queue.
// Any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Clock.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCInterface.h"

inline constexpr const char* kRLYRoutePickerServiceName = "com.velmora.RLYRoutePicker";
// The service bounds its own waits well below this (5 s for receivers, 2 s to browse).
inline constexpr auto kRLYRoutePickerCallLimit = std::chrono::seconds(15);
inline constexpr auto kRLYRoutePickerReconnectDelay = std::chrono::seconds(1);

// The framework's bundle service: RLYRoutePicker.xpc in the XPCServices of
// Relaydock.framework inside the main bundle; none without a main bundle.
std::optional<std::string> RLYRoutePickerServiceExecutablePath();

// The service's protocol, as both sides declare it.
platform::xpc::Interface RLYRoutePickerProtocol();

class RLYRoutePickerConnection : public std::enable_shared_from_this<RLYRoutePickerConnection> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct Options {
        std::string serviceName = kRLYRoutePickerServiceName;
        // Starts the service on demand before each connection; by default the
        // launcher's job for the name, else the framework's bundle service
        // (waiting up to 2 s for it to serve its name), unless it is served already.
        std::function<void(const std::string& serviceName)> startService;
        platform::dispatch::Duration callLimit = kRLYRoutePickerCallLimit;
    };

    // Made and connected at first use.
    static std::shared_ptr<RLYRoutePickerConnection> shared();
    // A connection of its own, not yet connected (tests).
    static std::shared_ptr<RLYRoutePickerConnection> create(Options options);
    RLYRoutePickerConnection(PassKey, Options options);

    platform::concurrency::Async<std::vector<std::string>> availableDevices();
    platform::concurrency::Async<bool> hasDevicesNoPermissions();
    platform::concurrency::Async<void> startBrowsing();
    // Never waits for the service.
    platform::concurrency::Async<void> stopBrowsing();

    // Replaces the connection with a new one to the service.
    void connect();
    size_t pendingTaskCount() const;
    size_t connectionCount() const;

private:
    struct PendingTask {
        std::function<void()> cancelImpl;
    };
    template<typename T>
    struct Call;

    std::shared_ptr<platform::xpc::Connection> currentConnection() const;
    void append(const std::shared_ptr<PendingTask>& task);
    // Takes the task out: its cancelImpl, if it still has one.
    std::function<void()> take(const std::shared_ptr<PendingTask>& task);
    // Takes the task out and runs its cancelImpl, if it still has one, outside the lock.
    void finishWithFallback(const std::shared_ptr<PendingTask>& task);
    // Takes the task out without running it.
    void remove(const std::shared_ptr<PendingTask>& task);
    void cancelPendingTasks();
    static void connectionEnded(std::weak_ptr<RLYRoutePickerConnection> weak, bool interrupted);
    static platform::concurrency::Async<void> startBrowsingOf(std::shared_ptr<RLYRoutePickerConnection> self);
    static platform::concurrency::Async<void> stopBrowsingOf(std::shared_ptr<RLYRoutePickerConnection> self);
    template<typename T>
    static platform::concurrency::Async<T> call(std::shared_ptr<RLYRoutePickerConnection> self, std::string selector,
        T fallback, std::function<T(const platform::xpc::Arguments&)> read);

    const Options m_options;
    mutable std::mutex m_mutex;
    std::shared_ptr<platform::xpc::Connection> m_connection;     // Guarded by m_mutex.
    std::vector<std::shared_ptr<PendingTask>> m_pendingTasks;   // Guarded by m_mutex.
    size_t m_connections = 0;                                   // Guarded by m_mutex.
};
