// RLYMessagePortCore: the transport and message layer of RLYMessagePort, apart from the message type it receives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "RLYRouteMessages.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/UUID.h"

namespace platform::dispatch {
class Queue;
class RunLoop;
}
namespace platform::messageport {
class LocalPort;
class RemotePort;
class RunLoopSource;
struct Received;
}
namespace platform::observation {
class NotificationCenter;
}

// Posted on the default centre, with the invalidated remote port as object.
inline constexpr const char* RLYRemotePortInvalidated = "RLYRemotePortInvalidated";

enum class RLYMessagePortError { remotePortTimedOut, noRemoteConnection, messageTimeout, remotePortSetupFailed };

struct RLYMessagePortFailure : std::runtime_error {
    explicit RLYMessagePortFailure(RLYMessagePortError error);
    RLYMessagePortError error;
};

// A reply that fits none of the forms its request accepts.
struct RLYReplyDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RLYMessagePortCore : public std::enable_shared_from_this<RLYMessagePortCore> {
public:
    using Disconnected = std::function<platform::concurrency::Async<void>()>;
    // The received message's payload JSON: nothing when it is not of the
    // port's message type, else what the callback answered (a reply's JSON,
    // or none). A callback's error is thrown.
    using PayloadCallback =
        std::function<platform::concurrency::Async<std::optional<std::optional<std::string>>>(std::string payload)>;

    struct Options {
        std::string localPortName;
        std::string remotePortName;
        std::string typeName;        // "RLYMessagePort<Message>", for the description.
        Disconnected disconnected;
        PayloadCallback callback;
        // Messages from any other process are dropped; 0 takes any process of
        // this user, and -1 none until setExpectedPeer names one.
        pid_t expectedPeer = 0;
    };

    static std::shared_ptr<RLYMessagePortCore> create(Options options);
    ~RLYMessagePortCore();
    RLYMessagePortCore(const RLYMessagePortCore&) = delete;
    RLYMessagePortCore& operator=(const RLYMessagePortCore&) = delete;

    platform::concurrency::Async<void> setupRemotePort();
    // Any thread but callbackQueue's. Ends pending requests with noRemoteConnection.
    void invalidate();
    bool hasRemotePort() const;
    std::shared_ptr<platform::messageport::RemotePort> remotePort() const;
    void setRemotePort(std::shared_ptr<platform::messageport::RemotePort> port);
    bool hasLocalPort() const;
    // Any thread: a port made before its peer process exists learns its pid here.
    void setExpectedPeer(pid_t peer) { m_expectedPeer.store(peer); }
    const std::string& localPortName() const { return m_options.localPortName; }
    const std::string& remotePortName() const { return m_options.remotePortName; }
    std::string description() const;
    uint64_t setupGeneration() const;
    size_t pendingRequestCount() const;

    // One-way: `payloadJSON` goes out inside a new IPCMessage. Any thread.
    void sendMessage(const std::string& payloadJSON);
    void sendMessage(const IPCMessage& message);
    // A request: the reply's payload bytes, or the error that ended it
    // (messageTimeout at timeout + 0.1 s, noRemoteConnection, a transmission
    // failure, or the cancellation error). Moves to the main actor.
    platform::concurrency::Async<std::vector<uint8_t>> sendRequest(std::string payloadJSON,
        std::optional<platform::dispatch::Duration> timeout);

    // One received message, as the receive task runs it.
    platform::concurrency::Async<void> handleMessage(std::vector<uint8_t> data);

    struct PassKey { };
    RLYMessagePortCore(PassKey, Options options);

private:
    using Outcome = std::variant<std::vector<uint8_t>, std::exception_ptr>;
    using ReplyHandler = std::function<void(Outcome)>;
    enum class Attempt { done, retry };

    void setupLocalPort();
    void runLoopEntryPoint();
    void receive(platform::messageport::Received received);
    Attempt tryCreateRemotePort(uint64_t generation);
    void remotePortInvalidated();
    void postMessage(const IPCMessage& message, const std::shared_ptr<platform::messageport::RemotePort>& port);
    void reportError(const std::string& description);
    std::optional<ReplyHandler> takeCallback(const platform::foundation::UUID& uuid);
    void completeRequest(const platform::foundation::UUID& uuid, Outcome outcome);
    static platform::concurrency::Async<std::vector<uint8_t>> awaitReply(std::shared_ptr<RLYMessagePortCore> self,
        IPCMessage request, std::optional<platform::dispatch::Duration> timeout);
    void startRequest(IPCMessage request, std::optional<platform::dispatch::Duration> timeout,
        platform::concurrency::CheckedContinuation<std::vector<uint8_t>> continuation);
    static platform::concurrency::Async<void> runDisconnected(std::weak_ptr<RLYMessagePortCore> weak);
    Disconnected disconnectedHandler() const;
    static platform::concurrency::Async<void> runHandler(std::shared_ptr<RLYMessagePortCore> self, std::vector<uint8_t> data);

    Options m_options;                 // The names are fixed; the handlers are guarded by m_stateLock.
    std::atomic<pid_t> m_expectedPeer;
    std::atomic<bool> m_strangerReported {false};   // a served name's wrong process, said once
    mutable std::mutex m_stateLock;
    std::shared_ptr<platform::messageport::LocalPort> m_localPort;          // Guarded by m_stateLock.
    std::shared_ptr<platform::messageport::RemotePort> m_remotePort;        // Guarded by m_stateLock.
    std::shared_ptr<platform::messageport::RunLoopSource> m_runLoopSource;  // Guarded by m_stateLock.
    platform::dispatch::RunLoop* m_runLoop = nullptr;                         // Guarded by m_stateLock.
    bool m_invalidated = false;                                               // Guarded by m_stateLock.
    uint64_t m_setupGeneration = 0;                                           // Guarded by m_stateLock.
    std::vector<std::shared_ptr<void>> m_observers;                           // Guarded by m_stateLock.
    const std::shared_ptr<platform::dispatch::Queue> m_callbackQueue;
    std::map<platform::foundation::UUID, ReplyHandler> m_callbacks;          // On m_callbackQueue only.
};
