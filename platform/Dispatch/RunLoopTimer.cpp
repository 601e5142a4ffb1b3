// RunLoopTimer: arming on a loop, the deadline in the scheduler's heap, and firing on the loop.
#include "platform/Dispatch/RunLoopTimer.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

std::shared_ptr<RunLoopTimer> RunLoopTimer::create(TimePoint fireDate, Duration interval, Handler handler)
{
    platform::check(interval >= Duration::zero(), "a timer's interval is not negative");
    // Shared ownership is required: arm(), deadlineReached() and runOnLoop() obtain pointers to
    // the timer from its control block.
    return std::make_shared<RunLoopTimer>(PassKey{}, fireDate, interval, std::move(handler));
}

RunLoopTimer::RunLoopTimer(PassKey, TimePoint fireDate, Duration interval, Handler handler)
    : m_interval(interval), m_handler(std::move(handler)), m_fireDate(fireDate)
{
}

void RunLoopTimer::invalidate()
{
    // Outlives the locked block below, so the handler's captures are destroyed with m_mutex free
    // and may call back into this timer.
    Handler dropped;
    TimerHandle deadline;
    {
        std::lock_guard lock(m_mutex);
        m_valid = false;
        dropped = std::move(m_handler);
        deadline = m_deadline;
        m_deadline = TimerHandle{};
    }
    if (deadline)
        Scheduler::shared().cancel(deadline);
}

bool RunLoopTimer::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

TimePoint RunLoopTimer::fireDate() const
{
    std::lock_guard lock(m_mutex);
    return m_fireDate;
}

Duration RunLoopTimer::tolerance() const
{
    std::lock_guard lock(m_mutex);
    return m_tolerance;
}

void RunLoopTimer::setTolerance(Duration tolerance)
{
    std::lock_guard lock(m_mutex);
    // The timer fires at its date; tolerance is an allowance we never use up.
    m_tolerance = tolerance;
}

void RunLoopTimer::arm(RunLoop& loop, std::string mode)
{
    std::lock_guard lock(m_mutex);
    platform::check(m_loop == nullptr || m_loop == &loop, "a timer belongs to one run loop");
    if (!m_valid)
        return;
    m_loop = &loop;
    m_mode = std::move(mode);
    // Adding the timer again replaces its mode and deadline. Taking the heap's lock under m_mutex
    // is fine because the scheduler runs actions with its own lock released.
    if (m_deadline)
        Scheduler::shared().cancel(m_deadline);
    // The heap holds only a weak pointer: once the last owner lets go, the entry comes due and
    // does nothing.
    m_deadline = Scheduler::shared().schedule(m_fireDate, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->deadlineReached();
    });
}

void RunLoopTimer::deadlineReached()
{
    RunLoop* loop = nullptr;
    std::string mode;
    {
        std::lock_guard lock(m_mutex);
        m_deadline = TimerHandle{};
        // At most one fire waits in the loop, however long the loop stays out of the timer's mode.
        if (!m_valid || m_pending)
            return;
        m_pending = true;
        loop = m_loop;
        mode = m_mode;
    }
    // The strong reference keeps the timer alive until the loop takes the perform.
    loop->perform([self = shared_from_this()] { self->runOnLoop(); }, std::move(mode));
}

void RunLoopTimer::runOnLoop()
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_pending = false;
        // An invalidate() that came while the fire was queued ends it here.
        if (!m_valid)
            return;
        // Copied, since the handler may call invalidate(), which empties m_handler during the
        // call, and a repeating timer needs it again.
        handler = m_handler;
    }
    handler(*this);
    Handler finished;  // Destroyed after the lock is released: captures may call back.
    std::lock_guard lock(m_mutex);
    if (!m_valid)
        return;
    if (m_interval == Duration::zero()) {
        m_valid = false;
        finished = std::move(m_handler);
        return;
    }
    // Periods that passed while the handler waited are skipped, not replayed.
    TimePoint now = MonotonicClock::now();
    // Dates stay on the original grid: with date 10, interval 3 and now 17, next is 13, then 13 +
    // (4 / 3 + 1) * 3 = 19.
    TimePoint next = m_fireDate + m_interval;
    if (next <= now)
        next += ((now - next) / m_interval + 1) * m_interval;
    m_fireDate = next;
    m_deadline = Scheduler::shared().schedule(next, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->deadlineReached();
    });
}

} // namespace platform::dispatch
