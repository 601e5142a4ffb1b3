// HDXDispatchTimer: a one-shot or periodic timer served on an HDXDispatchQueue's thread.
#include "HDXDispatchTimer.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Check.h"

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

void HDXDispatchTimer::setTimeoutHandler(Handler handler)
{
    m_handler.setObjectReference(handler ? std::make_shared<Handler>(std::move(handler)) : nullptr);
}

HDXDispatchTimer::Handler HDXDispatchTimer::handler() const
{
    auto stored = m_handler.copyObjectReferenceAs<Handler>();
    return stored ? *stored : Handler();
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchTimer::queue() const
{
    return m_queue.copyObjectReferenceAs<HDXDispatchQueue>();
}

void HDXDispatchTimer::setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue)
{
    platform::check(!queue || m_cancelled.load() == 0, "a cancelled timer attached to a queue");
    auto current = this->queue();
    if (current == queue)
        return;
    auto self = shared_from_this();
    if (current)
        current->removeTimer(self);
    if (!m_queue.setObjectReference(queue, current))
        return;
    if (queue)
        queue->addTimer(self);
}

void HDXDispatchTimer::setTimeoutAbsolute(uint64_t deadline, uint64_t interval)
{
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
    int64_t offsetTicks = offset >= 0 ? int64_t(ticksOfSeconds(offset)) : -int64_t(ticksOfSeconds(-offset));
    setTimeoutAbsolute(uint64_t(int64_t(HDXTimeBase::absoluteTime() + ticks) + offsetTicks), ticks);
}

void HDXDispatchTimer::cancel()
{
    auto current = queue();
    if (!current) {
        m_cancelled.fetch_or(1);
        cancelStep();
        return;
    }
    if (m_cancelled.load() & 1)
        return;
    m_cancelled.fetch_or(1);
    current->dispatchAsyncImmed(HDXDispatchQueue::kControlLane | HDXDispatchQueue::kSkipCancellationCheck,
        [self = shared_from_this()] { self->cancelStep(); });
}

void HDXDispatchTimer::cancelStep()
{
    if (m_cancelled.fetch_or(2) & 2)
        return;
    m_handler.setObjectReference(nullptr);
    if (auto current = queue()) {
        current->removeTimer(shared_from_this());
        m_queue.setObjectReference(nullptr);
    }
}

void HDXDispatchTimer::fire()
{
    if (m_cancelled.load() & 2)
        return;
    auto stored = m_handler.copyObjectReferenceAs<Handler>();
    if (stored && *stored)
        (*stored)(shared_from_this());
}
