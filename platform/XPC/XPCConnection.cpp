#include "platform/XPC/XPCConnection.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachSendSource.h"
#include "platform/XPC/XPCPeerCredentials.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace platform::xpc {

namespace {

// What a connection sends its own port when its peer is gone, carrying the
// dead name: calls the peer sent just before it went may still wait in the
// port, and tearing it down at once would destroy them. Queued behind them,
// the notice ends the connection only after the pump has handed them over.
constexpr mach::MessageId kPeerEndedMessage = 0x58504320;

// Calls may run ahead of the peer's queue by this many messages before a sender waits.
constexpr uint32_t kConnectionQueueLimit = mach::MACH_PORT_QLIMIT_MAX;

std::vector<std::string> errorClasses()
{
    std::vector<std::string> classes = foundation::KeyedUnarchiver::propertyListClasses();
    classes.push_back("NSError");
    return classes;
}

void logDropped(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "XPC: dropped %s: %s\n", what.c_str(), why.c_str());
}

} // namespace

Connection::Connection(PassKey, Kind kind, std::string serviceName, Endpoint endpoint)
    : m_kind(kind)
    , m_serviceName(std::move(serviceName))
    , m_endpoint(std::move(endpoint))
    , m_queue(dispatch::Queue::createSerial("XPCConnection " + m_serviceName))
{
}

std::shared_ptr<Connection> Connection::withMachServiceName(std::string name, uint64_t)
{
    return std::make_shared<Connection>(PassKey {}, Kind::Named, std::move(name), Endpoint());
}

std::shared_ptr<Connection> Connection::withListenerEndpoint(Endpoint endpoint)
{
    return std::make_shared<Connection>(PassKey {}, Kind::ToEndpoint, std::string(), std::move(endpoint));
}

std::shared_ptr<Connection> Connection::accepted(mach::PortName clientPort)
{
    auto connection = std::make_shared<Connection>(PassKey {}, Kind::Accepted, std::string(), Endpoint());
    std::lock_guard guard(connection->m_lock);
    connection->m_peerPort = clientPort;
    connection->m_peer = peerCredentials(clientPort);
    connection->m_self = connection;
    return connection;
}

Connection::~Connection()
{
    std::lock_guard guard(m_lock);
    if (!m_invalidated)
        sayEndLocked();
    (void)tearDownLocked();
}

void Connection::setExportedInterface(Interface interface)
{
    std::lock_guard guard(m_lock);
    m_exportedInterface = std::move(interface);
}

void Connection::setExportedObject(std::map<std::string, MethodHandler> methods)
{
    std::lock_guard guard(m_lock);
    m_methods = std::move(methods);
}

void Connection::setRemoteObjectInterface(Interface interface)
{
    std::lock_guard guard(m_lock);
    m_remoteInterface = std::move(interface);
}

void Connection::setInterruptionHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_interruptionHandler = std::move(handler);
}

void Connection::setInvalidationHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_invalidationHandler = std::move(handler);
}

bool Connection::isResumed() const
{
    std::lock_guard guard(m_lock);
    return m_resumed;
}

int32_t Connection::processIdentifier() const
{
    std::lock_guard guard(m_lock);
    return m_peer ? m_peer->pid : 0;
}

uint32_t Connection::effectiveUserIdentifier() const
{
    std::lock_guard guard(m_lock);
    return m_peer ? m_peer->uid : 0;
}

void Connection::setPeerCredentialsForTesting(PeerCredentials credentials)
{
    std::lock_guard guard(m_lock);
    m_peer = credentials;
}

void Connection::resume()
{
    std::lock_guard guard(m_lock);
    if (m_resumed || m_invalidated)
        return;
    m_resumed = true;
    if (m_kind != Kind::Accepted) {
        connectLocked();
        return;
    }
    // The client learns our port from the answer to its connect message.
    (void)mach::allocate(mach::Right::Receive, &m_localPort);
    (void)mach::setQueueLimit(m_localPort, kConnectionQueueLimit);
    MessagePump::shared().add(m_localPort, weak_from_this());
    auto accept = buildMessage(kAcceptMessage, m_peerPort, {}, {m_localPort}, mach::MACH_MSG_TYPE_MAKE_SEND);
    (void)mach::send(reinterpret_cast<const mach::MessageHeader*>(accept.data()));
    watchLocked(m_peerPort);
}

void Connection::refuse()
{
    std::shared_ptr<Connection> self;
    std::lock_guard guard(m_lock);
    auto refusal = buildMessage(kRefuseMessage, m_peerPort, {}, {});
    (void)mach::send(reinterpret_cast<const mach::MessageHeader*>(refusal.data()));
    m_invalidated = true;
    (void)tearDownLocked();
    self = std::move(m_self);
}

void Connection::connectLocked()
{
    if (m_connecting || mach::isValidName(m_peerPort))
        return;
    mach::PortName listener = mach::MACH_PORT_NULL;
    if (m_kind == Kind::Named) {
        if (mach::bootstrapLookUp(m_serviceName, &listener) != mach::KERN_SUCCESS)
            listener = mach::MACH_PORT_NULL;
    } else if (m_endpoint.isValid()
        && mach::insertRight(m_endpoint.port(), m_endpoint.port(), mach::MACH_MSG_TYPE_COPY_SEND)
            == mach::KERN_SUCCESS) {
        listener = m_endpoint.port();
    }
    if (!mach::isValidName(listener)) {
        // Nobody serves the name or the endpoint: the connection is over.
        m_queue->async([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->invalidate();
        });
        return;
    }
    (void)mach::allocate(mach::Right::Receive, &m_localPort);
    (void)mach::setQueueLimit(m_localPort, kConnectionQueueLimit);
    MessagePump::shared().add(m_localPort, weak_from_this());
    auto connect = buildMessage(kConnectMessage, listener, {}, {});
    auto* header = reinterpret_cast<mach::MessageHeader*>(connect.data());
    header->bits |= mach::machMsghBits(0, mach::MACH_MSG_TYPE_MAKE_SEND);
    header->localPort = m_localPort;
    m_listenerPort = listener;
    m_connecting = true;
    watchLocked(listener);
    if (mach::send(header) != mach::KERN_SUCCESS)
        m_queue->async([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->peerDied();
        });
}

void Connection::watchLocked(mach::PortName name)
{
    if (m_watch)
        m_watch->cancel();
    m_watch = mach::MachSendSource::createDeadName(name, m_queue);
    if (!m_watch)
        return;
    m_watch->setEventHandler([weak = weak_from_this(), name] {
        auto self = weak.lock();
        if (!self || !self->isWatchedAndDead(name))
            return;
        bool noticed = false;
        {
            std::lock_guard guard(self->m_lock);
            if (mach::isValidName(self->m_localPort)) {
                const uint32_t dead = name;
                auto notice = buildMessage(kPeerEndedMessage, self->m_localPort,
                    std::span(reinterpret_cast<const uint8_t*>(&dead), sizeof dead), {});
                auto* header = reinterpret_cast<mach::MessageHeader*>(notice.data());
                header->bits = mach::machMsghBits(mach::MACH_MSG_TYPE_MAKE_SEND, 0);
                noticed = mach::send(header, mach::kNoWait) == mach::KERN_SUCCESS;
            }
        }
        if (!noticed)
            self->peerDied();
    });
    m_watch->resume();
}

void Connection::sayEndLocked()
{
    // Never waits: a peer too far behind to take it reads the end as its
    // peer's death, which ends the connection all the same.
    if (!mach::isValidName(m_peerPort))
        return;
    auto end = buildMessage(kEndMessage, m_peerPort, {}, {});
    (void)mach::send(reinterpret_cast<const mach::MessageHeader*>(end.data()), mach::kNoWait);
}

bool Connection::isWatchedAndDead(mach::PortName name) const
{
    // An event of a watch since replaced, or of a name reused, is not this peer's death.
    std::lock_guard guard(m_lock);
    uint32_t type = 0;
    return (name == m_peerPort || name == m_listenerPort) && mach::typeOf(name, &type) == mach::KERN_SUCCESS
        && (type & mach::MACH_PORT_TYPE_DEAD_NAME);
}

std::vector<Connection::Pending> Connection::tearDownLocked()
{
    if (m_watch) {
        m_watch->cancel();
        m_watch.reset();
    }
    if (mach::isValidName(m_localPort)) {
        MessagePump::shared().remove(m_localPort);
        (void)mach::modRefs(m_localPort, mach::Right::Receive, -1);
        m_localPort = mach::MACH_PORT_NULL;
    }
    for (mach::PortName* right : {&m_peerPort, &m_listenerPort}) {
        if (mach::isValidName(*right))
            (void)mach::deallocate(*right);
        *right = mach::MACH_PORT_NULL;
    }
    m_connecting = false;
    m_held.clear();
    std::vector<Pending> pending;
    for (auto& [id, call] : m_pending)
        pending.push_back(std::move(call));
    m_pending.clear();
    return pending;
}

void Connection::invalidate()
{
    std::function<void()> handler;
    std::vector<Pending> pending;
    std::shared_ptr<Connection> self;
    {
        std::lock_guard guard(m_lock);
        if (m_invalidated)
            return;
        m_invalidated = true;
        sayEndLocked();
        pending = tearDownLocked();
        handler = std::move(m_invalidationHandler);
        m_interruptionHandler = nullptr;
        self = std::move(m_self);
    }
    m_queue->async([this, keep = shared_from_this(), pending = std::move(pending), handler]() mutable {
        failAll(std::move(pending), kXPCConnectionInvalid, "The connection was invalidated.");
        if (handler)
            handler();
    });
}

void Connection::peerDied()
{
    std::function<void()> interruption;
    std::vector<Pending> pending;
    bool interrupted = false;
    {
        std::lock_guard guard(m_lock);
        if (m_invalidated)
            return;
        // An endpoint's listener that died before it accepted us is gone for good.
        interrupted = m_kind == Kind::Named || (m_kind == Kind::ToEndpoint && !m_connecting);
        if (interrupted) {
            pending = tearDownLocked();
            interruption = m_interruptionHandler;
        }
    }
    if (!interrupted) {
        invalidate();
        return;
    }
    failAll(std::move(pending), kXPCConnectionInterrupted, "The connection was interrupted.");
    if (interruption)
        interruption();
}

void Connection::failAll(std::vector<Pending> pending, int64_t code, const std::string& text)
{
    const ErrorValue error = connectionError(code, text);
    for (Pending& call : pending)
        finish(call, std::nullopt, &error);
}

void Connection::finish(Pending& pending, const std::optional<Arguments>& arguments, const ErrorValue* error)
{
    if (arguments && pending.reply)
        pending.reply(*arguments);
    else if (error && pending.errorHandler)
        pending.errorHandler(*error);
    if (pending.done)
        pending.done->signal();
}

void Connection::Proxy::call(const std::string& selector, Arguments arguments, ReplyHandler reply) const
{
    auto connection = m_connection.lock();
    if (!connection) {
        if (m_errorHandler)
            m_errorHandler(connectionError(kXPCConnectionInvalid, "The connection is gone."));
        return;
    }
    connection->send(selector, std::move(arguments), std::move(reply), m_errorHandler, m_synchronous);
}

Connection::Proxy Connection::remoteObjectProxy()
{
    Proxy proxy;
    proxy.m_connection = weak_from_this();
    return proxy;
}

Connection::Proxy Connection::remoteObjectProxyWithErrorHandler(ErrorHandler handler)
{
    Proxy proxy = remoteObjectProxy();
    proxy.m_errorHandler = std::move(handler);
    return proxy;
}

Connection::Proxy Connection::synchronousRemoteObjectProxyWithErrorHandler(ErrorHandler handler)
{
    Proxy proxy = remoteObjectProxyWithErrorHandler(std::move(handler));
    proxy.m_synchronous = true;
    return proxy;
}

void Connection::send(const std::string& selector, Arguments arguments, ReplyHandler reply,
    const ErrorHandler& errorHandler, bool synchronous)
{
    Pending pending {std::move(reply), errorHandler, {}, synchronous ? std::make_shared<dispatch::Semaphore>() : nullptr};
    std::optional<ErrorValue> failure;
    {
        std::lock_guard guard(m_lock);
        const Interface::Method* method = m_remoteInterface.method(selector);
        std::vector<mach::PortName> ports;
        auto envelope = method && method->arguments.size() == arguments.size()
            ? makeEnvelope(selector, 0, arguments, ports)
            : Result<Envelope>(Error {foundation::kCocoaErrorDomain, foundation::kCoderInvalidValueError,
                selector + " is not a method of " + m_remoteInterface.protocolName()});
        if (!envelope) {
            failure = ErrorValue(envelope.error());
        } else if (m_invalidated) {
            failure = connectionError(kXPCConnectionInvalid, "The connection was invalidated.");
        } else {
            const bool expectsReply = method->reply.has_value();
            if (expectsReply) {
                envelope->replyId = m_nextReplyId++;
                pending.replyClasses = *method->reply;
            }
            auto payload = encodeEnvelope(*envelope);
            if (!payload) {
                failure = ErrorValue(payload.error());
            } else {
                Outgoing outgoing {std::move(*payload), endpointsOf(arguments)};
                std::shared_ptr<dispatch::Semaphore> done = pending.done;
                if (expectsReply)
                    m_pending.emplace(envelope->replyId, std::move(pending));
                if (mach::isValidName(m_peerPort)) {
                    transmitLocked(outgoing);
                } else {
                    m_held.push_back(std::move(outgoing));
                    if (m_resumed)
                        connectLocked();
                }
                if (!expectsReply)
                    done.reset();
                pending.done = done;
            }
        }
    }
    if (failure) {
        pending.reply = nullptr;
        m_queue->async([pending, error = *failure]() mutable { finish(pending, std::nullopt, &error); });
    }
    if (pending.done)
        pending.done->wait();
}

void Connection::transmitLocked(const Outgoing& outgoing)
{
    std::vector<mach::PortName> ports;
    for (const Endpoint& endpoint : outgoing.endpoints)
        ports.push_back(endpoint.port());
    auto message = buildMessage(kMessage, m_peerPort, outgoing.payload, ports);
    if (mach::send(reinterpret_cast<const mach::MessageHeader*>(message.data())) != mach::KERN_SUCCESS)
        m_queue->async([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->peerDied();
        });
}

void Connection::accept(mach::PortName serverPort)
{
    std::lock_guard guard(m_lock);
    if (!m_connecting || m_invalidated) {
        (void)mach::deallocate(serverPort);
        return;
    }
    m_connecting = false;
    (void)mach::deallocate(m_listenerPort);
    m_listenerPort = mach::MACH_PORT_NULL;
    m_peerPort = serverPort;
    m_peer = peerCredentials(serverPort);
    watchLocked(serverPort);
    for (const Outgoing& outgoing : m_held)
        transmitLocked(outgoing);
    m_held.clear();
}

void Connection::receivedMessage(const mach::MessageHeader* message)
{
    auto bytes = std::span(reinterpret_cast<const std::byte*>(message), message->size);
    auto parsed = parseMessage(bytes);
    if (!parsed) {
        destroyReceivedRights(message);
        return;
    }
    if (mach::isValidName(message->remotePort))
        (void)mach::deallocate(message->remotePort);
    std::vector<Endpoint> endpoints;
    for (mach::PortName port : parsed->ports)
        endpoints.push_back(Endpoint::adopting(port));
    switch (parsed->id) {
    case kAcceptMessage:
        if (endpoints.size() == 1 && mach::insertRight(endpoints[0].port(), endpoints[0].port(),
                                         mach::MACH_MSG_TYPE_COPY_SEND) == mach::KERN_SUCCESS)
            accept(endpoints[0].port());
        else
            // The peer ended its side before we read its accept, so the right it sent is dead: no
            // watch would ever fire for it, and waiting for the peer would be waiting forever.
            m_queue->async([self = shared_from_this()] { self->peerDied(); });
        break;
    case kPeerEndedMessage:
        // Anyone holding our port could send this: it ends nothing unless it names our peer, dead.
        if (parsed->payload.size() == sizeof(uint32_t)) {
            uint32_t name = 0;
            std::memcpy(&name, parsed->payload.data(), sizeof name);
            m_queue->async([self = shared_from_this(), name] {
                if (self->isWatchedAndDead(name))
                    self->peerDied();
            });
        }
        break;
    case kRefuseMessage:
        m_queue->async([self = shared_from_this()] { self->invalidate(); });
        break;
    case kEndMessage:
        // A named service's end is an interruption whatever ended it: the name may be served again. An
        // endpoint's peer that ended the connection will not take it back.
        if (m_kind == Kind::ToEndpoint)
            m_queue->async([self = shared_from_this()] { self->invalidate(); });
        break;
    case kMessage:
        m_queue->async([self = shared_from_this(), payload = std::move(parsed->payload),
                           endpoints = std::move(endpoints)]() mutable {
            self->handleEnvelope(std::move(payload), std::move(endpoints));
        });
        break;
    default:
        break;
    }
}

void Connection::handleEnvelope(std::vector<uint8_t> payload, std::vector<Endpoint> endpoints)
{
    {
        // Invalidated here, the connection is over: what the peer sent before that reaches no method, and no one is
        // told it was refused.
        std::lock_guard guard(m_lock);
        if (m_invalidated)
            return;
    }
    auto envelope = decodeEnvelope(payload, endpoints.size());
    if (!envelope) {
        logDropped("a message", envelope.error().message);
        return;
    }
    if (envelope->isReply())
        handleReply(*envelope, endpoints);
    else
        handleCall(*envelope, endpoints);
}

void Connection::handleReply(Envelope& envelope, const std::vector<Endpoint>& endpoints)
{
    Pending pending;
    {
        std::lock_guard guard(m_lock);
        auto found = m_pending.find(envelope.replyId);
        // A reply nobody waits for (answered, failed or never asked) changes nothing.
        if (found == m_pending.end())
            return;
        pending = std::move(found->second);
        m_pending.erase(found);
    }
    if (envelope.error) {
        auto error = foundation::KeyedUnarchiver::unarchivedValue(*envelope.error, errorClasses());
        const ErrorValue failure = error && error->isError()
            ? *error->error()
            : connectionError(kXPCConnectionReplyInvalid, "The reply's error was not valid.");
        finish(pending, std::nullopt, &failure);
        return;
    }
    auto arguments = decodeArguments(envelope.arguments, pending.replyClasses, endpoints);
    if (!arguments) {
        const ErrorValue failure = connectionError(kXPCConnectionReplyInvalid, arguments.error().message);
        finish(pending, std::nullopt, &failure);
        return;
    }
    finish(pending, *arguments, nullptr);
}

void Connection::handleCall(Envelope& envelope, const std::vector<Endpoint>& endpoints)
{
    MethodHandler handler;
    std::optional<Interface::Method> method;
    {
        std::lock_guard guard(m_lock);
        if (const Interface::Method* found = m_exportedInterface.method(envelope.selector))
            method = *found;
        auto exported = m_methods.find(envelope.selector);
        if (exported != m_methods.end())
            handler = exported->second;
    }
    const uint64_t replyId = envelope.replyId;
    if (!method || !handler || method->reply.has_value() != (replyId != 0)) {
        logDropped(envelope.selector, "not a method of the exported interface");
        if (replyId != 0)
            sendReply(replyId, {}, connectionError(kXPCConnectionReplyInvalid,
                envelope.selector + " is not a method of the exported interface"));
        return;
    }
    auto arguments = decodeArguments(envelope.arguments, method->arguments, endpoints);
    if (!arguments) {
        // The caller hears of the refusal as an error, never as a reply.
        logDropped(envelope.selector, arguments.error().message);
        if (replyId != 0)
            sendReply(replyId, {}, ErrorValue(arguments.error()));
        return;
    }
    ReplyHandler reply;
    if (replyId != 0) {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        reply = [weak = weak_from_this(), replyId, answered](Arguments replyArguments) {
            if (answered->exchange(true))
                return;
            if (auto self = weak.lock())
                self->sendReply(replyId, replyArguments, std::nullopt);
        };
    }
    handler(std::move(*arguments), std::move(reply));
}

void Connection::sendReply(uint64_t replyId, const Arguments& arguments, const std::optional<ErrorValue>& error)
{
    std::vector<mach::PortName> ports;
    const Arguments& sent = error ? Arguments {} : arguments;
    auto envelope = makeEnvelope(std::string(), replyId, sent, ports);
    if (envelope && error) {
        auto archive = foundation::KeyedArchiver::archivedData(Value(*error));
        if (archive)
            envelope->error = *archive;
    }
    if (!envelope)
        envelope = Envelope {std::string(), replyId, {}, std::nullopt};
    auto payload = encodeEnvelope(*envelope);
    if (!payload)
        return;
    Outgoing outgoing {std::move(*payload), {}};
    if (envelope->arguments.size() == sent.size())
        outgoing.endpoints = endpointsOf(sent);
    std::lock_guard guard(m_lock);
    if (mach::isValidName(m_peerPort))
        transmitLocked(outgoing);
}

} // namespace platform::xpc
