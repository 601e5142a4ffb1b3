// Daemon: the serving loop, bootstrap connections and the answers of the request families.
#include "Daemon.h"

#include "CheckInFailure.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"
#include "platform/Mach/MessageLayout.h"

#include <unistd.h>

#include <cstring>

using namespace platform::mach;
namespace foundation = platform::foundation;

namespace orbaudiod {

namespace {

constexpr MessageId kStopID = 1;
constexpr uint32_t kReceiveCapacity = 128 + kMaximumTrailerSize; // the largest request is 68 bytes

// Releases what a received message carries: its reply right, rights and memory.
void destroy(std::span<const uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof(header));
    if (isValidName(header.remotePort))
        (void)deallocate(header.remotePort);
    auto layout = messageDescriptors(std::as_bytes(message));
    if (!layout)
        return;
    for (const DescriptorView& view : layout.value()) {
        if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
            PortDescriptor port;
            std::memcpy(&port, message.data() + view.offset, sizeof(port));
            if (isValidName(port.name))
                (void)(port.disposition == MACH_MSG_TYPE_PORT_RECEIVE ? modRefs(port.name, Right::Receive, -1)
                                                                      : deallocate(port.name));
        } else if (view.type == MACH_MSG_OOL_DESCRIPTOR) {
            OOLDescriptor data;
            std::memcpy(&data, message.data() + view.offset, sizeof(data));
            if (data.address && data.size)
                (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(data.address)), data.size);
        }
    }
}

std::vector<uint8_t> archive(const foundation::Dictionary& dictionary)
{
    auto data = foundation::KeyedArchiver::archivedData(foundation::Value(dictionary));
    if (!data)
        return {};
    auto bytes = data.value().bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The daemon's errors, as clients pass them on unchanged.
std::vector<uint8_t> errorReply(const std::string& message)
{
    foundation::Dictionary userInfo;
    userInfo.set(foundation::ErrorValue::kLocalizedDescriptionKey, message);
    foundation::Dictionary reply;
    reply.set("error", foundation::ErrorValue("ORBErrorDomain", -1, foundation::Value(std::move(userInfo))));
    return archive(reply);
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
    daemon->m_thread = std::thread([raw = daemon.get()] { raw->serve(); });
    return daemon;
}

Daemon::Daemon(DaemonOptions options, PortName bootstrap, PortName set, PortName control)
    : m_options(std::move(options))
    , m_bootstrap(bootstrap)
    , m_set(set)
    , m_control(control)
{
}

Daemon::~Daemon()
{
    stop();
}

void Daemon::stop()
{
    if (m_stopped.exchange(true))
        return;
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof(header);
    header.remotePort = m_control;
    header.id = kStopID;
    (void)send(&header, kWaitForever);
    if (m_thread.joinable())
        m_thread.join();

    std::map<PortName, Client> clients;
    {
        std::lock_guard lock(m_lock);
        clients.swap(m_clients);
    }
    for (const auto& [port, client] : clients)
        (void)modRefs(port, Right::Receive, -1);
    (void)bootstrapUnregister(m_options.bootstrapName);
    (void)modRefs(m_bootstrap, Right::Receive, -1);
    (void)deallocate(m_control);
    (void)modRefs(m_control, Right::Receive, -1);
    (void)modRefs(m_set, Right::PortSet, -1);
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
        if (header->localPort == m_control && header->id == kStopID)
            return;
        handle(std::span<uint8_t>(buffer, header->size));
    }
}

void Daemon::handle(std::span<uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof(header));
    bool isClientPort;
    {
        std::lock_guard lock(m_lock);
        isClientPort = m_clients.count(header.localPort) != 0;
    }

    // A client whose last send right went: its port goes too.
    if (isClientPort && header.id == MACH_NOTIFY_NO_SENDERS) {
        {
            std::lock_guard lock(m_lock);
            m_clients.erase(header.localPort);
        }
        (void)modRefs(header.localPort, Right::Receive, -1);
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

    if (routine->id == 4600)
        connect(request);
    else
        reply(request, routine->reply, answer(request));
    // The request's memory and any right it brought are done with.
    if (request.dataAddress && !request.data.empty())
        (void)vmDeallocate(
            reinterpret_cast<void*>(static_cast<uintptr_t>(request.dataAddress)), request.data.size());
    if (isValidName(request.port))
        (void)deallocate(request.port);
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

Answer Daemon::answer(const Request& request)
{
    Answer answer;
    switch (request.id) {
    case 4800: {
        answer.value = int32_t(getpid());
        answer.data.assign(m_options.version.begin(), m_options.version.end());
        answer.data.push_back(0);
        return answer;
    }
    case 4820:
        answer.value = int32_t(m_wirefoldDeviceVersion);
        return answer;
    case 4821:
        m_wirefoldDeviceVersion = request.value;
        return answer;
    case 4862:
    case 4864:
        // The client registry is empty, so removing from it or resetting it succeeds.
        return answer;
    default:
        break;
    }
    const Routine* routine = serverRoutine(request.id);
    if (routine->reply == ReplyLayout::DataThenPort || routine->reply == ReplyLayout::PortThenData) {
        // These layouts have no room for an "error" without a right to hand out.
        answer.code = KERN_FAILURE;
        return answer;
    }
    answer.data = errorReply("not supported");
    return answer;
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
