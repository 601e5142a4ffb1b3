// XPCMessagePump: the one thread that receives the messages of every XPC port of the process.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::xpc {

// Whoever serves a port: called on the pump's thread with each message,
// whose rights it then owns. It must not block; it hands work to its queue.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void receivedMessage(const mach::MessageHeader* message) = 0;
};

// Listeners and connections put their receive rights into one port set,
// so the process keeps one receiving thread however many connections it
// has. A message for a port whose target is gone is destroyed. Any thread.
class MessagePump {
public:
    static MessagePump& shared();

    // Serves the receive right `port` for `target` until remove().
    void add(mach::PortName port, std::weak_ptr<MessageTarget> target);
    // Takes `port` out of the set; its messages still in flight reach nobody.
    void remove(mach::PortName port);

private:
    MessagePump();
    void run();

    mach::PortName m_set = mach::MACH_PORT_NULL;
    std::mutex m_lock;
    std::map<mach::PortName, std::weak_ptr<MessageTarget>> m_targets; // Guarded by m_lock.
};

} // namespace platform::xpc
