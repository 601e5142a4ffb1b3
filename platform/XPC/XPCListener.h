// XPCListener: accepts connections under a bootstrap name, or anonymously through an endpoint it hands out.
#pragma once

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCMessagePump.h"
#include "platform/XPC/XPCTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::xpc {

// The delegate runs on the listener's queue for each new connection: it sets
// the connection's interfaces and exported methods and resumes it, and
// returns true; false refuses the connection (the client is invalidated).
// Without a delegate every connection is refused. Any thread.
class Listener : public MessageTarget, public std::enable_shared_from_this<Listener> {
public:
    using Delegate = std::function<bool(const std::shared_ptr<Connection>&)>;

    // Serves `name` through the bootstrap service (BOOTSTRAP_NAME_IN_USE
    // and the other refusals of bootstrapCheckIn as errors).
    [[nodiscard]] static Result<std::shared_ptr<Listener>> withMachServiceName(const std::string& name);
    // A listener only its endpoint reaches.
    static std::shared_ptr<Listener> anonymous();
    ~Listener() override;

    void setDelegate(Delegate delegate);
    // Connections wait in the port's queue until the listener is resumed.
    void resume();
    // Stops listening; a named listener gives its name back.
    void invalidate();
    Endpoint endpoint() const;

    void receivedMessage(const mach::MessageHeader* message) override;

    struct PassKey { };
    Listener(PassKey, mach::PortName port);

private:
    static std::shared_ptr<Listener> served(mach::PortName port);
    void offer(std::shared_ptr<Connection> connection);

    const std::shared_ptr<dispatch::Queue> m_queue;
    mutable std::mutex m_lock;
    mach::PortName m_port; // Guarded by m_lock; the receive right.
    Delegate m_delegate;   // Guarded by m_lock.
    bool m_resumed = false; // Guarded by m_lock.
    std::vector<std::shared_ptr<Connection>> m_waiting; // Guarded by m_lock: connections before resume().
};

} // namespace platform::xpc
