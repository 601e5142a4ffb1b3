// TNAudioFeatureTimer: a one-shot countdown whose running state is observable.
#pragma once

#include "platform/Combine/Published.h"
#include "platform/Dispatch/Clock.h"

#include <memory>

namespace platform::dispatch {
class RunLoopTimer;
}

// A timed feature (a source's mute or boost for some seconds) runs while
// `active` is true. Only `active` announces changes, before each takes
// effect; remainingTime() and progress() are computed from the clock on each
// read, so a view that shows the countdown polls them. The end is a timer on
// the main run loop in the common modes that holds the countdown weakly.
// Main thread.
class TNAudioFeatureTimer : public std::enable_shared_from_this<TNAudioFeatureTimer> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNAudioFeatureTimer> create();
    explicit TNAudioFeatureTimer(PassKey) { }
    ~TNAudioFeatureTimer();
    TNAudioFeatureTimer(const TNAudioFeatureTimer&) = delete;
    TNAudioFeatureTimer& operator=(const TNAudioFeatureTimer&) = delete;

    // Starts the countdown, or starts it over: the pending end never fires.
    // `active` is announced as true even when it already was.
    void start(double seconds);
    // Ends the countdown now; announces only when it was active.
    void cancel();

    // `active.publisher()` sends the current value, then each new one.
    platform::combine::Published<bool> active{false};
    // Seconds left: 0 unless active, never below 0.
    double remainingTime() const;
    // The fraction elapsed, 0 to 1: 0 unless active with a positive duration.
    double progress() const;

private:
    double elapsedSeconds() const;

    double m_duration = 0;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_timer;
    // The distant past until the first start.
    platform::dispatch::TimePoint m_timerStartedWhen{};
};
