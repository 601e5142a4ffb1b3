// ValueRamp: a value moved linearly from one number to another over a time window, in steps on a task.
#pragma once

// run() steps at once, then every 0.1 s on the Dispatch clock until the
// window ending at `until` (media time in seconds, mediaTime()) is over:
// before the window it steps `from`, inside it the linear share of the way,
// at and after its end `to`, and then it ends. The step closure may throw,
// which ends the run with its error; cancelling the task ends the sleep with
// CancellationError and no further step, currentValue keeping the last one.
// The ramp touches only its own fields; its user owns it and its task, and a
// newer ramp cancels the older one's task before it starts.
//
//     ramp.task = runTask([](ValueRamp* ramp, double until) -> Async<void> {
//         co_await ramp->run(until, [](double volume) { device.setVolume(volume); });
//     }, &ramp, ValueRamp::mediaTime() + ramp.duration);

#include <functional>
#include <optional>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"

class ValueRamp {
public:
    using Step = std::function<void(double)>;

    double from = 0;
    double to = 0;
    double duration = 0;      // Seconds.
    double callbackRate = 0;  // Seconds between steps; its user sets 0.1, which the run's own interval equals.
    double currentValue = 0;
    std::optional<platform::concurrency::Task<void>> task;

    // The clock the end time is given on: the Dispatch clock in seconds.
    static double mediaTime();

    platform::concurrency::Async<void> run(double until, Step step);

private:
    // The share of the window ending at `until` passed at media time `now`, 0 to 1.
    double progressAt(double now, double until) const;
};
