// RemoteTransportTests: messages, rights and notifications between real processes, through bootstrap names.
#include "platform/Mach/AuditTrailer.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Mach/RemoteRing.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;
using namespace std::chrono_literals;

namespace {

// Every wait of these tests is bounded, so a broken transport fails rather than hangs.
constexpr Timeout kPatience = std::chrono::nanoseconds(5s);
// A peer that hears nothing for this long ends, so none outlives its test.
constexpr Timeout kIdlePeer = std::chrono::nanoseconds(20s);

constexpr MessageId kEcho = 800;
constexpr MessageId kCallBack = 801; // the peer sends 900 to the port the request carries
constexpr MessageId kDropReply = 802; // the peer destroys the reply right unused
constexpr MessageId kCloseReceive = 803; // the peer destroys its receive right and stays alive
constexpr MessageId kHoldReply = 804; // the peer keeps the reply right and waits to be killed
constexpr MessageId kPassReply = 805; // the peer moves the reply right to the port the request carries
constexpr MessageId kHoldForNext = 806; // the peer answers this request when kAnswerHeld comes
constexpr MessageId kAnswerHeld = 807;
constexpr MessageId kBurst = 808; // the peer sends kBurstLength messages, 900 on, to the port the request carries
constexpr MessageId kCalledBack = 900;
constexpr int kBurstLength = int(MACH_PORT_QLIMIT_DEFAULT); // as many as the port queues
constexpr MessageId kRegionsReport = 809; // the regions peer answers with how many regions arrived whole
constexpr MessageId kOrderReport = 810; // the order peer answers with how many messages came in their stream's order
// The order peer's messages: stream number times kStreamSpan plus the message's place in its stream.
constexpr MessageId kStreamSpan = 100000;

// The bytes of a region of `size` bytes, each sized region filled its own way.
std::byte regionByte(size_t index, size_t size)
{
    return std::byte((index * 7 + size) & 0xFF);
}

struct Buffer {
    alignas(8) std::byte bytes[1024] = {};
    MessageHeader* header() { return reinterpret_cast<MessageHeader*>(bytes); }
    template<typename T> T at(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

KernReturn receiveOn(PortName port, Buffer& buffer, Timeout timeout = kPatience)
{
    return receive(buffer.header(), sizeof buffer.bytes, port, timeout);
}

// The identifier of the next message on `port`, or -1 when none comes in time.
MessageId nextMessageID(PortName port)
{
    Buffer buffer;
    return receiveOn(port, buffer) == MACH_MSG_SUCCESS ? buffer.header()->id : -1;
}

struct DataMessage {
    MessageHeader header;
    MessageBody body;
    OOLDescriptor data;
};

struct PortMessage {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
};

KernReturn sendHeader(PortName to, Disposition disposition, MessageId id, PortName reply = MACH_PORT_NULL,
    Disposition replyDisposition = 0, Timeout timeout = kPatience)
{
    MessageHeader header;
    header.bits = machMsghBits(disposition, replyDisposition);
    header.size = sizeof header;
    header.remotePort = to;
    header.localPort = reply;
    header.id = id;
    return send(&header, timeout);
}

// A peer's service: checks `name` in, tells the test it is ready and hands each
// request to `serve`, until `serve` ends the peer with a code or no request
// comes (3). A name that cannot be checked in ends the peer with 2.
int serveName(const std::string& name, const std::function<std::optional<int>(Buffer&, PortName)>& serve)
{
    PortName service = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &service) != BOOTSTRAP_SUCCESS)
        return 2;
    RemoteTestSupport::signalReady();
    for (;;) {
        Buffer request;
        if (receiveOn(service, request, kIdlePeer) != MACH_MSG_SUCCESS)
            return 3;
        if (std::optional<int> code = serve(request, service))
            return *code;
    }
}

// The peer: serves `name`, answers each request on its reply right with
// request + 100, its data echoed out of line.
int runEchoPeer(const std::string& name)
{
    static PortName held = MACH_PORT_NULL; // the reply right of a kHoldForNext
    return serveName(name, [](Buffer& request, PortName service) -> std::optional<int> {
        MessageHeader header = *request.header();
        if (header.id == kDropReply) {
            (void)deallocate(header.remotePort);
            return std::nullopt;
        }
        if (header.id == kHoldForNext) {
            held = header.remotePort;
            return std::nullopt;
        }
        if (header.id == kAnswerHeld && sendHeader(held, MACH_MSG_TYPE_MOVE_SEND_ONCE, kHoldForNext + 100) != MACH_MSG_SUCCESS)
            return 4;
        if (header.id == kPassReply) {
            PortMessage passed;
            passed.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
            passed.header.size = sizeof passed;
            passed.header.remotePort = request.at<PortDescriptor>(offsetof(PortMessage, port)).name;
            passed.header.id = kPassReply;
            passed.body.descriptorCount = 1;
            passed.port.name = header.remotePort;
            passed.port.disposition = MACH_MSG_TYPE_MOVE_SEND_ONCE;
            return send(&passed.header, kPatience) == MACH_MSG_SUCCESS ? std::nullopt : std::optional<int>(4);
        }
        if (header.id == kCloseReceive) {
            (void)modRefs(service, Right::Receive, -1);
            pause();
        }
        if (header.id == kHoldReply)
            pause();
        if (header.id == kCallBack) {
            auto carried = request.at<PortDescriptor>(offsetof(PortMessage, port));
            (void)sendHeader(carried.name, MACH_MSG_TYPE_MOVE_SEND, kCalledBack);
        }
        if (header.id == kBurst) {
            auto carried = request.at<PortDescriptor>(offsetof(PortMessage, port));
            for (int index = 0; index < kBurstLength; ++index)
                (void)sendHeader(carried.name, MACH_MSG_TYPE_COPY_SEND, kCalledBack + index);
            (void)deallocate(carried.name);
        }
        DataMessage reply;
        reply.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0) | MACH_MSGH_BITS_COMPLEX;
        reply.header.size = sizeof reply;
        reply.header.remotePort = header.remotePort;
        reply.header.id = header.id + 100;
        reply.body.descriptorCount = 1;
        if (header.id == kEcho) {
            auto data = request.at<OOLDescriptor>(offsetof(DataMessage, data));
            reply.data = data;
            reply.data.deallocate = 1;
        }
        if (send(&reply.header, kPatience) != MACH_MSG_SUCCESS)
            return 4;
        return std::nullopt;
    });
}

// The peer: looks `name` up and ends, taking its send right with it.
int runLookUpPeer(const std::string& name)
{
    PortName port = MACH_PORT_NULL;
    return bootstrapLookUp(name, &port) == BOOTSTRAP_SUCCESS ? 0 : 5;
}

// The peer: serves `name` with a queue of one message and `name`.go; each
// message on the latter takes one message off the former and answers with
// whether there was one.
int runLimitedPeer(const std::string& name)
{
    PortName limited = MACH_PORT_NULL;
    PortName go = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &limited) != BOOTSTRAP_SUCCESS
        || bootstrapCheckIn(name + ".go", &go) != BOOTSTRAP_SUCCESS
        || setQueueLimit(limited, 1) != KERN_SUCCESS)
        return 2;
    RemoteTestSupport::signalReady();
    for (;;) {
        Buffer command;
        if (receiveOn(go, command, kIdlePeer) != MACH_MSG_SUCCESS)
            return 3;
        Buffer taken;
        bool took = receiveOn(limited, taken) == MACH_MSG_SUCCESS;
        if (sendHeader(command.header()->remotePort, MACH_MSG_TYPE_MOVE_SEND_ONCE, took ? 1 : 0)
            != MACH_MSG_SUCCESS)
            return 4;
    }
}

// The peer: serves `name`; every one-way message of one out-of-line region, whose identifier is the region's
// size, is checked byte by byte, and kRegionsReport is answered with how many arrived whole and in order.
int runRegionsPeer(const std::string& name)
{
    static int whole = 0;
    static uint32_t lastSize = 0;
    return serveName(name, [](Buffer& request, PortName) -> std::optional<int> {
        const MessageHeader header = *request.header();
        if (header.id == kRegionsReport) {
            return sendHeader(header.remotePort, MACH_MSG_TYPE_MOVE_SEND_ONCE, whole) == MACH_MSG_SUCCESS
                ? std::nullopt
                : std::optional<int>(4);
        }
        auto region = request.at<OOLDescriptor>(offsetof(DataMessage, data));
        const auto* bytes = reinterpret_cast<const std::byte*>(static_cast<uintptr_t>(region.address));
        bool intact = (header.bits & MACH_MSGH_BITS_COMPLEX) && region.size == uint32_t(header.id)
            && region.size > lastSize && bytes;
        for (size_t index = 0; intact && index < region.size; ++index)
            intact = bytes[index] == regionByte(index, region.size);
        whole += intact ? 1 : 0;
        lastSize = region.size;
        (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(region.address)), region.size);
        return std::nullopt;
    });
}

// The peer: serves `name`; every other message is the next of its stream (see kStreamSpan), counted when it
// comes in its stream's order with its region intact, and kOrderReport is answered with that count.
int runOrderPeer(const std::string& name)
{
    static int inOrder = 0;
    static std::vector<MessageId> nextOfStream;
    return serveName(name, [](Buffer& request, PortName) -> std::optional<int> {
        const MessageHeader header = *request.header();
        if (header.id == kOrderReport) {
            return sendHeader(header.remotePort, MACH_MSG_TYPE_MOVE_SEND_ONCE, inOrder) == MACH_MSG_SUCCESS
                ? std::nullopt
                : std::optional<int>(4);
        }
        const size_t stream = size_t(header.id / kStreamSpan);
        if (stream >= nextOfStream.size())
            nextOfStream.resize(stream + 1);
        bool intact = header.id % kStreamSpan == nextOfStream[stream];
        nextOfStream[stream] = header.id % kStreamSpan + 1;
        if (header.bits & MACH_MSGH_BITS_COMPLEX) {
            auto region = request.at<OOLDescriptor>(offsetof(DataMessage, data));
            if (region.type == MACH_MSG_PORT_DESCRIPTOR) {
                (void)deallocate(request.at<PortDescriptor>(offsetof(PortMessage, port)).name);
            } else {
                const auto* bytes = reinterpret_cast<const std::byte*>(static_cast<uintptr_t>(region.address));
                for (size_t index = 0; intact && index < region.size; ++index)
                    intact = bytes[index] == regionByte(index, region.size);
                (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(region.address)), region.size);
            }
        }
        inOrder += intact ? 1 : 0;
        return std::nullopt;
    });
}

// The peer: serves `name`; each request carries a memory entry whose first
// eight bytes hold a number, which the peer writes back one higher at offset 8.
int runMemoryPeer(const std::string& name)
{
    return serveName(name, [](Buffer& request, PortName) -> std::optional<int> {
        auto carried = request.at<PortDescriptor>(offsetof(PortMessage, port));
        void* address = nullptr;
        uint64_t size = 0;
        if (mapMemoryEntry(carried.name, &address, &size) != KERN_SUCCESS)
            return 4;
        uint64_t value;
        std::memcpy(&value, address, sizeof value);
        value += 1;
        std::memcpy(static_cast<char*>(address) + 8, &value, sizeof value);
        (void)unmapMemoryEntry(address, size);
        (void)deallocate(carried.name);
        if (sendHeader(request.header()->remotePort, MACH_MSG_TYPE_MOVE_SEND_ONCE, int32_t(size))
            != MACH_MSG_SUCCESS)
            return 5;
        return std::nullopt;
    });
}

// The peer: becomes another user and knocks on the socket at path `name`
// directly. Ends 0 when hung up on without a word, 1 when greeted, 2 when it
// could not knock at all.
int runStrangerPeer(const std::string& path)
{
    if (setgid(65534) != 0 || setuid(65534) != 0)
        return 2;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 2;
    pollfd waiting {fd, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1)
        return 2;
    char byte;
    return recv(fd, &byte, 1, 0) > 0 ? 1 : 0;
}

// How many rights the lender sends to one of its ports before it ends (within
// a queue's default limit, so that it need not wait for the test to receive).
constexpr int kLentRights = 4;

// The peer: looks `name` up, sends it kLentRights messages, each carrying a
// send right made from one receive right of its own, and ends.
int runLenderPeer(const std::string& name)
{
    PortName server = MACH_PORT_NULL;
    PortName own = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &server) != BOOTSTRAP_SUCCESS || allocate(Right::Receive, &own) != KERN_SUCCESS)
        return 5;
    for (int index = 0; index < kLentRights; ++index) {
        PortMessage message;
        message.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
        message.header.size = sizeof message;
        message.header.remotePort = server;
        message.header.id = index;
        message.body.descriptorCount = 1;
        message.port.name = own;
        message.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
        if (send(&message.header, kPatience) != MACH_MSG_SUCCESS)
            return 6;
    }
    return 0;
}

// The peer: looks `name` up, sends it one request with a reply right, and ends
// without waiting for the answer.
int runRequesterPeer(const std::string& name)
{
    PortName server = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &server) != BOOTSTRAP_SUCCESS)
        return 5;
    if (sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kEcho, threadReplyPort(), MACH_MSG_TYPE_MAKE_SEND_ONCE)
        != MACH_MSG_SUCCESS)
        return 6;
    return 0;
}

constexpr MessageId kHello = 809; // carries a send right to a port of the peer's
constexpr MessageId kLastWords = 910;
constexpr int kLastWordCount = 3;

// The peer: looks `name` up, sends it kHello with a send right to a port of its own, then kLastWordCount plain
// messages, and ends its process at once.
int runLastWordsPeer(const std::string& name)
{
    PortName server = MACH_PORT_NULL;
    PortName own = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &server) != BOOTSTRAP_SUCCESS || allocate(Right::Receive, &own) != KERN_SUCCESS)
        return 5;
    PortMessage hello;
    hello.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
    hello.header.size = sizeof hello;
    hello.header.remotePort = server;
    hello.header.id = kHello;
    hello.body.descriptorCount = 1;
    hello.port.name = own;
    hello.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
    if (send(&hello.header, kPatience) != MACH_MSG_SUCCESS)
        return 6;
    for (int index = 0; index < kLastWordCount; ++index) {
        if (sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kLastWords + index) != MACH_MSG_SUCCESS)
            return 6;
    }
    _exit(0);
}

const RemoteTestSupport::Roles kRoles = {
    {"last-words", runLastWordsPeer},
    {"requester", runRequesterPeer},
    {"lender", runLenderPeer},
    {"stranger", runStrangerPeer},
    {"memory", runMemoryPeer},
    {"echo", runEchoPeer},
    {"look-up", runLookUpPeer},
    {"limited", runLimitedPeer},
    {"regions", runRegionsPeer},
    {"order", runOrderPeer},
};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

class RemoteTransport : public ::testing::Test {
protected:
    RemoteTestSupport::Directory m_directory;
};

PortName lookUp(const std::string& name)
{
    PortName port = MACH_PORT_NULL;
    EXPECT_EQ(bootstrapLookUp(name, &port), BOOTSTRAP_SUCCESS);
    return port;
}

PortName makeReceive()
{
    PortName name = MACH_PORT_NULL;
    EXPECT_EQ(allocate(Right::Receive, &name), KERN_SUCCESS);
    return name;
}

// A fresh port that receives `port`'s notification of `kind`.
PortName notificationPort(PortName port, MessageId kind)
{
    PortName notify = makeReceive();
    PortName previous = MACH_PORT_NULL;
    EXPECT_EQ(
        requestNotification(port, kind, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous), KERN_SUCCESS);
    return notify;
}

// Sends `request`, a message of one descriptor that the caller filled in, as
// request `id` to `server`, its reply due on the thread's reply port.
template<typename Message> KernReturn sendRequest(PortName server, MessageId id, Message& request)
{
    request.header.bits
        = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) | MACH_MSGH_BITS_COMPLEX;
    request.header.size = sizeof request;
    request.header.remotePort = server;
    request.header.localPort = threadReplyPort();
    request.header.id = id;
    request.body.descriptorCount = 1;
    return send(&request.header, kPatience);
}

// Sends request `id` to `server` carrying `port` with `disposition`.
KernReturn sendPortRequest(PortName server, MessageId id, PortName port, Disposition disposition)
{
    PortMessage request;
    request.port.name = port;
    request.port.disposition = disposition;
    return sendRequest(server, id, request);
}

// Sends `server` message `id` one way, carrying `port` with `disposition`.
KernReturn sendPortMessage(PortName server, MessageId id, PortName port, Disposition disposition)
{
    PortMessage message;
    message.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.remotePort = server;
    message.header.id = id;
    message.body.descriptorCount = 1;
    message.port.name = port;
    message.port.disposition = disposition;
    return send(&message.header, kPatience);
}

} // namespace

TEST_F(RemoteTransport, RequestAndReplyCarryDataBetweenProcesses)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");

    const char text[] = "out of line, across processes";
    DataMessage request;
    request.data.address = reinterpret_cast<uintptr_t>(text);
    request.data.size = sizeof text;
    ASSERT_EQ(sendRequest(server, kEcho, request), MACH_MSG_SUCCESS);

    Buffer reply;
    ASSERT_EQ(receiveOn(threadReplyPort(), reply), MACH_MSG_SUCCESS);
    EXPECT_EQ(reply.header()->id, kEcho + 100);
    EXPECT_EQ(reply.header()->remotePort, MACH_PORT_NULL);
    EXPECT_EQ(machMsghBitsLocal(reply.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
    auto data = reply.at<OOLDescriptor>(offsetof(DataMessage, data));
    ASSERT_EQ(data.size, sizeof text);
    uint64_t address = data.address; // a copy: the descriptor is packed
    ASSERT_NE(address, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.address), text);
    EXPECT_EQ(vmDeallocate(reinterpret_cast<void*>(data.address), data.size), KERN_SUCCESS);
}

TEST_F(RemoteTransport, ReplyTooLargeForTheBufferStaysQueuedOrIsDestroyedAsAsked)
{
    // The receiver itself usually reads the reply off the connection, and must
    // still leave what does not fit in its buffer as a receive of a queued one would.
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    const char text[] = "too large for a header's room";
    for (ReceiveLarge large : {ReceiveLarge::Yes, ReceiveLarge::No}) {
        SCOPED_TRACE(large == ReceiveLarge::Yes ? "kept" : "destroyed");
        DataMessage request;
        request.data.address = reinterpret_cast<uintptr_t>(text);
        request.data.size = sizeof text;
        ASSERT_EQ(sendRequest(server, kEcho, request), MACH_MSG_SUCCESS);

        alignas(8) std::byte small[sizeof(MessageHeader)] = {};
        auto* header = reinterpret_cast<MessageHeader*>(small);
        ASSERT_EQ(receive(header, sizeof small, threadReplyPort(), kPatience, large), MACH_RCV_TOO_LARGE);
        EXPECT_EQ(header->size, sizeof(DataMessage));

        Buffer reply;
        if (large == ReceiveLarge::No) {
            EXPECT_EQ(receiveOn(threadReplyPort(), reply, std::chrono::nanoseconds(0)), MACH_RCV_TIMED_OUT);
            continue;
        }
        ASSERT_EQ(receiveOn(threadReplyPort(), reply, std::chrono::nanoseconds(0)), MACH_MSG_SUCCESS);
        EXPECT_EQ(reply.header()->id, kEcho + 100);
        auto data = reply.at<OOLDescriptor>(offsetof(DataMessage, data));
        ASSERT_EQ(data.size, sizeof text);
        EXPECT_STREQ(reinterpret_cast<const char*>(data.address), text);
        EXPECT_EQ(vmDeallocate(reinterpret_cast<void*>(data.address), data.size), KERN_SUCCESS);
    }
}

TEST_F(RemoteTransport, LookUpsOfOneNameShareOneName)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName first = lookUp("test.echo");
    PortName second = lookUp("test.echo");
    EXPECT_EQ(first, second);
    uint32_t refs = 0;
    ASSERT_EQ(getRefs(first, Right::Send, &refs), KERN_SUCCESS);
    EXPECT_EQ(refs, 2u);

    // A name served in this process looks up to the receive right's own name.
    PortName own = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.own", &own), BOOTSTRAP_SUCCESS);
    EXPECT_EQ(lookUp("test.own"), own);
}

TEST_F(RemoteTransport, BootstrapRefusesTakenAndMalformedNames)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    struct Row {
        const char* name;
        std::string service;
        KernReturn checkIn;
        KernReturn lookUp;
    };
    const Row rows[] = {
        {"served by a live process", "test.echo", BOOTSTRAP_NAME_IN_USE, BOOTSTRAP_SUCCESS},
        {"served by nobody", "test.nobody", BOOTSTRAP_SUCCESS, BOOTSTRAP_SUCCESS},
        {"a path, not a name", "../escape", KERN_INVALID_ARGUMENT, BOOTSTRAP_UNKNOWN_SERVICE},
        {"empty", "", KERN_INVALID_ARGUMENT, BOOTSTRAP_UNKNOWN_SERVICE},
        {"longer than a socket path", std::string(200, 'n'), KERN_INVALID_ARGUMENT,
            BOOTSTRAP_UNKNOWN_SERVICE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortName port = MACH_PORT_NULL;
        EXPECT_EQ(bootstrapCheckIn(row.service, &port), row.checkIn);
        PortName looked = MACH_PORT_NULL;
        EXPECT_EQ(bootstrapLookUp(row.service, &looked), row.lookUp);
    }
    PortName port = MACH_PORT_NULL;
    EXPECT_EQ(bootstrapLookUp("test.unregistered", &port), BOOTSTRAP_UNKNOWN_SERVICE);
}

// The directory: the configured one, else the session's runtime directory, and never one others can enter.
TEST(BootstrapDirectory, PrefersTheConfiguredThenTheRuntimeDirectory)
{
    RemoteTestSupport::Directory scratch;
    const std::string runtime = scratch.path() + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const char* previousRuntime = getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = previousRuntime ? previousRuntime : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    EXPECT_EQ(bootstrapDirectory(), scratch.path()) << "TONARA_BOOTSTRAP_DIR comes first";
    setenv("TONARA_BOOTSTRAP_DIR", "", 1);
    EXPECT_EQ(bootstrapDirectory(), "") << "an empty one is refused, not taken for the default";
    auto empty = checkedBootstrapDirectory();
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "TONARA_BOOTSTRAP_DIR is set but empty: name a directory, or unset it for the default");
    unsetenv("TONARA_BOOTSTRAP_DIR");
    EXPECT_EQ(bootstrapDirectory(), runtime + "/tonara-bootstrap") << "unset, the runtime directory";
    EXPECT_EQ(bootstrapSocketPath("com.example.name"), runtime + "/tonara-bootstrap/com.example.name");
    ASSERT_EQ(chmod((runtime + "/tonara-bootstrap").c_str(), 0750), 0);
    EXPECT_EQ(bootstrapDirectory(), "");
    auto refused = checkedBootstrapDirectory();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "the bootstrap directory " + runtime
            + "/tonara-bootstrap is not safe: other users have access (mode 0750; it must be 0700)");
    EXPECT_EQ(bootstrapNameProblem("test.fine"), "") << "a name is judged apart from its directory";

    if (previousRuntime)
        setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// Only serving a name makes the directory: a server that withdraws its name,
// or a client that looks one up, after the directory was removed leaves none.
TEST(BootstrapDirectory, OnlyServingANameMakesItAgain)
{
    std::string path;
    PortName service = MACH_PORT_NULL;
    {
        RemoteTestSupport::Directory scratch;
        path = scratch.path();
        ASSERT_EQ(bootstrapCheckIn("test.withdrawn", &service), BOOTSTRAP_SUCCESS);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        setenv("TONARA_BOOTSTRAP_DIR", path.c_str(), 1);

        PortName found = MACH_PORT_NULL;
        EXPECT_EQ(bootstrapLookUp("test.withdrawn", &found), BOOTSTRAP_UNKNOWN_SERVICE);
        EXPECT_EQ(bootstrapUnregister("test.withdrawn"), BOOTSTRAP_SUCCESS) << "the name is still this process's to withdraw";
        EXPECT_FALSE(std::filesystem::exists(path)) << "a look-up or a withdrawal made the directory again";

        PortName again = MACH_PORT_NULL;
        EXPECT_EQ(bootstrapCheckIn("test.withdrawn", &again), BOOTSTRAP_SUCCESS) << "serving makes it";
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_EQ(bootstrapUnregister("test.withdrawn"), BOOTSTRAP_SUCCESS);
        (void)modRefs(again, Right::Receive, -1);
    }
    (void)modRefs(service, Right::Receive, -1);
}

// A client that waits for a starting server's file and then looks it up must reach it: the file appears only once
// the server listens, and the step that makes it listen leaves nothing else in the directory.
TEST_F(RemoteTransport, ANamesFileAppearsOnlyOnceItsServerListens)
{
    constexpr int kRounds = 200;
    auto name = [](int round) { return "test.starting." + std::to_string(round); };
    std::atomic<int> watching {-1};
    std::atomic<bool> servingEnded {false};
    std::atomic<int> refused {0};
    std::thread watcher([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::string path = bootstrapSocketPath(name(round));
            watching = round;
            struct stat status {};
            while (::stat(path.c_str(), &status) != 0) {
                if (servingEnded)
                    return;
            }
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            RemoteFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
            if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ++refused;
        }
    });
    std::vector<PortName> served;
    for (int round = 0; round < kRounds; ++round) {
        // Each name is made while the watcher already waits for its file.
        while (watching.load() < round) { }
        PortName port = MACH_PORT_NULL;
        const KernReturn checkedIn = bootstrapCheckIn(name(round), &port);
        EXPECT_EQ(checkedIn, BOOTSTRAP_SUCCESS) << name(round);
        if (checkedIn != BOOTSTRAP_SUCCESS)
            break;
        served.push_back(port);
    }
    servingEnded = true;
    watcher.join();
    EXPECT_EQ(refused.load(), 0) << "a look-up found a name's file before its server listened";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory.path())) {
        EXPECT_TRUE(entry.path().filename().string().starts_with("test.starting.")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, served.size()) << "the step that makes a socket listen leaves nothing behind";
    for (PortName port : served)
        EXPECT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
}

TEST_F(RemoteTransport, NameLeftByAnEndedServerIsTakenOver)
{
    {
        RemoteTestSupport::Peer peer("echo", "test.echo");
        ASSERT_TRUE(peer.ready());
        peer.kill();
    }
    PortName port = MACH_PORT_NULL;
    EXPECT_EQ(bootstrapLookUp("test.echo", &port), BOOTSTRAP_UNKNOWN_SERVICE);
    EXPECT_EQ(bootstrapCheckIn("test.echo", &port), BOOTSTRAP_SUCCESS);
}

TEST_F(RemoteTransport, ServerProcessDeathTurnsTheNameDead)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName notify = notificationPort(server, MACH_NOTIFY_DEAD_NAME);

    peer.kill();
    Buffer buffer;
    ASSERT_EQ(receiveOn(notify, buffer), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_DEAD_NAME);
    EXPECT_EQ(buffer.at<DeadNameNotification>(0).name, server);
    uint32_t type = 0;
    ASSERT_EQ(typeOf(server, &type), KERN_SUCCESS);
    EXPECT_EQ(type, MACH_PORT_TYPE_DEAD_NAME);
    EXPECT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kEcho), MACH_SEND_INVALID_DEST);
}

// What a peer sent before it died reaches its port before the news of its death: a message this process sends the
// port on hearing of it comes after them. The receiver reads the port's connection itself, so right after it took
// the first message the others wait in the socket, unread by the link, when the death comes.
TEST_F(RemoteTransport, APeersLastMessagesReachTheirPortBeforeItsDeathIsHeard)
{
    (void)kRolesInstalled;
    PortName port = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.last-words", &port), BOOTSTRAP_SUCCESS);
    RemoteTestSupport::Peer peer("last-words", "test.last-words");
    Buffer hello;
    ASSERT_EQ(receiveOn(port, hello), MACH_MSG_SUCCESS);
    ASSERT_EQ(hello.header()->id, kHello);
    PortName peersPort = hello.at<PortDescriptor>(offsetof(PortMessage, port)).name;
    // Heard from the notification, or, when the peer was gone first, from the name itself; a peer gone
    // before its hello was received left a right that arrives dead.
    PortName notify = makeReceive();
    PortName previous = MACH_PORT_NULL;
    if (peersPort == MACH_PORT_DEAD) {
        SUCCEED() << "the peer was gone before its hello was received";
    } else if (requestNotification(
                   peersPort, MACH_NOTIFY_DEAD_NAME, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous)
        == KERN_SUCCESS) {
        ASSERT_EQ(nextMessageID(notify), MACH_NOTIFY_DEAD_NAME);
    } else {
        uint32_t type = 0;
        ASSERT_EQ(typeOf(peersPort, &type), KERN_SUCCESS);
        ASSERT_EQ(type, MACH_PORT_TYPE_DEAD_NAME);
    }
    constexpr MessageId kHeard = 990;
    ASSERT_EQ(sendHeader(port, MACH_MSG_TYPE_MAKE_SEND, kHeard), MACH_MSG_SUCCESS);

    std::vector<MessageId> order;
    for (MessageId id = 0; id != kHeard && id != -1;)
        order.push_back(id = nextMessageID(port));
    std::vector<MessageId> expected;
    for (int index = 0; index < kLastWordCount; ++index)
        expected.push_back(kLastWords + index);
    expected.push_back(kHeard);
    EXPECT_EQ(order, expected);
    (void)deallocate(notify);
    (void)modRefs(port, Right::Receive, -1);
}

TEST_F(RemoteTransport, TheAuditTrailerNamesTheProcessThatSentEachMessage)
{
    auto receiveAudited = [](PortName port, Buffer& buffer) {
        return receive(buffer.header(), sizeof buffer.bytes, port, kPatience, ReceiveLarge::No, ReceiveTrailer::Audit);
    };
    // Another process's messages to a port of ours.
    PortName port = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.audited", &port), BOOTSTRAP_SUCCESS);
    RemoteTestSupport::Peer speaker("last-words", "test.audited");
    Buffer hello;
    ASSERT_EQ(receiveAudited(port, hello), MACH_MSG_SUCCESS);
    ASSERT_EQ(hello.header()->id, kHello);
    EXPECT_EQ(senderProcessOf(hello.header()), speaker.pid());
    for (int index = 0; index < kLastWordCount; ++index) {
        Buffer words;
        ASSERT_EQ(receiveAudited(port, words), MACH_MSG_SUCCESS);
        EXPECT_EQ(words.header()->id, kLastWords + index);
        EXPECT_EQ(senderProcessOf(words.header()), speaker.pid());
    }

    // A third process's answer to a request of ours.
    RemoteTestSupport::Peer echo("echo", "test.echo");
    ASSERT_TRUE(echo.ready());
    const char text[] = "audited";
    DataMessage request;
    request.data.address = reinterpret_cast<uintptr_t>(text);
    request.data.size = sizeof text;
    ASSERT_EQ(sendRequest(lookUp("test.echo"), kEcho, request), MACH_MSG_SUCCESS);
    Buffer reply;
    ASSERT_EQ(receiveAudited(threadReplyPort(), reply), MACH_MSG_SUCCESS);
    EXPECT_EQ(senderProcessOf(reply.header()), echo.pid());
    auto data = reply.at<OOLDescriptor>(offsetof(DataMessage, data));
    EXPECT_EQ(vmDeallocate(reinterpret_cast<void*>(data.address), data.size), KERN_SUCCESS);

    // This process's own name none; a receive that asks for no audit finds the minimal trailer.
    PortName own = makeReceive();
    ASSERT_EQ(sendHeader(own, MACH_MSG_TYPE_MAKE_SEND, 700), MACH_MSG_SUCCESS);
    ASSERT_EQ(sendHeader(own, MACH_MSG_TYPE_MAKE_SEND, 701), MACH_MSG_SUCCESS);
    Buffer local;
    ASSERT_EQ(receiveAudited(own, local), MACH_MSG_SUCCESS);
    EXPECT_EQ(local.at<MessageAuditTrailer>(local.header()->size).size, sizeof(MessageAuditTrailer));
    EXPECT_EQ(senderProcessOf(local.header()), 0);
    ASSERT_EQ(receiveOn(own, local), MACH_MSG_SUCCESS);
    EXPECT_EQ(local.at<MessageTrailer>(local.header()->size).size, kMinimumTrailerSize);
    EXPECT_EQ(modRefs(own, Right::Receive, -1), KERN_SUCCESS);
    (void)modRefs(port, Right::Receive, -1);
}

// A reply port whose receiver read the server's connection itself, and which
// is gone before the server, must leave the connection to be watched.
TEST_F(RemoteTransport, ServerDeathAfterAReplyPortWentStillTurnsTheNameDead)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName replies = makeReceive();
    ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, 42, replies, MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(replies), 142);
    ASSERT_EQ(modRefs(replies, Right::Receive, -1), KERN_SUCCESS);
    PortName notify = notificationPort(server, MACH_NOTIFY_DEAD_NAME);

    peer.kill();
    EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_DEAD_NAME);
}

// A client that calls a server in another process with a reply port of each call's own (as one that may stop
// waiting does) keeps nothing of the ports that went: the link forgot none of them, and a long-running client held
// every reply port it ever made.
TEST_F(RemoteTransport, RepliesOnPortsOfTheirOwnLeaveNothingOfThosePortsBehind)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    auto call = [&] {
        PortName reply = makeReceive();
        ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, 42, reply, MACH_MSG_TYPE_MAKE_SEND_ONCE), MACH_MSG_SUCCESS);
        EXPECT_EQ(nextMessageID(reply), 142);
        ASSERT_EQ(modRefs(reply, Right::Receive, -1), KERN_SUCCESS);
    };
    call();
    const size_t before = RemoteLink::shared().feedingReferences();
    constexpr int kCalls = 300;
    for (int index = 0; index < kCalls; ++index)
        ASSERT_NO_FATAL_FAILURE(call());
    EXPECT_LE(RemoteLink::shared().feedingReferences(), before + 2) << "after " << kCalls << " calls";
}

TEST_F(RemoteTransport, DestroyedReceiveRightInALiveServerTurnsTheNameDead)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName notify = notificationPort(server, MACH_NOTIFY_DEAD_NAME);
    ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kCloseReceive), MACH_MSG_SUCCESS);

    EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_DEAD_NAME);
    EXPECT_TRUE(peer.isRunning());
}

TEST_F(RemoteTransport, UnansweredRequestTellsTheReplyPort)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    struct Row {
        const char* name;
        MessageId id;
        bool killPeer;
    };
    const Row rows[] = {
        {"reply right destroyed unused", kDropReply, false},
        {"server ended holding the reply right", kHoldReply, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortName reply = makeReceive();
        ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, row.id, reply, MACH_MSG_TYPE_MAKE_SEND_ONCE),
            MACH_MSG_SUCCESS);
        if (row.killPeer) {
            // Only a bounded wait tells that the peer holds the right now; killing it
            // earlier would still leave the right to die with its process or its queue.
            peer.kill();
        }
        EXPECT_EQ(nextMessageID(reply), MACH_NOTIFY_SEND_ONCE);
    }
}

TEST_F(RemoteTransport, ReplyRightPassedOnAnswersOnceOrTellsItsPort)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    struct Row {
        const char* name;
        bool answer; // or destroy the passed right unused
        MessageId expected;
    };
    const Row rows[] = {
        {"answered through the passed right", true, 4242},
        {"passed right destroyed unused", false, MACH_NOTIFY_SEND_ONCE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortName reply = makeReceive();
        PortName carrier = makeReceive();
        PortMessage request;
        request.header.bits
            = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) | MACH_MSGH_BITS_COMPLEX;
        request.header.size = sizeof request;
        request.header.remotePort = server;
        request.header.localPort = reply;
        request.header.id = kPassReply;
        request.body.descriptorCount = 1;
        request.port.name = carrier;
        request.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
        ASSERT_EQ(send(&request.header, kPatience), MACH_MSG_SUCCESS);
        // The reply right comes back to this process from the peer, which may
        // only reach it on the connection the request came by.
        Buffer passed;
        ASSERT_EQ(receiveOn(carrier, passed), MACH_MSG_SUCCESS);
        auto right = passed.at<PortDescriptor>(offsetof(PortMessage, port));
        EXPECT_EQ(right.disposition, MACH_MSG_TYPE_PORT_SEND_ONCE);
        if (row.answer)
            ASSERT_EQ(sendHeader(right.name, MACH_MSG_TYPE_MOVE_SEND_ONCE, row.expected), MACH_MSG_SUCCESS);
        else
            ASSERT_EQ(deallocate(right.name), KERN_SUCCESS);
        EXPECT_EQ(nextMessageID(reply), row.expected);
        Buffer none;
        EXPECT_EQ(receiveOn(reply, none, std::chrono::nanoseconds(50ms)), MACH_RCV_TIMED_OUT) << "one message only";
        (void)modRefs(reply, Right::Receive, -1);
        (void)modRefs(carrier, Right::Receive, -1);
    }
}

TEST_F(RemoteTransport, ReplyComesAfterTheRequesterLetGoOfTheServer)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName reply = makeReceive();
    ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kHoldForNext, reply, MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    // The only send right goes, and with it the connection the reply is owed on.
    ASSERT_EQ(deallocate(server), KERN_SUCCESS);
    PortName again = lookUp("test.echo");
    ASSERT_EQ(sendHeader(again, MACH_MSG_TYPE_COPY_SEND, kAnswerHeld, threadReplyPort(), MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(reply), kHoldForNext + 100);
    EXPECT_EQ(nextMessageID(threadReplyPort()), kAnswerHeld + 100);
}

TEST_F(RemoteTransport, SendRightGivenAwayReachesItsPortAndItsEndIsNoSenders)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName lent = makeReceive();
    PortName notify = notificationPort(lent, MACH_NOTIFY_NO_SENDERS);

    ASSERT_EQ(sendPortRequest(server, kCallBack, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);

    EXPECT_EQ(nextMessageID(lent), kCalledBack);
    EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);

    // The peer moved its only send right into the call-back, so none is left anywhere.
    EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_NO_SENDERS);
}

// A no-senders notification of `port` due once every right of `madeRights` is gone.
PortName noSendersAfter(PortName port, uint32_t madeRights)
{
    PortName notify = makeReceive();
    PortName previous = MACH_PORT_NULL;
    EXPECT_EQ(requestNotification(
                  port, MACH_NOTIFY_NO_SENDERS, madeRights, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
        KERN_SUCCESS);
    return notify;
}

// Rights to one port sent again and again to a peer that lets go of each:
// the peer's socket for the port is asked back at its sweeps while more
// rights are on their way, and every one of them must still reach the port.
TEST_F(RemoteTransport, SendRightsCrossingThePeersReleaseOfTheirSocketAllArrive)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName lent = makeReceive();
    // Long enough for several of the peer's sweeps (every 20 ms) to ask.
    const auto until = std::chrono::steady_clock::now() + 200ms;
    uint32_t made = 0;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(sendPortRequest(server, kCallBack, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
        ++made;
        ASSERT_EQ(nextMessageID(lent), kCalledBack) << "right " << made;
        ASSERT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
    }
    PortName notify = noSendersAfter(lent, made);
    Buffer buffer;
    ASSERT_EQ(receiveOn(notify, buffer), MACH_MSG_SUCCESS);
    EXPECT_EQ(buffer.header()->id, MACH_NOTIFY_NO_SENDERS);
    EXPECT_EQ(buffer.at<NoSendersNotification>(0).makeSendCount, made);
}

// The rights that follow the first to one port wait unread in the
// connection when the peer dies: none may keep the port's senders counted.
TEST_F(RemoteTransport, PeerDyingWithRightsUnreadIsNoSenders)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName lent = makeReceive();
    constexpr uint32_t kUnread = 4;
    ASSERT_EQ(sendPortRequest(server, kHoldReply, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
    for (uint32_t index = 0; index < kUnread; ++index)
        ASSERT_EQ(sendPortRequest(server, kEcho, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
    PortName notify = noSendersAfter(lent, kUnread + 1);

    peer.kill();
    EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_NO_SENDERS);
    for (uint32_t index = 0; index < kUnread + 1; ++index)
        EXPECT_EQ(nextMessageID(threadReplyPort()), MACH_NOTIFY_SEND_ONCE)
            << "the requests' reply rights die";
}

// An answer has nowhere to go once its requester ended: the send says so,
// and the reply right's name is left dead, as for any port that died.
TEST_F(RemoteTransport, AnswerToARequesterThatEndedFailsAndLeavesADeadName)
{
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.requester", &service), BOOTSTRAP_SUCCESS);
    RemoteTestSupport::Peer peer("requester", "test.requester");
    ASSERT_EQ(peer.wait(), 0);
    Buffer request;
    ASSERT_EQ(receiveOn(service, request), MACH_MSG_SUCCESS);
    const PortName reply = request.header()->remotePort;
    ASSERT_NE(reply, MACH_PORT_NULL);

    EXPECT_EQ(sendHeader(reply, MACH_MSG_TYPE_MOVE_SEND_ONCE, kEcho + 100), MACH_SEND_INVALID_DEST);
    uint32_t type = 0;
    ASSERT_EQ(typeOf(reply, &type), KERN_SUCCESS);
    EXPECT_EQ(type, MACH_PORT_TYPE_DEAD_NAME);
}

// Rights from a peer that sends several to one of its ports and ends, read
// after it is gone: each arrives dead, or under the one name of the port,
// which then turns dead.
TEST_F(RemoteTransport, RightsFromAPeerThatEndedArriveDead)
{
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.lender", &service), BOOTSTRAP_SUCCESS);
    RemoteTestSupport::Peer peer("lender", "test.lender");
    ASSERT_EQ(peer.wait(), 0);
    PortName live = MACH_PORT_NULL;
    for (int index = 0; index < kLentRights; ++index) {
        Buffer buffer;
        ASSERT_EQ(receiveOn(service, buffer), MACH_MSG_SUCCESS);
        EXPECT_EQ(buffer.header()->id, index);
        PortName name = buffer.at<PortDescriptor>(offsetof(PortMessage, port)).name;
        if (name == MACH_PORT_DEAD)
            continue;
        if (live == MACH_PORT_NULL)
            live = name;
        EXPECT_EQ(name, live) << "one port, one name";
    }
    if (live != MACH_PORT_NULL) {
        PortName notify = notificationPort(live, MACH_NOTIFY_DEAD_NAME);
        EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_DEAD_NAME);
    }
}

// Once a port's receiver has waited on the port's connections, the link's
// thread leaves them to it; a message that comes while the receiver is away
// must still reach whoever asks for it next, however it asks.
TEST_F(RemoteTransport, MessageThatCameWhileTheReceiverWasAwayReachesTheNextReceive)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    struct Case {
        const char* name;
        std::function<MessageId(PortName lent)> receiveNext;
    };
    const Case cases[] = {
        {"a poll of the port", [](PortName lent) -> MessageId {
             Buffer buffer;
             return receiveOn(lent, buffer, std::chrono::nanoseconds(0)) == MACH_MSG_SUCCESS ? buffer.header()->id : -1;
         }},
        {"a set the port joined", [](PortName lent) -> MessageId {
             PortName set = MACH_PORT_NULL;
             EXPECT_EQ(allocate(Right::PortSet, &set), KERN_SUCCESS);
             EXPECT_EQ(moveMember(lent, set), KERN_SUCCESS);
             MessageId id = nextMessageID(set);
             EXPECT_EQ(moveMember(lent, MACH_PORT_NULL), KERN_SUCCESS);
             EXPECT_EQ(modRefs(set, Right::PortSet, -1), KERN_SUCCESS);
             return id;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PortName lent = makeReceive();
        ASSERT_EQ(sendPortRequest(server, kCallBack, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
        EXPECT_EQ(nextMessageID(lent), kCalledBack);
        EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);

        // The peer sends the call-back before the reply, so it waits for us by the time the reply is read.
        ASSERT_EQ(sendPortRequest(server, kCallBack, lent, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
        EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
        EXPECT_EQ(row.receiveNext(lent), kCalledBack);
        EXPECT_EQ(modRefs(lent, Right::Receive, -1), KERN_SUCCESS);
    }
}

TEST_F(RemoteTransport, BurstFromAnotherProcessReachesEveryReceiverInOrder)
{
    // The burst is sent before the reply, so it all waits in the connection
    // at once; receivers read it a packet at a time, or all of it when
    // another receiver waits too, and none may be left behind. A set's
    // receivers likewise: one reads the connection, the others wait for it.
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    struct Case {
        int receivers;
        bool throughASet;
    };
    for (const Case& row : {Case {1, false}, Case {3, false}, Case {1, true}, Case {3, true}}) {
        const int receivers = row.receivers;
        SCOPED_TRACE(std::to_string(receivers) + (row.throughASet ? " receivers of a set" : " receivers"));
        PortName burst = makeReceive();
        PortName set = MACH_PORT_NULL;
        if (row.throughASet) {
            ASSERT_EQ(allocate(Right::PortSet, &set), KERN_SUCCESS);
            ASSERT_EQ(moveMember(burst, set), KERN_SUCCESS);
        }
        const PortName receivedOn = row.throughASet ? set : burst;
        ASSERT_EQ(sendPortRequest(server, kBurst, burst, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
        ASSERT_EQ(nextMessageID(threadReplyPort()), kBurst + 100);

        std::mutex lock;
        std::condition_variable arrived;
        std::vector<MessageId> received; // Guarded by lock.
        std::vector<std::thread> threads;
        for (int index = 0; index < receivers; ++index) {
            threads.emplace_back([&] {
                // Each takes what it can until the port (or the set) is destroyed.
                for (Buffer buffer; receiveOn(receivedOn, buffer) == MACH_MSG_SUCCESS;) {
                    std::lock_guard hold(lock);
                    received.push_back(buffer.header()->id);
                    arrived.notify_all();
                }
            });
        }
        {
            std::unique_lock hold(lock);
            arrived.wait_for(hold, 5s, [&] { return received.size() >= size_t(kBurstLength); });
        }
        if (row.throughASet) {
            EXPECT_EQ(modRefs(set, Right::PortSet, -1), KERN_SUCCESS);
        }
        EXPECT_EQ(modRefs(burst, Right::Receive, -1), KERN_SUCCESS);
        for (std::thread& thread : threads)
            thread.join();
        std::vector<MessageId> expected;
        for (int index = 0; index < kBurstLength; ++index)
            expected.push_back(kCalledBack + index);
        if (receivers > 1)
            std::sort(received.begin(), received.end());
        EXPECT_EQ(received, expected);
    }
}

// A set's receiver waits on the connections of its members itself. Whatever
// wakes it, a packet on a member's connection or a local sender to another
// member, must reach it; what came while it was away must reach a poll; and a
// member that leaves the set must be readable on its own again.
TEST_F(RemoteTransport, ReceiverOfASetHearsEachMemberHoweverItsMessageComes)
{
    RemoteTestSupport::Peer peer("echo", "test.echo");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.echo");
    PortName set = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::PortSet, &set), KERN_SUCCESS);
    PortName remote = makeReceive();
    PortName local = makeReceive();
    ASSERT_EQ(insertRight(local, local, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    ASSERT_EQ(moveMember(remote, set), KERN_SUCCESS);
    ASSERT_EQ(moveMember(local, set), KERN_SUCCESS);

    // A message from the peer while nobody waits gives the member its connection.
    ASSERT_EQ(sendPortRequest(server, kCallBack, remote, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
    EXPECT_EQ(nextMessageID(set), kCalledBack);

    struct Case {
        const char* name;
        bool pollOnly; // the message is sent, and waits, before anyone receives
        std::function<void()> sendOne;
        MessageId expected;
    };
    const Case cases[] = {
        {"the peer, to a receiver blocked on the set", false,
            [&] { EXPECT_EQ(sendPortRequest(server, kCallBack, remote, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS); },
            kCalledBack},
        {"a local sender, to a receiver blocked on the set", false,
            [&] { EXPECT_EQ(sendHeader(local, MACH_MSG_TYPE_COPY_SEND, 42), MACH_MSG_SUCCESS); }, 42},
        {"the peer, before a poll of the set", true,
            [&] {
                // The peer sends the call-back before the reply, so it waits for us by the time the reply is read.
                EXPECT_EQ(sendPortRequest(server, kCallBack, remote, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
                EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
            },
            kCalledBack},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case begins after a blocking receive on the set, which leaves it the members' connections.
        EXPECT_EQ(sendHeader(local, MACH_MSG_TYPE_COPY_SEND, 41), MACH_MSG_SUCCESS);
        EXPECT_EQ(nextMessageID(set), 41);
        if (row.pollOnly) {
            row.sendOne();
            Buffer buffer;
            ASSERT_EQ(receiveOn(set, buffer, std::chrono::nanoseconds(0)), MACH_MSG_SUCCESS);
            EXPECT_EQ(buffer.header()->id, row.expected);
            continue;
        }
        MessageId received = -1;
        std::thread receiver([&] { received = nextMessageID(set); });
        row.sendOne();
        receiver.join();
        EXPECT_EQ(received, row.expected);
        if (row.expected == kCalledBack) {
            EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
        }
    }

    // Out of the set, the member is read on its own, even while the set's receiver waits.
    // (Its wait outlasts the test's patience: only the set's end may end it.)
    KernReturn fromSet = MACH_MSG_SUCCESS;
    std::thread setReceiver([&] {
        Buffer buffer;
        fromSet = receiveOn(set, buffer, std::chrono::nanoseconds(60s));
    });
    ASSERT_EQ(moveMember(remote, MACH_PORT_NULL), KERN_SUCCESS);
    ASSERT_EQ(sendPortRequest(server, kCallBack, remote, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(remote), kCalledBack);
    EXPECT_EQ(nextMessageID(threadReplyPort()), kCallBack + 100);
    // Destroying the set ends that receiver's wait at once.
    EXPECT_EQ(modRefs(set, Right::PortSet, -1), KERN_SUCCESS);
    setReceiver.join();
    // Dead while it waited, or gone before it began.
    EXPECT_TRUE(fromSet == MACH_RCV_PORT_DIED || fromSet == MACH_RCV_INVALID_NAME) << fromSet;
    EXPECT_EQ(modRefs(remote, Right::Receive, -1), KERN_SUCCESS);
    EXPECT_EQ(modRefs(local, Right::Receive, -1), KERN_SUCCESS);
}

TEST_F(RemoteTransport, LookedUpRightEndingWithItsProcessIsNoSenders)
{
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.served", &service), BOOTSTRAP_SUCCESS);
    PortName notify = notificationPort(service, MACH_NOTIFY_NO_SENDERS);

    RemoteTestSupport::Peer peer("look-up", "test.served");
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(nextMessageID(notify), MACH_NOTIFY_NO_SENDERS);
}

TEST_F(RemoteTransport, QueueLimitHoldsForSendersInAnotherProcess)
{
    RemoteTestSupport::Peer peer("limited", "test.limited");
    ASSERT_TRUE(peer.ready());
    PortName limited = lookUp("test.limited");
    PortName go = lookUp("test.limited.go");
    auto takeOne = [&] {
        Buffer answer;
        EXPECT_EQ(sendHeader(go, MACH_MSG_TYPE_COPY_SEND, 1, threadReplyPort(), MACH_MSG_TYPE_MAKE_SEND_ONCE),
            MACH_MSG_SUCCESS);
        EXPECT_EQ(receiveOn(threadReplyPort(), answer), MACH_MSG_SUCCESS);
        return answer.header()->id == 1;
    };

    EXPECT_EQ(sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 10, MACH_PORT_NULL, 0, kNoWait), MACH_MSG_SUCCESS);
    EXPECT_EQ(
        sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 11, MACH_PORT_NULL, 0, kNoWait), MACH_SEND_TIMED_OUT)
        << "a queue of one holds one, whoever sends";
    EXPECT_EQ(sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 11, MACH_PORT_NULL, 0, std::chrono::nanoseconds(20ms)),
        MACH_SEND_TIMED_OUT)
        << "a send that may wait gives up at its deadline";
    PortName refusedReply = makeReceive();
    EXPECT_EQ(
        sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 11, refusedReply, MACH_MSG_TYPE_MAKE_SEND_ONCE, kNoWait),
        MACH_SEND_TIMED_OUT);
    Buffer unsent;
    EXPECT_EQ(receiveOn(refusedReply, unsent, kNoWait), MACH_RCV_TIMED_OUT)
        << "the reply right a refused request made dies without a word";
    EXPECT_TRUE(takeOne());
    EXPECT_EQ(sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 12, MACH_PORT_NULL, 0, kNoWait), MACH_MSG_SUCCESS)
        << "receiving made room at once";

    // A sender with patience waits until the receiver makes room.
    ASSERT_EQ(sendHeader(go, MACH_MSG_TYPE_COPY_SEND, 1, threadReplyPort(), MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    EXPECT_EQ(
        sendHeader(limited, MACH_MSG_TYPE_COPY_SEND, 13, MACH_PORT_NULL, 0, kPatience), MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(threadReplyPort()), 1);
}

// A region sent one way as message `id`, without a reply right, from the sender's own memory.
KernReturn sendRegion(
    PortName to, Disposition disposition, std::span<const std::byte> region, Timeout timeout, MessageId id)
{
    DataMessage message;
    message.header.bits = machMsghBits(disposition, 0) | MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.remotePort = to;
    message.header.id = id;
    message.body.descriptorCount = 1;
    message.data.address = reinterpret_cast<uintptr_t>(region.data());
    message.data.size = uint32_t(region.size());
    return send(&message.header, timeout);
}

// The same, its identifier the region's size.
KernReturn sendRegion(PortName to, Disposition disposition, std::span<const std::byte> region, Timeout timeout)
{
    return sendRegion(to, disposition, region, timeout, MessageId(region.size()));
}

TEST_F(RemoteTransport, OneWayRegionsReachAnotherProcessWholeAndInOrderWhateverTheirSize)
{
    RemoteTestSupport::Peer peer("regions", "test.regions");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.regions");
    // Within a packet, a page and a byte past it, the most a packet carries, and sizes that need a file.
    const size_t sizes[] = {1, 512, 4096, 4097, 64 * 1024, 64 * 1024 + 1, 1024 * 1024};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<std::byte> region(size);
        for (size_t index = 0; index < size; ++index)
            region[index] = regionByte(index, size);
        ASSERT_EQ(sendRegion(server, MACH_MSG_TYPE_COPY_SEND, region, kPatience), MACH_MSG_SUCCESS);
        std::ranges::fill(region, std::byte {0}); // what was sent is the peer's now, whatever we do here
    }
    ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kRegionsReport, threadReplyPort(),
                  MACH_MSG_TYPE_MAKE_SEND_ONCE),
        MACH_MSG_SUCCESS);
    EXPECT_EQ(nextMessageID(threadReplyPort()), MessageId(std::size(sizes)));
}

TEST_F(RemoteTransport, MessagesOfEveryShapeKeepTheirOrderFromEachSendingThread)
{
    // One connection carries what has no rights and fits through its ring, and
    // the rest (rights, regions too long for the ring, whatever finds the ring
    // full) by its socket: each thread's messages must still come in the order
    // it sent them, as must those sent after the right was passed on, which
    // stops the ring.
    RemoteTestSupport::Peer peer("order", "test.order");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.order");
    constexpr int kMessages = 300;
    struct Case {
        int threads;
        bool passesTheRightOn;
    };
    int sent = 0;
    for (const Case& row : {Case {1, false}, Case {4, false}, Case {4, true}}) {
        SCOPED_TRACE(std::to_string(row.threads) + (row.passesTheRightOn ? " threads, the right passed on" : " threads"));
        const int firstStream = sent / kMessages;
        auto stream = [&](int thread) {
            const MessageId base = MessageId(firstStream + thread) * kStreamSpan;
            PortName local = makeReceive();
            for (int index = 0; index < kMessages; ++index) {
                const MessageId id = base + index;
                KernReturn status;
                if (row.passesTheRightOn && thread == 0 && index == kMessages / 2) {
                    // The peer gets a right to its own port: the same connection, written from elsewhere.
                    status = sendPortMessage(server, id, server, MACH_MSG_TYPE_COPY_SEND);
                } else if (index % 5 == 0) {
                    status = sendHeader(server, MACH_MSG_TYPE_COPY_SEND, id);
                } else if (index % 5 == 4) {
                    status = sendPortMessage(server, id, local, MACH_MSG_TYPE_MAKE_SEND);
                } else {
                    // Short, long (an audio buffer of 4,096 stereo frames, which the ring takes),
                    // and longer than the ring takes.
                    const size_t size = index % 5 == 1 ? 600 : index % 5 == 2 ? 32768 : RemoteRing::kMaximumEntry;
                    std::vector<std::byte> region(size);
                    for (size_t at = 0; at < size; ++at)
                        region[at] = regionByte(at, size);
                    status = sendRegion(server, MACH_MSG_TYPE_COPY_SEND, region, kPatience, id);
                }
                EXPECT_EQ(status, MACH_MSG_SUCCESS) << id;
            }
            EXPECT_EQ(modRefs(local, Right::Receive, -1), KERN_SUCCESS);
        };
        std::vector<std::thread> threads;
        for (int thread = 0; thread < row.threads; ++thread)
            threads.emplace_back(stream, thread);
        for (std::thread& thread : threads)
            thread.join();
        sent += row.threads * kMessages;
        ASSERT_EQ(sendHeader(server, MACH_MSG_TYPE_COPY_SEND, kOrderReport, threadReplyPort(),
                      MACH_MSG_TYPE_MAKE_SEND_ONCE),
            MACH_MSG_SUCCESS);
        EXPECT_EQ(nextMessageID(threadReplyPort()), sent);
    }
}

TEST_F(RemoteTransport, ARegionRefusedByAFullQueueLeavesTheSendersRightAndMemory)
{
    RemoteTestSupport::Peer peer("limited", "test.limited");
    ASSERT_TRUE(peer.ready());
    PortName limited = lookUp("test.limited");
    void* page = nullptr;
    ASSERT_EQ(vmAllocate(&page, 4096), KERN_SUCCESS);
    std::memset(page, 0x5A, 4096);
    const auto region = std::span(static_cast<const std::byte*>(page), 4096);
    ASSERT_EQ(sendRegion(limited, MACH_MSG_TYPE_COPY_SEND, region, kNoWait), MACH_MSG_SUCCESS);
    EXPECT_EQ(sendRegion(limited, MACH_MSG_TYPE_COPY_SEND, region, std::chrono::nanoseconds(20ms)),
        MACH_SEND_TIMED_OUT)
        << "a region that may wait gives up at its deadline";

    uint32_t before = 0;
    ASSERT_EQ(getRefs(limited, Right::Send, &before), KERN_SUCCESS);
    DataMessage refused;
    refused.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND, 0) | MACH_MSGH_BITS_COMPLEX;
    refused.header.size = sizeof refused;
    refused.header.remotePort = limited;
    refused.body.descriptorCount = 1;
    refused.data.address = reinterpret_cast<uintptr_t>(page);
    refused.data.size = 4096;
    refused.data.deallocate = 1;
    EXPECT_EQ(send(&refused.header, kNoWait), MACH_SEND_TIMED_OUT) << "a queue of one holds one";
    uint32_t after = 0;
    EXPECT_EQ(getRefs(limited, Right::Send, &after), KERN_SUCCESS);
    EXPECT_EQ(after, before) << "the moved right came back to its name";
    // A page given back would be the next one handed out, and zeroed for it.
    void* next = nullptr;
    ASSERT_EQ(vmAllocate(&next, 4096), KERN_SUCCESS);
    EXPECT_NE(next, page) << "memory of an unsent message stays the sender's";
    EXPECT_EQ(static_cast<const unsigned char*>(page)[4095], 0x5A);
    EXPECT_EQ(vmDeallocate(next, 4096), KERN_SUCCESS);
    EXPECT_EQ(vmDeallocate(page, 4096), KERN_SUCCESS);
}

TEST_F(RemoteTransport, MemoryEntrySentToAnotherProcessIsTheSameMemory)
{
    RemoteTestSupport::Peer peer("memory", "test.memory");
    ASSERT_TRUE(peer.ready());
    PortName server = lookUp("test.memory");
    PortName entry = MACH_PORT_NULL;
    ASSERT_EQ(makeMemoryEntry(8192, &entry), KERN_SUCCESS);
    void* address = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(mapMemoryEntry(entry, &address, &size), KERN_SUCCESS);
    const uint64_t seed = 41;
    std::memcpy(address, &seed, sizeof seed);

    ASSERT_EQ(sendPortRequest(server, 1, entry, MACH_MSG_TYPE_COPY_SEND), MACH_MSG_SUCCESS);
    Buffer reply;
    ASSERT_EQ(receiveOn(threadReplyPort(), reply), MACH_MSG_SUCCESS);
    EXPECT_EQ(reply.header()->id, 8192) << "the peer mapped the entry's whole size";
    uint64_t written;
    std::memcpy(&written, static_cast<char*>(address) + 8, sizeof written);
    EXPECT_EQ(written, 42u) << "the peer wrote into our memory";
    EXPECT_EQ(unmapMemoryEntry(address, size), KERN_SUCCESS);
}

TEST_F(RemoteTransport, ProcessesOfAnotherUserAreHungUpOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user takes root";
    PortName service = MACH_PORT_NULL;
    ASSERT_EQ(bootstrapCheckIn("test.private", &service), BOOTSTRAP_SUCCESS);
    // The directory keeps strangers out; opened up here, the server's own check must.
    ASSERT_EQ(chmod(m_directory.path().c_str(), 0711), 0);
    std::string path = m_directory.path() + "/test.private";
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    RemoteTestSupport::Peer stranger("stranger", path);
    EXPECT_EQ(stranger.wait(), 0) << "no hello, no right";
    PortStatus status;
    ASSERT_EQ(getStatus(service, &status), KERN_SUCCESS);
    EXPECT_EQ(status.makeSendCount, 0u);
    EXPECT_EQ(bootstrapCheckIn("test.other", &service), BOOTSTRAP_NOT_PRIVILEGED)
        << "a directory others may enter is refused";
}
