// MessagePort: local ports on listening sequenced-packet sockets, remote ports on connections to them.
#include "platform/MessagePort/MessagePort.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Source.h"
#include "platform/Mach/Bootstrap.h"

namespace platform::messageport {

namespace {

constexpr const char* kFolder = "message-ports";

platform::Error error(ErrorCode code, std::string message)
{
    return platform::Error{kErrorDomain, code, std::move(message)};
}

bool validName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool addressOf(const std::string& name, sockaddr_un& address, std::string& path)
{
    if (!validName(name))
        return false;
    std::string directory = portDirectory();
    if (directory.empty())
        return false;
    path = directory + "/" + name;
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::optional<Sender> credentialsOf(int fd)
{
    ucred peer {};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return std::nullopt;
    return Sender{peer.pid, peer.uid};
}

int connectTo(const sockaddr_un& address)
{
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

std::string portDirectory()
{
    return platform::mach::bootstrapSubfolder(kFolder);
}

// MARK: - Local ports

void RunLoopSource::schedule(dispatch::RunLoop& runLoop)
{
    if (auto port = m_port.lock())
        port->schedule(&runLoop);
}

void RunLoopSource::invalidate()
{
    if (auto port = m_port.lock())
        port->schedule(nullptr);
}

Result<std::shared_ptr<LocalPort>> LocalPort::create(const std::string& name, Callout callout)
{
    sockaddr_un address;
    std::string path;
    if (!addressOf(name, address, path))
        return error(kInvalidName, "no port can be named \"" + name + "\"");
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return error(kUnavailable, std::string("socket: ") + std::strerror(errno));
    auto bindIt = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0; };
    bool bound = bindIt();
    if (!bound && errno == EADDRINUSE) {
        // A file whose server answers is a live name; one nobody listens on
        // was left by a process that ended.
        int probe = connectTo(address);
        if (probe >= 0) {
            close(probe);
            close(fd);
            return error(kNameInUse, "the port name \"" + name + "\" is in use");
        }
        if (errno == ECONNREFUSED) {
            (void)unlink(path.c_str());
            bound = bindIt();
        }
    }
    if (!bound) {
        int saved = errno;
        close(fd);
        if (saved == EADDRINUSE)
            return error(kNameInUse, "the port name \"" + name + "\" is in use");
        return error(kUnavailable, "bind " + path + ": " + std::strerror(saved));
    }
    // The folder already keeps others out; the socket says so too, whatever the umask.
    (void)chmod(path.c_str(), 0600);
    if (listen(fd, 64) != 0) {
        int saved = errno;
        (void)unlink(path.c_str());
        close(fd);
        return error(kUnavailable, "listen " + path + ": " + std::strerror(saved));
    }
    auto port = std::make_shared<LocalPort>(PassKey{}, name, path, fd, std::move(callout));
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        port->m_device = status.st_dev;
        port->m_inode = status.st_ino;
    }
    std::lock_guard lock(port->m_mutex);
    port->m_listener = std::make_shared<Watched>(fd, Sender{});
    port->watch(port->m_listener, true);
    return port;
}

LocalPort::LocalPort(PassKey, std::string name, std::string path, int fd, Callout callout)
    : m_name(std::move(name))
    , m_path(std::move(path))
    , m_callout(std::move(callout))
    , m_fd(fd)
{
}

LocalPort::~LocalPort()
{
    invalidate();
}

bool LocalPort::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void LocalPort::watch(const std::shared_ptr<Watched>& watched, bool listening)
{
    std::weak_ptr<LocalPort> weak = weak_from_this();
    if (!m_runLoop) {
        // A peer may connect and send as soon as the name is bound, before the owner's run loop is scheduled (its
        // thread may not have run yet): the event thread reads meanwhile, so that the sender's queue empties, and
        // holds what it read, in order.
        watched->source = dispatch::Source::createReadOnEventThread(watched->fd, [weak, watched, listening] {
            if (auto self = weak.lock())
                listening ? self->accept(watched) : self->receive(watched, nullptr);
        });
        return;
    }
    // The scheduled loop waits on the descriptor itself: a message wakes its thread alone, not the event thread
    // first, which then had to hand it over.
    dispatch::RunLoop* runLoop = m_runLoop;
    watched->watch = runLoop->addReadWatch(watched->fd, [weak, watched, listening, runLoop] {
        if (auto self = weak.lock())
            listening ? self->accept(watched) : self->receive(watched, runLoop);
    });
}

void LocalPort::unwatch(Watched& watched)
{
    // Either reader's handler may still be running: it finds out under the read lock.
    if (watched.source) {
        watched.source->cancel();
        watched.source.reset();
    }
    if (watched.watch) {
        m_runLoop->removeReadWatch(watched.watch);
        watched.watch = 0;
    }
}

void LocalPort::schedule(dispatch::RunLoop* runLoop)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || m_runLoop == runLoop)
        return;
    if (m_listener)
        unwatch(*m_listener);
    for (auto& [fd, connection] : m_connections)
        unwatch(*connection);
    m_runLoop = runLoop;
    if (m_listener)
        watch(m_listener, true);
    for (auto& [fd, connection] : m_connections)
        watch(connection, false);
    if (m_runLoop && !m_held.empty())
        performDrain(m_runLoop);
}

void LocalPort::performDrain(dispatch::RunLoop* runLoop)
{
    std::weak_ptr<LocalPort> weak = weak_from_this();
    runLoop->perform([weak, runLoop] {
        if (auto self = weak.lock())
            self->deliverHeld(runLoop);
    });
}

void LocalPort::deliverHeld(dispatch::RunLoop* runLoop)
{
    for (;;) {
        Received received;
        dispatch::RunLoop* outer;
        {
            std::lock_guard lock(m_mutex);
            // A loop the port has just left may still be in a callout: the next message waits for its end, which
            // hands it to the loop scheduled now, so that a move never lets a later message overtake.
            if (m_fd < 0 || m_runLoop != runLoop || m_held.empty() || (m_deliveringOn && m_deliveringOn != runLoop))
                return;
            received = std::move(m_held.front());
            m_held.pop_front();
            outer = std::exchange(m_deliveringOn, runLoop);
        }
        m_callout(std::move(received));
        std::lock_guard lock(m_mutex);
        m_deliveringOn = outer;
        if (m_runLoop != runLoop) {
            if (m_runLoop && !m_held.empty() && !m_deliveringOn)
                performDrain(m_runLoop);
            return;
        }
    }
}

void LocalPort::invalidate()
{
    std::shared_ptr<Watched> listener;
    std::unordered_map<int, std::shared_ptr<Watched>> connections;
    std::deque<Received> held;
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        m_fd = -1;
        listener = std::move(m_listener);
        connections.swap(m_connections);
        if (listener)
            unwatch(*listener);
        for (auto& [fd, connection] : connections)
            unwatch(*connection);
        m_runLoop = nullptr;
        held.swap(m_held);
    }
    // Only our own file: a later port of the same name may have replaced it.
    struct stat status;
    if (stat(m_path.c_str(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode)
        (void)unlink(m_path.c_str());
    // Out of every watch now; a handler still running finds its descriptor closed under the read lock.
    if (listener)
        listener->closeOnce(false);
    for (auto& [fd, connection] : connections)
        connection->closeOnce(true);
}

void LocalPort::Watched::closeOnce(bool shutDown)
{
    std::lock_guard read(readLock);
    if (closed)
        return;
    closed = true;
    if (shutDown)
        (void)shutdown(fd, SHUT_RDWR);
    close(fd);
}

void LocalPort::accept(const std::shared_ptr<Watched>& listener)
{
    for (;;) {
        int fd;
        {
            std::lock_guard read(listener->readLock);
            if (listener->closed)
                return;
            fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        }
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::optional<Sender> sender = credentialsOf(fd);
        if (!sender) {
            close(fd);
            continue;
        }
        auto connection = std::make_shared<Watched>(fd, *sender);
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            close(fd);
            return;
        }
        watch(connection, false);
        m_connections.emplace(fd, std::move(connection));
    }
}

bool LocalPort::readAll(Watched& connection, std::deque<Received>& into)
{
    // Room for the longest message and a byte more, so that a longer one shows: read whole in one call and copied
    // out at its own length. Left uninitialised: a read writes only what it returns.
    uint8_t buffer[kMaxMessageBytes + 1];
    for (;;) {
        ssize_t got = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        Received received;
        received.sender = connection.sender;
        if (size_t(got) > kMaxMessageBytes) {
            // MSG_TRUNC gives the packet's whole length; what did not fit left the socket with it.
            received.oversized = true;
        } else if (got == 0) {
            // Zero bytes is either the sender's end or an empty packet: only
            // a closed connection stays readable with nothing queued.
            char probe;
            ssize_t next = recv(connection.fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
            if (next == 0 || (next < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
        } else {
            received.data.emplace(buffer, buffer + got);
        }
        into.push_back(std::move(received));
    }
}

void LocalPort::receive(const std::shared_ptr<Watched>& connection, dispatch::RunLoop* reader)
{
    bool ended;
    {
        std::lock_guard read(connection->readLock);
        if (connection->closed)
            return;
        // Behind what was read before, in the one queue every delivery takes from.
        std::deque<Received> batch;
        ended = readAll(*connection, batch);
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        const bool any = !batch.empty();
        m_held.insert(m_held.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        // Scheduled, or moved to another loop, while this read: the loop scheduled now takes what is held, and the
        // reading loop's own delivery below finds nothing new to come first.
        if (m_runLoop && m_runLoop != reader && (reader ? !m_held.empty() : any))
            performDrain(m_runLoop);
    }
    if (reader)
        deliverHeld(reader);
    if (ended)
        closeConnection(connection);
}

void LocalPort::closeConnection(const std::shared_ptr<Watched>& connection)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(connection->fd);
        if (found == m_connections.end() || found->second != connection)
            return;
        unwatch(*connection);
        m_connections.erase(found);
    }
    connection->closeOnce(false);
}

// MARK: - Remote ports

std::shared_ptr<RemotePort> RemotePort::create(const std::string& name)
{
    sockaddr_un address;
    std::string path;
    if (!addressOf(name, address, path))
        return nullptr;
    int fd = connectTo(address);
    if (fd < 0)
        return nullptr;
    std::optional<Sender> peer = credentialsOf(fd);
    // A server of another user is nobody we talk to.
    if (!peer || peer->uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    auto port = std::make_shared<RemotePort>(PassKey{}, name, fd, *peer);
    port->watch();
    return port;
}

RemotePort::RemotePort(PassKey, std::string name, int fd, Sender peer)
    : m_name(std::move(name))
    , m_peer(peer)
    , m_queue(dispatch::Queue::createSerial("MessagePort.remote." + m_name))
    , m_fd(fd)
{
}

RemotePort::~RemotePort()
{
    std::shared_ptr<dispatch::Source> source;
    {
        std::lock_guard lock(m_mutex);
        m_callout = nullptr;
        source = std::move(m_source);
        m_fd = -1;
    }
    if (source)
        source->cancel();
}

void RemotePort::watch()
{
    // The server never writes to the connection: readable means its end.
    std::weak_ptr<RemotePort> weak = weak_from_this();
    int fd = m_fd;
    auto source = dispatch::Source::createRead(fd, m_queue, [weak] {
        if (auto self = weak.lock())
            self->peerEnded();
    });
    source->setCancelHandler([fd] { close(fd); });
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

void RemotePort::peerEnded()
{
    invalidate();
}

bool RemotePort::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

void RemotePort::setInvalidationCallout(InvalidationCallout callout)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_valid) {
            m_callout = std::move(callout);
            return;
        }
    }
    if (callout)
        callout(*this);
}

void RemotePort::invalidate()
{
    InvalidationCallout callout;
    std::shared_ptr<dispatch::Source> source;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        m_valid = false;
        callout = std::move(m_callout);
        source = std::move(m_source);
        m_fd = -1;
    }
    if (source)
        source->cancel();
    if (callout)
        callout(*this);
}

RemotePort::SendResult RemotePort::send(std::span<const uint8_t> data)
{
    if (data.size() > kMaxMessageBytes)
        return SendResult::tooLarge;
    std::lock_guard lock(m_mutex);
    if (!m_valid || m_fd < 0)
        return SendResult::invalid;
    for (;;) {
        ssize_t sent = ::send(m_fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return SendResult::success;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return SendResult::sendTimedOut;
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)
            return SendResult::invalid;
        return SendResult::transportError;
    }
}

std::string RemotePort::description() const
{
    return "<MessagePort remote " + m_name + (isValid() ? ">" : " invalid>");
}

} // namespace platform::messageport
