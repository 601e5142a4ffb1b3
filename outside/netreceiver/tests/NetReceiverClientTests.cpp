// NetReceiverClientTests: the sender's side against a receiver of the test's own that never stops sending play
// positions: each wait still ends at its deadline, and the positions are kept.
#include "NetReceiverClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace netreceiver;
using namespace std::chrono_literals;

namespace {

// Accepts one connection and writes position lines into it as fast as the socket takes them, until stopped
// or 10 s have passed (so a wait that only ends when the stream pauses shows as a long wait, not a hung test).
class FloodingReceiver {
public:
    FloodingReceiver()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { flood(); });
    }
    ~FloodingReceiver()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    uint16_t port() const { return m_port; }

private:
    void flood()
    {
        pollfd incoming {m_listener, POLLIN, 0};
        if (::poll(&incoming, 1, 5000) != 1)
            return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string lines;
        for (uint64_t frame = 0; lines.size() < 64 * 1024; frame += 441)
            lines += encodeControl(Position {frame, 1'000'000'000 + frame});
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            pollfd writable {fd, POLLOUT, 0};
            if (::poll(&writable, 1, 50) != 1)
                continue;
            if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
                break;
        }
        ::close(fd);
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace

TEST(NetReceiverClient, AWaitEndsAtItsDeadlineWhilePositionsFloodIn)
{
    struct Wait {
        const char* name;
        std::function<std::optional<ControlMessage>(ReceiverConnection&)> wait;
        std::chrono::milliseconds limit;
    };
    const Wait waits[] = {
        {"a wait for a reply", [](ReceiverConnection& connection) { return connection.awaitReply(200ms); }, 200ms},
        {"a look without waiting", [](ReceiverConnection& connection) { return connection.poll(); }, 0ms},
    };
    for (const Wait& row : waits) {
        SCOPED_TRACE(row.name);
        FloodingReceiver receiver;
        auto connection = ReceiverConnection::open(receiver.port(), 3000ms);
        ASSERT_TRUE(connection);
        // Let the flood fill the socket first, so the wait starts with more to read than it can take.
        ASSERT_FALSE(connection->awaitReply(300ms));
        ASSERT_TRUE(connection->latestPosition());
        for (int attempt = 0; attempt < 3; ++attempt) {
            const uint64_t heardBefore = connection->positionsHeard();
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(row.wait(*connection));
            const auto took = std::chrono::steady_clock::now() - started;
            // Generous against a loaded machine, far below the flood's 10 s.
            EXPECT_LT(took, row.limit + 2s);
            EXPECT_GT(connection->positionsHeard(), heardBefore);
            EXPECT_FALSE(connection->isClosed());
        }
    }
}
