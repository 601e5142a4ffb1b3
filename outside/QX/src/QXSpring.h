// QXSpring: a spring of stiffness, damping coefficient and mass, made from a response and a damping ratio.
#pragma once

// QXSpringMake(response, dampingRatio): a unit mass whose undamped period is
// `response` seconds, damped by the ratio (1: critically, no overshoot):
//
//     stiffness = (2π / response)² · mass,  damping = 4π · dampingRatio · mass / response,  mass = 1.
//
// Its settling follows the springs' one rule (platform::quartz::SpringAnimation),
// so a longer response settles later. A response that is not positive and
// finite is taken as 1 ms (a spring that arrives at once); a damping ratio
// that is negative or not finite as 1. Any thread.

struct QXSpring {
    double stiffness = 0;
    double damping = 0;
    double mass = 1;
    friend bool operator==(const QXSpring&, const QXSpring&) = default;
};

QXSpring QXSpringMake(double response, double dampingRatio);
// Seconds until the spring, set off from rest, has settled.
double QXSpringSettlingDuration(const QXSpring& spring);
