// Once: run-once initialisation whose waiters are managed.
#pragma once

#include <atomic>

#include "platform/Dispatch/Monitor.h"

namespace platform::dispatch {

// Any thread. The first caller runs the initialiser; concurrent callers wait
// for it to finish; later callers return at once.
class Once {
public:
    template<typename F>
    void call(F&& initialiser)
    {
        if (m_state.load(std::memory_order_acquire) == kDone)
            return;
        if (claim()) {
            initialiser();
            finish();
        }
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kRunning = 1;
    static constexpr int kDone = 2;
    bool claim();  // True for the caller that must run the initialiser.
    void finish();
    std::atomic<int> m_state{kIdle};
    Monitor m_monitor;
};

} // namespace platform::dispatch
