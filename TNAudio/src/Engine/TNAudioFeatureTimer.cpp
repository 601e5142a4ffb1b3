// TNAudioFeatureTimer: a one-shot countdown whose running state is observable.
#include "TNAudioFeatureTimer.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Seconds.h"

#include <algorithm>
#include <chrono>

using platform::dispatch::MonotonicClock;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;
using platform::dispatch::durationFromSeconds;

// Runs a restartable countdown from a start time, a length and one run-loop timer. start() records
// the first two, sets `active` and schedules the end; the timer or cancel() clears `active`. The
// readings come from the clock while `active` is true.
std::shared_ptr<TNAudioFeatureTimer> TNAudioFeatureTimer::create()
{
    return std::make_shared<TNAudioFeatureTimer>(PassKey());
}

TNAudioFeatureTimer::~TNAudioFeatureTimer() = default;

void TNAudioFeatureTimer::start(double seconds)
{
    if (m_timer)
        m_timer->invalidate();
    m_timerStartedWhen = MonotonicClock::now();
    m_duration = seconds;
    active.set(true);
    // A non-positive period ends at the loop's first chance.
    const auto interval = durationFromSeconds(std::max(seconds, 0.0));
    // The weak capture lets the countdown be destroyed while its timer is pending; the timer then
    // only invalidates itself.
    m_timer = RunLoopTimer::create(m_timerStartedWhen + interval, platform::dispatch::Duration::zero(),
        [weak = weak_from_this()](RunLoopTimer& fired) {
            if (auto self = weak.lock())
                self->active.set(false);
            fired.invalidate();
        });
    RunLoop::main().addTimer(m_timer, RunLoop::kCommonModes);
}

void TNAudioFeatureTimer::cancel()
{
    if (active.get())
        active.set(false);
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

double TNAudioFeatureTimer::elapsedSeconds() const
{
    return std::chrono::duration<double>(MonotonicClock::now() - m_timerStartedWhen).count();
}

double TNAudioFeatureTimer::remainingTime() const
{
    if (!active.get())
        return 0;
    // 12 s into a 30 s countdown this gives 18. If the main loop is late in firing, it stays at 0
    // while `active` is still true.
    return std::max(m_duration - elapsedSeconds(), 0.0);
}

double TNAudioFeatureTimer::progress() const
{
    // This form also turns away a NaN duration, and zero never reaches the division.
    if (!active.get() || !(m_duration > 0))
        return 0;
    return std::clamp(elapsedSeconds() / m_duration, 0.0, 1.0);
}
