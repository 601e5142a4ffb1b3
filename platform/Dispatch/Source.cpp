// Source: the epoll event thread and the per-source hand-off to queues.
#include "platform/Dispatch/Source.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <unordered_map>

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/Dispatch/IdleScope.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

// Turns epoll events into handler calls. One thread waits, looks each event's key up in a table of
// weak references and calls the source's ready(), which queues the handler or runs it on the spot.
// Registrations are one-shot, so a source stays silent from an event until its handler has
// returned and rearm() is called. Cancelling first marks the source under its own mutex, then
// takes the descriptor out of epoll; rearming checks that mark under the same mutex, so no rearm
// follows a removal. Handlers are called with no lock held and may therefore call cancel() or
// data() on their source.
class EventThread {
public:
    static EventThread& shared()
    {
        // Never deleted, so the detached thread cannot outlive the object it serves, even while
        // the process exits.
        static EventThread* thread = new EventThread;
        return *thread;
    }

    void add(const std::shared_ptr<Source>& source)
    {
        {
            // The table comes before epoll: an event may arrive the moment the descriptor is
            // added, and its key must already be found.
            std::lock_guard lock(m_mutex);
            source->m_id = m_nextId++;
            m_sources[source->m_id] = source;
        }
        epoll_event event{};
        event.events = eventsFor(*source);
        event.data.u64 = source->m_id;
        platform::check(epoll_ctl(m_epoll, EPOLL_CTL_ADD, source->m_fd, &event) == 0,
            "a source's descriptor can be watched");
    }

    void rearm(const Source& source)
    {
        epoll_event event{};
        event.events = eventsFor(source);
        event.data.u64 = source.m_id;
        // A descriptor that is still ready is reported again at once, so bytes a handler left
        // unread bring another call.
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, source.m_fd, &event);
    }

    void remove(const Source& source)
    {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, source.m_fd, nullptr);
        std::lock_guard lock(m_mutex);
        // An event already fetched for this key now finds no entry. Ids only count up, so it
        // cannot reach a later source that reuses the descriptor's number.
        m_sources.erase(source.m_id);
    }

private:
    EventThread() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
    {
        platform::check(m_epoll >= 0, "epoll is available");
        // Started in the body, once the mutex, table and counter are constructed, since serve()
        // uses them.
        Thread::start("dispatch.events", [this] { serve(); })->detach();
    }

    static uint32_t eventsFor(const Source& source)
    {
        return (source.kind() == Source::Kind::Write ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
    }

    void serve()
    {
        epoll_event events[16];
        for (;;) {
            int count;
            {
                IdleScope idle;
                // An interrupted wait gives -1: the loop below is skipped and the wait starts
                // again.
                count = epoll_wait(m_epoll, events, 16, -1);
            }
            for (int i = 0; i < count; ++i) {
                // Declared outside the lock's scope: if this becomes the last reference, ~Source()
                // calls remove(), which takes m_mutex itself.
                std::shared_ptr<Source> source;
                // epoll_event is packed: the key is copied out rather than bound where it lies.
                const uint64_t key = events[i].data.u64;
                {
                    std::lock_guard lock(m_mutex);
                    auto found = m_sources.find(key);
                    if (found != m_sources.end())
                        source = found->second.lock();
                }
                if (source)
                    source->ready();
            }
        }
    }

    const int m_epoll;
    std::mutex m_mutex;
    std::unordered_map<uint64_t, std::weak_ptr<Source>> m_sources;  // Guarded by m_mutex.
    uint64_t m_nextId = 1;                                          // Guarded by m_mutex.
};

void blockSignalsForSources(std::initializer_list<int> signals)
{
    platform::check(!Scheduler::shared().anyManagedThreadStarted(),
        "signals for sources are blocked before any thread starts");
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals)
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Source::Source(PassKey, Kind kind, int fd, bool ownsFd, std::shared_ptr<Queue> queue, std::function<void()> handler)
    : m_kind(kind), m_fd(fd), m_ownsFd(ownsFd), m_queue(std::move(queue)), m_handler(std::move(handler))
{
}

Source::~Source()
{
    bool cancelled;
    {
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
    }
    // A cancelled source was taken out by cancel(). Removal precedes the close, after which the
    // number could name another descriptor.
    if (!cancelled)
        EventThread::shared().remove(*this);
    if (m_ownsFd)
        close(m_fd);
}

std::shared_ptr<Source> Source::make(Kind kind, int fd, bool ownsFd, std::shared_ptr<Queue> queue,
    std::function<void()> handler)
{
    auto source = std::make_shared<Source>(PassKey{}, kind, fd, ownsFd, std::move(queue), std::move(handler));
    EventThread::shared().add(source);
    return source;
}

std::shared_ptr<Source> Source::createRead(int fd, std::shared_ptr<Queue> queue, std::function<void()> handler)
{
    platform::check(queue != nullptr, "a source has a queue");
    return make(Kind::Read, fd, false, std::move(queue), std::move(handler));
}

std::shared_ptr<Source> Source::createReadOnEventThread(int fd, std::function<void()> handler)
{
    return make(Kind::Read, fd, false, nullptr, std::move(handler));
}

std::shared_ptr<Source> Source::createWrite(int fd, std::shared_ptr<Queue> queue, std::function<void()> handler)
{
    platform::check(queue != nullptr, "a source has a queue");
    return make(Kind::Write, fd, false, std::move(queue), std::move(handler));
}

std::shared_ptr<Source> Source::createSignal(int signal, std::shared_ptr<Queue> queue, std::function<void()> handler)
{
    platform::check(queue != nullptr, "a source has a queue");
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    platform::check(sigismember(&current, signal) == 1,
        "a signal source's signal is blocked first (blockSignalsForSources)");
    struct sigaction action{};
    sigaction(signal, nullptr, &action);
    // The handler field is meaningful only without SA_SIGINFO, so that flag is tested first.
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN) {
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Non-blocking, because takeReadiness() reads until nothing is left and would otherwise hang
    // there with the source's mutex held.
    int fd = signalfd(-1, &only, SFD_NONBLOCK | SFD_CLOEXEC);
    platform::check(fd >= 0, "a signal descriptor can be made");
    return make(Kind::Signal, fd, true, std::move(queue), std::move(handler));
}

void Source::setCancelHandler(Work handler)
{
    // Destroyed after the lock is released, so captures of the replaced handler may use this
    // source as they die.
    Work old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_cancelHandler);
    m_cancelHandler = std::move(handler);
}

void Source::ready()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_handlerQueued)
            return;
        m_handlerQueued = true;
        if (m_queue) {
            // The captured reference keeps the source alive until the queued handler has run.
            m_queue->async([self = shared_from_this()] { self->runHandler(); });
            return;
        }
    }
    runHandlerHere();
}

std::function<void()> Source::takeReadiness()
{
    m_data = 0;
    if (m_kind == Kind::Signal) {
        signalfd_siginfo info;
        while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            ++m_data;
    } else if (m_kind == Kind::Read) {
        int available = 0;
        if (ioctl(m_fd, FIONREAD, &available) == 0 && available > 0)
            m_data = static_cast<uint64_t>(available);
    }
    // A signal wake-up with nothing to read runs no handler. Read and write sources run theirs
    // even with a count of 0, as at end of file, where no bytes are available but the handler must
    // still learn of it.
    if (m_kind != Kind::Signal || m_data > 0)
        return m_handler;
    return nullptr;
}

void Source::runHandler()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        m_handlerQueued = false;
        if (m_cancelled)
            return;
        handler = takeReadiness();
    }
    if (handler)
        handler();
    // The check and the rearm share one lock: a concurrent cancel() either is seen here or removes
    // the descriptor after this rearm.
    std::lock_guard lock(m_mutex);
    if (!m_cancelled)
        EventThread::shared().rearm(*this);
}

void Source::runHandlerHere()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled)
            handler = takeReadiness();
    }
    if (handler)
        handler();
    Work cancelHandler;
    {
        std::lock_guard lock(m_mutex);
        // Cleared only now, unlike in runHandler(): until the handler returns, the flag tells
        // cancel() that one is running.
        m_handlerQueued = false;
        if (!m_cancelled) {
            EventThread::shared().rearm(*this);
            return;
        }
        // A cancel() while the handler ran left its cancel handler to whichever
        // comes last of the handler's end and the descriptor's removal from
        // epoll: a descriptor closed before it is removed may be reused by then.
        if (m_removed)
            cancelHandler = std::move(m_cancelHandler);
    }
    if (cancelHandler)
        cancelHandler();
}

void Source::cancel()
{
    Work cancelHandler;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        if (m_queue)
            cancelHandler = std::move(m_cancelHandler);
    }
    EventThread::shared().remove(*this);
    if (m_queue) {
        if (cancelHandler)
            m_queue->async(std::move(cancelHandler));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_removed = true;
        // If the handler is still running, the flag is set and runHandlerHere() finds m_removed
        // and runs the cancel handler. If it ended between the two locked blocks here, it saw
        // m_removed false and cleared the flag, so the cancel handler runs below. Either way one
        // side takes it.
        if (!m_handlerQueued)
            cancelHandler = std::move(m_cancelHandler);
    }
    if (cancelHandler)
        cancelHandler();
}

bool Source::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

uint64_t Source::data() const
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

} // namespace platform::dispatch
