#include "platform/XPC/XPCListener.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"
#include "platform/XPC/XPCWire.h"

namespace platform::xpc {

Listener::Listener(PassKey, mach::PortName port)
    : m_queue(dispatch::Queue::createSerial("XPCListener"))
    , m_port(port)
{
}

Result<std::shared_ptr<Listener>> Listener::withMachServiceName(const std::string& name)
{
    mach::PortName port = mach::MACH_PORT_NULL;
    mach::KernReturn status = mach::bootstrapCheckIn(name, &port);
    if (status != mach::KERN_SUCCESS)
        return Error {"platform.xpc", status, "bootstrap check-in of " + name + " failed (" + std::to_string(status) + ")"};
    return std::make_shared<Listener>(PassKey {}, port);
}

std::shared_ptr<Listener> Listener::anonymous()
{
    mach::PortName port = mach::MACH_PORT_NULL;
    (void)mach::allocate(mach::Right::Receive, &port);
    return std::make_shared<Listener>(PassKey {}, port);
}

Listener::~Listener()
{
    invalidate();
}

void Listener::setDelegate(Delegate delegate)
{
    std::lock_guard guard(m_lock);
    m_delegate = std::move(delegate);
}

void Listener::resume()
{
    std::lock_guard guard(m_lock);
    if (m_resumed || !mach::isValidName(m_port))
        return;
    m_resumed = true;
    MessagePump::shared().add(m_port, weak_from_this());
}

void Listener::invalidate()
{
    std::lock_guard guard(m_lock);
    if (!mach::isValidName(m_port))
        return;
    MessagePump::shared().remove(m_port);
    (void)mach::modRefs(m_port, mach::Right::Receive, -1);
    m_port = mach::MACH_PORT_NULL;
}

Endpoint Listener::endpoint() const
{
    std::lock_guard guard(m_lock);
    if (!mach::isValidName(m_port)
        || mach::insertRight(m_port, m_port, mach::MACH_MSG_TYPE_MAKE_SEND) != mach::KERN_SUCCESS)
        return Endpoint();
    return Endpoint::adopting(m_port);
}

void Listener::receivedMessage(const mach::MessageHeader* message)
{
    if (message->id != kConnectMessage || !mach::isValidName(message->remotePort)) {
        destroyReceivedRights(message);
        return;
    }
    auto connection = Connection::accepted(message->remotePort);
    m_queue->async([weak = weak_from_this(), connection] {
        auto self = weak.lock();
        Delegate delegate;
        if (self) {
            std::lock_guard guard(self->m_lock);
            delegate = self->m_delegate;
        }
        if (!delegate || !delegate(connection))
            connection->refuse();
    });
}

} // namespace platform::xpc
