// sleep: suspends the current task for a while on the dispatch clock (the World's virtual clock under test).
#pragma once

//     co_await sleep(500ms);   // throws CancellationError when the task is or becomes cancelled
//     co_await sleepUntil(deadline);

#include <coroutine>
#include <memory>

#include "platform/Dispatch/Clock.h"

namespace platform::concurrency {

namespace detail {
struct SleepState;
}

class SleepAwaiter {
public:
    explicit SleepAwaiter(dispatch::TimePoint deadline) : m_deadline(deadline) { }
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    dispatch::TimePoint m_deadline;
    std::shared_ptr<detail::SleepState> m_state;
};

inline SleepAwaiter sleepUntil(dispatch::TimePoint deadline)
{
    return SleepAwaiter(deadline);
}
inline SleepAwaiter sleep(dispatch::Duration duration)
{
    return SleepAwaiter(dispatch::MonotonicClock::now() + duration);
}

} // namespace platform::concurrency
