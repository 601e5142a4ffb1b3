// Once: the slow path of run-once initialisation.
#include "platform/Dispatch/Once.h"

namespace platform::dispatch {

// State changes happen under the monitor's lock, so one caller moves kIdle to kRunning and the
// rest wait until finish() stores kDone, which call() reads without locking.
bool Once::claim()
{
    auto lock = m_monitor.lock();
    if (m_state.load() == kIdle) {
        m_state.store(kRunning);
        return true;
    }
    m_monitor.wait(lock, [&] { return m_state.load() == kDone; }, "run-once initialisation");
    return false;
}

void Once::finish()
{
    auto lock = m_monitor.lock();
    m_state.store(kDone, std::memory_order_release);
    m_monitor.notifyAll();
}

} // namespace platform::dispatch
