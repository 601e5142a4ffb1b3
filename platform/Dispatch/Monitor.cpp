// Monitor: managed waits with deadlines on the MonotonicClock.
#include "platform/Dispatch/Monitor.h"

#include <algorithm>

#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

// A waiting thread's entry, linked into its monitor's list while it waits, so
// that a wait allocates nothing: it lives on the waiting thread's stack, or,
// when a virtual-clock timer may still look at it after the wait, on the heap.
struct Monitor::Waiter {
    ThreadRecord* thread = nullptr;
    Waiter* previous = nullptr;  // Guarded by the core's mutex, as are the rest.
    Waiter* next = nullptr;
    bool done = false;  // Set when it leaves the list.
    bool timedOut = false;
};

struct Monitor::Core {
    InlineMutex mutex;
    // Longest waiter first. Guarded by mutex; a waiter is in it until done.
    Waiter* first = nullptr;
    Waiter* last = nullptr;

    bool empty() const { return first == nullptr; }
    void push(Waiter& waiter)
    {
        waiter.previous = last;
        waiter.next = nullptr;
        (last ? last->next : first) = &waiter;
        last = &waiter;
    }
    void remove(Waiter& waiter)
    {
        (waiter.previous ? waiter.previous->next : first) = waiter.next;
        (waiter.next ? waiter.next->previous : last) = waiter.previous;
        waiter.previous = waiter.next = nullptr;
    }
    // Takes the longest waiter off the list, done, and gives its thread.
    ThreadRecord& takeFirst()
    {
        Waiter& waiter = *first;
        remove(waiter);
        waiter.done = true;
        return *waiter.thread;
    }
    void wakeFirst() { Scheduler::shared().unpark(takeFirst()); }
    void wakeFirstLater(Wakeups& wakeups)
    {
        if (wakeups.m_count == Wakeups::kCapacity)
            return wakeFirst();
        ThreadRecord& thread = takeFirst();
        // Held while the lock is: the thread cannot leave its wait without it.
        Scheduler::shared().holdForWake(thread);
        wakeups.m_threads[wakeups.m_count++] = &thread;
    }
};

Monitor::Wakeups::~Wakeups()
{
    for (size_t index = 0; index < m_count; ++index)
        Scheduler::shared().unparkHeld(*m_threads[index]);
}

Monitor::Monitor() : m_core(std::make_shared<Core>()) { }

Monitor::Lock Monitor::lock()
{
    return Lock(m_core->mutex);
}

InlineMutex& Monitor::mutex()
{
    return m_core->mutex;
}

void Monitor::wait(Lock& lock, const char* what)
{
    waitUntil(lock, kDistantFuture, what);
}

bool Monitor::waitUntil(Lock& lock, TimePoint deadline, const char* what)
{
    platform::check(lock.owns_lock() && lock.mutex() == &m_core->mutex, "a monitor wait holds that monitor's lock");
    ThreadRecord& me = currentThread();
    const bool isVirtual = clock_control::isVirtual();
    const bool onMain = isMainThread();
    const bool timed = deadline != kDistantFuture;
    // Off the main thread a virtual deadline is an entry in the heap, fired by
    // the pump when the clock gets there, perhaps after this wait ended.
    const bool firedByPump = timed && isVirtual && !onMain;
    Waiter onStack;
    std::shared_ptr<Waiter> shared = firedByPump ? std::make_shared<Waiter>() : nullptr;
    Waiter& waiter = shared ? *shared : onStack;
    waiter.thread = &me;
    m_core->push(waiter);

    Scheduler& scheduler = Scheduler::shared();
    TimerHandle timer;
    if (firedByPump) {
        timer = scheduler.schedule(deadline, [weakCore = std::weak_ptr<Core>(m_core), shared] {
            auto core = weakCore.lock();
            if (!core)
                return;
            std::lock_guard guard(core->mutex);
            if (shared->done)
                return;
            shared->done = true;
            shared->timedOut = true;
            core->remove(*shared);
            Scheduler::shared().unpark(*shared->thread);
        });
    }
    while (!waiter.done) {
        // A wait begun on the real clock ends by it, even once a World has made the clock virtual meanwhile: its park
        // would otherwise return at once, again and again, until the virtual clock got there.
        const TimePoint now = isVirtual ? MonotonicClock::now() : clock_control::realNow();
        if (timed && (!isVirtual || onMain) && now >= deadline) {
            waiter.done = true;
            waiter.timedOut = true;
            m_core->remove(waiter);
            break;
        }
        lock.unlock();
        if (isVirtual && onMain)
            scheduler.mainIdleStep(deadline, what);
        else
            scheduler.park(me, isVirtual ? kDistantFuture : deadline, what);
        lock.lock();
    }
    if (timer)
        scheduler.cancel(timer);
    return !waiter.timedOut;
}

void Monitor::notifyOne()
{
    if (!m_core->empty())
        m_core->wakeFirst();
}

void Monitor::notifyAll()
{
    while (!m_core->empty())
        m_core->wakeFirst();
}

void Monitor::notifyOne(Wakeups& wakeups)
{
    if (!m_core->empty())
        m_core->wakeFirstLater(wakeups);
}

void Monitor::notifyAll(Wakeups& wakeups)
{
    while (!m_core->empty())
        m_core->wakeFirstLater(wakeups);
}

} // namespace platform::dispatch
