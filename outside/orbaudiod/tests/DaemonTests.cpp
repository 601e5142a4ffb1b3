// DaemonTests: the daemon in process, reached through its bootstrap name as any client would.
#include "Daemon.h"
#include "Wire.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

// Bounds every send and receive made through call(), so a daemon that never answers fails the test
// after 5 seconds a step instead of hanging it.
constexpr Timeout kPatience = std::chrono::nanoseconds(5s);

// A message to send, built field by field at byte offsets.
struct Message {
    std::vector<uint8_t> bytes;

    // The bytes start zeroed, so fields a test does not set travel as 0. The size is stored at
    // offset 4, where the Mach header keeps it, and matches the buffer.
    explicit Message(uint32_t size)
        : bytes(size, 0)
    {
        put32(4, size);
    }
    // Neither setter checks bounds: the offset plus 4 or 8 must stay within the size given at
    // construction. They copy bytes because a descriptor's address sits at offset 28, which is not
    // a multiple of 8.
    void put32(size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
    void put64(size_t offset, uint64_t value) { std::memcpy(bytes.data() + offset, &value, 8); }
    MessageHeader* header() { return reinterpret_cast<MessageHeader*>(bytes.data()); }
};

struct Reply {
    // Aligned for the cast to MessageHeader in call(). The largest reply read here has 60 bytes,
    // which leaves room for the trailer that a receive appends.
    alignas(8) uint8_t bytes[256] = {};
    uint32_t u32(size_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    }
    int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
    uint64_t u64(size_t offset) const
    {
        uint64_t value;
        std::memcpy(&value, bytes + offset, 8);
        return value;
    }
    MessageHeader header() const
    {
        MessageHeader value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

// An array rather than a pointer, so that sizeof counts the text with its NUL: 17 characters make
// 18 bytes.
const char kIdentifier[] = "com.velmora.tests";

// A request in one of the protocol's layouts; `port` travels made send (or send-once).
Message request(PortName to, int32_t id, uint32_t size, bool complex)
{
    Message message(size);
    // The low byte 0x13 copies the caller's send right, so one port name can serve many requests.
    // The next byte, 0x15, makes a send-once right from the reply port for the single answer.
    message.put32(0, 0x1513 | (complex ? MACH_MSGH_BITS_COMPLEX : 0));
    message.put32(8, to);
    // The reply port belongs to the calling thread, so a request must be built on the same thread
    // that passes it to call().
    message.put32(12, threadReplyPort());
    message.put32(20, uint32_t(id));
    return message;
}

// The 56 bytes are the header (0-23), the descriptor count (24), a memory descriptor (28-43),
// eight bytes left zero (44-51) and the data count (52). The message holds only the address of the
// data, so the buffer must live until the send is done.
Message dataRequest(PortName to, int32_t id, const void* data, uint32_t size)
{
    Message message = request(to, id, 56, true);
    message.put32(24, 1);
    message.put64(28, reinterpret_cast<uintptr_t>(data));
    // In little-endian order the bytes at 36-39 are 0, 1, 0, 1: do not deallocate the sender's
    // memory, copy it virtually, and type 1 for an out-of-line memory descriptor.
    message.put32(36, 0x01000100);
    message.put32(40, size);
    // Repeats the size at offset 40; a request whose two sizes differ is refused with -300.
    message.put32(52, size);
    return message;
}

// Sends and waits for the reply on the thread's reply port.
Reply call(Message message)
{
    Reply reply;
    // Expectations, not assertions, because gtest's fatal assertions cannot be used in a function
    // that returns a value. After a failure the caller still gets a Reply, and its own checks
    // report further.
    EXPECT_EQ(send(message.header(), kPatience), MACH_MSG_SUCCESS);
    EXPECT_EQ(receive(reinterpret_cast<MessageHeader*>(reply.bytes), sizeof reply.bytes, threadReplyPort(),
                  kPatience),
        MACH_MSG_SUCCESS);
    return reply;
}

class RunningDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto daemon = orbaudiod::Daemon::start({"com.velmora.orbaudiod", "12.6.0d3"});
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use
        // m_daemon and m_bootstrap without checking them.
        ASSERT_TRUE(daemon.ok()) << daemon.error().message;
        m_daemon = std::move(daemon.value());
        ASSERT_EQ(bootstrapLookUp("com.velmora.orbaudiod", &m_bootstrap), BOOTSTRAP_SUCCESS);
    }

    // A server port of this test's own, through 4600.
    PortName connect()
    {
        // The reply has 40 bytes: a 24-byte header, the descriptor count and a 12-byte port
        // descriptor whose first field, at 28, is the port name. In the word at 36, the upper half
        // 0x0011 is disposition 0x11 (a moved send right) and type 0 (a port).
        Reply reply = call(dataRequest(m_bootstrap, 4600, kIdentifier, sizeof kIdentifier));
        EXPECT_EQ(reply.header().id, 4700);
        EXPECT_EQ(reply.header().size, 40u);
        EXPECT_EQ(reply.header().bits & MACH_MSGH_BITS_COMPLEX, MACH_MSGH_BITS_COMPLEX);
        EXPECT_EQ(reply.u32(24), 1u);
        EXPECT_EQ(reply.u32(36) >> 16, 0x0011u) << "a send right, as a port descriptor";
        return reply.u32(28);
    }

    // Declared before m_daemon, so it exists before SetUp starts the daemon and is destroyed only
    // after the daemon is gone.
    RemoteTestSupport::Directory m_directory;
    std::unique_ptr<orbaudiod::Daemon> m_daemon;
    PortName m_bootstrap = MACH_PORT_NULL;
};

} // namespace

// The port a request came on says which client owns what it makes (a graph
// goes when its client goes): decoding the message must not lose it.
TEST(DaemonWire, ARequestKeepsTheConnectionItCameOn)
{
    struct Row {
        int32_t id;
        uint32_t size;
    };
    // One row for a bare header of 24 bytes, one for a value request: 24 bytes of header, 8 more,
    // then the value at 32, 36 in all.
    for (const Row& row : {Row {4800, 24}, Row {4821, 36}}) {
        SCOPED_TRACE(row.id);
        const orbaudiod::Routine* routine = orbaudiod::serverRoutine(row.id);
        ASSERT_TRUE(routine);
        // This message is only decoded and never sent, so it needs no destination and no running
        // daemon.
        Message message = request(MACH_PORT_NULL, row.id, row.size, false);
        orbaudiod::Request decoded;
        // Set before decoding, because the message does not carry it: readRequest has to leave
        // this field as it found it.
        decoded.connection = 0x5151;
        ASSERT_EQ(orbaudiod::readRequest(message.bytes, *routine, decoded), 0);
        EXPECT_EQ(decoded.id, row.id);
        EXPECT_EQ(decoded.connection, 0x5151u);
    }
}

TEST_F(RunningDaemon, CheckInReportsProcessAndVersion)
{
    PortName server = connect();
    ASSERT_TRUE(isValidName(server));
    Reply reply = call(request(server, 4800, 24, false));
    EXPECT_EQ(reply.header().id, 4900);
    // Fatal, since the lines below follow an address taken from the reply. The 60 bytes end with
    // the process id at 52 and the data count at 56, after a memory descriptor at 28-43.
    ASSERT_EQ(reply.header().size, 60u);
    EXPECT_EQ(reply.u32(24), 1u);
    EXPECT_EQ(reply.i32(52), getpid());
    ASSERT_EQ(reply.u32(56), reply.u32(40)) << "the data count repeats the descriptor's size";
    // The explicit length keeps the NUL in the string: 8 characters plus the NUL compare equal to
    // 9 bytes. The text is copied out before its memory is given back.
    std::string version(reinterpret_cast<const char*>(reply.u64(28)), reply.u32(40));
    EXPECT_EQ(version, std::string("12.6.0d3", 9)) << "with its NUL";
    (void)vmDeallocate(reinterpret_cast<void*>(reply.u64(28)), reply.u32(40));
}

TEST_F(RunningDaemon, UnknownIdentifiersAreAnsweredWithBadID)
{
    PortName server = connect();
    struct Row {
        const char* name;
        bool onServerPort;
        int32_t id;
    };
    // An identifier is known only on its own kind of port, so 4600 and 4800 each appear here on
    // the other one.
    const Row rows[] = {
        {"unassigned in the server range", true, 4805},
        {"unassigned between families", true, 4882},
        {"past the server range", true, 4897},
        {"the bootstrap request on a server port", true, 4600},
        {"a server request on the bootstrap port", false, 4800},
        {"next to the bootstrap request", false, 4601},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply reply = call(request(row.onServerPort ? server : m_bootstrap, row.id, 24, false));
        // Even a refusal answers under the request's identifier plus 100, so 4805 comes back as
        // 4905, in 36 bytes with the code at 32.
        EXPECT_EQ(reply.header().id, row.id + 100);
        EXPECT_EQ(reply.header().size, 36u);
        EXPECT_EQ(reply.i32(32), -303);
    }
}

TEST_F(RunningDaemon, MalformedRequestsAreRefusedWithTheirCode)
{
    PortName server = connect();
    PortName own = MACH_PORT_NULL;
    // A send-once right can be made only from a receive right, so the port that meterWithSendOnce
    // carries must be a real one.
    ASSERT_EQ(allocate(Right::Receive, &own), KERN_SUCCESS);
    const uint8_t archive[8] = {};

    auto countMismatch = dataRequest(server, 4891, archive, sizeof archive);
    // The descriptor still says 8 bytes at offset 40 while the count now says 9.
    countMismatch.put32(52, 9);
    auto notMemory = dataRequest(server, 4891, archive, sizeof archive);
    // Byte 39 is the descriptor's type, the top byte of the word that dataRequest writes at 36.
    notMemory.bytes[39] = MACH_MSG_OOL_VOLATILE_DESCRIPTOR;
    auto checkInWithBody = dataRequest(server, 4800, archive, sizeof archive);
    // 32 bytes stop just where the value of a 4821 request would begin; the full size is 36.
    auto shortVersion = request(server, 4821, 32, false);
    auto bootstrapWithoutData = request(m_bootstrap, 4600, 24, false);
    // 4830 takes a right made send; a send-once right is the wrong disposition.
    auto meterWithSendOnce = request(server, 4830, 68, true);
    // Two descriptors: memory at 28-43 and a port at 44-55, whose disposition is byte 54. The data
    // count then moves to 64, which makes 68 bytes. All else is well formed, so the disposition
    // alone causes the refusal.
    meterWithSendOnce.put32(24, 2);
    meterWithSendOnce.put64(28, reinterpret_cast<uintptr_t>(archive));
    meterWithSendOnce.put32(36, 0x01000100);
    meterWithSendOnce.put32(40, sizeof archive);
    meterWithSendOnce.put32(44, own);
    meterWithSendOnce.bytes[54] = MACH_MSG_TYPE_MAKE_SEND_ONCE;
    meterWithSendOnce.put32(64, sizeof archive);
    auto wrongCount = dataRequest(server, 4891, archive, sizeof archive);
    wrongCount.put32(24, 0);

    struct Row {
        const char* name;
        Message message;
        int32_t expected;
    };
    Row rows[] = {
        {"data count differs from the descriptor", countMismatch, -300},
        {"descriptor of another memory kind", notMemory, -300},
        {"header-only request with a body", checkInWithBody, -304},
        {"value request cut short", shortVersion, -304},
        {"bootstrap request without its data", bootstrapWithoutData, -304},
        {"port of the wrong disposition", meterWithSendOnce, -300},
        {"no descriptors where one is due", wrongCount, -304},
    };
    // The rows share one server port, so the daemon must also go on serving a client after
    // refusing its earlier requests.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t id = row.message.header()->id;
        Reply reply = call(row.message);
        EXPECT_EQ(reply.header().id, id + 100);
        EXPECT_EQ(reply.header().size, 36u);
        EXPECT_EQ(reply.i32(32), row.expected);
    }
}

TEST_F(RunningDaemon, KnownRequestsGetReplyLayoutsTheClientAccepts)
{
    PortName server = connect();
    const uint8_t archive[8] = {};

    // The eight bytes are a well-formed message but no archive. The refusal therefore comes inside
    // a normal data reply, as a dictionary with an error, and not as a 36-byte error reply.
    Reply data = call(dataRequest(server, 4891, archive, sizeof archive));
    EXPECT_EQ(data.header().id, 4991);
    ASSERT_EQ(data.header().size, 56u);
    EXPECT_EQ(data.u32(52), data.u32(40));
    auto value = platform::foundation::KeyedUnarchiver::unarchivedValue(
        std::span(reinterpret_cast<const uint8_t*>(data.u64(28)), data.u32(40)),
        {"NSDictionary", "NSString", "NSError"});
    ASSERT_TRUE(value.ok()) << value.error().message;
    ASSERT_NE(value->dictionary(), nullptr);
    const auto* error = value->find("error");
    ASSERT_NE(error, nullptr) << "a body that is no archive says so in \"error\"";
    ASSERT_NE(error->error(), nullptr);
    EXPECT_EQ(error->error()->message(), "request not valid");
    (void)vmDeallocate(reinterpret_cast<void*>(data.u64(28)), data.u32(40));

    Message setVersion = request(server, 4821, 36, false);
    // Set first, then read back through 4820: the 7 sent at offset 32 returns at 36, because the
    // reply has its return code at 32.
    setVersion.put32(32, 7);
    Reply status = call(setVersion);
    EXPECT_EQ(status.header().size, 36u);
    EXPECT_EQ(status.i32(32), 0);
    Reply version = call(request(server, 4820, 24, false));
    ASSERT_EQ(version.header().size, 40u);
    EXPECT_EQ(version.i32(32), 0);
    EXPECT_EQ(version.u32(36), 7u);
}

TEST_F(RunningDaemon, ClientPortGoesWithItsLastSendRight)
{
    PortName server = connect();
    // Checked first, so that the 0 awaited below can only come from giving up the right.
    EXPECT_EQ(m_daemon->clientCount(), 1u);
    // In one process the client's send right shares the daemon's receive right's name.
    ASSERT_EQ(deallocate(server), KERN_SUCCESS);
    // The daemon's thread hears of it through a no-senders notice; wait for that, boundedly.
    auto until = std::chrono::steady_clock::now() + 5s;
    // Leaves the loop at 0 or at the deadline; the expectation after it tells the two apart.
    while (m_daemon->clientCount() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(m_daemon->clientCount(), 0u);
}

TEST_F(RunningDaemon, StoppingKillsEveryServerPort)
{
    PortName server = connect();
    m_daemon->stop();
    // Sent without waiting, so the server port must already be dead when stop() returns.
    EXPECT_EQ(send(request(server, 4800, 24, false).header(), kNoWait), MACH_SEND_INVALID_DEST);
    // The stopped m_daemon still exists here, so stop() itself, not the destructor, must have
    // released what a new start needs.
    auto again = orbaudiod::Daemon::start({});
    EXPECT_TRUE(again.ok()) << "the name is free again";
}
