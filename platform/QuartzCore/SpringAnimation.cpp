// platform::quartz::SpringAnimation: the damped oscillator in closed form, and its settling duration.
#include "platform/QuartzCore/SpringAnimation.h"

#include <cmath>

namespace platform::quartz {
namespace {

struct Oscillator {
    double omega;   // Undamped angular frequency.
    double zeta;    // Damping ratio.
    double velocity;
};

bool makeOscillator(double stiffness, double damping, double mass, double velocity, Oscillator& out)
{
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || !std::isfinite(mass) || !std::isfinite(velocity)
        || !(stiffness > 0) || !(mass > 0) || damping < 0)
        return false;
    out.omega = std::sqrt(stiffness / mass);
    out.zeta = damping / (2 * std::sqrt(stiffness * mass));
    out.velocity = velocity;
    return true;
}

// Distance e(t) with e(0) = 1 and e'(0) = −velocity.
double distance(const Oscillator& o, double t)
{
    const double decayRate = o.zeta * o.omega;
    const double slope = decayRate - o.velocity;
    if (o.zeta < 1) {
        const double damped = o.omega * std::sqrt(1 - o.zeta * o.zeta);
        return std::exp(-decayRate * t) * (std::cos(damped * t) + slope / damped * std::sin(damped * t));
    }
    if (o.zeta == 1)
        return std::exp(-o.omega * t) * (1 + (o.omega - o.velocity) * t);
    const double hyper = o.omega * std::sqrt(o.zeta * o.zeta - 1);
    return std::exp(-decayRate * t) * (std::cosh(hyper * t) + slope / hyper * std::sinh(hyper * t));
}

// The sign with which a spring of damping ratio 1 or more approaches its target in the end.
double finalSide(const Oscillator& o)
{
    if (o.zeta == 1)
        return o.omega - o.velocity >= 0 ? 1 : -1;
    const double hyper = o.omega * std::sqrt(o.zeta * o.zeta - 1);
    const double slow = -o.zeta * o.omega + hyper, fast = -o.zeta * o.omega - hyper;
    // e = A·e^(slow·t) + B·e^(fast·t), A + B = 1, slow·A + fast·B = −velocity.
    const double a = (-o.velocity - fast) / (slow - fast);
    return a >= 0 ? 1 : -1;
}

constexpr double kScanStep = 1e-4;
constexpr double kLongest = 60;

} // namespace

std::shared_ptr<SpringAnimation> SpringAnimation::animationWithKeyPath(std::string keyPath)
{
    return std::make_shared<SpringAnimation>(PassKey{}, std::move(keyPath));
}

std::shared_ptr<LayerAnimation> SpringAnimation::copy() const
{
    return std::shared_ptr<SpringAnimation>(new SpringAnimation(*this));
}

double SpringAnimation::springDistance(double seconds, double stiffness, double damping, double mass, double velocity)
{
    Oscillator o{};
    if (!makeOscillator(stiffness, damping, mass, velocity, o))
        return 0;
    return distance(o, seconds);
}

double SpringAnimation::settlingDuration(double stiffness, double damping, double mass, double velocity)
{
    Oscillator o{};
    if (!makeOscillator(stiffness, damping, mass, velocity, o))
        return 0;
    if (o.zeta < 1) {
        const double damped = o.omega * std::sqrt(1 - o.zeta * o.zeta);
        const double reach = std::hypot(1.0, (o.zeta * o.omega - o.velocity) / damped);
        // The envelope reach·e^(−ζωt) falls below the tolerance at this moment, in closed form.
        if (o.zeta == 0)
            return kLongest;
        const double t = std::log(reach / kSettleTolerance) / (o.zeta * o.omega);
        return std::min(std::max(t, 0.0), kLongest);
    }
    const double side = finalSide(o);
    double previous = distance(o, 0);
    for (double t = kScanStep; t < kLongest; t += kScanStep) {
        const double now = distance(o, t);
        // A step across the target is not settling: the spring may swing out on the far side.
        const bool shrinking = std::abs(now) <= std::abs(previous) && (now > 0) == (previous > 0);
        if (std::abs(now) < kSettleTolerance && shrinking && (now > 0) == (side > 0))
            return t;
        previous = now;
    }
    return kLongest;
}

double SpringAnimation::settlingDuration() const
{
    return settlingDuration(m_stiffness, m_damping, m_mass, m_initialVelocity);
}

double SpringAnimation::activeDuration() const
{
    if (duration() > 0)
        return duration();
    const double settling = settlingDuration();
    return settling > 0 ? settling : kDefaultDuration;
}

double SpringAnimation::progressAt(double seconds) const
{
    return 1 - springDistance(seconds, m_stiffness, m_damping, m_mass, m_initialVelocity);
}

} // namespace platform::quartz
