// HDXDispatchTimer: a one-shot or periodic timer served on an HDXDispatchQueue's thread.
#include "HDXDispatchTimer.h"

#include "platform/Dispatch/Clock.h"

#include "HDXDispatchQueue.h"
#include "HDXTimeBase.h"

namespace {

uint64_t ticksOfSeconds(double seconds)
{
    return HDXTimeBase::nanosecondsToAbsolute(uint64_t(seconds * 1e9));
}

} // namespace

std::shared_ptr<HDXDispatchTimer> HDXDispatchTimer::init()
{
    return std::make_shared<HDXDispatchTimer>(PassKey{});
}

void HDXDispatchTimer::setTimeoutAbsolute(uint64_t deadline, uint64_t interval)
{
    // Both values are stored before the queue is told, so updateTimer() can read the new ones.
    m_deadline = deadline;
    m_interval = interval;
    if (auto current = queue())
        current->updateTimer(shared_from_this());
}

void HDXDispatchTimer::setTimeoutAbsolute(uint64_t ticks)
{
    setTimeoutAbsolute(HDXTimeBase::absoluteTime() + ticks, ticks);
}

void HDXDispatchTimer::setTimeout(double seconds)
{
    setTimeoutAbsolute(ticksOfSeconds(seconds));
}

void HDXDispatchTimer::setTimeout(double moment, double interval)
{
    constexpr double kReferenceDateOffset = 978307200.0; // 2001-01-01 in Unix seconds.
    double now = std::chrono::duration<double>(platform::dispatch::wallNow().time_since_epoch()).count()
        - kReferenceDateOffset;
    uint64_t ticks = ticksOfSeconds(interval);
    double offset = moment - now;
    // The sign is handled outside the unsigned conversion. For a moment 3 s ago and a 10 s
    // interval the offset is -3 s, so the deadline lies 7 s ahead. It is fixed in host time, so
    // later wall clock changes do not move it.
    int64_t offsetTicks = offset >= 0 ? int64_t(ticksOfSeconds(offset)) : -int64_t(ticksOfSeconds(-offset));
    setTimeoutAbsolute(uint64_t(int64_t(HDXTimeBase::absoluteTime() + ticks) + offsetTicks), ticks);
}

void HDXDispatchTimer::fire()
{
    if (auto handler = handlerToCall())
        (*handler)(shared_from_this());
}
