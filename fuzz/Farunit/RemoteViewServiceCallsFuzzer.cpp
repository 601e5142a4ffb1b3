// RemoteViewServiceCallsFuzzer: a host's calls into the serving side of a remote view, over a connection in process:
// the service marshal's handlers behind the main-thread proxy and the protocol's check, after the host bootstrapped
// and associated as an application does.
#include "RemoteViewCalls.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewListener.h"

#include "fuzz/FuzzBytes.h"
#include "fuzz/ScratchBootstrap.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;

class GuestController : public platform::appkit::ViewController {
public:
    std::string className() const override { return "GuestController"; }
    void loadView() override { setView(platform::appkit::View::create(CGRectMake(0, 0, 200, 100))); }
};

// The host's side of one connection: it answers what the service asks with YES and counts the service's replies.
struct HostConnection {
    std::shared_ptr<platform::xpc::Connection> connection;
    std::shared_ptr<std::atomic<int>> replies = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> invalidated = std::make_shared<std::atomic<bool>>(false);

    explicit HostConnection(const platform::xpc::Endpoint& endpoint)
        : connection(platform::xpc::Connection::withListenerEndpoint(endpoint))
    {
        std::map<std::string, platform::xpc::MethodHandler> methods;
        for (const auto& method : VLAURemoteViewInterface::hostProtocol().methods())
            methods.emplace(method.selector, [](Arguments, platform::xpc::ReplyHandler reply) {
                if (reply)
                    reply({Value(true)});
            });
        connection->setExportedInterface(VLAURemoteViewInterface::hostInterface());
        connection->setExportedObject(std::move(methods));
        connection->setRemoteObjectInterface(VLAURemoteViewInterface::serviceInterface());
        connection->setInvalidationHandler([invalidated = invalidated] { *invalidated = true; });
        connection->resume();
    }
    ~HostConnection() { connection->invalidate(); }

    bool ended() const { return *invalidated; }

    void send(const std::string& selector, Arguments arguments)
    {
        const VLAURemoteViewMethod* method = VLAURemoteViewInterface::serviceProtocol().method(selector);
        if (method && method->reply)
            connection->remoteObjectProxy().call(selector, std::move(arguments), [replies = replies](Arguments) { ++*replies; });
        else
            connection->remoteObjectProxy().call(selector, std::move(arguments));
    }
};

struct Serving {
    // Endpoints travel over sockets in the Mach stand-in's folder.
    const bool bootstrap = (useScratchBootstrap(), true);
    platform::testing::World world;
    // The listener holds its controller weakly.
    std::shared_ptr<GuestController> controller = std::make_shared<GuestController>();
    std::shared_ptr<VLAURemoteViewListener> listener = VLAURemoteViewListener::createWithViewController(controller);
};

} // namespace

// Up to 16 calls after the host's bootstrap and association (see RemoteViewCalls.h). Each input is a connection of
// its own, ended when its calls are served.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* serving = new Serving();
    FuzzBytes input {data, size};
    auto calls = remoteViewCalls(input, VLAURemoteViewInterface::serviceProtocol(), 16);
    {
        HostConnection host(serving->listener->endpoint());
        host.send("bootstrapWithParameters:reply:", {Value(Dictionary {})});
        host.send("associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:",
            {VLAURemoteViewEncodeRect(CGRectMake(10, 10, 200, 100)), Value(7), Value(2.0), Value(true), Value(true),
                Value(3)});
        serving->world.runUntil([&] { return *host.replies == 2 || host.ended(); });
        for (auto& [selector, arguments] : calls)
            host.send(selector, std::move(arguments));
        // Answered at once and after everything sent before it, unless a call ended the connection.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        host.connection->remoteObjectProxy().call("guestWindowSizeForProposedSize:reply:",
            {VLAURemoteViewEncodeSize({200, 100})}, [answered](Arguments) { *answered = true; });
        serving->world.runUntil([&] { return *answered || host.ended(); });
        serving->world.runUntilIdle();
    }
    // What the input made goes within it: the service drops its marshal (and the marshal its guest window) once the
    // connection's end reaches the main thread. Left for the next input, nearly every input allocated more than it
    // freed, and libFuzzer ran it again with a scan of the whole heap.
    serving->world.runUntil([&] { return serving->listener->marshals().empty(); });
    serving->world.runUntilIdle();
    return 0;
}
