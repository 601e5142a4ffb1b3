// ValueRamp: the share of the window passed, stepped every 0.1 s.
#include "ValueRamp.h"

#include <algorithm>
#include <chrono>

#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Clock.h"

namespace {
constexpr std::chrono::nanoseconds kStepInterval{100'000'000};
}

double ValueRamp::mediaTime()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

double ValueRamp::progressAt(double now, double until) const
{
    // Before the window the share left exceeds 1, and the progress is 0.
    const double left = (until - now) / duration;
    return left >= 0 ? 1 - std::min(left, 1.0) : 1;
}

platform::concurrency::Async<void> ValueRamp::run(double until, Step step)
{
    while (true) {
        const double progress = progressAt(mediaTime(), until);
        const double value = (to - from) * progress + from;
        currentValue = value;
        step(value);
        if (progress >= 1)
            co_return;
        co_await platform::concurrency::sleep(kStepInterval);
    }
}
