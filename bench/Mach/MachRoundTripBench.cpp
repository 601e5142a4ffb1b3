// MachRoundTripBench: Mach message round trips, in process and between two processes, beside raw socketpair
// round trips of the same bytes.
//
// A round trip is a 64-byte request answered by a 64-byte reply, the shape of
// a remote call. Three requests: plain bytes; one carrying a send right (the
// raw socket passes one descriptor in SCM_RIGHTS instead); one carrying a page
// of out-of-line memory (the raw socket sends the page inline, after the 64
// bytes). In process, the echo runs on a thread of its own; between processes,
// in a peer started from this program (as the Mach tests start theirs), found
// through the bootstrap service.
// vs_socketpair is the socketpair's time over Mach's for the same shape and
// placement; the goal is 0.67 or more (Mach within 1.5 times the socket).
#include "bench/BenchmarkRatios.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::mach;

constexpr size_t kMessageBytes = 64;
constexpr size_t kPageBytes = 4096;
constexpr MessageId kRequestId = 1000;
constexpr MessageId kStopId = 1001;

enum class Shape { Plain, Right, Memory };

struct PlainMessage {
    MessageHeader header;
    std::array<std::byte, kMessageBytes - sizeof(MessageHeader)> payload;
};
struct RightMessage {
    MessageHeader header;
    MessageBody body;
    PortDescriptor right;
    std::array<std::byte, kMessageBytes - sizeof(MessageHeader) - sizeof(MessageBody) - sizeof(PortDescriptor)> payload;
};
struct MemoryMessage {
    MessageHeader header;
    MessageBody body;
    OOLDescriptor memory;
    std::array<std::byte, kMessageBytes - sizeof(MessageHeader) - sizeof(MessageBody) - sizeof(OOLDescriptor)> payload;
};
static_assert(sizeof(PlainMessage) == kMessageBytes && sizeof(RightMessage) == kMessageBytes
    && sizeof(MemoryMessage) == kMessageBytes);

struct ReceiveBuffer {
    alignas(8) std::byte bytes[1024];
    MessageHeader* header() { return reinterpret_cast<MessageHeader*>(bytes); }
};

// The echo's side of Mach: each request's rights and memory released, then a
// plain reply to its send-once right. A stop request ends the loop.
void serveMach(PortName service)
{
    ReceiveBuffer buffer;
    for (;;) {
        if (receive(buffer.header(), sizeof(buffer.bytes), service, kWaitForever) != MACH_MSG_SUCCESS)
            return;
        MessageHeader request = *buffer.header();
        if (request.bits & MACH_MSGH_BITS_COMPLEX) {
            // Every descriptor kind keeps its type in its twelfth byte.
            const auto type = uint8_t(buffer.bytes[sizeof(MessageHeader) + sizeof(MessageBody) + 11]);
            if (type == MACH_MSG_PORT_DESCRIPTOR) {
                RightMessage message;
                std::memcpy(&message, buffer.bytes, sizeof(message));
                (void)deallocate(message.right.name);
            } else {
                MemoryMessage message;
                std::memcpy(&message, buffer.bytes, sizeof(message));
                (void)vmDeallocate(reinterpret_cast<void*>(message.memory.address), message.memory.size);
            }
        }
        if (request.id == kStopId)
            return;
        PlainMessage reply {};
        reply.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
        reply.header.size = sizeof(reply);
        reply.header.remotePort = request.remotePort;
        reply.header.id = request.id + 100;
        if (send(&reply.header) != MACH_MSG_SUCCESS)
            return;
    }
}

// The echo's side of the raw socket: each request read whole (descriptors
// closed), then 64 bytes back.
void serveSocket(int socket)
{
    std::vector<std::byte> request(kMessageBytes + kPageBytes);
    std::array<std::byte, kMessageBytes> reply {};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    for (;;) {
        iovec io {request.data(), request.size()};
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0)
            return;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header), sizeof(fd));
                close(fd);
            }
        }
        if (send(socket, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size()))
            return;
    }
}

// The client's half of one Mach round trip to `service`. `carried` is the
// receive right whose send right a Right request makes.
class MachClient {
public:
    MachClient(PortName service, Shape shape)
        : m_service(service)
        , m_shape(shape)
        , m_page(kPageBytes, std::byte {1})
    {
        if (shape == Shape::Right)
            (void)allocate(Right::Receive, &m_carried);
    }
    ~MachClient()
    {
        if (m_carried != MACH_PORT_NULL)
            (void)modRefs(m_carried, Right::Receive, -1);
    }

    bool roundTrip(MessageId id = kRequestId)
    {
        const PortName reply = threadReplyPort();
        const uint32_t bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
        KernReturn sent;
        if (m_shape == Shape::Plain) {
            PlainMessage message {};
            message.header = {bits, sizeof(message), m_service, reply, MACH_PORT_NULL, id};
            sent = send(&message.header);
        } else if (m_shape == Shape::Right) {
            RightMessage message {};
            message.header = {bits | MACH_MSGH_BITS_COMPLEX, sizeof(message), m_service, reply, MACH_PORT_NULL, id};
            message.body.descriptorCount = 1;
            message.right.name = m_carried;
            message.right.disposition = MACH_MSG_TYPE_MAKE_SEND;
            sent = send(&message.header);
        } else {
            MemoryMessage message {};
            message.header = {bits | MACH_MSGH_BITS_COMPLEX, sizeof(message), m_service, reply, MACH_PORT_NULL, id};
            message.body.descriptorCount = 1;
            message.memory.address = reinterpret_cast<uint64_t>(m_page.data());
            message.memory.size = uint32_t(m_page.size());
            message.memory.copy = MACH_MSG_PHYSICAL_COPY;
            sent = send(&message.header);
        }
        if (sent != MACH_MSG_SUCCESS)
            return false;
        if (id == kStopId)
            return true;
        // Anything but this request's answer (a notification left over from
        // an earlier run, say) would turn round trips into a pipeline.
        ReceiveBuffer buffer;
        return receive(buffer.header(), sizeof(buffer.bytes), reply, kWaitForever) == MACH_MSG_SUCCESS
            && buffer.header()->id == id + 100;
    }

private:
    PortName m_service;
    Shape m_shape;
    PortName m_carried = MACH_PORT_NULL;
    std::vector<std::byte> m_page;
};

// The client's half of one socket round trip, with the same bytes as Shape asks.
class SocketClient {
public:
    SocketClient(int socket, Shape shape)
        : m_socket(socket)
        , m_shape(shape)
        , m_request(kMessageBytes + (shape == Shape::Memory ? kPageBytes : 0), std::byte {1})
        , m_carried(open("/dev/null", O_RDONLY | O_CLOEXEC))
    {
    }
    ~SocketClient() { close(m_carried); }

    bool roundTrip()
    {
        iovec io {m_request.data(), m_request.size()};
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (m_shape == Shape::Right) {
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &m_carried, sizeof(int));
        }
        if (sendmsg(m_socket, &message, MSG_NOSIGNAL) != ssize_t(m_request.size()))
            return false;
        std::array<std::byte, kMessageBytes> reply;
        return recv(m_socket, reply.data(), reply.size(), 0) == ssize_t(reply.size());
    }

private:
    int m_socket;
    Shape m_shape;
    std::vector<std::byte> m_request;
    int m_carried;
};

// The peers' roles: the name is the bootstrap service, or the number of the
// inherited socket descriptor.
int machEchoRole(const std::string& name)
{
    PortName service = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &service) != BOOTSTRAP_SUCCESS)
        return 1;
    RemoteTestSupport::signalReady();
    serveMach(service);
    return 0;
}

int socketEchoRole(const std::string& name)
{
    RemoteTestSupport::signalReady();
    serveSocket(std::stoi(name));
    return 0;
}

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Plain:
        return "plain";
    case Shape::Right:
        return "right";
    case Shape::Memory:
        return "memory";
    }
    return "";
}

void reportFailure(benchmark::State& state, const char* what)
{
    state.SkipWithError(what);
}

void machInProcess(benchmark::State& state, Shape shape)
{
    PortName service = MACH_PORT_NULL;
    if (allocate(Right::Receive, &service) != KERN_SUCCESS
        || insertRight(service, service, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS)
        return reportFailure(state, "no port");
    std::thread echo([service] { serveMach(service); });
    MachClient client(service, shape);
    for (auto _ : state) {
        if (!client.roundTrip()) {
            reportFailure(state, "round trip failed");
            break;
        }
    }
    (void)client.roundTrip(kStopId);
    echo.join();
    (void)modRefs(service, Right::Receive, -1);
    (void)deallocate(service);
}

void socketInProcess(benchmark::State& state, Shape shape)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return reportFailure(state, "no socket pair");
    std::thread echo([socket = pair[1]] { serveSocket(socket); });
    SocketClient client(pair[0], shape);
    for (auto _ : state) {
        if (!client.roundTrip()) {
            reportFailure(state, "round trip failed");
            break;
        }
    }
    shutdown(pair[0], SHUT_RDWR);
    echo.join();
    close(pair[0]);
    close(pair[1]);
}

void machBetweenProcesses(benchmark::State& state, Shape shape)
{
    static RemoteTestSupport::Directory directory;
    const std::string service = std::string("bench.echo.") + shapeName(shape);
    RemoteTestSupport::Peer peer("mach", service);
    PortName port = MACH_PORT_NULL;
    if (!peer.ready() || bootstrapLookUp(service, &port) != BOOTSTRAP_SUCCESS)
        return reportFailure(state, "no peer");
    MachClient client(port, shape);
    for (auto _ : state) {
        if (!client.roundTrip()) {
            reportFailure(state, "round trip failed");
            break;
        }
    }
    (void)deallocate(port);
}

void socketBetweenProcesses(benchmark::State& state, Shape shape)
{
    // The peer's end is inherited: it is the one descriptor made without close-on-exec.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        return reportFailure(state, "no socket pair");
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    RemoteTestSupport::Peer peer("socket", std::to_string(pair[1]));
    close(pair[1]);
    if (!peer.ready()) {
        close(pair[0]);
        return reportFailure(state, "no peer");
    }
    SocketClient client(pair[0], shape);
    for (auto _ : state) {
        if (!client.roundTrip()) {
            reportFailure(state, "round trip failed");
            break;
        }
    }
    close(pair[0]);
}

void registerAll()
{
    using Run = void (*)(benchmark::State&, Shape);
    struct Placement {
        const char* name;
        Run reference;
        Run mach;
    };
    const Placement placements[] = {
        {"in_process", socketInProcess, machInProcess},
        {"between_processes", socketBetweenProcesses, machBetweenProcesses},
    };
    for (const Placement& placement : placements) {
        for (Shape shape : {Shape::Plain, Shape::Right, Shape::Memory}) {
            const std::string suffix = std::string("/") + placement.name + "/" + shapeName(shape);
            // The reference first: a ratio needs the reference timed before it.
            benchmark::RegisterBenchmark(("socketpair" + suffix).c_str(), placement.reference, shape)->UseRealTime();
            benchmark::RegisterBenchmark(("mach" + suffix).c_str(), placement.mach, shape)->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    RemoteTestSupport::runRoleIfAsked({{"mach", machEchoRole}, {"socket", socketEchoRole}});
    registerAll();
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string mach = "mach/";
        if (!run.starts_with(mach))
            return {};
        return {"socketpair/" + run.substr(mach.size()), "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
