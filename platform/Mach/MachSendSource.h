// MachSendSource: a dispatch source that tells a queue when the port behind a send right dies.
#pragma once

// One watcher thread receives the dead-name notifications of every source
// through a port set, so a source holds no thread while it waits. Made
// inactive, as dispatch sources are: set the handlers, then resume.
//
//     auto source = MachSendSource::createDeadName(server, queue, &status);
//     source->setEventHandler([weak] { ... });      // the port died
//     source->setCancelHandler([] { ... });         // runs once, after cancel()
//     source->resume();

#include "platform/Dispatch/Work.h"
#include "platform/Mach/MachTypes.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {
class Queue;
}

namespace platform::mach {

// Any thread; handlers run on the queue, one at a time.
class MachSendSource : public std::enable_shared_from_this<MachSendSource> {
public:
    // Watches the send (or send-once) right `name` for its port's death. The
    // right stays the caller's. Null, with the status in `status`, when no
    // notification port can be made or the dead-name request is refused.
    static std::shared_ptr<MachSendSource> createDeadName(
        PortName name, std::shared_ptr<dispatch::Queue> queue, KernReturn* status = nullptr);

    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(dispatch::Work handler);
    // Starts delivering; a death noticed before is delivered now.
    void resume();
    // No event handler starts after this returns; the cancel handler runs on
    // the queue after any event handler already queued.
    void cancel();
    bool isCancelled() const;

    PortName name() const { return m_name; }

    struct PassKey { };
    MachSendSource(PassKey, PortName name, std::shared_ptr<dispatch::Queue> queue);
    ~MachSendSource();

private:
    friend class DeadNameWatcher;
    void died();
    void queueEventLocked();
    void runEventHandler();

    const PortName m_name;
    const std::shared_ptr<dispatch::Queue> m_queue;
    PortName m_notifyPort = MACH_PORT_NULL; // Set once, before the source is shared.
    mutable std::mutex m_mutex;
    std::function<void()> m_eventHandler; // Guarded by m_mutex.
    dispatch::Work m_cancelHandler;       // Guarded by m_mutex.
    bool m_resumed = false;               // Guarded by m_mutex.
    bool m_died = false;                  // Guarded by m_mutex.
    bool m_cancelled = false;             // Guarded by m_mutex.
};

} // namespace platform::mach
