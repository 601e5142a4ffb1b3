// RemotePort: a right to a port in another process, sent to through the process's RemoteLink.
#include "platform/Mach/RemotePort.h"

#include "platform/Mach/RemoteLink.h"
#include "platform/Mach/detail/LocalPort.h"

namespace platform::mach {

std::shared_ptr<RemotePort> RemotePort::create(
    RemoteFd fd, PortKey key, Kind kind, std::shared_ptr<RemoteControlBlock> control, bool soleWriter)
{
    auto port = std::make_shared<RemotePort>(PassKey {}, std::move(fd), key, kind, std::move(control));
    if (soleWriter && kind == Kind::Send)
        port->m_ringSender = std::make_unique<RemoteRingSender>();
    return port;
}

std::shared_ptr<RemotePort> RemotePort::createAnswer(std::shared_ptr<const RemoteFd> connection, uint64_t number)
{
    auto port = std::make_shared<RemotePort>(PassKey {}, RemoteFd {}, PortKey {}, Kind::SendOnce, nullptr);
    port->m_connection = std::move(connection);
    port->m_answers = number;
    return port;
}

RemotePort::RemotePort(
    PassKey, RemoteFd fd, PortKey key, Kind kind, std::shared_ptr<RemoteControlBlock> control)
    : PortObject(kTransport)
    , m_fd(std::move(fd))
    , m_key(key)
    , m_kind(kind)
    , m_control(std::move(control))
{
}

RemotePort::~RemotePort()
{
    // The watch must go before the socket closes, or a reused descriptor number
    // could be reported under this port's token.
    if (m_token)
        RemoteLink::shared().forget(m_token);
    if (m_kind == Kind::Send && m_fd)
        RemoteLink::shared().closeSoon(std::move(m_fd), std::move(m_control));
}

KernReturn RemotePort::enqueue(detail::KernelMessage& message, bool honourLimit, detail::Deadline deadline)
{
    if (m_kind == Kind::Send)
        return RemoteLink::shared().transmit(*this, message, honourLimit, deadline);
    // A send-once right carries exactly one message; then its socket closes,
    // which is all the receiver needs to forget it.
    std::lock_guard lock(m_lock);
    if (fd() < 0 || isDead())
        return MACH_SEND_INVALID_DEST;
    KernReturn status = RemoteLink::shared().transmit(*this, message, honourLimit, deadline);
    if (status == MACH_MSG_SUCCESS)
        useUp();
    return status;
}

KernReturn RemotePort::enqueueOneRegion(std::span<const std::byte> bytes, const DescriptorView& view,
    std::span<const std::byte> memory, Disposition destinationKind, bool honourLimit,
    detail::PendingDeadline& deadline)
{
    // Memory too large for the packet travels in a file of its own, which the general path makes.
    if (m_kind != Kind::Send || memory.size() > kRemoteMaximumMemoryInPacket)
        return PortObject::enqueueOneRegion(bytes, view, memory, destinationKind, honourLimit, deadline);
    return RemoteLink::shared().transmitOneRegion(*this, bytes, view, memory, honourLimit, deadline);
}

KernReturn RemotePort::enqueueSimple(std::span<const std::byte> bytes, Disposition destinationKind,
    detail::SendOnceRight& reply, bool honourLimit, detail::PendingDeadline& deadline)
{
    if (m_kind == Kind::Send) {
        // A reply right to one of our own ports is answered on this connection.
        const bool answeredHere
            = !reply.port() || (m_token != 0 && detail::portAs<detail::LocalPort>(*reply.port()));
        if (!answeredHere)
            return PortObject::enqueueSimple(bytes, destinationKind, reply, honourLimit, deadline);
        return RemoteLink::shared().transmitSimple(*this, bytes, reply, honourLimit, deadline);
    }
    if (reply.port())
        return PortObject::enqueueSimple(bytes, destinationKind, reply, honourLimit, deadline);
    std::lock_guard lock(m_lock);
    if (fd() < 0 || isDead())
        return MACH_SEND_INVALID_DEST;
    KernReturn status = RemoteLink::shared().transmitSimple(*this, bytes, reply, honourLimit, deadline);
    if (status == MACH_MSG_SUCCESS)
        useUp();
    return status;
}

void RemotePort::useUp()
{
    m_fd.reset();
    m_connection.reset();
    m_dead.store(true, std::memory_order_release);
}

int RemotePort::fd() const
{
    return m_connection ? m_connection->get() : m_fd.get();
}

bool RemotePort::markDead()
{
    return !m_dead.exchange(true, std::memory_order_acq_rel);
}

} // namespace platform::mach
