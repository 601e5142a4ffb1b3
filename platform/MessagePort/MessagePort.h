// MessagePort: named local ports that receive whole messages, and remote ports that send to them.
#pragma once

// A local port is a listening sequenced-packet socket named after the port in
// a 0700 folder of the user's bootstrap directory; a remote port is one
// connection to it. Messages are whole packets of at most kMaxMessageBytes.
// Each received message carries the credentials its sender's connection had
// (pid and uid). A remote port is invalidated when the local port behind it
// goes (invalidated, or its process ended): the connection reads its end.
//
//     auto local = LocalPort::create("name", [](Received r) { ... });   // on the scheduled run loop
//     auto source = (*local)->createRunLoopSource();
//     source->schedule(RunLoop::current());
//     auto remote = RemotePort::create("name");            // null: nobody serves it yet
//     remote->send(bytes);                                // never waits

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Foundation/Result.h"

namespace platform::dispatch {
class RunLoop;
class Source;
class Queue;
}

namespace platform::messageport {

// Far above what the route messages need (a device archive is a few KiB) and
// within the default socket send buffer, so one message always fits.
inline constexpr size_t kMaxMessageBytes = 64 * 1024;

inline constexpr const char* kErrorDomain = "platform.MessagePort";
enum ErrorCode : int64_t {
    kNameInUse = 1,
    kInvalidName = 2,
    kUnavailable = 3,
};

struct Sender {
    pid_t pid = 0;
    uid_t uid = 0;
};

struct Received {
    std::optional<std::vector<uint8_t>> data;  // Absent for an empty packet.
    Sender sender;
    bool oversized = false;                    // Longer than kMaxMessageBytes: data is absent.
};

// The folder the names live in, made 0700 when missing and named through its
// descriptor, so a swap of the bootstrap folder after never redirects a port;
// empty when it cannot be made safe.
std::string portDirectory();

class LocalPort;

// What delivers a local port's messages on one run loop.
class RunLoopSource {
public:
    explicit RunLoopSource(std::weak_ptr<LocalPort> port) : m_port(std::move(port)) { }
    // Messages then reach the callout on `runLoop`'s thread, which waits on
    // the port's connections and reads them itself; the thread must outlive
    // the schedule or end it with invalidate(). Those that came while no run
    // loop was scheduled come first, in the order they were sent, and a move
    // to another loop keeps each connection's order.
    void schedule(dispatch::RunLoop& runLoop);
    // No message is handed to the callout on the run loop after this returns
    // (one its thread had already taken may still be in it); what comes
    // meanwhile waits for the next schedule.
    void invalidate();

private:
    std::weak_ptr<LocalPort> m_port;
};

class LocalPort : public std::enable_shared_from_this<LocalPort> {
public:
    using Callout = std::function<void(Received)>;

    // kNameInUse when a live process serves `name`; a name left by a process
    // that ended is taken over. kInvalidName for an empty name, one with "/",
    // "." or "..", or one too long for a socket path.
    [[nodiscard]] static Result<std::shared_ptr<LocalPort>> create(const std::string& name, Callout callout);
    ~LocalPort();

    std::shared_ptr<RunLoopSource> createRunLoopSource() { return std::make_shared<RunLoopSource>(weak_from_this()); }
    // Stops serving the name and closes every connection: their remote ports
    // are invalidated. Idempotent; any thread.
    void invalidate();
    bool isValid() const;
    const std::string& name() const { return m_name; }

    struct PassKey { };
    LocalPort(PassKey, std::string name, std::string path, int fd, Callout callout);

private:
    friend class RunLoopSource;
    // A descriptor of the port (the listening socket or a connection), read on the event thread while no run loop
    // is scheduled and on the scheduled loop's thread, which waits on it itself, while one is.
    struct Watched {
        Watched(int descriptor, Sender peer) : fd(descriptor), sender(peer) { }
        // Closes the descriptor once, after any read running on it, shutting a connection down first.
        void closeOnce(bool shutDown);
        const int fd;
        const Sender sender;
        // Held from a read until what it read is queued or taken for delivery, by whichever thread reads, and to
        // close: the two readers of a switch never reorder a connection's messages, and a reader never reads a
        // descriptor closed under it.
        std::mutex readLock;
        bool closed = false;                        // Guarded by readLock.
        std::shared_ptr<dispatch::Source> source;   // Guarded by m_mutex: the event thread's, while unscheduled.
        uint64_t watch = 0;                         // Guarded by m_mutex: m_runLoop's read watch, while scheduled.
    };
    void schedule(dispatch::RunLoop* runLoop);
    void watch(const std::shared_ptr<Watched>& watched, bool listening);  // Under m_mutex.
    void unwatch(Watched& watched);                                        // Under m_mutex.
    void accept(const std::shared_ptr<Watched>& listener);
    // Reads what `connection` holds into `into`; true when it has ended.
    bool readAll(Watched& connection, std::deque<Received>& into);
    // Reads a connection on `reader`'s thread, or on the event thread while no loop is scheduled (none).
    void receive(const std::shared_ptr<Watched>& connection, dispatch::RunLoop* reader);
    // On `runLoop`'s thread: calls the callout with what is held, in order, while the port is scheduled there.
    void deliverHeld(dispatch::RunLoop* runLoop);
    void performDrain(dispatch::RunLoop* runLoop);  // Under m_mutex.
    void closeConnection(const std::shared_ptr<Watched>& connection);

    const std::string m_name;
    const std::string m_path;
    const Callout m_callout;
    mutable std::mutex m_mutex;
    int m_fd = -1;                                                    // Guarded by m_mutex: -1 once invalidated.
    dev_t m_device = 0;                                               // The bound file, to unlink only ours.
    ino_t m_inode = 0;
    dispatch::RunLoop* m_runLoop = nullptr;                           // Guarded by m_mutex.
    std::shared_ptr<Watched> m_listener;                              // Guarded by m_mutex.
    std::unordered_map<int, std::shared_ptr<Watched>> m_connections;  // Guarded by m_mutex.
    // Read and not yet delivered, in order: while unscheduled, and on their way to the loop's callout.
    std::deque<Received> m_held;                                      // Guarded by m_mutex.
    dispatch::RunLoop* m_deliveringOn = nullptr;                      // Guarded by m_mutex: the loop in a callout.
};

class RemotePort : public std::enable_shared_from_this<RemotePort> {
public:
    enum class SendResult { success, sendTimedOut, invalid, tooLarge, transportError };
    using InvalidationCallout = std::function<void(RemotePort&)>;

    // Null when nobody of this user serves `name` (yet): look again later.
    static std::shared_ptr<RemotePort> create(const std::string& name);
    ~RemotePort();

    // Sends one message without waiting: a peer whose queue is full gives
    // sendTimedOut and the message is dropped. Any thread.
    SendResult send(std::span<const uint8_t> data);
    bool isValid() const;
    // Called once, on the thread that notices, when the port is invalidated;
    // at once when it is already invalid.
    void setInvalidationCallout(InvalidationCallout callout);
    void invalidate();
    // The server's credentials.
    Sender peer() const { return m_peer; }
    const std::string& name() const { return m_name; }
    std::string description() const;

    struct PassKey { };
    RemotePort(PassKey, std::string name, int fd, Sender peer);

private:
    void watch();
    void peerEnded();

    const std::string m_name;
    const Sender m_peer;
    const std::shared_ptr<dispatch::Queue> m_queue;
    mutable std::mutex m_mutex;
    int m_fd = -1;                                   // Guarded by m_mutex.
    bool m_valid = true;                             // Guarded by m_mutex.
    InvalidationCallout m_callout;                   // Guarded by m_mutex.
    std::shared_ptr<dispatch::Source> m_source;      // Guarded by m_mutex.
};

} // namespace platform::messageport
