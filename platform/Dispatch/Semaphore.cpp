// Semaphore: counting on a Monitor.
#include "platform/Dispatch/Semaphore.h"

namespace platform::dispatch {

// Counts permits under a monitor's lock, so a signal with nobody waiting is kept for a later wait.
bool Semaphore::signal()
{
    // Outlives the lock, being declared first and so destroyed last.
    Monitor::Wakeups wakeups;
    auto lock = m_monitor.lock();
    ++m_value;
    bool woke = m_waiting > 0;
    if (woke)
        m_monitor.notifyOne(wakeups);
    return woke;
}

bool Semaphore::wait(TimePoint deadline)
{
    auto lock = m_monitor.lock();
    ++m_waiting;
    bool acquired = m_monitor.waitUntil(lock, deadline, [&] { return m_value > 0; }, "a semaphore");
    --m_waiting;
    if (acquired)
        --m_value;
    return acquired;
}

} // namespace platform::dispatch
