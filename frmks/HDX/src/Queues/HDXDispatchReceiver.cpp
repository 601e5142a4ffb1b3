// HDXDispatchReceiver: serves a Mach receive right on an HDXDispatchQueue's thread.
#include "HDXDispatchReceiver.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"

#include "HDXDispatchQueue.h"

namespace mach = platform::mach;

HDXDispatchReceiver::HDXDispatchReceiver(PassKey, mach::PortName port, uint32_t dealloc)
    : m_port(port), m_dealloc(dealloc)
{
}

std::shared_ptr<HDXDispatchReceiver> HDXDispatchReceiver::init(mach::PortName port, uint32_t dealloc)
{
    if (!mach::isValidName(port) && (dealloc & kOwnsReceiveRight)) {
        platform::check(mach::allocate(mach::Right::Receive, &port) == mach::KERN_SUCCESS, "a receiver's port");
        if (dealloc & kOwnsSendRight)
            platform::check(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND) == mach::KERN_SUCCESS,
                "a receiver's send right");
    }
    return std::make_shared<HDXDispatchReceiver>(PassKey{}, port, dealloc);
}

HDXDispatchReceiver::~HDXDispatchReceiver()
{
    if (m_dealloc & kOwnsSendRight)
        (void)mach::deallocate(m_port);
    if (m_dealloc & kOwnsReceiveRight)
        (void)mach::modRefs(m_port, mach::Right::Receive, -1);
}

void HDXDispatchReceiver::setMessageHandler(MessageHandler handler)
{
    m_handler.setObjectReference(handler ? std::make_shared<MessageHandler>(std::move(handler)) : nullptr);
}

HDXDispatchReceiver::MessageHandler HDXDispatchReceiver::handler() const
{
    auto stored = m_handler.copyObjectReferenceAs<MessageHandler>();
    return stored ? *stored : MessageHandler();
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchReceiver::queue() const
{
    return m_queue.copyObjectReferenceAs<HDXDispatchQueue>();
}

void HDXDispatchReceiver::setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue)
{
    platform::check(!queue || m_cancelled.load() == 0, "a cancelled receiver attached to a queue");
    auto current = this->queue();
    if (current == queue)
        return;
    auto self = shared_from_this();
    if (current)
        current->removeReceiver(self);
    if (!m_queue.setObjectReference(queue, current))
        return;
    if (queue)
        queue->addReceiver(self);
}

void HDXDispatchReceiver::cancel()
{
    auto current = queue();
    if (!current) {
        m_cancelled.fetch_or(1);
        cancelStep();
        return;
    }
    if (m_cancelled.load() & 1)
        return;
    m_cancelled.fetch_or(1);
    current->dispatchAsyncImmed(HDXDispatchQueue::kControlLane | HDXDispatchQueue::kSkipCancellationCheck,
        [self = shared_from_this()] { self->cancelStep(); });
}

void HDXDispatchReceiver::cancelStep()
{
    if (m_cancelled.fetch_or(2) & 2)
        return;
    m_handler.setObjectReference(nullptr);
    if (auto current = queue()) {
        current->removeReceiver(shared_from_this());
        m_queue.setObjectReference(nullptr);
    }
}

void HDXDispatchReceiver::handle(const mach::MessageHeader* message)
{
    if (m_cancelled.load() & 2)
        return;
    auto stored = m_handler.copyObjectReferenceAs<MessageHandler>();
    if (stored && *stored)
        (*stored)(shared_from_this(), message);
}
