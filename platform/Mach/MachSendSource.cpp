// MachSendSource: the watcher thread on the port set of notification ports, and the hand-off to queues.
#include "platform/Mach/MachSendSource.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"

#include <cstring>
#include <unordered_map>

namespace platform::mach {

// Delivers port deaths to queues by giving each source its own notification port inside one shared
// port set. A single detached thread receives from the set, maps the receiving port back to its
// source through a table of weak pointers, and calls died(), which queues the event handler once
// the source is resumed. Creation registers and arms the port; cancel(), or the destructor of a
// source not cancelled, removes it. The watcher's mutex guards the table and each source's mutex
// guards its own flags and handlers. The two are never held together, so there is no lock order to
// keep.
class DeadNameWatcher {
public:
    static DeadNameWatcher& shared()
    {
        // Created on first use and never deleted, because the detached thread goes on using it
        // until the process ends.
        static DeadNameWatcher* watcher = new DeadNameWatcher;
        return *watcher;
    }

    // Gives the source a notification port in the set and arms the dead-name request on it.
    KernReturn add(const std::shared_ptr<MachSendSource>& source)
    {
        PortName notify = MACH_PORT_NULL;
        KernReturn status = allocate(Right::Receive, &notify);
        if (status != KERN_SUCCESS)
            return status;
        {
            std::lock_guard lock(m_mutex);
            // The entry must exist before the request is armed: a death reported at once would
            // otherwise find no source in serve() and be lost.
            m_sources[notify] = source;
        }
        status = moveMember(notify, m_set);
        PortName previous = MACH_PORT_NULL;
        if (status == KERN_SUCCESS) {
            status = requestNotification(
                source->name(), MACH_NOTIFY_DEAD_NAME, 0, notify, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
        }
        // remove() undoes both the table entry and the receive right, whichever step failed.
        // m_notifyPort is still null at this point, so the source itself has nothing to take down.
        if (status != KERN_SUCCESS) {
            remove(notify);
            return status;
        }
        if (isValidName(previous))
            (void)deallocate(previous);
        source->m_notifyPort = notify;
        return KERN_SUCCESS;
    }

    // Destroying the notification port disarms the request: a later death is sent nowhere.
    void remove(PortName notify)
    {
        {
            // Erase before giving up the right. Once the port is gone its name may be handed out
            // again, and a late erase could then delete the entry another add() has just made
            // under that name.
            std::lock_guard lock(m_mutex);
            m_sources.erase(notify);
        }
        (void)modRefs(notify, Right::Receive, -1);
    }

private:
    DeadNameWatcher()
    {
        // The set must exist before the thread starts, since serve() reads m_set without a lock.
        platform::check(allocate(Right::PortSet, &m_set) == KERN_SUCCESS, "a port set can be made");
        dispatch::Thread::start("mach.sources", [this] { serve(); })->detach();
    }

    void serve()
    {
        for (;;) {
            // Room for the 36-byte notification plus the largest trailer of 68 bytes, 104 in all,
            // aligned for the header that is read in place.
            alignas(8) uint8_t buffer[sizeof(DeadNameNotification) + kMaximumTrailerSize];
            auto* header = reinterpret_cast<MessageHeader*>(buffer);
            if (receive(header, sizeof buffer, m_set, kWaitForever) != MACH_MSG_SUCCESS)
                continue;
            if (header->id == MACH_NOTIFY_DEAD_NAME && header->size >= sizeof(DeadNameNotification)) {
                DeadNameNotification notice;
                std::memcpy(&notice, buffer, sizeof notice);
                (void)deallocate(notice.name); // The notification's own reference.
            }
            // Declared outside the locked block on purpose. This may become the last reference,
            // and the destructor then calls remove(), which takes m_mutex again; releasing it
            // under the lock would deadlock.
            std::shared_ptr<MachSendSource> source;
            {
                std::lock_guard lock(m_mutex);
                // localPort is the receiving name, so it matches the key add() stored. No entry
                // means the source was removed while the message was on its way.
                auto found = m_sources.find(header->localPort);
                if (found != m_sources.end())
                    source = found->second.lock();
            }
            if (source)
                source->died();
        }
    }

    PortName m_set = MACH_PORT_NULL;
    std::mutex m_mutex;
    std::unordered_map<PortName, std::weak_ptr<MachSendSource>> m_sources; // Guarded by m_mutex.
};

std::shared_ptr<MachSendSource> MachSendSource::createDeadName(
    PortName name, std::shared_ptr<dispatch::Queue> queue, KernReturn* status)
{
    platform::check(queue != nullptr, "a source has a queue");
    auto source = std::make_shared<MachSendSource>(PassKey {}, name, std::move(queue));
    KernReturn result = DeadNameWatcher::shared().add(source);
    if (status)
        *status = result;
    if (result != KERN_SUCCESS) {
        std::lock_guard lock(source->m_mutex);
        // Keeps the destructor from calling remove() a second time. The lock lives in this inner
        // block, so it is released before the source is destroyed and its destructor locks the
        // same mutex.
        source->m_cancelled = true; // Never armed: nothing to take down.
        return nullptr;
    }
    return source;
}

MachSendSource::MachSendSource(PassKey, PortName name, std::shared_ptr<dispatch::Queue> queue)
    : m_name(name), m_queue(std::move(queue))
{
}

// Dropping the last reference without cancel() takes the port down but does not run the cancel
// handler.
MachSendSource::~MachSendSource()
{
    bool cancelled;
    {
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
    }
    if (!cancelled)
        DeadNameWatcher::shared().remove(m_notifyPort);
}

void MachSendSource::setEventHandler(std::function<void()> handler)
{
    // Declared before the lock so that it is destroyed after the unlock: captures of the old
    // handler may run code that calls back into this source.
    std::function<void()> old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_eventHandler);
    m_eventHandler = std::move(handler);
}

// Set this before cancel(). A handler stored later is kept but never queued, because a second
// cancel() returns early.
void MachSendSource::setCancelHandler(dispatch::Work handler)
{
    dispatch::Work old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_cancelHandler);
    m_cancelHandler = std::move(handler);
}

void MachSendSource::resume()
{
    std::lock_guard lock(m_mutex);
    if (m_resumed)
        return;
    m_resumed = true;
    // resume() and died() each set their own flag and test the other's under one mutex, so
    // whichever comes second queues the event, and it is queued once.
    if (m_died && !m_cancelled)
        queueEventLocked();
}

void MachSendSource::died()
{
    std::lock_guard lock(m_mutex);
    if (m_died || m_cancelled)
        return;
    m_died = true;
    if (m_resumed)
        queueEventLocked();
}

void MachSendSource::queueEventLocked()
{
    // The captured reference keeps the source alive until the block has run. The caller holds
    // m_mutex and runEventHandler() locks it, so the block must not run inside async().
    m_queue->async([self = shared_from_this()] { self->runEventHandler(); });
}

void MachSendSource::runEventHandler()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Drops an event that was queued before cancel() set the flag.
        if (m_cancelled)
            return;
        // Copied and called without the lock, so the handler may itself call cancel() or replace
        // itself. The handler in place now is used, not the one set when the event was queued.
        handler = m_eventHandler;
    }
    if (handler)
        handler();
}

void MachSendSource::cancel()
{
    dispatch::Work cancelHandler;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        cancelHandler = std::move(m_cancelHandler);
    }
    // Called after m_mutex is released; only the caller that set the flag gets here, so the port
    // is given up once.
    DeadNameWatcher::shared().remove(m_notifyPort);
    if (cancelHandler)
        m_queue->async(std::move(cancelHandler));
}

bool MachSendSource::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

} // namespace platform::mach
