// RLYMessagePortCore: registering and serving the local port, finding and watching the peer's, requests and replies.
#include "RLYMessagePortCore.h"

#include <unistd.h>

#include "RLYDebugLog.h"
#include "RLYOverrideKeys.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/Timer.h"
#include "platform/MessagePort/MessagePort.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Foundation/Dictionary.h"

#include <cstdio>

using namespace platform::concurrency;
using platform::foundation::UUID;
using platform::messageport::LocalPort;
using platform::messageport::Received;
using platform::messageport::RemotePort;

namespace {

constexpr int32_t kDebug = 0;
constexpr int32_t kInfo = 1;
constexpr int32_t kError = 4;

const char* errorName(RLYMessagePortError error)
{
    switch (error) {
    case RLYMessagePortError::remotePortTimedOut: return "remotePortTimedOut";
    case RLYMessagePortError::noRemoteConnection: return "noRemoteConnection";
    case RLYMessagePortError::messageTimeout: return "messageTimeout";
    case RLYMessagePortError::remotePortSetupFailed: return "remotePortSetupFailed";
    }
    return "unknown";
}

std::string descriptionOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string textOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

RLYMessagePortFailure::RLYMessagePortFailure(RLYMessagePortError e)
    : std::runtime_error(std::string("RLYMessagePortError.") + errorName(e))
    , error(e)
{
}

std::shared_ptr<RLYMessagePortCore> RLYMessagePortCore::create(Options options)
{
    auto port = std::make_shared<RLYMessagePortCore>(PassKey{}, std::move(options));
    port->setupLocalPort();
    return port;
}

RLYMessagePortCore::RLYMessagePortCore(PassKey, Options options)
    : m_options(std::move(options))
    , m_expectedPeer(m_options.expectedPeer)
    , m_callbackQueue(platform::dispatch::Queue::createSerial("CallbackQueue"))
{
}

RLYMessagePortCore::~RLYMessagePortCore()
{
    invalidate();
}

std::string RLYMessagePortCore::description() const
{
    return "[" + m_options.typeName + "] local=" + m_options.localPortName + " remote=" + m_options.remotePortName;
}

bool RLYMessagePortCore::hasRemotePort() const
{
    std::lock_guard lock(m_stateLock);
    return m_remotePort != nullptr;
}

std::shared_ptr<RemotePort> RLYMessagePortCore::remotePort() const
{
    std::lock_guard lock(m_stateLock);
    return m_remotePort;
}

void RLYMessagePortCore::setRemotePort(std::shared_ptr<RemotePort> port)
{
    std::lock_guard lock(m_stateLock);
    m_remotePort = std::move(port);
}

bool RLYMessagePortCore::hasLocalPort() const
{
    std::lock_guard lock(m_stateLock);
    return m_localPort != nullptr;
}

uint64_t RLYMessagePortCore::setupGeneration() const
{
    std::lock_guard lock(m_stateLock);
    return m_setupGeneration;
}

size_t RLYMessagePortCore::pendingRequestCount() const
{
    return m_callbackQueue->sync([this] { return m_callbacks.size(); });
}

// MARK: - The local port and its thread

void RLYMessagePortCore::setupLocalPort()
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_localPort)
            return;
    }
    RLYDebugLog(kDebug, "RLYMessagePort: Setting up local port name=" + m_options.localPortName);
    // The port holds this object weakly: the owner's last reference ends the link.
    std::weak_ptr<RLYMessagePortCore> weak = weak_from_this();
    auto created = LocalPort::create(m_options.localPortName, [weak](Received received) {
        if (auto self = weak.lock())
            self->receive(std::move(received));
    });
    std::shared_ptr<LocalPort> port;
    if (created.ok())
        port = created.value();
    else
        RLYDebugLog(kError, description() + ": Local port could not be registered: " + created.error().message);
    {
        std::lock_guard lock(m_stateLock);
        if (m_localPort) {
            if (port)
                port->invalidate();
            return;
        }
        m_localPort = port;
        m_invalidated = false;
    }
    auto thread = platform::dispatch::Thread::start("", [weak] {
        if (auto self = weak.lock())
            self->runLoopEntryPoint();
    });
    thread->detach();
}

void RLYMessagePortCore::runLoopEntryPoint()
{
    std::shared_ptr<LocalPort> port;
    {
        std::lock_guard lock(m_stateLock);
        port = m_localPort;
    }
    if (!port)
        return;
    auto source = port->createRunLoopSource();
    platform::dispatch::RunLoop& loop = platform::dispatch::RunLoop::current();
    {
        std::lock_guard lock(m_stateLock);
        // Invalidated (or revived) meanwhile: this thread serves nothing.
        if (m_localPort != port)
            return;
        m_runLoopSource = source;
        m_runLoop = &loop;
    }
    source->schedule(loop);
    port.reset();
    source.reset();
    loop.run();
}

void RLYMessagePortCore::receive(Received received)
{
    const pid_t expected = m_expectedPeer.load();
    if (received.sender.uid != geteuid() || (expected != 0 && received.sender.pid != expected)) {
        RLYDebugLog(kError, description() + ": dropped a message from process " + std::to_string(received.sender.pid)
            + " of user " + std::to_string(received.sender.uid) + ", which is not this link's peer");
        return;
    }
    if (received.oversized) {
        RLYDebugLog(kError, description() + ": dropped a message longer than "
            + std::to_string(platform::messageport::kMaxMessageBytes) + " bytes");
        return;
    }
    if (!received.data)
        return;
    (void)runDetached(runHandler, shared_from_this(), std::move(*received.data));
}

Async<void> RLYMessagePortCore::runHandler(std::shared_ptr<RLYMessagePortCore> self, std::vector<uint8_t> data)
{
    try {
        co_await self->handleMessage(std::move(data));
    } catch (...) {
        RLYDebugLog(kError, "RLYMessagePort failed to handle message: " + descriptionOf(std::current_exception()));
    }
}

// MARK: - Finding and watching the peer

Async<void> RLYMessagePortCore::setupRemotePort()
{
    setupLocalPort();
    RLYDebugLog(kDebug, description() + ": Setting up remote port");
    uint64_t generation;
    {
        std::lock_guard lock(m_stateLock);
        generation = m_setupGeneration;
    }
    bool hasLocal;
    {
        std::lock_guard lock(m_stateLock);
        hasLocal = m_localPort != nullptr;
    }
    if (!hasLocal) {
        RLYDebugLog(kError, description() + ": Local port was unavailable while setting up remote port");
        throw RLYMessagePortFailure(RLYMessagePortError::noRemoteConnection);
    }
    if (hasRemotePort())
        co_return;
    const auto deadline = platform::dispatch::MonotonicClock::now() + std::chrono::seconds(30);
    Attempt attempt = Attempt::retry;
    while (deadline - platform::dispatch::MonotonicClock::now() > platform::dispatch::Duration::zero()) {
        attempt = tryCreateRemotePort(generation);
        checkCancellation();
        if (attempt != Attempt::retry)
            break;
        co_await sleep(std::chrono::milliseconds(100));
    }
    // Ending exactly at the deadline without the peer is a time-out too, not a success.
    if (attempt == Attempt::retry)
        throw OperationTimeout("setupRemotePort()");
    std::shared_ptr<RemotePort> remote = remotePort();
    if (!remote)
        co_return;
    std::weak_ptr<RLYMessagePortCore> weak = weak_from_this();
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(RLYRemotePortInvalidated,
        remote.get(), nullptr, [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->remotePortInvalidated();
        });
    {
        std::lock_guard lock(m_stateLock);
        m_observers.push_back(observer);
    }
    remote->setInvalidationCallout([](RemotePort& port) {
        platform::observation::NotificationCenter::defaultCenter().post(RLYRemotePortInvalidated,
            std::shared_ptr<void>(port.shared_from_this()));
    });
}

RLYMessagePortCore::Attempt RLYMessagePortCore::tryCreateRemotePort(uint64_t generation)
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_invalidated || m_setupGeneration != generation || !m_localPort)
            throw RLYMessagePortFailure(RLYMessagePortError::remotePortSetupFailed);
    }
    std::shared_ptr<RemotePort> remote = RemotePort::create(m_options.remotePortName);
    if (!remote)
        return Attempt::retry;
    // The names travel in the launch arguments, which any process can read, and any process of this user can
    // serve a free name first: a port served by another process than the link's peer is never linked to. It is
    // looked at again, as a peer not there yet is, in case that process lets the name go.
    const pid_t expected = m_expectedPeer.load();
    if (expected != 0 && remote->peer().pid != expected) {
        if (!m_strangerReported.exchange(true))
            RLYDebugLog(kError, description() + ": the remote port is served by process " + std::to_string(remote->peer().pid)
                + ", not by this link's peer " + std::to_string(expected) + "; not linking to it");
        remote->invalidate();
        return Attempt::retry;
    }
    std::lock_guard lock(m_stateLock);
    m_remotePort = std::move(remote);
    return Attempt::done;
}

void RLYMessagePortCore::remotePortInvalidated()
{
    // Our own invalidation ends the remote port too, with no handler left to
    // run: a task for it would only wait for the main thread, which at a
    // teardown may never come again.
    {
        std::lock_guard lock(m_stateLock);
        if (m_invalidated)
            return;
    }
    (void)runDetached(runDisconnected, weak_from_this());
}

Async<void> RLYMessagePortCore::runDisconnected(std::weak_ptr<RLYMessagePortCore> weak)
{
    // Held weakly until then: a wait for the main thread keeps no port alive.
    co_await hopTo(MainActor::shared());
    auto self = weak.lock();
    if (!self)
        co_return;
    // Read on the main actor, just before it runs: an invalidation since the
    // notification has cleared it, and then it never runs.
    Disconnected handler = self->disconnectedHandler();
    self.reset();
    if (handler)
        co_await handler();
}

RLYMessagePortCore::Disconnected RLYMessagePortCore::disconnectedHandler() const
{
    std::lock_guard lock(m_stateLock);
    return m_options.disconnected;
}

// MARK: - Invalidation

void RLYMessagePortCore::invalidate()
{
    std::shared_ptr<platform::messageport::RunLoopSource> source;
    platform::dispatch::RunLoop* loop;
    std::shared_ptr<LocalPort> local;
    std::shared_ptr<RemotePort> remote;
    {
        std::lock_guard lock(m_stateLock);
        m_options.disconnected = nullptr;
        m_options.callback = nullptr;
        m_invalidated = true;
        ++m_setupGeneration;
        source = std::move(m_runLoopSource);
        loop = std::exchange(m_runLoop, nullptr);
        local = std::move(m_localPort);
        remote = std::move(m_remotePort);
    }
    if (source)
        source->invalidate();
    if (loop)
        loop->stop();
    if (local)
        local->invalidate();
    if (remote)
        remote->invalidate();
    // Every request still waiting ends here, or its caller never would.
    std::map<UUID, ReplyHandler> pending = m_callbackQueue->sync([this] { return std::exchange(m_callbacks, {}); });
    for (auto& [uuid, handler] : pending)
        handler(std::make_exception_ptr(RLYMessagePortFailure(RLYMessagePortError::noRemoteConnection)));
}

// MARK: - Sending

void RLYMessagePortCore::postMessage(const IPCMessage& message, const std::shared_ptr<RemotePort>& port)
{
    if (!port->isValid()) {
        RLYDebugLog(kInfo, "Message port invalid");
        return;
    }
    platform::dispatch::Queue::main()->async([port, message] {
        if (!port->isValid())
            return;
        const std::string json = message.json();
        switch (port->send(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()))) {
        case RemotePort::SendResult::sendTimedOut:
            RLYDebugLog(kInfo, port->description() + ": message send timed out");
            break;
        case RemotePort::SendResult::tooLarge:
            RLYDebugLog(kError, port->description() + ": message of " + std::to_string(json.size())
                + " bytes refused, longer than " + std::to_string(platform::messageport::kMaxMessageBytes));
            break;
        default:
            break;
        }
    });
}

void RLYMessagePortCore::sendMessage(const IPCMessage& message)
{
    setupLocalPort();
    std::shared_ptr<RemotePort> remote = remotePort();
    if (!remote)
        throw RLYMessagePortFailure(RLYMessagePortError::noRemoteConnection);
    postMessage(message, remote);
}

void RLYMessagePortCore::sendMessage(const std::string& payloadJSON)
{
    sendMessage(IPCMessage::withData(std::vector<uint8_t>(payloadJSON.begin(), payloadJSON.end())));
}

std::optional<RLYMessagePortCore::ReplyHandler> RLYMessagePortCore::takeCallback(const UUID& uuid)
{
    return m_callbackQueue->sync([&]() -> std::optional<ReplyHandler> {
        auto found = m_callbacks.find(uuid);
        if (found == m_callbacks.end())
            return std::nullopt;
        ReplyHandler handler = std::move(found->second);
        m_callbacks.erase(found);
        return handler;
    });
}

void RLYMessagePortCore::completeRequest(const UUID& uuid, Outcome outcome)
{
    // Only the path that removed the entry resumes its caller: once, whatever races.
    if (std::optional<ReplyHandler> handler = takeCallback(uuid))
        (*handler)(std::move(outcome));
}

Async<std::vector<uint8_t>> RLYMessagePortCore::sendRequest(std::string payloadJSON,
    std::optional<platform::dispatch::Duration> timeout)
{
    co_await hopTo(MainActor::shared());
    if (!hasRemotePort())
        throw RLYMessagePortFailure(RLYMessagePortError::noRemoteConnection);
    IPCMessage request = IPCMessage::withData(std::vector<uint8_t>(payloadJSON.begin(), payloadJSON.end()));
    std::weak_ptr<RLYMessagePortCore> weak = weak_from_this();
    const UUID uuid = request.uuid;
    // A local cancellation ends the request with the cancellation error
    // itself, never through reply decoding, which a reply type that reads
    // from {} would turn into a success.
    // Named locals, not temporaries of the awaited call: g++ 12 destroys
    // those twice.
    std::function<void()> onCancel = [weak, uuid] {
        if (auto self = weak.lock())
            self->completeRequest(uuid, std::make_exception_ptr(CancellationError()));
    };
    std::shared_ptr<RLYMessagePortCore> self = shared_from_this();
    auto waiting = withTaskCancellationHandler(awaitReply, std::move(onCancel), std::move(self), std::move(request), timeout);
    std::vector<uint8_t> reply = co_await std::move(waiting);
    co_return reply;
}

Async<std::vector<uint8_t>> RLYMessagePortCore::awaitReply(std::shared_ptr<RLYMessagePortCore> self, IPCMessage request,
    std::optional<platform::dispatch::Duration> timeout)
{
    // The start is a named local: g++ 12 frees a coroutine's by-value
    // parameters twice when a temporary lambda copying them is awaited in place.
    RLYMessagePortCore* port = self.get();
    const IPCMessage* message = &request;
    auto start = [port, message, timeout](CheckedContinuation<std::vector<uint8_t>> continuation) {
        port->startRequest(*message, timeout, std::move(continuation));
    };
    std::vector<uint8_t> reply = co_await withCheckedContinuation<std::vector<uint8_t>>(std::move(start));
    co_return reply;
}

void RLYMessagePortCore::startRequest(IPCMessage request, std::optional<platform::dispatch::Duration> timeout,
    CheckedContinuation<std::vector<uint8_t>> continuation)
{
    // The caller may resume, and its frame go, as soon as the entry is in the
    // table: everything needed here is a copy.
    const UUID uuid = request.uuid;
    std::shared_ptr<RLYMessagePortCore> self = shared_from_this();
    // Whatever ends the request cancels its time-out, deadline and all: a deadline left in the clock's heap after
    // its reply woke the timer thread seconds later for nothing, once for every request.
    std::shared_ptr<platform::dispatch::Timer> timer;
    if (timeout) {
        std::weak_ptr<RLYMessagePortCore> weak = self;
        timer = platform::dispatch::Timer::create(platform::dispatch::Queue::global());
        timer->setHandler([weak, uuid] {
            if (auto port = weak.lock())
                port->completeRequest(uuid,
                    std::make_exception_ptr(RLYMessagePortFailure(RLYMessagePortError::messageTimeout)));
        });
    }
    m_callbackQueue->sync([&] {
        m_callbacks[uuid] = [continuation, timer](Outcome outcome) {
            if (timer)
                timer->cancel();
            if (auto* bytes = std::get_if<std::vector<uint8_t>>(&outcome))
                continuation.resume(std::move(*bytes));
            else
                continuation.resumeThrowing(std::get<std::exception_ptr>(outcome));
        };
    });
    if (timer)
        timer->schedule(platform::dispatch::MonotonicClock::now() + *timeout + std::chrono::milliseconds(100));
    try {
        sendMessage(request);
        checkCancellation();
    } catch (...) {
        completeRequest(uuid, std::current_exception());
    }
}

// MARK: - Received messages

void RLYMessagePortCore::reportError(const std::string& text)
{
    sendMessage(IPCError{text}.json());
}

Async<void> RLYMessagePortCore::handleMessage(std::vector<uint8_t> data)
{
    auto message = IPCMessage::decode(textOf(data));
    if (!message.ok()) {
        co_await hopTo(MainActor::shared());
        reportError(message.error().message);
        co_return;
    }
    if (std::optional<ReplyHandler> handler = takeCallback(message->uuid)) {
        (*handler)(std::move(message->payload));
        co_return;
    }
    const std::string payload = textOf(message->payload);
    PayloadCallback callback;
    {
        std::lock_guard lock(m_stateLock);
        callback = m_options.callback;
    }
    if (callback) {
        std::optional<std::optional<std::string>> answer;
        std::exception_ptr failure;
        try {
            answer = co_await callback(payload);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await hopTo(MainActor::shared());
            reportError(descriptionOf(failure));
            co_return;
        }
        if (answer && *answer) {
            // The request's identifier from the start: a random one made only to be overwritten cost a system call.
            IPCMessage reply{std::vector<uint8_t>((*answer)->begin(), (*answer)->end()), message->uuid};
            std::shared_ptr<RemotePort> remote = remotePort();
            if (!remote)
                co_return;
            // postMessage sends on the main queue itself: a hop to the main actor first woke the main thread only
            // to queue the send behind it, and the return from it woke a worker again to end this task.
            postMessage(reply, remote);
            co_return;
        }
    }
    if (auto error = RLYDeviceConnectionError::decode(payload); error.ok()) {
        std::printf("got RLYDeviceConnectionError error: %s\n", error->errorDescription().c_str());
        std::fflush(stdout);
    } else if (auto report = IPCError::decode(payload); report.ok()) {
        std::printf("got IPC Error: %s\n", report->json().c_str());
        std::fflush(stdout);
    }
}

bool RLYIsEmptyJSONObject(std::string_view text)
{
    auto value = RLYReadJSON(text);
    return value.ok() && value->isDictionary() && value->dictionary()->size() == 0;
}
