// platform::network Connection: an outgoing TCP connection whose state changes arrive on a queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::dispatch {
class Queue;
}

namespace platform::network {

// The states a connection reports. A refused or unreachable peer ends in
// Failed with its errno; Waiting is reported by connections that retry on
// their own (scripted ones in tests), never by the TCP connection here.
enum class ConnectionState { Setup, Waiting, Preparing, Ready, Failed, Cancelled };

// The handler runs on the queue given to start(), one call at a time, with no
// lock held; it may clear itself or cancel the connection. cancel() may be
// called from any thread; once the connection is cancelled it reports
// Cancelled (when a handler is still set) and nothing after.
class Connection {
public:
    using StateHandler = std::function<void(ConnectionState state, int error)>;

    virtual ~Connection() = default;
    virtual void setStateUpdateHandler(StateHandler handler) = 0;
    virtual void start(std::shared_ptr<dispatch::Queue> queue) = 0;
    virtual void cancel() = 0;

    // A TCP connection to `host` (a name or a numeric address) and `port`.
    // The name is looked up on the start queue; every address it gives is
    // tried in turn with a non-blocking connect.
    static std::shared_ptr<Connection> makeTCP(std::string host, uint16_t port);
};

} // namespace platform::network
