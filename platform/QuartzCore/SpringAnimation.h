// platform::quartz::SpringAnimation: a basic animation moved by a damped spring of stiffness, damping and mass.
#pragma once

// The spring starts at the from value with the initial velocity (in
// distances from → to per second) and oscillates about the to value; time
// is real seconds, not a share of the duration, so the duration only says
// how long the animation lasts (0: its settling duration).
//
// The settling rule, the one every spring here follows: a spring has
// settled from the moment its distance from the target stays below 1 % of
// the whole move (kSettleTolerance): for an under-damped spring, from the
// moment the decaying envelope of its swing falls below it; otherwise, from
// the moment the distance falls below it while already shrinking, on the
// side from which it approaches for good. Main queue only.

#include "platform/QuartzCore/BasicAnimation.h"

namespace platform::quartz {

class SpringAnimation : public BasicAnimation {
    struct PassKey { };

public:
    static constexpr double kSettleTolerance = 0.01;

    static std::shared_ptr<SpringAnimation> animationWithKeyPath(std::string keyPath);
    SpringAnimation(PassKey, std::string keyPath) : BasicAnimation(std::move(keyPath)) { }
    std::shared_ptr<LayerAnimation> copy() const override;

    double mass() const { return m_mass; }
    void setMass(double mass) { m_mass = mass; }
    double stiffness() const { return m_stiffness; }
    void setStiffness(double stiffness) { m_stiffness = stiffness; }
    double damping() const { return m_damping; }
    void setDamping(double damping) { m_damping = damping; }
    double initialVelocity() const { return m_initialVelocity; }
    void setInitialVelocity(double velocity) { m_initialVelocity = velocity; }

    // Seconds until settled by the rule above; 0 for a spring that cannot
    // move (mass or stiffness not positive, or a field not finite).
    double settlingDuration() const;
    double activeDuration() const override;

    // The remaining distance, as a share of the move, `seconds` in (1 at the start, 0 at the target).
    static double springDistance(double seconds, double stiffness, double damping, double mass, double velocity);
    static double settlingDuration(double stiffness, double damping, double mass, double velocity);

protected:
    SpringAnimation(const SpringAnimation&) = default;
    double progressAt(double seconds) const override;

private:
    double m_mass = 1;
    double m_stiffness = 100;
    double m_damping = 10;
    double m_initialVelocity = 0;
};

} // namespace platform::quartz
