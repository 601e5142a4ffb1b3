// Timer: a one-shot or repeating timer whose handler runs on a queue.
#pragma once

// Missed periods are coalesced: when a period comes while the previous call
// still waits on the queue, no second call is queued; the handler's
// firedCount() says how many periods the call stands for. Leeway is recorded
// as the allowance the caller gives; the timer still fires at its deadline.
//
//     auto timer = Timer::create(queue);
//     timer->setHandler([] { ... });
//     timer->schedule(MonotonicClock::now() + 420s, 0s, 5s);   // once, 5 s leeway
//     timer->cancel();

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class Queue;

// Any thread; the handlers run on the queue.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> create(std::shared_ptr<Queue> queue);

    void setHandler(std::function<void()> handler);
    // Runs on the queue once, after cancel(), after any handler already queued.
    void setCancelHandler(Work handler);

    // Arms (or re-arms) the timer: first at `start`, then every `interval`
    // (0: once). Replaces any earlier schedule.
    void schedule(TimePoint start, Duration interval = Duration::zero(), Duration leeway = Duration::zero());
    // Stops for good: no handler starts after this returns, except one
    // already running.
    void cancel();
    bool isCancelled() const;

    // Inside the handler: the periods this call stands for (1 unless coalesced).
    uint64_t firedCount() const;
    Duration leeway() const;

    struct PassKey { };
    Timer(PassKey, std::shared_ptr<Queue> queue);

private:
    void deadlineReached(uint64_t generation);
    void runHandler();

    const std::shared_ptr<Queue> m_queue;
    mutable std::mutex m_mutex;
    std::function<void()> m_handler;  // Guarded by m_mutex.
    Work m_cancelHandler;             // Guarded by m_mutex.
    TimePoint m_next{};               // Guarded by m_mutex.
    Duration m_interval{0};           // Guarded by m_mutex.
    Duration m_leeway{0};             // Guarded by m_mutex.
    TimerHandle m_deadline;           // Guarded by m_mutex.
    uint64_t m_generation = 0;        // Guarded by m_mutex; bumped by each schedule().
    uint64_t m_pendingFires = 0;      // Guarded by m_mutex.
    bool m_handlerQueued = false;     // Guarded by m_mutex.
    uint64_t m_firedCount = 0;        // Guarded by m_mutex: the running call's count.
    bool m_cancelled = false;         // Guarded by m_mutex.
};

} // namespace platform::dispatch
