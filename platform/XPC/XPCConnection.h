// XPCConnection: one bidirectional link to a listener, by service name or endpoint, with proxies for its calls.
#pragma once

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/XPC/XPCInterface.h"
#include "platform/XPC/XPCMessagePump.h"
#include "platform/XPC/XPCTypes.h"
#include "platform/XPC/XPCWire.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::mach {
class MachSendSource;
}

namespace platform::xpc {

class Listener;

// Every handler, method, reply block and error handler runs on the
// connection's own serial queue. Calls made before resume() wait and go out
// once it is resumed and the listener has accepted.
//
// Every call with a reply block ends in exactly one of: its reply block, its
// error handler, or nothing (a plain proxy, or a peer that never answers:
// nothing is ever made up). When the peer process dies (a crash, a kill, an
// exit that never ended the connection), a connection made by service name or
// by endpoint is interrupted: pending calls fail with
// kXPCConnectionInterrupted, the interruption handler runs, and the next call
// connects again, looking the name up anew; an endpoint whose listener went
// with its process can never be reached again, so that call invalidates it.
// A connection by endpoint whose peer ended it, one accepted by a listener
// whose client went, and one that is invalidated here are over: pending calls fail with
// kXPCConnectionInvalid and the invalidation handler runs once. Any thread,
// unless a method says otherwise.
class Connection : public MessageTarget, public std::enable_shared_from_this<Connection> {
public:
    static std::shared_ptr<Connection> withMachServiceName(std::string name, uint64_t options = 0);
    static std::shared_ptr<Connection> withListenerEndpoint(Endpoint endpoint);
    ~Connection() override;

    void setExportedInterface(Interface interface);
    void setExportedObject(std::map<std::string, MethodHandler> methods);
    void setRemoteObjectInterface(Interface interface);
    void setInterruptionHandler(std::function<void()> handler);
    void setInvalidationHandler(std::function<void()> handler);

    void resume();
    void activate() { resume(); }
    void invalidate();
    bool isResumed() const;

    class Proxy {
    public:
        // Calls `selector` of the remote interface. A selector the interface
        // lacks, or a wrong argument count, fails the call with
        // kCoderInvalidValueError. A synchronous proxy returns once the
        // reply block or the error handler has run (never call it on the
        // connection's queue).
        void call(const std::string& selector, Arguments arguments, ReplyHandler reply = {}) const;
        // A proxy of the same connection, of the same kind, that reports its
        // failures to `handler` (as a proxy answers the proxy-making messages).
        Proxy remoteObjectProxyWithErrorHandler(ErrorHandler handler) const
        {
            Proxy proxy = *this;
            proxy.m_errorHandler = std::move(handler);
            return proxy;
        }

    private:
        friend class Connection;
        std::weak_ptr<Connection> m_connection;
        ErrorHandler m_errorHandler;
        bool m_synchronous = false;
    };
    Proxy remoteObjectProxy();
    Proxy remoteObjectProxyWithErrorHandler(ErrorHandler handler);
    Proxy synchronousRemoteObjectProxyWithErrorHandler(ErrorHandler handler);

    // The peer process; 0 until the connection is established.
    int32_t processIdentifier() const;
    uint32_t effectiveUserIdentifier() const;
    // Tests only: the peer is taken to be the process these credentials name, as if the kernel had reported them,
    // so that a check of another user's peer can be shown without a second user's process.
    void setPeerCredentialsForTesting(PeerCredentials credentials);
    const std::string& serviceName() const { return m_serviceName; }
    const std::shared_ptr<dispatch::Queue>& queue() const { return m_queue; }

    void receivedMessage(const mach::MessageHeader* message) override;

private:
    friend class Listener;
    enum class Kind { Named, ToEndpoint, Accepted };
    struct Pending {
        ReplyHandler reply;
        ErrorHandler errorHandler;
        std::vector<Interface::ClassList> replyClasses;
        std::shared_ptr<dispatch::Semaphore> done;
    };
    struct Outgoing {
        std::vector<uint8_t> payload;
        std::vector<Endpoint> endpoints;
    };

public:
    struct PassKey { };
    Connection(PassKey, Kind kind, std::string serviceName, Endpoint endpoint);

private:
    // A connection the listener accepted, whose client gave `clientPort`.
    static std::shared_ptr<Connection> accepted(mach::PortName clientPort);
    void refuse();

    void send(const std::string& selector, Arguments arguments, ReplyHandler reply, const ErrorHandler& errorHandler,
        bool synchronous);
    void connectLocked();
    void transmitLocked(const Outgoing& outgoing);
    void watchLocked(mach::PortName name);
    void sayEndLocked();
    bool isWatchedAndDead(mach::PortName name) const;
    std::vector<Pending> tearDownLocked();
    void accept(mach::PortName serverPort);
    void peerDied();
    void handleEnvelope(std::vector<uint8_t> payload, std::vector<Endpoint> endpoints);
    void handleReply(Envelope& envelope, const std::vector<Endpoint>& endpoints);
    void handleCall(Envelope& envelope, const std::vector<Endpoint>& endpoints);
    void sendReply(uint64_t replyId, const Arguments& arguments, const std::optional<ErrorValue>& error);
    void failAll(std::vector<Pending> pending, int64_t code, const std::string& text);
    static void finish(Pending& pending, const std::optional<Arguments>& arguments, const ErrorValue* error);

    const Kind m_kind;
    const std::string m_serviceName;
    const Endpoint m_endpoint;
    const std::shared_ptr<dispatch::Queue> m_queue;

    mutable std::mutex m_lock;
    Interface m_exportedInterface;                     // Guarded by m_lock, as every field below.
    std::map<std::string, MethodHandler> m_methods;
    Interface m_remoteInterface;
    std::function<void()> m_interruptionHandler;
    std::function<void()> m_invalidationHandler;
    bool m_resumed = false;
    bool m_invalidated = false;
    bool m_connecting = false;
    mach::PortName m_localPort = mach::MACH_PORT_NULL; // Our receive right.
    mach::PortName m_peerPort = mach::MACH_PORT_NULL;  // Send right to the peer's port, once accepted.
    mach::PortName m_listenerPort = mach::MACH_PORT_NULL; // Send right while the handshake runs.
    std::shared_ptr<mach::MachSendSource> m_watch;
    std::vector<Outgoing> m_held;
    std::map<uint64_t, Pending> m_pending;
    uint64_t m_nextReplyId = 1;
    std::optional<PeerCredentials> m_peer;
    std::shared_ptr<Connection> m_self; // Keeps an accepted connection alive until it is invalidated.
};

} // namespace platform::xpc
