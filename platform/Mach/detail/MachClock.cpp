// MachClock: deadlines of sends and receives, and the waits that honour them.
#include "platform/Mach/detail/MachClock.h"

#include <cerrno>
#include <ctime>

namespace platform::mach::detail {

namespace {

std::chrono::nanoseconds now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

Deadline deadlineAfter(Timeout timeout)
{
    if (!timeout)
        return std::nullopt;
    return now() + *timeout;
}

bool hasPassed(Deadline deadline)
{
    return deadline && now() >= *deadline;
}

bool waitOnce(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Deadline deadline)
{
    if (!deadline) {
        condition.wait(lock);
        return true;
    }
    if (hasPassed(deadline))
        return false;
    auto left = *deadline - now();
    condition.wait_for(lock, left);
    return !hasPassed(deadline);
}

} // namespace platform::mach::detail
