// HDXDispatchNotifier: a port's no-senders or dead-name notification as a call on a queue.
#include "HDXDispatchNotifier.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"

#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"

#include <cstring>

namespace mach = platform::mach;

HDXDispatchNotifier::HDXDispatchNotifier(PassKey, mach::PortName port) : m_port(port) { }

// Sets up a receiver whose port takes the notification, installs the handler on it, and only then
// asks the kernel for the notification, so one that comes at once already finds its handler.
std::shared_ptr<HDXDispatchNotifier> HDXDispatchNotifier::init(mach::PortName port, mach::MessageId type)
{
    platform::check(mach::isValidName(port), "a notifier for an invalid port");
    platform::check(type == mach::MACH_NOTIFY_NO_SENDERS || type == mach::MACH_NOTIFY_DEAD_NAME,
        "a notifier for a notification other than no-senders or dead-name");
    auto notifier = std::make_shared<HDXDispatchNotifier>(PassKey{}, port);
    notifier->m_receiver = HDXDispatchReceiver::init(mach::MACH_PORT_NULL, HDXDispatchReceiver::kOwnsReceiveRight);
    // The capture is weak because the notifier owns the receiver and the receiver owns this
    // closure; a strong one would keep them alive forever.
    notifier->m_receiver->setMessageHandler(
        [weak = std::weak_ptr<HDXDispatchNotifier>(notifier)](
            const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader* message) {
            auto self = weak.lock();
            if (!self)
                return;
            if (message->id == mach::MACH_NOTIFY_DEAD_NAME) {
                // A message too short for the full body is not read, though the handler is still
                // called.
                if (message->size >= sizeof(mach::DeadNameNotification)) {
                    mach::DeadNameNotification body;
                    std::memcpy(static_cast<void*>(&body), static_cast<const void*>(message), sizeof body);
                    (void)mach::deallocate(body.name);
                }
            } else if (message->id != mach::MACH_NOTIFY_NO_SENDERS) {
                return;
            }
            // The local reference keeps the handler alive while it runs, even if another thread
            // replaces or cancels it.
            auto handler = self->m_handler.copyObjectReferenceAs<Handler>();
            if (handler && *handler)
                (*handler)(self);
        });
    // Requesting replaces an earlier registration and hands back its send-once right, which would
    // leak if it were not released here.
    mach::PortName previous = mach::MACH_PORT_NULL;
    (void)mach::requestNotification(port, type, type == mach::MACH_NOTIFY_NO_SENDERS ? 1 : 0,
        notifier->m_receiver->port(), mach::MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
    if (mach::isValidName(previous))
        (void)mach::deallocate(previous);
    return notifier;
}

void HDXDispatchNotifier::setNotificationHandler(Handler handler)
{
    // An empty function is stored as null, so the message handler has nothing to call.
    m_handler.setObjectReference(handler ? std::make_shared<Handler>(std::move(handler)) : nullptr);
}

void HDXDispatchNotifier::setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue)
{
    m_receiver->setDispatchQueue(queue);
}

void HDXDispatchNotifier::cancel()
{
    // The receiver goes first to stop deliveries. Dropping the handler then frees what it
    // captured, including a reference to this notifier that would otherwise form a cycle.
    m_receiver->cancel();
    m_handler.setObjectReference(nullptr);
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchNotifier::queue() const
{
    return m_receiver->queue();
}

HDXDispatchNotifier::Handler HDXDispatchNotifier::handler() const
{
    auto stored = m_handler.copyObjectReferenceAs<Handler>();
    return stored ? *stored : Handler();
}
