// HDXDispatchReceiver: serves a Mach receive right on an HDXDispatchQueue's thread.
#pragma once

#include "platform/Mach/MachTypes.h"

#include "HDXSynchronization.h"

#include <atomic>
#include <functional>
#include <memory>

class HDXDispatchQueue;

// The handler runs on the attached queue's thread for every message on the
// port. Queue and handler sit in lock-free references, so any thread may set
// or read them; a handler replaced while a message is handled takes effect
// with the next message.
class HDXDispatchReceiver : public std::enable_shared_from_this<HDXDispatchReceiver> {
public:
    using MessageHandler = std::function<void(const std::shared_ptr<HDXDispatchReceiver>&, const platform::mach::MessageHeader*)>;

    // The receiver owns a send right it made for its port.
    static constexpr uint32_t kOwnsSendRight = 0x10000;
    // The receiver owns the receive right.
    static constexpr uint32_t kOwnsReceiveRight = 0x20000;

    // With port 0 or all-ones and kOwnsReceiveRight, makes a new receive right
    // (and with kOwnsSendRight a send right for it); otherwise serves `port`.
    static std::shared_ptr<HDXDispatchReceiver> init(platform::mach::PortName port, uint32_t dealloc);
    ~HDXDispatchReceiver();

    void setMessageHandler(MessageHandler handler);
    // Attaching a cancelled receiver to a queue stops the process.
    void setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue);
    // For good; after the cancel step ran on the queue's thread the handler is
    // never called again. On the queue's own thread it takes effect at once.
    void cancel();

    platform::mach::PortName port() const { return m_port; }
    std::shared_ptr<HDXDispatchQueue> queue() const;
    MessageHandler handler() const;

    // The queue's thread, with the queue's owner set.
    void handle(const platform::mach::MessageHeader* message);

private:
    struct PassKey { };

public:
    HDXDispatchReceiver(PassKey, platform::mach::PortName port, uint32_t dealloc);

private:
    void cancelStep();

    platform::mach::PortName m_port;
    uint32_t m_dealloc;
    HDXLockFreeReference m_queue;
    HDXLockFreeReference m_handler;
    std::atomic<uint32_t> m_cancelled{0};
};
