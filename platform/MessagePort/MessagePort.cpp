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
    // The event thread that sees a connection ready reads it and hands the message to the run loop itself: a
    // worker between them was one more thread woken for every message.
    std::weak_ptr<LocalPort> weak = port;
    auto source = dispatch::Source::createReadOnEventThread(fd, [weak] {
        if (auto self = weak.lock())
            self->accept();
    });
    source->setCancelHandler([fd] { close(fd); });
    std::lock_guard lock(port->m_mutex);
    port->m_listenSource = std::move(source);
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

void LocalPort::schedule(dispatch::RunLoop* runLoop)
{
    std::lock_guard lock(m_mutex);
    m_runLoop = runLoop;
    if (!m_runLoop)
        return;
    while (!m_held.empty()) {
        handOff(std::move(m_held.front()));
        m_held.pop_front();
    }
}

void LocalPort::handOff(Received received)
{
    // A peer may connect and send as soon as the name is bound, before the
    // owner's run loop is scheduled (its thread may not have run yet): what
    // arrives meanwhile waits here, in order, rather than being read off the
    // socket and lost.
    if (!m_runLoop) {
        m_held.push_back(std::move(received));
        return;
    }
    m_runLoop->perform([callout = m_callout, received = std::move(received)]() mutable { callout(std::move(received)); });
}

void LocalPort::invalidate()
{
    std::shared_ptr<dispatch::Source> listenSource;
    std::unordered_map<int, Connection> connections;
    std::deque<Received> held;
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        m_fd = -1;
        m_runLoop = nullptr;
        held.swap(m_held);
        listenSource = std::move(m_listenSource);
        connections.swap(m_connections);
    }
    // Only our own file: a later port of the same name may have replaced it.
    struct stat status;
    if (stat(m_path.c_str(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode)
        (void)unlink(m_path.c_str());
    // The descriptors close in the cancel handlers, after any handler that still reads them.
    if (listenSource)
        listenSource->cancel();
    for (auto& [fd, connection] : connections) {
        (void)shutdown(fd, SHUT_RDWR);
        connection.source->cancel();
    }
}

void LocalPort::accept()
{
    int listenFd;
    {
        std::lock_guard lock(m_mutex);
        listenFd = m_fd;
    }
    if (listenFd < 0)
        return;
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
        std::weak_ptr<LocalPort> weak = weak_from_this();
        auto source = dispatch::Source::createReadOnEventThread(fd, [weak, fd] {
            if (auto self = weak.lock())
                self->receive(fd);
        });
        source->setCancelHandler([fd] { close(fd); });
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            source->cancel();
            return;
        }
        m_connections.emplace(fd, Connection{std::move(source), *sender});
    }
}

void LocalPort::receive(int fd)
{
    Sender sender;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        sender = found->second.sender;
    }
    for (;;) {
        // The next packet's length first (MSG_TRUNC answers it whole), so that each read takes a buffer of its
        // own size rather than one of the bound, zeroed and copied out of every time.
        ssize_t length = recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (length < 0) {
            closeConnection(fd);
            return;
        }
        Received received;
        received.sender = sender;
        if (size_t(length) > kMaxMessageBytes) {
            // Taken off the socket unread.
            char first;
            (void)recv(fd, &first, 1, MSG_DONTWAIT);
            received.oversized = true;
        } else {
            std::vector<uint8_t> data(static_cast<size_t>(length));
            uint8_t none = 0;
            ssize_t got;
            do {
                got = recv(fd, length > 0 ? data.data() : &none, data.size(), MSG_DONTWAIT);
            } while (got < 0 && errno == EINTR);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got < 0) {
                closeConnection(fd);
                return;
            }
            if (got == 0) {
                // Zero bytes is either the sender's end or an empty packet: only
                // a closed connection stays readable with nothing queued.
                char probe;
                ssize_t next = recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
                if (next == 0 || (next < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    closeConnection(fd);
                    return;
                }
            } else {
                data.resize(size_t(got));
                received.data.emplace(std::move(data));
            }
        }
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        handOff(std::move(received));
    }
}

void LocalPort::closeConnection(int fd)
{
    std::shared_ptr<dispatch::Source> source;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        source = std::move(found->second.source);
        m_connections.erase(found);
    }
    source->cancel();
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
