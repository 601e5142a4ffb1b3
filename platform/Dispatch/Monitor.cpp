// Monitor: managed waits with deadlines on the MonotonicClock.
#include "platform/Dispatch/Monitor.h"

#include <algorithm>

#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

struct Monitor::Waiter {
    ThreadRecord* thread = nullptr;
    bool done = false;      // Guarded by the core's mutex.
    bool timedOut = false;  // Guarded by the core's mutex.
};

struct Monitor::Core {
    std::mutex mutex;
    std::list<std::shared_ptr<Waiter>> waiters;  // Guarded by mutex.

    void remove(const std::shared_ptr<Waiter>& waiter) { waiters.remove(waiter); }
};

Monitor::Monitor() : m_core(std::make_shared<Core>()) { }

Monitor::Lock Monitor::lock()
{
    return Lock(m_core->mutex);
}

std::mutex& Monitor::mutex()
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
    auto waiter = std::make_shared<Waiter>();
    waiter->thread = &me;
    m_core->waiters.push_back(waiter);

    const bool isVirtual = clock_control::isVirtual();
    const bool onMain = isMainThread();
    const bool timed = deadline != kDistantFuture;
    Scheduler& scheduler = Scheduler::shared();
    TimerHandle timer;
    if (timed && isVirtual && !onMain) {
        // Off the main thread a virtual deadline is an entry in the heap,
        // fired by the pump when the clock gets there.
        timer = scheduler.schedule(deadline, [weakCore = std::weak_ptr<Core>(m_core), waiter] {
            auto core = weakCore.lock();
            if (!core)
                return;
            std::lock_guard guard(core->mutex);
            if (waiter->done)
                return;
            waiter->done = true;
            waiter->timedOut = true;
            core->remove(waiter);
            Scheduler::shared().unpark(*waiter->thread);
        });
    }
    while (!waiter->done) {
        if (timed && (!isVirtual || onMain) && MonotonicClock::now() >= deadline) {
            waiter->done = true;
            waiter->timedOut = true;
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
    return !waiter->timedOut;
}

void Monitor::notifyOne()
{
    if (m_core->waiters.empty())
        return;
    std::shared_ptr<Waiter> waiter = std::move(m_core->waiters.front());
    m_core->waiters.pop_front();
    waiter->done = true;
    Scheduler::shared().unpark(*waiter->thread);
}

void Monitor::notifyAll()
{
    std::list<std::shared_ptr<Waiter>> waiters;
    waiters.swap(m_core->waiters);
    for (auto& waiter : waiters) {
        waiter->done = true;
        Scheduler::shared().unpark(*waiter->thread);
    }
}

} // namespace platform::dispatch
