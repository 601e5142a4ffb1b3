// platform::quartz::Animation: Bézier curves solved for time, and damped springs moving and settling as SpringAnimation's do.
#include "platform/QuartzCore/Animation.h"

#include "platform/Dispatch/Seconds.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::quartz {
namespace {

using Seconds = std::chrono::duration<double>;

double seconds(dispatch::Duration duration)
{
    return std::chrono::duration_cast<Seconds>(duration).count();
}

// One coordinate of a cubic Bézier from 0 to 1 with inner control values a and b.
double bezier(double t, double a, double b)
{
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

static_assert(Animation::kSpringSettleTolerance == SpringAnimation::kSettleTolerance);

} // namespace

Animation Animation::timingCurve(double x1, double y1, double x2, double y2, dispatch::Duration duration)
{
    Animation animation;
    animation.m_kind = Kind::Curve;
    // Control x values outside 0…1 would make time run backwards along the curve.
    animation.m_x1 = std::clamp(x1, 0.0, 1.0);
    animation.m_y1 = y1;
    animation.m_x2 = std::clamp(x2, 0.0, 1.0);
    animation.m_y2 = y2;
    animation.m_duration = std::max(duration, dispatch::Duration(0));
    return animation;
}

Animation Animation::linear(dispatch::Duration duration)
{
    return timingCurve(0, 0, 1, 1, duration);
}

Animation Animation::easeInOut(dispatch::Duration duration)
{
    return timingCurve(0.42, 0, 0.58, 1, duration);
}

Animation Animation::spring(double response, double dampingFraction, double /*blendDuration*/)
{
    Animation animation;
    animation.m_kind = Kind::Spring;
    // A response of zero (or less) would be an infinitely stiff spring: it arrives at once.
    animation.m_response = std::isfinite(response) ? std::max(response, 0.0) : 0.0;
    animation.m_dampingFraction = std::isfinite(dampingFraction) && dampingFraction > 0 ? dampingFraction : 1.0;
    if (animation.m_response == 0)
        return animation;
    // One settling rule for every spring: this one is a unit mass on a spring of ω² stiffness, damped by 2ζω.
    const double omega = 2 * std::numbers::pi / animation.m_response;
    const double zeta = animation.m_dampingFraction;
    const double t = SpringAnimation::settlingDuration(omega * omega, 2 * zeta * omega, 1, 0);
    animation.m_duration = dispatch::durationFromSeconds(t);
    return animation;
}

Animation Animation::delay(dispatch::Duration delay) const
{
    Animation delayed = *this;
    delayed.m_delay = std::max(delay, dispatch::Duration(0));
    return delayed;
}

dispatch::Duration Animation::logicallyCompleteAfter() const
{
    return m_delay + m_duration;
}

double Animation::progress(dispatch::Duration elapsed) const
{
    if (elapsed < m_delay)
        return 0.0;
    const dispatch::Duration running = elapsed - m_delay;
    if (running >= m_duration)
        return 1.0;
    if (m_kind == Kind::Curve)
        return curveProgress(seconds(running) / seconds(m_duration));
    return springProgress(seconds(running));
}

double Animation::curveProgress(double fraction) const
{
    if (fraction <= 0)
        return 0;
    // x(t) is monotonic for control x values in 0…1, so bisection finds t.
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(mid, m_x1, m_x2) < fraction)
            low = mid;
        else
            high = mid;
    }
    return bezier((low + high) / 2, m_y1, m_y2);
}

double Animation::springProgress(double t) const
{
    const double omega = 2 * std::numbers::pi / m_response;
    return 1 - SpringAnimation::springDistance(t, omega * omega, 2 * m_dampingFraction * omega, 1, 0);
}

} // namespace platform::quartz
