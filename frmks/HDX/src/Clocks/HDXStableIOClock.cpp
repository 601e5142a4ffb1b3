// HDXStableIOClock: a stable clock that drives a periodic IO callback from a timer on a serial queue.
#include "HDXStableIOClock.h"

#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXTimeBase.h"

#include "platform/Foundation/Check.h"

std::shared_ptr<HDXStableIOClock> HDXStableIOClock::create(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frameCount,
    double sampleRate)
{
    platform::check(queue != nullptr && frameCount > 0, "an IO clock needs a queue and a period");
    return std::make_shared<HDXStableIOClock>(PassKey(), std::move(queue), frameCount, sampleRate);
}

HDXStableIOClock::HDXStableIOClock(PassKey, std::shared_ptr<HDXDispatchQueue> queue, uint32_t frameCount,
    double sampleRate)
    : HDXStableClock(sampleRate)
    , m_frameCount(frameCount)
    , m_queue(std::move(queue))
{
}

HDXStableIOClock::~HDXStableIOClock()
{
    // The handler holds the clock weakly, so a running timer may outlive it: stop it.
    if (m_timer)
        m_timer->cancel();
}

int64_t HDXStableIOClock::periodStart(int64_t sampleTime) const
{
    const auto period = int64_t(m_frameCount);
    int64_t remainder = sampleTime % period;
    if (remainder < 0)
        remainder += period;
    return sampleTime - remainder;
}

void HDXStableIOClock::startIO(IOCallback callback)
{
    platform::check(bool(callback), "startIO: needs an IO callable");
    m_queue->dispatchSyncImmed([&] {
        platform::check(m_timer == nullptr, "startIO: the IO clock is already running");
        auto timer = HDXDispatchTimer::init();
        std::weak_ptr<HDXStableIOClock> weak = std::static_pointer_cast<HDXStableIOClock>(shared_from_this());
        timer->setTimeoutHandler([weak](const std::shared_ptr<HDXDispatchTimer>& fired) {
            if (auto self = weak.lock())
                self->timeout(fired);
        });
        // The next boundary strictly after now: at a boundary, a whole period later.
        const int64_t now = absoluteToSampleTime(HDXTimeBase::absoluteTime());
        const int64_t next = periodStart(now) + int64_t(m_frameCount);
        m_callback = std::move(callback);
        m_timer = timer;
        timer->setDispatchQueue(m_queue);
        timer->setTimeoutAbsolute(sampleToAbsoluteTime(next), 0);
    });
}

void HDXStableIOClock::timeout(const std::shared_ptr<HDXDispatchTimer>& timer)
{
    if (timer != m_timer || !m_callback)
        return;
    const int64_t start = periodStart(absoluteToSampleTime(HDXTimeBase::absoluteTime()));
    m_timer->setTimeoutAbsolute(sampleToAbsoluteTime(start + int64_t(m_frameCount)), 0);
    // A copy: the callback may stop the clock, which drops the held one.
    const IOCallback callback = m_callback;
    callback(start);
}

void HDXStableIOClock::stopIO()
{
    m_queue->dispatchSyncImmed([&] {
        if (m_timer)
            m_timer->cancel();
        m_timer.reset();
        m_callback = nullptr;
    });
}
