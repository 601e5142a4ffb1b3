/*
 * Receives from one port set on a detached thread and hands each message to the target registered
 * for its local port. add() and remove() change the target map under m_lock while run() reads it.
 * A target is held strongly only while its message is delivered.
 */
#include "platform/XPC/XPCMessagePump.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"
#include "platform/XPC/XPCWire.h"

#include <vector>

namespace platform::xpc {

MessagePump& MessagePump::shared()
{
    // Never destroyed: its thread serves the process to the end.
    static MessagePump* pump = new MessagePump;
    return *pump;
}

MessagePump::MessagePump()
{
    check(mach::allocate(mach::Right::PortSet, &m_set) == mach::KERN_SUCCESS, "XPC port set");
    dispatch::Thread::start("XPCMessagePump", [this] { run(); })->detach();
}

void MessagePump::add(mach::PortName port, std::weak_ptr<MessageTarget> target)
{
    {
        std::lock_guard guard(m_lock);
        // Registered before the port joins the set, so the first message received from it already
        // finds its target.
        m_targets[port] = std::move(target);
    }
    (void)mach::moveMember(port, m_set);
}

void MessagePump::remove(mach::PortName port)
{
    (void)mach::moveMember(port, mach::MACH_PORT_NULL);
    std::lock_guard guard(m_lock);
    m_targets.erase(port);
}

void MessagePump::run()
{
    // Eight-byte words keep the buffer aligned for the message header.
    std::vector<uint64_t> storage(64 * 1024 / sizeof(uint64_t));
    for (;;) {
        auto* message = reinterpret_cast<mach::MessageHeader*>(storage.data());
        const uint32_t capacity = uint32_t(storage.size() * sizeof(uint64_t));
        mach::KernReturn status
            = mach::receive(message, capacity, m_set, mach::kWaitForever, mach::ReceiveLarge::Yes);
        if (status == mach::MACH_RCV_TOO_LARGE) {
            // The oversized message stays queued and only its size is reported, so the next round
            // receives it. The division is rounded up: 100001 bytes with the trailer give 12501
            // words, or 100008 bytes.
            storage.resize((message->size + mach::kMaximumTrailerSize) / sizeof(uint64_t) + 1);
            continue;
        }
        if (status != mach::KERN_SUCCESS)
            continue;
        // Locked inside the block but called after it, so a target may call add() or remove() from
        // its handler without deadlock.
        std::shared_ptr<MessageTarget> target;
        {
            std::lock_guard guard(m_lock);
            auto found = m_targets.find(message->localPort);
            if (found != m_targets.end())
                target = found->second.lock();
        }
        if (target)
            target->receivedMessage(message);
        else
            destroyReceivedRights(message);
    }
}

} // namespace platform::xpc
