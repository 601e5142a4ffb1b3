// TNQXWidthSpring: the width change's spring, its step response and its progress samples.
#include "TNQXWidthSpring.h"

#include <algorithm>
#include <cmath>

#include "platform/QuartzCore/SpringAnimation.h"

// Turns the fixed response and damping constants into a spring and works out in closed form how
// far a spring has come at a given moment. A made spring carries its settling duration;
// progressSamples steps evenly through that duration from rest, turns each fraction into a width
// and maps it to progress through transitionWidthProgress. springStepResponse solves the motion
// for given values and an initial velocity, and keeps no state.
TNQXWidthSpring TNQXWidthSpring::make(bool slow)
{
    TNQXWidthSpring made;
    made.spring = QXSpringMake(slow ? kSlowResponse : kResponse, kDampingFraction);
    made.duration = platform::quartz::SpringAnimation::settlingDuration(made.spring.stiffness, made.spring.damping, made.spring.mass, 0);
    return made;
}

double springStepResponse(double seconds, double stiffness, double damping, double mass, double velocity)
{
    // Written as negations so that NaN also counts as arrived; this keeps zero out of the
    // divisions below.
    if (!(stiffness > 0) || !(mass > 0))
        return 1;
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double omega = std::sqrt(stiffness / mass);
    double x = 0;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        x = std::exp(-zeta * omega * seconds) * (std::cos(damped * seconds) + ((zeta * omega - velocity) / damped) * std::sin(damped * seconds));
    } else if (zeta > 1) {
        const double g = -zeta * omega, h = omega * std::sqrt(zeta * zeta - 1);
        // r weighs the two decaying terms so that x starts at 1 with slope -velocity.
        const double r = (-velocity - (g + h)) / ((g - h) - (g + h));
        x = std::exp((g + h) * seconds) * (1 - r) + std::exp((g - h) * seconds) * r;
    } else {
        x = ((omega - velocity) * seconds + 1) * std::exp(-omega * seconds);
    }
    // x is the distance still to go; it is 1 at zero seconds, so the response starts at 0.
    return 1 - x;
}

double transitionWidthProgress(double width)
{
    // A width of 563 gives 133 / 266 = 0.5.
    return std::clamp((width - 430) / 266, 0.0, 1.0);
}

TNQXProgressSamples TNQXWidthSpring::progressSamples(double startWidth, double endWidth) const
{
    TNQXProgressSamples samples;
    const double k = spring.stiffness, c = spring.damping, m = spring.mass;
    samples.duration = platform::quartz::SpringAnimation::settlingDuration(k, c, m, 0);
    // n counts intervals, and the loop adds one sample more: 0.5 s gives 60 intervals and 61
    // samples.
    int n = int(std::ceil(kSamplesPerSecond * samples.duration));
    if (n < 3)
        n = 2;
    const double omega = std::sqrt(k / m), zeta = c / (2 * std::sqrt(k * m));
    for (int i = 0; i <= n; ++i) {
        const double t = samples.duration * i / n;
        double x = 0;
        if (zeta < 1) {
            const double damped = omega * std::sqrt(1 - zeta * zeta);
            x = std::exp(-zeta * omega * t) * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
        } else {
            x = (1 + omega * t) * std::exp(-omega * t);
        }
        samples.keyTimes.push_back(double(i) / n);
        samples.progress.push_back(transitionWidthProgress(startWidth + (1 - x) * (endWidth - startWidth)));
    }
    return samples;
}
