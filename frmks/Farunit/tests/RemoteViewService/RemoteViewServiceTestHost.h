// RemoteViewServiceTestHost: the host's side of a remote-view connection, for tests of the serving side in process.
#pragma once

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::foundation::Value;
using platform::xpc::Arguments;

// The host's side of one connection: records what the service sends and calls it.
// What it heard lives apart from it: the connection's queue may still deliver
// a message or its end after the host is gone.
class Host {
public:
    explicit Host(const platform::xpc::Endpoint& endpoint) : Host(platform::xpc::Connection::withListenerEndpoint(endpoint)) { }
    explicit Host(const std::string& serviceName) : Host(platform::xpc::Connection::withMachServiceName(serviceName)) { }
    explicit Host(std::shared_ptr<platform::xpc::Connection> connection)
        : m_connection(std::move(connection)), m_state(std::make_shared<State>())
    {
        std::map<std::string, platform::xpc::MethodHandler> methods;
        for (const auto& method : VLAURemoteViewInterface::hostProtocol().methods()) {
            methods.emplace(method.selector, [state = m_state, selector = method.selector](Arguments arguments, auto reply) {
                {
                    std::lock_guard guard(state->lock);
                    state->heard.push_back({selector, std::move(arguments)});
                }
                if (reply)
                    reply({Value(state->answer.load())});
            });
        }
        m_connection->setExportedInterface(VLAURemoteViewInterface::hostInterface());
        m_connection->setExportedObject(std::move(methods));
        m_connection->setRemoteObjectInterface(VLAURemoteViewInterface::serviceInterface());
        m_connection->setInvalidationHandler([state = m_state] { state->invalidated = true; });
        m_connection->resume();
    }
    ~Host() { m_connection->invalidate(); }
    bool invalidated() const { return m_state->invalidated; }
    // What the host answers the service's requests (YES unless told otherwise).
    void setAnswer(bool answer) { m_state->answer = answer; }

    // Sends and pumps the main thread until the reply has come.
    Arguments call(platform::testing::World& world, const std::string& selector, Arguments arguments)
    {
        auto answer = std::make_shared<std::optional<Arguments>>();
        auto mutex = std::make_shared<std::mutex>();
        m_connection->remoteObjectProxy().call(selector, std::move(arguments), [answer, mutex](Arguments reply) {
            std::lock_guard guard(*mutex);
            *answer = std::move(reply);
        });
        world.runUntil([&] {
            std::lock_guard guard(*mutex);
            return answer->has_value();
        });
        return **answer;
    }
    void send(const std::string& selector, Arguments arguments)
    {
        m_connection->remoteObjectProxy().call(selector, std::move(arguments));
    }
    std::vector<std::string> heardSelectors() const
    {
        std::lock_guard guard(m_state->lock);
        std::vector<std::string> selectors;
        for (const auto& [selector, arguments] : m_state->heard)
            selectors.push_back(selector);
        return selectors;
    }
    std::vector<Arguments> heard(const std::string& selector) const
    {
        std::lock_guard guard(m_state->lock);
        std::vector<Arguments> matching;
        for (const auto& [name, arguments] : m_state->heard)
            if (name == selector)
                matching.push_back(arguments);
        return matching;
    }
    // Waits until the service sent `count` of `selector`.
    void waitFor(platform::testing::World& world, const std::string& selector, size_t count = 1)
    {
        world.runUntil([&] { return heard(selector).size() >= count; });
    }

private:
    struct State {
        std::mutex lock;
        std::vector<std::pair<std::string, Arguments>> heard; // Guarded by lock.
        std::atomic<bool> invalidated = false;
        std::atomic<bool> answer = true;
    };
    std::shared_ptr<platform::xpc::Connection> m_connection;
    std::shared_ptr<State> m_state;
};

inline Arguments associateArguments(CGRect frame, bool key = true, bool firstResponder = true)
{
    return {VLAURemoteViewEncodeRect(frame), Value(7), Value(2.0), Value(key), Value(firstResponder), Value(3)};
}

inline const char* const kAssociate =
    "associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:";

} // namespace
