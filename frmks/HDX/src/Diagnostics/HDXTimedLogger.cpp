// HDXTimedLogger: runs a callable (typically a log call) at most once per interval.
#include "HDXTimedLogger.h"

#include "platform/Dispatch/Clock.h"

#include <chrono>

void HDXTimedLogger::execute(const std::function<void()>& block)
{
    constexpr double kReferenceDateOffset = 978307200.0;
    double now = std::chrono::duration<double>(platform::dispatch::wallNow().time_since_epoch()).count()
        - kReferenceDateOffset;
    if (now <= m_deadline)
        return;
    m_deadline = now + m_interval;
    block();
}
