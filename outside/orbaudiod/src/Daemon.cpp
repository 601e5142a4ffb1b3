// Daemon: the serving loop, bootstrap connections and the answers of the request families.
#include "Daemon.h"

#include "Archive.h"
#include "CheckInFailure.h"
#include "ServedPorts.h"

#include "platform/Notify/NotifyBus.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"
#include "platform/Mach/ReceivedMessage.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

using namespace platform::mach;
namespace foundation = platform::foundation;

namespace orbaudiod {

namespace {

constexpr uint32_t kReceiveCapacity = 128 + kMaximumTrailerSize; // the largest request is 68 bytes

// Releases what a received message carries: its reply right, rights and memory.
void destroy(std::span<const uint8_t> message)
{
    platform::mach::destroyReceivedMessage(std::as_bytes(message));
}

std::string restartedNotification()
{
    return "user.uid." + std::to_string(getuid()) + ".com.velmora.orbaudiod.restarted";
}

// This process's arguments, without the start-up handshake a successor must not repeat.
std::vector<std::string> successorArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    for (size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == "--ready-fd") {
            arguments.erase(arguments.begin() + long(index), arguments.begin() + long(std::min(index + 2, arguments.size())));
            break;
        }
    }
    return arguments;
}

} // namespace

platform::Result<std::unique_ptr<Daemon>> Daemon::start(DaemonOptions options)
{
    auto failed = [&](KernReturn status, const char* what) {
        return platform::Error {"orbaudiod", status, std::string(what) + " failed: " + errorString(status)};
    };
    PortName bootstrap = MACH_PORT_NULL;
    if (KernReturn status = bootstrapCheckIn(options.bootstrapName, &bootstrap); status != BOOTSTRAP_SUCCESS)
        return platform::Error {"orbaudiod", status, checkInFailure(status, options.bootstrapName)};
    options.families.xpcServiceName = options.bootstrapName + ".xpc";
    PortName set = MACH_PORT_NULL;
    PortName control = MACH_PORT_NULL;
    if (KernReturn status = allocate(Right::PortSet, &set); status != KERN_SUCCESS)
        return failed(status, "port set");
    if (KernReturn status = allocate(Right::Receive, &control); status != KERN_SUCCESS)
        return failed(status, "control port");
    (void)insertRight(control, control, MACH_MSG_TYPE_MAKE_SEND);
    (void)moveMember(bootstrap, set);
    (void)moveMember(control, set);
    std::unique_ptr<Daemon> daemon(new Daemon(std::move(options), bootstrap, set, control));
    daemon->m_thread = platform::dispatch::Thread::start("orbaudiod", [raw = daemon.get()] { raw->serve(); });
    // Clients that lost a daemon connect to this one when they hear of it.
    (void)platform::notify::post(restartedNotification());
    return daemon;
}

Daemon::Daemon(DaemonOptions options, PortName bootstrap, PortName set, PortName control)
    : m_options(std::move(options))
    , m_bootstrap(bootstrap)
    , m_set(set)
    , m_control(control)
    , m_families(m_options.families)
    , m_processID(m_options.processID ? m_options.processID : int32_t(getpid()))
{
    // A linked client's death comes to the control port, which the serving thread reads.
    m_families.setDeathPort(m_control);
    m_families.setProcessID(m_processID.load());
}

Daemon::~Daemon()
{
    stop();
}

void Daemon::stop()
{
    if (m_stopped.exchange(true))
        return;
    sendServingStop(m_control);
    if (m_thread)
        m_thread->join();

    // The name goes first: a client that sees its port die must not reach this daemon again.
    (void)bootstrapUnregister(m_options.bootstrapName);
    (void)modRefs(m_bootstrap, Right::Receive, -1);
    m_families.stopServing();
    dropClients();
    for (PortName reply : m_heldReplies)
        (void)deallocate(reply);
    m_heldReplies.clear();
    (void)deallocate(m_control);
    (void)modRefs(m_control, Right::Receive, -1);
    (void)modRefs(m_set, Right::PortSet, -1);
}

void Daemon::dropClients()
{
    std::map<PortName, Client> clients;
    {
        std::lock_guard lock(m_lock);
        clients.swap(m_clients);
    }
    for (const auto& [port, client] : clients)
        (void)modRefs(port, Right::Receive, -1);
}

size_t Daemon::clientCount() const
{
    std::lock_guard lock(m_lock);
    return m_clients.size();
}

void Daemon::serve()
{
    alignas(8) uint8_t buffer[kReceiveCapacity];
    for (;;) {
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        KernReturn status = receive(header, sizeof(buffer), m_set, kWaitForever);
        if (status == MACH_RCV_TOO_LARGE)
            continue; // destroyed by the receive: no request of ours is that large
        if (status != MACH_MSG_SUCCESS)
            return;
        if (header->localPort == m_control && header->id == kServingStopID)
            return;
        if (header->localPort == m_control) {
            // A meter's, tap's or capture's client has gone: what it held goes now.
            if (header->id == MACH_NOTIFY_DEAD_NAME && header->size >= sizeof(DeadNameNotification)) {
                DeadNameNotification notice;
                std::memcpy(&notice, buffer, sizeof notice);
                (void)deallocate(notice.name); // the notification's own reference
            }
            m_families.clientGone();
            continue;
        }
        handle(std::span<uint8_t>(buffer, header->size));
    }
}

void Daemon::handle(std::span<uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof(header));
    bool isClientPort;
    std::string client;
    {
        std::lock_guard lock(m_lock);
        auto found = m_clients.find(header.localPort);
        isClientPort = found != m_clients.end();
        if (isClientPort)
            client = found->second.bundleIdentifier;
    }

    // A client whose last send right went: its port goes too.
    if (isClientPort && header.id == MACH_NOTIFY_NO_SENDERS) {
        {
            std::lock_guard lock(m_lock);
            m_clients.erase(header.localPort);
        }
        (void)modRefs(header.localPort, Right::Receive, -1);
        m_families.connectionGone(header.localPort);
        return;
    }

    const Routine* routine = nullptr;
    if (header.localPort == m_bootstrap)
        routine = bootstrapRoutine(header.id);
    else if (isClientPort)
        routine = serverRoutine(header.id);

    Request request;
    request.id = header.id;
    request.replyRight = header.remotePort;
    request.connection = header.localPort;
    int32_t result = routine ? readRequest(message, *routine, request) : kBadID;
    if (result != 0) {
        // Answered only when the request carried a reply right; destroyed either way.
        if (isValidName(header.remotePort)) {
            auto bytes = writeReply(header.id, header.remotePort, ReplyLayout::Status, Answer {result});
            if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kWaitForever) == MACH_MSG_SUCCESS)
                header.remotePort = MACH_PORT_NULL;
            std::memcpy(message.data(), &header, sizeof(header));
        }
        destroy(message);
        return;
    }

    FollowUp followUp = FollowUp::None;
    if (routine->id == 4600) {
        connect(request);
    } else if (m_options.unanswered.count(routine->id)) {
        // A hung daemon: the client waits for a reply that never comes.
        m_heldReplies.push_back(request.replyRight);
    } else {
        Answer answer = routine->id == 4800 ? checkIn() : m_families.answer(request, client, followUp);
        reply(request, routine->reply, answer);
        if (!answer.followingMessage.empty()) {
            auto* following = reinterpret_cast<MessageHeader*>(answer.followingMessage.data());
            if (send(following, kNoWait) != MACH_MSG_SUCCESS)
                (void)deallocate(following->remotePort);
        }
    }
    // The request's memory and any right it brought are done with.
    if (request.dataAddress && !request.data.empty())
        (void)vmDeallocate(
            reinterpret_cast<void*>(static_cast<uintptr_t>(request.dataAddress)), request.data.size());
    if (isValidName(request.port))
        (void)deallocate(request.port);
    if (followUp == FollowUp::Restart)
        restart();
}

void Daemon::connect(const Request& request)
{
    PortName port = MACH_PORT_NULL;
    if (allocate(Right::Receive, &port) != KERN_SUCCESS) {
        reply(request, ReplyLayout::Port, Answer {KERN_RESOURCE_SHORTAGE});
        return;
    }
    // The bundle identifier is only recorded: what a client is does not change how it is served.
    std::string identifier(request.data.begin(), request.data.end());
    identifier = identifier.substr(0, identifier.find('\0'));
    {
        std::lock_guard lock(m_lock);
        m_clients[port] = Client {identifier};
    }
    (void)moveMember(port, m_set);
    PortName previous = MACH_PORT_NULL;
    (void)requestNotification(port, MACH_NOTIFY_NO_SENDERS, 0, port, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
    Answer answer;
    answer.port = port;
    answer.portDisposition = MACH_MSG_TYPE_MAKE_SEND;
    reply(request, ReplyLayout::Port, answer);
}

Answer Daemon::checkIn() const
{
    Answer answer;
    answer.value = m_processID.load();
    answer.data.assign(m_options.version.begin(), m_options.version.end());
    answer.data.push_back(0);
    return answer;
}

void Daemon::restart()
{
    switch (m_options.restart) {
    case DaemonOptions::Restart::Ignore:
        return;
    case DaemonOptions::Restart::InPlace:
        // Every client loses its port, as if the process had ended, and the
        // daemon that answers next is a new one.
        dropClients();
        m_families.restarted();
        m_families.setProcessID(++m_processID);
        (void)platform::notify::post(restartedNotification());
        return;
    case DaemonOptions::Restart::Respawn:
        break;
    }
    // The name is handed over before the successor starts, so that it can check it in.
    (void)bootstrapUnregister(m_options.bootstrapName);
    (void)modRefs(m_bootstrap, Right::Receive, -1);
    m_families.stopServing();
    std::vector<std::string> arguments = successorArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t successor = -1;
    if (posix_spawn(&successor, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        std::fprintf(stderr, "orbaudiod: restart failed: %s\n", std::strerror(errno));
    // The exit skips the exit handlers, which would take this process's notification sockets away.
    platform::notify::removeObserverSockets();
    _exit(0);
}

void Daemon::reply(const Request& request, ReplyLayout layout, const Answer& answer)
{
    if (!isValidName(request.replyRight))
        return;
    auto bytes = writeReply(request.id, request.replyRight, layout, answer);
    if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kWaitForever) != MACH_MSG_SUCCESS)
        (void)deallocate(request.replyRight);
}

} // namespace orbaudiod
