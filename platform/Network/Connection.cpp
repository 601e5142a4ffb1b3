// platform::network Connection: TCP through getaddrinfo, a non-blocking connect and a write source.
#include "Connection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"

namespace platform::network {

namespace {

struct Candidate {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

// Every member but the handler and the cancelled mark is touched on the
// start queue only.
class TCPConnection final : public Connection, public std::enable_shared_from_this<TCPConnection> {
public:
    TCPConnection(std::string host, uint16_t port) : m_host(std::move(host)), m_port(port) { }
    ~TCPConnection() override { closeSocket(); }

    void setStateUpdateHandler(StateHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    void start(std::shared_ptr<dispatch::Queue> queue) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_queue)
                return;
            m_queue = queue;
        }
        queue->async([self = shared_from_this()] { self->begin(); });
    }

    void cancel() override
    {
        std::shared_ptr<dispatch::Queue> queue;
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
            m_cancelled = true;
            queue = m_queue;
        }
        if (!queue)
            return;
        queue->async([self = shared_from_this()] {
            self->closeSocket();
            self->report(ConnectionState::Cancelled, 0, Finality::Final);
        });
    }

private:
    enum class Finality { Ongoing, Final };

    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    void report(ConnectionState state, int error, Finality finality)
    {
        StateHandler handler;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished || (m_cancelled && state != ConnectionState::Cancelled))
                return;
            if (finality == Finality::Final)
                m_finished = true;
            handler = m_handler;
        }
        if (handler)
            handler(state, error);
    }

    void begin()
    {
        if (isCancelled())
            return;
        report(ConnectionState::Preparing, 0, Finality::Ongoing);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* results = nullptr;
        const std::string service = std::to_string(m_port);
        const int status = getaddrinfo(m_host.c_str(), service.c_str(), &hints, &results);
        if (status != 0) {
            report(ConnectionState::Failed, status == EAI_SYSTEM ? errno : EHOSTUNREACH, Finality::Final);
            return;
        }
        for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
            Candidate candidate;
            if (entry->ai_addrlen > sizeof(candidate.address))
                continue;
            std::memcpy(&candidate.address, entry->ai_addr, entry->ai_addrlen);
            candidate.length = entry->ai_addrlen;
            candidate.family = entry->ai_family;
            m_candidates.push_back(candidate);
        }
        freeaddrinfo(results);
        tryNext(EHOSTUNREACH);
    }

    void tryNext(int lastError)
    {
        closeSocket();
        if (isCancelled())
            return;
        if (m_next >= m_candidates.size()) {
            report(ConnectionState::Failed, lastError, Finality::Final);
            return;
        }
        const Candidate& candidate = m_candidates[m_next++];
        m_fd = socket(candidate.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            tryNext(errno);
            return;
        }
        if (connect(m_fd, reinterpret_cast<const sockaddr*>(&candidate.address), candidate.length) == 0) {
            report(ConnectionState::Ready, 0, Finality::Ongoing);
            return;
        }
        if (errno != EINPROGRESS) {
            tryNext(errno);
            return;
        }
        std::weak_ptr<TCPConnection> weak = weak_from_this();
        m_source = dispatch::Source::createWrite(m_fd, m_queue, [weak] {
            if (auto self = weak.lock())
                self->connectFinished();
        });
    }

    void connectFinished()
    {
        if (!m_source)
            return;
        m_source->cancel();
        m_source = nullptr;
        int error = 0;
        socklen_t length = sizeof(error);
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            tryNext(error);
            return;
        }
        report(ConnectionState::Ready, 0, Finality::Ongoing);
    }

    void closeSocket()
    {
        if (m_source) {
            m_source->cancel();
            m_source = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    const std::string m_host;
    const uint16_t m_port;
    mutable std::mutex m_mutex;
    StateHandler m_handler;                   // Guarded by m_mutex.
    std::shared_ptr<dispatch::Queue> m_queue; // Guarded by m_mutex; set once.
    bool m_cancelled = false;                 // Guarded by m_mutex.
    bool m_finished = false;                  // Guarded by m_mutex.
    std::vector<Candidate> m_candidates;
    size_t m_next = 0;
    int m_fd = -1;
    std::shared_ptr<dispatch::Source> m_source;
};

} // namespace

std::shared_ptr<Connection> Connection::makeTCP(std::string host, uint16_t port)
{
    return std::make_shared<TCPConnection>(std::move(host), port);
}

} // namespace platform::network
