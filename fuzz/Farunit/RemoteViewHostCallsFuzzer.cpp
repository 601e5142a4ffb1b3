// RemoteViewHostCallsFuzzer: a service's calls into the application's side of a remote view, over a connection in
// process: the host marshal's handlers behind the main-thread proxy and the protocol's check, and what they relay to
// the view controller and its view, after the service answered the bootstrap.
#include "RemoteViewCalls.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewController.h"

#include "fuzz/FuzzBytes.h"
#include "fuzz/ScratchBootstrap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;

// The serving side: it answers the bootstrap as a guest's service does and every other call with nothing, and
// keeps the connection of the latest host to call it back.
struct Service {
    struct State {
        std::mutex lock;
        std::shared_ptr<platform::xpc::Connection> connection; // Guarded by lock.
    };
    // Endpoints travel over sockets in the Mach stand-in's folder.
    const bool bootstrap = (useScratchBootstrap(), true);
    platform::testing::World world;
    std::shared_ptr<platform::xpc::Listener> listener = platform::xpc::Listener::anonymous();
    std::shared_ptr<State> state = std::make_shared<State>();
    // Only its endpoint is used: the rendezvous asked for after an input's calls names it.
    std::shared_ptr<platform::xpc::Listener> marker = platform::xpc::Listener::anonymous();

    Service()
    {
        listener->setDelegate([state = state](const std::shared_ptr<platform::xpc::Connection>& connection) {
            std::map<std::string, platform::xpc::MethodHandler> methods;
            for (const auto& method : VLAURemoteViewInterface::serviceProtocol().methods())
                methods.emplace(method.selector, [selector = method.selector](Arguments, platform::xpc::ReplyHandler reply) {
                    if (!reply)
                        return;
                    if (selector != "bootstrapWithParameters:reply:") {
                        reply({});
                        return;
                    }
                    Dictionary answer;
                    answer.set(Value(VLAURemoteViewServiceViewControllerClassNameKey), Value("GuestController"));
                    answer.set(Value(VLAURemoteViewServiceProcessIdentifierKey), Value(4242));
                    answer.set(Value(VLAURemoteViewServiceNameKey), Value("guest"));
                    reply({Value(answer), Value()});
                });
            connection->setExportedInterface(VLAURemoteViewInterface::serviceInterface());
            connection->setExportedObject(std::move(methods));
            connection->setRemoteObjectInterface(VLAURemoteViewInterface::hostInterface());
            connection->resume();
            std::lock_guard guard(state->lock);
            state->connection = connection;
            return true;
        });
        listener->resume();
    }

    std::shared_ptr<platform::xpc::Connection> take()
    {
        std::lock_guard guard(state->lock);
        return std::move(state->connection);
    }
};

} // namespace

// Up to 16 calls from the service once the host's controller is connected (see RemoteViewCalls.h). Each input is a
// controller and connection of its own, disconnected when its calls are served.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* service = new Service();
    FuzzBytes input {data, size};
    auto calls = remoteViewCalls(input, VLAURemoteViewInterface::hostProtocol(), 16);
    // A connection of an earlier input that was accepted after that input ended is no host of this one's.
    if (auto stale = service->take())
        stale->invalidate();
    auto connected = std::make_shared<bool>(false);
    auto controller = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(
        service->listener->endpoint(), [connected](auto, auto error) { *connected = !error; });
    service->world.runUntil([&] { return *connected || controller->disconnected(); });
    if (auto connection = service->take()) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        connection->setInvalidationHandler([ended] { *ended = true; });
        for (auto& [selector, arguments] : calls) {
            const VLAURemoteViewMethod* method = VLAURemoteViewInterface::hostProtocol().method(selector);
            if (method && method->reply)
                connection->remoteObjectProxy().call(selector, std::move(arguments), [](Arguments) { });
            else
                connection->remoteObjectProxy().call(selector, std::move(arguments));
        }
        // A rendezvous window the host cannot take is refused at once, after everything sent before it, unless a
        // call ended the connection.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        connection->remoteObjectProxyWithErrorHandler([ended](const platform::xpc::ErrorValue&) { *ended = true; })
            .call("serviceRequestsRendezvousWindow:listenerEndpoint:reply:", {Value(), service->marker->endpoint()},
                [answered](Arguments) { *answered = true; });
        service->world.runUntil([&] { return *answered || *ended || controller->disconnected(); });
        connection->invalidate();
    }
    controller->disconnect();
    service->world.runUntilIdle();
    return 0;
}
