// RemoteFaultTests: packets that do not decode, written straight to a served name's socket: each reply right
// they carry gets its send-once notice, the connection ends after repeated faults, and the server goes on.
#include "platform/Foundation/SystemLog.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/RemoteSocket.h"
#include "platform/Mach/RemoteWire.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

// Runs a real server on a bootstrap name in this process and speaks to it over a bare socket, so
// that packets no client would build can reach it. EchoServer answers on its own thread and counts
// what reaches it; RawConnection sends hand-made frames and reads back what the link sends. The
// tests build a valid frame with request(), spoil some of its bytes with put(), then check the
// reply, the hang-up, the served count and the captured log lines. A server must be checked in
// before a connection is opened to its path.
constexpr MessageId kRequest = 700;
constexpr MessageId kStop = 701;
constexpr int kPatienceMs = 5000;

// Serves a name in this process, answering every request with its id + 100.
class EchoServer {
public:
    explicit EchoServer(const std::string& name)
    {
        if (bootstrapCheckIn(name, &m_service) != BOOTSTRAP_SUCCESS) {
            ADD_FAILURE() << "cannot serve " << name;
            return;
        }
        // Started last, once m_service holds the receive right that the thread waits on.
        m_thread = std::thread([this] { serve(); });
    }
    // Stops the thread with a message to its own port and joins it before dropping the receive
    // right, because serve() uses m_service until it returns. A failed check-in leaves no thread
    // to stop.
    ~EchoServer()
    {
        if (m_thread.joinable()) {
            MessageHeader stop;
            stop.bits = machMsghBits(MACH_MSG_TYPE_MAKE_SEND, 0);
            stop.size = sizeof stop;
            stop.remotePort = m_service;
            stop.id = kStop;
            (void)send(&stop, std::chrono::nanoseconds(5s));
            m_thread.join();
        }
        if (m_service != MACH_PORT_NULL)
            (void)modRefs(m_service, Right::Receive, -1);
    }
    int served() const { return m_served.load(); }

private:
    // Loops until kStop arrives or a receive fails; the 20 second limit keeps an abandoned thread
    // from waiting forever.
    void serve()
    {
        for (;;) {
            alignas(8) std::byte buffer[512] = {};
            auto* header = reinterpret_cast<MessageHeader*>(buffer);
            if (receive(header, sizeof buffer, m_service, std::chrono::nanoseconds(20s)) != MACH_MSG_SUCCESS
                || header->id == kStop)
                return;
            // Counted before the reply is sent, so a test that has read the answer already sees
            // the request in served(). The stop message returns earlier and is not counted.
            ++m_served;
            MessageHeader reply;
            reply.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
            reply.size = sizeof reply;
            // The request's remote port names the reply right, and moving it into the reply uses
            // it up: each request can be answered once.
            reply.remotePort = header->remotePort;
            reply.id = header->id + 100;
            (void)send(&reply, std::chrono::nanoseconds(5s));
        }
    }

    PortName m_service = MACH_PORT_NULL;
    std::atomic<int> m_served = 0;
    std::thread m_thread;
};

// A raw connection to a served name's socket, as another process of the user would make it.
class RawConnection {
public:
    explicit RawConnection(const std::string& path)
    {
        // Sequenced packets keep their boundaries, so one send is one frame and one receive never
        // joins two.
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the zeroed field holds keeps the terminator in place; a
        // longer path would be cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect to " << path;
            return;
        }
        // The server speaks first. Its greeting is taken here so that the first next() in a test
        // returns an answer.
        auto hello = next();
        m_greeted = hello.has_value() && !hello->empty();
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool greeted() const { return m_greeted; }

    bool send(std::span<const std::byte> packet, std::span<const int> fds = {})
    {
        return sendRemotePacket(m_fd, packet, fds) == ssize_t(packet.size());
    }

    // The next packet; empty when the server hung up, none when nothing came in time.
    std::optional<std::vector<std::byte>> next()
    {
        // poll reports a hang-up without being asked for it, so a closed connection ends the wait
        // at once instead of after kPatienceMs.
        pollfd waiting {m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, kPatienceMs) != 1)
            return std::nullopt;
        std::vector<std::byte> buffer(kRemoteMaximumPacket);
        std::vector<RemoteFd> fds;
        bool truncated = false;
        const ssize_t got = receiveRemotePacket(m_fd, buffer, kRemoteMaximumPassed, fds, truncated);
        // A read error, such as a reset, counts as a hang-up, just as a read of zero bytes does
        // below.
        if (got < 0)
            return std::vector<std::byte> {};
        buffer.resize(size_t(got));
        return buffer;
    }

    // The id of the answer that comes next, which must answer `number`; -1 for anything else.
    MessageId answerTo(uint64_t number)
    {
        // The packet is used up whether or not it matches, so a failed check also loses the answer
        // it read.
        auto packet = next();
        if (!packet || packet->empty())
            return -1;
        std::vector<RemoteFd> none;
        auto frame = decodeRemoteFrame(*packet, none);
        if (!frame || frame->answers != number || frame->message.size() < sizeof(MessageHeader))
            return -1;
        MessageHeader header;
        // Copied out because the message bytes in the packet need not be aligned for a
        // MessageHeader; the size check above makes the copy stay in bounds.
        std::memcpy(&header, frame->message.data(), sizeof header);
        return header.id;
    }

    // False both when time runs out and when another packet arrives, so a server that keeps
    // talking fails the check.
    bool hungUp()
    {
        auto packet = next();
        return packet && packet->empty();
    }

private:
    int m_fd = -1;
    bool m_greeted = false;
};

// A plain request whose reply right travels as `number` on its connection, as a client's send makes it.
std::vector<std::byte> request(uint64_t number, uint64_t answers = 0)
{
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
    header.size = sizeof header;
    header.id = kRequest;
    RemoteOutItem reply;
    reply.kind = RemoteItemKind::ReplyOnConnection;
    // For this kind of item the size field carries the reply number, and no descriptor goes with
    // the packet.
    reply.size = number;
    std::vector<int> fds;
    return encodeRemoteFrame(std::as_bytes(std::span(&header, 1)), reply, {}, fds, 0, answers);
}

// Overwrites bytes in place without a bounds check, so offset plus the size of T must fit in the
// packet. Callers name T to fix the width written, whatever type the value has.
template<typename T> void put(std::vector<std::byte>& packet, size_t offset, T value)
{
    std::memcpy(packet.data() + offset, &value, sizeof value);
}

constexpr size_t kMessageSizeAt = offsetof(RemoteFrameHeader, messageSize);
constexpr size_t kItemCountAt = offsetof(RemoteFrameHeader, itemCount);
// Holds for a frame with a reply record and no items, number or answer field: header, one record,
// then the message. Anything inserted before the message moves it.
constexpr size_t kMessageAt = sizeof(RemoteFrameHeader) + sizeof(RemoteFrameRecord);

// Collects system log lines while a test runs. The mutex guards m_logged between the capture
// callback and logged(), which returns a copy. The callback holds this fixture's address, so the
// destructor removes it before the members go.
class RemoteFaults : public ::testing::Test {
protected:
    RemoteFaults()
    {
        platform::foundation::setSystemLogCapture([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_logged.push_back(line);
        });
    }
    ~RemoteFaults() override { platform::foundation::setSystemLogCapture(nullptr); }

    std::vector<std::string> logged()
    {
        std::lock_guard lock(m_mutex);
        return m_logged;
    }

    RemoteTestSupport::Directory m_directory;
    std::mutex m_mutex;
    std::vector<std::string> m_logged;
};

} // namespace

// Sends each spoiled frame under a fresh number and expects the notice for that number, opening a
// new connection whenever the fault limit is reached.
TEST_F(RemoteFaults, EachBadFrameWithAReplyRightGetsItsNoticeAndRepeatedFaultsEndTheConnection)
{
    EchoServer server("test.faults");
    const std::string path = m_directory.path() + "/test.faults";
    struct Row {
        const char* name;
        std::function<void(std::vector<std::byte>&)> spoil;
        uint64_t answers = 0; // made an answer to this number
    };
    const Row rows[] = {
        {"message size past the packet", [](auto& packet) { put<uint32_t>(packet, kMessageSizeAt, 32); }},
        {"message size short of a header", [](auto& packet) {
             put<uint32_t>(packet, kMessageSizeAt, 8);
             // Cut to match the claimed 8 bytes, so the lengths agree and only the missing rest of
             // the header is wrong.
             packet.resize(kMessageAt + 8);
         }},
        {"more items than a packet carries", [](auto& packet) { put<uint32_t>(packet, kItemCountAt, kRemoteMaximumItems + 1); }},
        {"items the message does not have", [](auto& packet) {
             put<uint32_t>(packet, kItemCountAt, 1);
             // A zeroed record is added to back the count of 1, which leaves the packet length
             // consistent; the fault is that the message itself declares no items.
             packet.insert(packet.begin() + kMessageAt, sizeof(RemoteFrameRecord), std::byte {0});
         }},
        {"a byte past its end", [](auto& packet) { packet.push_back(std::byte {0}); }},
        {"the message's own size disagrees", [](auto& packet) {
             // Changes the size inside the Mach header, while the frame's own messageSize stays
             // right.
             put<uint32_t>(packet, kMessageAt + offsetof(MessageHeader, size), 4096);
         }},
        {"a frame numbered 0", [](auto& packet) {
             // The number sits before the reply record, which stays as it was.
             packet.insert(packet.begin() + sizeof(RemoteFrameHeader), sizeof(uint64_t), std::byte {0});
             put<uint32_t>(packet, offsetof(RemoteFrameHeader, flags), kRemoteFrameSequenced);
         }},
        {"an answer where requests come", [](auto&) { }, 77},
        {"a reply record that names a descriptor", [](auto& packet) {
             // Index 0 would be the first passed descriptor, but the packet carries none and this
             // kind of reply needs none.
             put<int32_t>(packet, sizeof(RemoteFrameHeader) + offsetof(RemoteFrameRecord, fdIndex), 0);
         }},
    };

    // Incremented before use: the nine rows take 1001 to 1009 and the good request 1010, so no
    // answer can pass for another's.
    uint64_t number = 1000;
    auto connection = std::make_unique<RawConnection>(path);
    ASSERT_TRUE(connection->greeted());
    uint32_t faultsHere = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::byte> packet = request(++number, row.answers);
        row.spoil(packet);
        std::vector<RemoteFd> none;
        // Guards the table itself: a row that still decodes would prove nothing. The row with an
        // answer number is exempt, since its frame may be well formed and is wrong only in being
        // sent to a server.
        ASSERT_FALSE(decodeRemoteFrame(packet, none).ok() && row.answers == 0) << "not a bad frame";
        ASSERT_TRUE(connection->send(packet));
        EXPECT_EQ(connection->answerTo(number), MACH_NOTIFY_SEND_ONCE);
        // Tested after the notice has been read, so the fault that ends a connection must still
        // get its notice before the hang-up.
        if (++faultsHere == RemoteLink::kMaximumFaults) {
            EXPECT_TRUE(connection->hungUp()) << "a connection ends at its " << faultsHere << "th fault";
            connection = std::make_unique<RawConnection>(path);
            ASSERT_TRUE(connection->greeted()) << "the server serves new connections";
            faultsHere = 0;
        }
    }

    // A fault short of the limit leaves the connection as it was: a good request is answered on it.
    ASSERT_TRUE(connection->send(request(++number)));
    EXPECT_EQ(connection->answerTo(number), kRequest + 100);
    // Only the good request reached the serving thread; the link dealt with the spoiled ones
    // itself.
    EXPECT_EQ(server.served(), 1);

    // One line per connection, the first fault's; the rows took ceil(9 / 3) + 1 connections, the last one clean.
    const auto lines = logged();
    size_t faultLines = 0;
    for (const std::string& line : lines)
        faultLines += line.find("does not decode") != std::string::npos ? 1 : 0;
    // Rounds up: nine rows at three faults a connection give (9 + 2) / 3 = 3 lines.
    EXPECT_EQ(faultLines, (std::size(rows) + RemoteLink::kMaximumFaults - 1) / RemoteLink::kMaximumFaults);
}

TEST_F(RemoteFaults, AReplySocketOfABadFrameIsClosedUnused)
{
    // A reply right that travels as a socket of its own is let go with the packet: its holder's end hangs up,
    // which is how that side learns that the right died unused.
    EchoServer server("test.faults");
    RawConnection connection(m_directory.path() + "/test.faults");
    ASSERT_TRUE(connection.greeted());
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
    header.size = sizeof header;
    header.id = kRequest;
    RemoteOutItem reply;
    reply.kind = RemoteItemKind::SendOnce;
    reply.fd = pair[1];
    std::vector<int> fds;
    std::vector<std::byte> packet = encodeRemoteFrame(std::as_bytes(std::span(&header, 1)), reply, {}, fds);
    // The frame claims 32 message bytes, more than it carries, so it fails after the descriptor
    // has already travelled with it.
    put<uint32_t>(packet, kMessageSizeAt, 32);
    ASSERT_TRUE(connection.send(packet, fds));
    ::close(pair[1]);
    // Passing a descriptor duplicates it, so our copy of pair[1] had to be closed first; otherwise
    // it would hold the socket open and this wait would time out.
    pollfd waiting {pair[0], POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, kPatienceMs), 1);
    std::array<char, 16> bytes;
    // Zero bytes means the end closed with nothing written to it; a notice sent on the socket
    // would be read here as a positive count.
    EXPECT_EQ(::recv(pair[0], bytes.data(), bytes.size(), 0), 0);
    ::close(pair[0]);
    EXPECT_EQ(server.served(), 0);
}
