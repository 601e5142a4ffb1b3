// QXSpring: the response and damping ratio turned into the oscillator's coefficients.
#include "QXSpring.h"

#include <cmath>
#include <numbers>

#include "platform/QuartzCore/SpringAnimation.h"

namespace {
// Turns a response time and a damping ratio into spring coefficients, replacing unusable inputs
// first because the response is a divisor.
constexpr double kShortestResponse = 0.001;
}

QXSpring QXSpringMake(double response, double dampingRatio)
{
    if (!std::isfinite(response) || response < kShortestResponse)
        response = kShortestResponse;
    if (!std::isfinite(dampingRatio) || dampingRatio < 0)
        dampingRatio = 1;
    QXSpring spring;
    spring.mass = 1;
    // With a response of 0.5 and a ratio of 1, this is about 12.57, stiffness about 157.9 and
    // damping about 25.13, which is twice the angular frequency: critical damping.
    const double angular = 2 * std::numbers::pi / response;
    spring.stiffness = angular * angular * spring.mass;
    spring.damping = 4 * std::numbers::pi * dampingRatio * spring.mass / response;
    return spring;
}

double QXSpringSettlingDuration(const QXSpring& spring)
{
    return platform::quartz::SpringAnimation::settlingDuration(spring.stiffness, spring.damping, spring.mass, 0);
}
