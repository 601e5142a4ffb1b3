// HDXDispatchReceiver: serves a Mach receive right on an HDXDispatchQueue's thread.
#pragma once

#include "platform/Mach/MachTypes.h"

#include "HDXDispatchSource.h"

#include <functional>
#include <memory>

class HDXDispatchReceiver;

using HDXDispatchReceiverHandler
    = std::function<void(const std::shared_ptr<HDXDispatchReceiver>&, const platform::mach::MessageHeader*)>;

// The handler runs on the attached queue's thread for every message on the
// port; queue, handler and cancellation behave as HDXDispatchSource says.
class HDXDispatchReceiver : public HDXDispatchSource<HDXDispatchReceiver, HDXDispatchReceiverHandler> {
public:
    using MessageHandler = HDXDispatchReceiverHandler;

    // The receiver owns a send right it made for its port.
    static constexpr uint32_t kOwnsSendRight = 0x10000;
    // The receiver owns the receive right.
    static constexpr uint32_t kOwnsReceiveRight = 0x20000;

    // With port 0 or all-ones and kOwnsReceiveRight, makes a new receive right
    // (and with kOwnsSendRight a send right for it); otherwise serves `port`.
    static std::shared_ptr<HDXDispatchReceiver> init(platform::mach::PortName port, uint32_t dealloc);
    ~HDXDispatchReceiver();

    void setMessageHandler(MessageHandler handler) { setHandler(std::move(handler)); }

    platform::mach::PortName port() const { return m_port; }

    // The queue's thread, with the queue's owner set.
    void handle(const platform::mach::MessageHeader* message);

private:
    struct PassKey { };

public:
    HDXDispatchReceiver(PassKey, platform::mach::PortName port, uint32_t dealloc);

private:
    platform::mach::PortName m_port;
    uint32_t m_dealloc;
};
