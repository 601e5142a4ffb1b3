// Timer: deadlines in the scheduler's heap, handlers on the timer's queue.
#include "platform/Dispatch/Timer.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

// Turns deadlines held by the scheduler into handler calls on a queue. schedule() registers a
// deadline, deadlineReached() counts the periods that have come and keeps at most one runHandler()
// waiting, and runHandler() takes the whole count and calls the handler outside the lock. One
// mutex guards the state they share, and a generation number tells the current schedule's
// deadlines from a replaced one's. Deadline actions hold weak references, so an armed deadline
// does not keep the timer alive, while a queued call does.
std::shared_ptr<Timer> Timer::create(std::shared_ptr<Queue> queue)
{
    platform::check(queue != nullptr, "a timer has a queue");
    return std::make_shared<Timer>(PassKey{}, std::move(queue));
}

Timer::Timer(PassKey, std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) { }

void Timer::setHandler(std::function<void()> handler)
{
    // Declared before the lock, so the replaced handler is destroyed after the mutex is released;
    // destructors of its captures may then call this timer.
    std::function<void()> old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_handler);
    m_handler = std::move(handler);
}

void Timer::setCancelHandler(Work handler)
{
    Work old;
    std::lock_guard lock(m_mutex);
    old = std::move(m_cancelHandler);
    m_cancelHandler = std::move(handler);
}

void Timer::schedule(TimePoint start, Duration interval, Duration leeway)
{
    platform::check(interval >= Duration::zero(), "a timer's interval is not negative");
    TimerHandle previous;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        previous = m_deadline;
        m_next = start;
        m_interval = interval;
        m_leeway = leeway;
        // An action of the earlier schedule that is already under way carries the old number, so
        // deadlineReached() drops it even when cancelling comes too late.
        uint64_t generation = ++m_generation;
        m_pendingFires = 0;
        m_deadline = Scheduler::shared().schedule(start, [weak = weak_from_this(), generation] {
            if (auto self = weak.lock())
                self->deadlineReached(generation);
        });
    }
    if (previous)
        Scheduler::shared().cancel(previous);
}

void Timer::deadlineReached(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled || generation != m_generation)
        return;
    m_deadline = TimerHandle{};
    ++m_pendingFires;
    if (m_interval > Duration::zero()) {
        // When the clock is already past further periods (a late real
        // timer thread), they count into this call rather than queue calls.
        TimePoint now = MonotonicClock::now();
        TimePoint next = m_next + m_interval;
        if (next <= now) {
            // With m_next at 100, an interval of 10 and now at 135, next is 110 and missed is 25 /
            // 10 + 1 = 3. The call stands for 4 periods and the next deadline is 140, still on the
            // original grid.
            auto missed = (now - next) / m_interval + 1;
            m_pendingFires += static_cast<uint64_t>(missed);
            next += missed * m_interval;
        }
        m_next = next;
        m_deadline = Scheduler::shared().schedule(next, [weak = weak_from_this(), generation] {
            if (auto self = weak.lock())
                self->deadlineReached(generation);
        });
    }
    if (m_handlerQueued)
        return;
    m_handlerQueued = true;
    m_queue->async([self = shared_from_this()] { self->runHandler(); });
}

void Timer::runHandler()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the handler runs, so a period that comes during the call queues another
        // one.
        m_handlerQueued = false;
        if (m_cancelled || m_pendingFires == 0)
            return;
        m_firedCount = m_pendingFires;
        m_pendingFires = 0;
        handler = m_handler;
    }
    if (handler)
        handler();
}

void Timer::cancel()
{
    TimerHandle deadline;
    Work cancelHandler;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        // From here a runHandler() still waiting on the queue returns without calling the handler.
        m_cancelled = true;
        deadline = m_deadline;
        m_deadline = TimerHandle{};
        cancelHandler = std::move(m_cancelHandler);
    }
    if (deadline)
        Scheduler::shared().cancel(deadline);
    if (cancelHandler)
        m_queue->async(std::move(cancelHandler));
}

bool Timer::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

uint64_t Timer::firedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_firedCount;
}

Duration Timer::leeway() const
{
    std::lock_guard lock(m_mutex);
    return m_leeway;
}

} // namespace platform::dispatch
