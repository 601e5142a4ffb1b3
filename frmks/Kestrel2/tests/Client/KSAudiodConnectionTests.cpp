// KSAudiodConnectionTests: connecting to the daemon stand-in in another process, its death, and lent ports.
#include "KSAudiodCall.h"
#include "KSAudiodClientTestSupport.h"
#include "KSAudiodConnection.h"
#include "KSAudiodProcess.h"
#include "KSAudiodServer.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::mach;
#ifdef KESTREL2_TEST_ORBAUDIOD
using KSAudiodClientTestSupport::DaemonProcess;
#endif
using namespace std::chrono_literals;

namespace {

// Counts the closes it is told of, and lets a test wait for them, boundedly.
class RecordingDelegate : public KSAudiodConnectionDelegate {
public:
    void audiodConnectionDidClose(const std::shared_ptr<KSAudiodConnection>& connection) override
    {
        std::lock_guard lock(m_lock);
        ++m_closes;
        m_last = connection;
        m_changed.notify_all();
    }
    // True once `count` closes were told, within `patience`.
    bool waitForCloses(int count, std::chrono::milliseconds patience = 5000ms)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, patience, [&] { return m_closes >= count; });
    }
    int closes()
    {
        std::lock_guard lock(m_lock);
        return m_closes;
    }
    std::shared_ptr<KSAudiodConnection> last()
    {
        std::lock_guard lock(m_lock);
        return m_last;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_closes = 0;
    std::shared_ptr<KSAudiodConnection> m_last;
};

size_t threadCount()
{
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return size_t(std::distance(begin(tasks), end(tasks)));
}

// Receives one request on `port` into `bytes`, boundedly.
bool receiveRequest(PortName port, uint8_t (&bytes)[256])
{
    return receive(reinterpret_cast<MessageHeader*>(bytes), sizeof bytes, port, std::chrono::nanoseconds(5s))
        == MACH_MSG_SUCCESS;
}

} // namespace

TEST(KSAudiodConnection, ConnectsToTheDaemonAndLearnsItsProcessAndVersion)
{
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon("13.1.5d1");
    ASSERT_TRUE(daemon.ready());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = KSAudiodConnection::create(delegate);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->processID(), daemon.pid());
    EXPECT_EQ(connection->version(), "13.1.5d1");
    connection->invalidate();
    EXPECT_TRUE(delegate->waitForCloses(1));
}

TEST(KSAudiodConnection, DaemonDeathIsToldOnceAndARestartedDaemonCanBeReached)
{
    RemoteTestSupport::Directory directory;
    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<KSAudiodConnection> connection;
    {
        DaemonProcess daemon("12.5.0");
        ASSERT_TRUE(daemon.ready());
        connection = KSAudiodConnection::create(delegate);
        ASSERT_NE(connection, nullptr);
        daemon.kill();
        ASSERT_TRUE(delegate->waitForCloses(1)) << "the server port's death closes the connection";
    }
    EXPECT_EQ(delegate->last(), connection);
    EXPECT_EQ(connection->processID(), -1);
    EXPECT_EQ(connection->serverPort(), 0u);
    connection->invalidate();
    EXPECT_FALSE(delegate->waitForCloses(2, 200ms)) << "closing again tells nobody";
    EXPECT_EQ(delegate->closes(), 1);

    EXPECT_EQ(KSAudiodConnection::create(delegate), nullptr) << "no daemon, no connection";

    DaemonProcess restarted("12.5.1");
    ASSERT_TRUE(restarted.ready());
    auto again = KSAudiodConnection::create(delegate);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->processID(), restarted.pid());
    EXPECT_EQ(again->version(), "12.5.1");
}

TEST(KSAudiodConnection, LentPortOutlivesTheConnectionUntilTheBorrowerReleasesIt)
{
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon("13.0.0");
    ASSERT_TRUE(daemon.ready());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = KSAudiodConnection::create(delegate);
    ASSERT_NE(connection, nullptr);

    uint32_t borrowed = connection->serverPort();
    ASSERT_TRUE(isValidName(borrowed));
    connection->invalidate();
    EXPECT_EQ(connection->serverPort(), 0u);
    EXPECT_EQ(connection->processID(), -1);

    // The request in flight still reaches the daemon through the borrowed right.
    int32_t processID = 0;
    void* data = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(KSAudiodServerCheckIn(borrowed, &processID, &data, &count), 0);
    EXPECT_EQ(processID, daemon.pid());
    (void)KSAudiodTakeReplyData(data, count);

    EXPECT_EQ(deallocate(borrowed), KERN_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(typeOf(borrowed, &type), KERN_INVALID_NAME) << "the borrower's release was the last reference";
}

TEST(KSAudiodConnection, OpenConnectionsHoldNoThreadEach)
{
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon("13.0.0");
    ASSERT_TRUE(daemon.ready());
    auto delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::shared_ptr<KSAudiodConnection>> connections;
    connections.push_back(KSAudiodConnection::create(delegate));
    ASSERT_NE(connections.back(), nullptr);
    size_t before = threadCount();
    for (int i = 0; i < 8; ++i) {
        connections.push_back(KSAudiodConnection::create(delegate));
        ASSERT_NE(connections.back(), nullptr);
    }
    EXPECT_EQ(threadCount(), before) << "waiting for the daemon's death takes no worker thread";

    daemon.kill();
    EXPECT_TRUE(delegate->waitForCloses(9)) << "every connection still hears of the death";
}

TEST(KSAudiodConnection, AFailedCheckInOrWatchGivesNoConnectionAndKeepsNoRight)
{
    // A daemon in this process: it hands out a server port, then answers the
    // check-in as the row says.
    enum class Answer { Refused, EmptyVersion, RightTakenAway };
    struct Row {
        const char* name;
        Answer answer;
    };
    const Row rows[] = {
        {"the check-in is refused", Answer::Refused},
        {"the version is empty", Answer::EmptyVersion},
        // Its send right gone before the answer, the death watch has nothing to watch.
        {"the server right is taken away", Answer::RightTakenAway},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteTestSupport::Directory directory;
        PortName service = MACH_PORT_NULL;
        ASSERT_EQ(bootstrapCheckIn(KSAudiodConnection::kBootstrapName, &service), BOOTSTRAP_SUCCESS);
        PortName server = MACH_PORT_NULL;
        ASSERT_EQ(allocate(Right::Receive, &server), KERN_SUCCESS);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto connecting = std::async(std::launch::async, [delegate] { return KSAudiodConnection::create(delegate); });

        alignas(8) uint8_t bytes[256] = {};
        ASSERT_TRUE(receiveRequest(service, bytes));
        KSRequestQ1 bootstrap;
        std::memcpy(&bootstrap, bytes, sizeof bootstrap);
        ASSERT_EQ(bootstrap.header.id, 4600);
        (void)vmDeallocate(reinterpret_cast<void*>(bootstrap.data.address), bootstrap.data.size);
        KSReplyP6 portReply;
        portReply.header = KSAudiodStatusReply(bootstrap.header, 0).header;
        portReply.header.bits |= kKSMessageComplex;
        portReply.header.size = sizeof portReply;
        portReply.port = KSAudiodPort(server, kKSDispositionMakeSend);
        ASSERT_EQ(send(&portReply.header, std::chrono::nanoseconds(5s)), MACH_MSG_SUCCESS);

        ASSERT_TRUE(receiveRequest(server, bytes));
        KSRequestQ0 checkIn;
        std::memcpy(&checkIn, bytes, sizeof checkIn);
        ASSERT_EQ(checkIn.header.id, 4800);
        if (row.answer == Answer::Refused) {
            KSReplyP0 refusal = KSAudiodStatusReply(checkIn.header, KERN_FAILURE);
            ASSERT_EQ(send(&refusal.header, std::chrono::nanoseconds(5s)), MACH_MSG_SUCCESS);
        } else {
            if (row.answer == Answer::RightTakenAway) {
                uint32_t sendRefs = 0;
                ASSERT_EQ(getRefs(server, Right::Send, &sendRefs), KERN_SUCCESS);
                ASSERT_EQ(modRefs(server, Right::Send, -int32_t(sendRefs)), KERN_SUCCESS);
            }
            static const char version[] = "13.0.0";
            const uint32_t size = row.answer == Answer::EmptyVersion ? 0 : uint32_t(sizeof version);
            KSReplyP2 checkInReply;
            checkInReply.header = KSAudiodStatusReply(checkIn.header, 0).header;
            checkInReply.header.bits |= kKSMessageComplex;
            checkInReply.header.size = sizeof checkInReply;
            checkInReply.data = KSAudiodOOL(version, size);
            checkInReply.value = 4242;
            checkInReply.dataCount = size;
            ASSERT_EQ(send(&checkInReply.header, std::chrono::nanoseconds(5s)), MACH_MSG_SUCCESS);
        }

        ASSERT_EQ(connecting.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(connecting.get(), nullptr);
        uint32_t left = 0;
        ASSERT_EQ(getRefs(server, Right::Send, &left), KERN_SUCCESS);
        EXPECT_EQ(left, 0u) << "the server right was given back";
        EXPECT_FALSE(delegate->waitForCloses(1, 100ms)) << "a connection never opened is never closed";
        EXPECT_EQ(modRefs(server, Right::Receive, -1), KERN_SUCCESS);
    }
}

TEST(KSAudiodConnection, DaemonsOwnProcessNeverConnects)
{
    RemoteTestSupport::Directory directory;
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn(KSAudiodConnection::kBootstrapName, &service), BOOTSTRAP_SUCCESS);
    KSAudiodSetIsDaemonProcess(true);
    auto connection = KSAudiodConnection::create(std::make_shared<RecordingDelegate>());
    KSAudiodSetIsDaemonProcess(false);
    EXPECT_EQ(connection, nullptr);
    PortStatus status;
    ASSERT_EQ(getStatus(service, &status), KERN_SUCCESS);
    EXPECT_EQ(status.messageCount, 0u) << "nothing was sent";
}

TEST(KSAudiodConnection, BootstrapRequestCarriesTheBundleIdentifier)
{
    struct Row {
        const char* name;
        std::optional<std::string> identifier;
        std::vector<uint8_t> expected;
    };
    const Row rows[] = {
        {"no bundle identifier: a lone NUL", std::nullopt, {0}},
        {"an identifier and its NUL", std::string("com.velmora.tonara"),
            {'c', 'o', 'm', '.', 'v', 'e', 'l', 'm', 'o', 'r', 'a', '.', 't', 'o', 'n', 'a', 'r', 'a', 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteTestSupport::Directory directory;
        PortName service = MACH_PORT_NULL;
        ASSERT_EQ(bootstrapCheckIn(KSAudiodConnection::kBootstrapName, &service), BOOTSTRAP_SUCCESS);
        PortName notify = MACH_PORT_NULL;
        ASSERT_EQ(allocate(Right::Receive, &notify), KERN_SUCCESS);
        PortName previous = MACH_PORT_NULL;
        ASSERT_EQ(requestNotification(
                      service, MACH_NOTIFY_NO_SENDERS, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
            KERN_SUCCESS);
        KSAudiodSetMainBundleIdentifier(row.identifier);
        auto connecting = std::async(std::launch::async,
            [] { return KSAudiodConnection::create(std::make_shared<RecordingDelegate>()); });

        alignas(8) uint8_t bytes[256] = {};
        auto* header = reinterpret_cast<MessageHeader*>(bytes);
        ASSERT_EQ(receive(header, sizeof bytes, service, std::chrono::nanoseconds(5s)), MACH_MSG_SUCCESS);
        KSRequestQ1 request;
        std::memcpy(&request, bytes, sizeof request);
        EXPECT_EQ(request.header.id, 4600);
        ASSERT_EQ(request.dataCount, row.expected.size());
        const auto* data = reinterpret_cast<const uint8_t*>(request.data.address);
        EXPECT_EQ(std::vector<uint8_t>(data, data + request.dataCount), row.expected);
        (void)vmDeallocate(reinterpret_cast<void*>(request.data.address), request.data.size);

        // Refused: the connection gives nothing and keeps no right.
        KSReplyP0 refusal = KSAudiodStatusReply(request.header, KERN_FAILURE);
        ASSERT_EQ(send(&refusal.header, std::chrono::nanoseconds(5s)), MACH_MSG_SUCCESS);
        ASSERT_EQ(connecting.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(connecting.get(), nullptr);
        alignas(8) uint8_t notice[64] = {};
        ASSERT_EQ(receive(reinterpret_cast<MessageHeader*>(notice), sizeof notice, notify,
                      std::chrono::nanoseconds(5s)),
            MACH_MSG_SUCCESS)
            << "the looked-up right was released";
        EXPECT_EQ(reinterpret_cast<MessageHeader*>(notice)->id, MACH_NOTIFY_NO_SENDERS);
        KSAudiodSetMainBundleIdentifier(std::nullopt);
    }
}
