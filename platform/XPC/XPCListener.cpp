/*
 * Turns connect messages that arrive at a receive right into accepted connections and puts each
 * before the delegate. The messages come in on the pump's thread; connections made before resume()
 * wait in m_waiting, and offer() then moves them to the listener's queue, where the delegate runs.
 * m_lock guards the port, the delegate and the waiting list, and is released before a connection
 * is offered or refused. A null port name marks an invalidated listener.
 */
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

std::shared_ptr<Listener> Listener::served(mach::PortName port)
{
    // The pump holds the listener weakly, so the caller's reference is what keeps it alive.
    auto listener = std::make_shared<Listener>(PassKey {}, port);
    // Served from the start, so that a client never waits on a port nobody reads; what
    // arrives before resume() waits in the listener.
    MessagePump::shared().add(port, listener);
    return listener;
}

Result<std::shared_ptr<Listener>> Listener::withMachServiceName(const std::string& name)
{
    mach::PortName port = mach::MACH_PORT_NULL;
    mach::KernReturn status = mach::bootstrapCheckIn(name, &port);
    if (status != mach::KERN_SUCCESS)
        return Error {"platform.xpc", status, "bootstrap check-in of " + name + " failed (" + std::to_string(status) + ")"};
    return served(port);
}

std::shared_ptr<Listener> Listener::anonymous()
{
    mach::PortName port = mach::MACH_PORT_NULL;
    (void)mach::allocate(mach::Right::Receive, &port);
    return served(port);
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
    std::vector<std::shared_ptr<Connection>> waiting;
    {
        std::lock_guard guard(m_lock);
        // A repeated resume(), or one after invalidate(), ends here, so no connection is offered
        // twice.
        if (m_resumed || !mach::isValidName(m_port))
            return;
        m_resumed = true;
        waiting.swap(m_waiting);
    }
    for (auto& connection : waiting)
        offer(std::move(connection));
}

void Listener::invalidate()
{
    std::vector<std::shared_ptr<Connection>> waiting;
    {
        std::lock_guard guard(m_lock);
        if (!mach::isValidName(m_port))
            return;
        // The port leaves the pump before its receive right is given up: once released, the name
        // may be reused for a new port, which a late remove() would then take out.
        MessagePump::shared().remove(m_port);
        (void)mach::modRefs(m_port, mach::Right::Receive, -1);
        m_port = mach::MACH_PORT_NULL;
        waiting.swap(m_waiting);
    }
    for (auto& connection : waiting)
        connection->refuse();
}

Endpoint Listener::endpoint() const
{
    std::lock_guard guard(m_lock);
    if (!mach::isValidName(m_port)
        || mach::insertRight(m_port, m_port, mach::MACH_MSG_TYPE_MAKE_SEND) != mach::KERN_SUCCESS)
        return Endpoint();
    // insertRight() added a send right under the same name; the endpoint takes over that one
    // reference.
    return Endpoint::adopting(m_port);
}

void Listener::receivedMessage(const mach::MessageHeader* message)
{
    if (message->id != kConnectMessage || !mach::isValidName(message->remotePort)) {
        destroyReceivedRights(message);
        return;
    }
    auto connection = Connection::accepted(message->remotePort);
    {
        std::lock_guard guard(m_lock);
        // The test and the push share one lock, so resume() cannot empty the list in between and
        // leave this connection waiting for good.
        if (!m_resumed) {
            m_waiting.push_back(std::move(connection));
            return;
        }
    }
    offer(std::move(connection));
}

void Listener::offer(std::shared_ptr<Connection> connection)
{
    // The listener is captured weakly: if it is gone by now, the delegate stays empty and the
    // connection is refused. The delegate is copied under the lock but called without it, so it
    // may itself call setDelegate() or invalidate().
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
