// ConnectionTests: TCP connections to loopback listeners the test opens.
#include "platform/Network/Connection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using platform::dispatch::Queue;
using platform::network::Connection;
using platform::network::ConnectionState;

namespace {

// A loopback socket bound to a free port; listening or, with Listen::No, closed
// again so that the port refuses.
class LoopbackPort {
public:
    // Opens real TCP connections to loopback ports and checks the states they report. LoopbackPort
    // supplies a port that either accepts or refuses, and its enum value picks which. Each test
    // gives the connection a handler that writes into a shared Recorder, then drives the World
    // until an expected state appears. A last runUntilIdle() lets late reports arrive before the
    // objects go away or the final comparison is made.
    enum class Listen { Yes, No };
    explicit LoopbackPort(Listen listen)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which makes bind() pick a free one;
        // getsockname() then reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listen == Listen::Yes) {
            // No accept() is needed, because the kernel completes the handshake for connections
            // waiting in the backlog.
            EXPECT_EQ(::listen(m_fd, 4), 0);
        } else {
            ::close(m_fd);
            // Marks the descriptor as gone, so the destructor does not close a number that may by
            // then belong to another file.
            m_fd = -1;
        }
    }
    ~LoopbackPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// The mutex lets the handler add a state while a runUntil() predicate reads the list, whichever
// threads they run on.
struct Recorder {
    std::mutex mutex;
    std::vector<ConnectionState> states;
    void add(ConnectionState state)
    {
        std::lock_guard lock(mutex);
        states.push_back(state);
    }
    // Searches the whole history, so a state still counts after later ones have followed it.
    bool has(ConnectionState state)
    {
        std::lock_guard lock(mutex);
        return std::find(states.begin(), states.end(), state) != states.end();
    }
};

} // namespace

TEST(Connection, ReachesReadyOnAListenerAndFailsWhereNothingListens)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        LoopbackPort::Listen listen;
        const char* host;
        ConnectionState outcome;
    };
    const Row rows[] = {
        {"listener by address", LoopbackPort::Listen::Yes, "127.0.0.1", ConnectionState::Ready},
        {"listener by name", LoopbackPort::Listen::Yes, "localhost", ConnectionState::Ready},
        {"refused", LoopbackPort::Listen::No, "127.0.0.1", ConnectionState::Failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackPort port(row.listen);
        // The handler holds its own reference, so a report that comes after this pass of the loop
        // would still find a live recorder.
        auto recorder = std::make_shared<Recorder>();
        auto connection = Connection::makeTCP(row.host, port.port());
        connection->setStateUpdateHandler([recorder](ConnectionState state, int) { recorder->add(state); });
        auto queue = Queue::createSerial("connection-test");
        connection->start(queue);
        world.runUntil([&] { return recorder->has(row.outcome); });
        // Checks only that Preparing was reported at some time, not that it came before the
        // outcome.
        EXPECT_TRUE(recorder->has(ConnectionState::Preparing));
        connection->cancel();
        // For the refused row this is true at once: the test does not ask for a Cancelled report
        // after Failed.
        world.runUntil([&] { return recorder->has(ConnectionState::Cancelled) || row.outcome == ConnectionState::Failed; });
        world.runUntilIdle();
    }
}

TEST(Connection, ReportsNothingAfterItsHandlerIsClearedAndItIsCancelled)
{
    platform::testing::World world;
    LoopbackPort port(LoopbackPort::Listen::Yes);
    auto recorder = std::make_shared<Recorder>();
    auto connection = Connection::makeTCP("127.0.0.1", port.port());
    // The connection is captured by reference, which holds because the local outlives the run
    // loops below. A copied pointer could make the connection keep itself alive through its own
    // handler.
    connection->setStateUpdateHandler([recorder, &connection](ConnectionState state, int) {
        recorder->add(state);
        if (state == ConnectionState::Ready) {
            // The handler is cleared before cancel(), so the Cancelled state has no handler left
            // to reach, even though both calls are made from inside that handler.
            connection->setStateUpdateHandler(nullptr);
            connection->cancel();
        }
    });
    connection->start(Queue::createSerial("connection-test"));
    world.runUntil([&] { return recorder->has(ConnectionState::Ready); });
    world.runUntilIdle();
    std::lock_guard lock(recorder->mutex);
    // The exact list is compared, so a Cancelled report or a repeated state would fail the test.
    EXPECT_EQ(recorder->states, (std::vector{ConnectionState::Preparing, ConnectionState::Ready}));
}
