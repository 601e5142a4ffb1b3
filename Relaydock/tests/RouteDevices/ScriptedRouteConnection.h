// ScriptedRouteConnection: a route connection whose route service answers as the test says, after the delay it sets.
#pragma once

#include "RLYRouteMessages.h"
#include "RLYRouteProcessConnection.h"

#include "HDXDevice.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace route_test {

// What the route service does with the next connect().
struct RouteAnswer {
    platform::dispatch::Duration after = std::chrono::milliseconds(0);
    std::shared_ptr<HDXDevice> routeDevice;             // None: the receiver's own device.
    std::optional<RLYDeviceConnectionError> error;      // A receiver-connection error instead.
    bool cancelled = false;                             // The service gives up with a cancellation.
};

class ScriptedRouteConnection : public RLYRouteProcessConnection {
public:
    explicit ScriptedRouteConnection(std::shared_ptr<HDXDevice> device, RouteAnswer answer)
        : RLYRouteProcessConnection(std::move(device))
        , answer(std::move(answer))
    {
    }

    platform::concurrency::Async<std::shared_ptr<HDXDevice>> connect() override
    {
        using namespace platform::concurrency;
        co_await hopTo(MainActor::shared());
        if (isInvalidated())
            throw CancellationError();
        ++connects;
        // One attempt at a time, shared by its callers; a caller's cancellation cancels it.
        if (!m_ongoing)
            m_ongoing = runTask(&ScriptedRouteConnection::attempt, this, answer);
        const Task<std::shared_ptr<HDXDevice>> ongoing = *m_ongoing;
        std::exception_ptr failure;
        std::shared_ptr<HDXDevice> routeDevice;
        // A named handler: g++ 12 destroys a temporary one of an awaited call twice.
        std::function<void()> onCancel = [ongoing] { ongoing.cancel(); };
        try {
            routeDevice = co_await withTaskCancellationHandler(&ScriptedRouteConnection::awaitAttempt, std::move(onCancel), ongoing);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await hopTo(MainActor::shared());
        if (m_ongoing && *m_ongoing == ongoing)
            m_ongoing.reset();
        if (failure)
            std::rethrow_exception(failure);
        co_return routeDevice;
    }

    platform::concurrency::Async<void> invalidate() override
    {
        using namespace platform::concurrency;
        co_await hopTo(MainActor::shared());
        markInvalidated();
        ++invalidations;
        if (m_ongoing)
            m_ongoing->cancel();
        // The route service takes a moment to stop.
        co_await sleep(stopTakes);
    }

    // The route service ends (exit status stored, then false), or reports its receiver gone.
    void serviceEnds(int32_t exitCode) { routeServiceEnded(exitCode); }
    void receiverGone() { receiverWasDisconnected(); }

    RouteAnswer answer;
    platform::dispatch::Duration stopTakes = std::chrono::milliseconds(0);
    int connects = 0;
    int invalidations = 0;

private:
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> awaitAttempt(
        platform::concurrency::Task<std::shared_ptr<HDXDevice>> attempt)
    {
        co_return co_await attempt;
    }
    static platform::concurrency::Async<std::shared_ptr<HDXDevice>> attempt(ScriptedRouteConnection* self, RouteAnswer answer)
    {
        using namespace platform::concurrency;
        co_await hopTo(MainActor::shared());
        co_await sleep(answer.after);
        if (self->isInvalidated() || answer.cancelled)
            throw CancellationError();
        if (answer.error)
            throw *answer.error;
        self->didConnect();
        co_return answer.routeDevice ? answer.routeDevice : self->device;
    }

    std::optional<platform::concurrency::Task<std::shared_ptr<HDXDevice>>> m_ongoing;
};

// Installs the scripted kind for as long as it lives; keeps every connection it made.
class ScriptedRouteLinks {
public:
    ScriptedRouteLinks()
    {
        m_previous = RLYRouteProcessConnection::setFactory([this](std::shared_ptr<HDXDevice> device) {
            auto made = std::make_shared<ScriptedRouteConnection>(std::move(device), answer);
            made->stopTakes = stopTakes;
            connections.push_back(made);
            return made;
        });
    }
    ~ScriptedRouteLinks() { RLYRouteProcessConnection::setFactory(std::move(m_previous)); }
    ScriptedRouteLinks(const ScriptedRouteLinks&) = delete;
    ScriptedRouteLinks& operator=(const ScriptedRouteLinks&) = delete;

    RouteAnswer answer;   // For the connections made from now on.
    platform::dispatch::Duration stopTakes = std::chrono::milliseconds(0);
    std::vector<std::shared_ptr<ScriptedRouteConnection>> connections;

private:
    RLYRouteProcessConnection::Factory m_previous;
};

} // namespace route_test
