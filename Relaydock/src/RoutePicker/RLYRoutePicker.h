// RLYRoutePicker: the route picker service's exported object, one per connection, and the listener's delegate.
#pragma once

// Every message starts a main-actor task that later answers: the names the
// picker lists (from a kept hidden window, dropped when it lists none),
// whether a fresh hidden window's picker grows past 35 points within 5 s,
// that browsing has listed something or 2 s have passed, and, one-way, that
// browsing may stop (the kept window closes). A wake closes the kept window.
// A picker that has not loaded within RLYPickerLoadLimit counts as one that
// lists nothing, so no client waits on it past its own bound.
//
// The delegate accepts only peers of this process's own user, and ends the
// process (after asking the system agent to end) with status 0 once the
// last accepted client has gone.
//
//     auto delegate = RLYRoutePickerServiceDelegate::create({});
//     listener->setDelegate([delegate](const auto& connection) { return delegate->accept(connection); });

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCTypes.h"

class RLYPickerWindow;


inline constexpr auto RLYPickerLoadLimit = std::chrono::seconds(5);
inline constexpr double RLYPickerEmptyContentHeight = 35;

class RLYRoutePicker : public std::enable_shared_from_this<RLYRoutePicker> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<RLYRoutePicker> create();
    explicit RLYRoutePicker(PassKey);
    ~RLYRoutePicker();

    // The messages of RLYRoutePickerProtocol, answered from main-actor tasks.
    std::map<std::string, platform::xpc::MethodHandler> exportedObject();

    // Main actor.
    static platform::concurrency::Async<std::shared_ptr<RLYPickerWindow>> pickerWindow(std::shared_ptr<RLYRoutePicker> self);
    static platform::concurrency::Async<std::vector<std::string>> deviceNames(std::shared_ptr<RLYRoutePicker> self);
    static platform::concurrency::Async<bool> hasDevicesNoPermissions(std::shared_ptr<RLYRoutePicker> self);
    static platform::concurrency::Async<void> startBrowsing(std::shared_ptr<RLYRoutePicker> self);
    void stopBrowsing();
    // The kept window, none while there is none. Main actor.
    const std::shared_ptr<RLYPickerWindow>& window() const { return m_window; }

private:
    static platform::concurrency::Async<std::shared_ptr<RLYPickerWindow>> buildWindow(std::shared_ptr<RLYRoutePicker> self, uint64_t generation);
    void dropWindow();

    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_wake;
    std::shared_ptr<RLYPickerWindow> m_window;                                               // Main actor.
    std::optional<platform::concurrency::Task<std::shared_ptr<RLYPickerWindow>>> m_windowTask;   // Main actor.
    uint64_t m_generation = 0;                                                               // Main actor.
};

class RLYRoutePickerServiceDelegate : public std::enable_shared_from_this<RLYRoutePickerServiceDelegate> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct Environment {
        // Asks the system's network agent to end; by default the running one, if any.
        std::function<void()> terminateAgent;
        // Ends the process; by default _exit.
        std::function<void(int status)> exit;
        // The user whose peers are served; by default this process's effective one.
        std::optional<uint32_t> userID;
    };
    static std::shared_ptr<RLYRoutePickerServiceDelegate> create(Environment environment);
    RLYRoutePickerServiceDelegate(PassKey, Environment environment);

    // The listener's question for each new connection; any thread.
    bool accept(const std::shared_ptr<platform::xpc::Connection>& connection);
    // Whether a peer of that process and user may be served.
    bool acceptsPeer(int32_t pid, uint32_t uid) const;
    size_t clients() const;
    // One more client accepted; one accepted client has gone: the last one ends the process.
    void clientArrived();
    void clientLeft();

private:
    Environment m_environment;
    uint32_t m_userID;
    mutable std::mutex m_mutex;
    size_t m_clients = 0;   // Guarded by m_mutex.
    bool m_ending = false;  // Guarded by m_mutex.
};
