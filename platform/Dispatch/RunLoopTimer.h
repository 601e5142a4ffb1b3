// RunLoopTimer: a one-shot or repeating timer served on a run loop's thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Scheduler.h"

namespace platform::dispatch {

class RunLoop;

// A timer of a run loop: fires on the loop's thread when the loop runs in one
// of its modes. Repeating timers skip periods missed while the loop was busy
// or in another mode (one call, then the next period still in the future).
class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Handler = std::function<void(RunLoopTimer&)>;

    // `interval` 0 fires once.
    static std::shared_ptr<RunLoopTimer> create(TimePoint fireDate, Duration interval, Handler handler);

    // Any thread. After it returns the handler is not called again.
    void invalidate();
    bool isValid() const;
    TimePoint fireDate() const;
    Duration interval() const { return m_interval; }
    Duration tolerance() const;
    void setTolerance(Duration tolerance);

    struct PassKey { };
    RunLoopTimer(PassKey, TimePoint fireDate, Duration interval, Handler handler);

private:
    friend class RunLoop;
    void arm(RunLoop& loop, std::string mode);
    void deadlineReached();
    void runOnLoop();

    const Duration m_interval;
    mutable std::mutex m_mutex;
    Handler m_handler;                     // Guarded by m_mutex.
    TimePoint m_fireDate;                  // Guarded by m_mutex.
    Duration m_tolerance{0};               // Guarded by m_mutex.
    bool m_valid = true;                   // Guarded by m_mutex.
    bool m_pending = false;                // Guarded by m_mutex: a fire waits in the loop.
    RunLoop* m_loop = nullptr;             // Guarded by m_mutex.
    std::string m_mode;                    // Guarded by m_mutex.
    TimerHandle m_deadline;                // Guarded by m_mutex.
};

} // namespace platform::dispatch
