// platform::quartz::Animation: how an animated value moves from where it is to its target: a timing curve or a spring, after a delay.
#pragma once

// An animation is a value: it says how far along (0 at the start, 1 at the
// target) a change is a given time after it began, and when the change counts
// as logically complete, the moment its completion is due. A curve is done
// after its duration. A spring has no end of its own; it counts as done once
// it stays within kSpringSettleTolerance of its target (1 % of the distance),
// which is also where it is snapped to the target. Any thread.
//
//     auto fadeIn = Animation::timingCurve(0.3, 0, 0.3, 1, 550ms);
//     auto fadeOut = Animation::spring(0.5, 1.0, 0.0).delay(30ms);
//     double progress = fadeOut.progress(200ms);

#include <chrono>

#include "platform/Dispatch/Clock.h"

namespace platform::quartz {

class Animation {
public:
    static constexpr double kSpringSettleTolerance = 0.01;

    // A cubic Bézier curve from (0, 0) to (1, 1) through the two control points, over `duration`.
    static Animation timingCurve(double x1, double y1, double x2, double y2, dispatch::Duration duration);
    static Animation linear(dispatch::Duration duration);
    static Animation easeInOut(dispatch::Duration duration);
    // A spring that takes `response` seconds per undamped oscillation; a
    // damping fraction of 1 is critically damped (no overshoot). The blend
    // duration only matters for retargeting a running spring, which this
    // model starts afresh from the presented value.
    static Animation spring(double response, double dampingFraction, double blendDuration);

    // The same animation, starting `delay` after it is begun.
    Animation delay(dispatch::Duration delay) const;

    // Progress `elapsed` after the animation was begun (the delay included):
    // 0 until the delay has passed, 1 once logically complete.
    double progress(dispatch::Duration elapsed) const;
    // From the beginning, the delay included.
    dispatch::Duration logicallyCompleteAfter() const;

    dispatch::Duration startDelay() const { return m_delay; }

private:
    enum class Kind { Curve, Spring };
    Animation() = default;
    double curveProgress(double fraction) const;
    double springProgress(double seconds) const;

    Kind m_kind = Kind::Curve;
    dispatch::Duration m_duration{0};   // Curves; for springs, the settling time.
    dispatch::Duration m_delay{0};
    double m_x1 = 0, m_y1 = 0, m_x2 = 1, m_y2 = 1;
    double m_response = 0, m_dampingFraction = 1;
};

} // namespace platform::quartz
