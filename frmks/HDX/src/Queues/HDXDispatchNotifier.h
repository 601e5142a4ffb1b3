// HDXDispatchNotifier: a port's no-senders or dead-name notification as a call on a queue.
#pragma once

#include "platform/Mach/MachTypes.h"

#include "HDXLockFreeReference.h"

#include <functional>
#include <memory>

class HDXDispatchQueue;
class HDXDispatchReceiver;

// The handler runs on the queue's thread. A dead-name notification's extra
// reference on the dead name is released before the handler runs.
class HDXDispatchNotifier : public std::enable_shared_from_this<HDXDispatchNotifier> {
public:
    using Handler = std::function<void(const std::shared_ptr<HDXDispatchNotifier>&)>;

    // `type` is MACH_NOTIFY_NO_SENDERS (the port is a receive right) or
    // MACH_NOTIFY_DEAD_NAME (a send right); anything else, or an invalid
    // port, stops the process.
    static std::shared_ptr<HDXDispatchNotifier> init(platform::mach::PortName port, platform::mach::MessageId type);

    void setNotificationHandler(Handler handler);
    void setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue);
    void cancel();

    std::shared_ptr<HDXDispatchQueue> queue() const;
    Handler handler() const;
    platform::mach::PortName port() const { return m_port; }

private:
    struct PassKey { };

public:
    HDXDispatchNotifier(PassKey, platform::mach::PortName port);

private:
    std::shared_ptr<HDXDispatchReceiver> m_receiver;
    HDXLockFreeReference m_handler;
    platform::mach::PortName m_port;
};
