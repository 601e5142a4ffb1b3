// QXMarkupSpringSampling: what the rotation and scale drivers share: a spring sampled ahead, frame by frame, and the
// frame rate their sweeps sample at.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXSpring.h"

class QXInfo;

namespace platform::appkit {
class View;
}

struct QXMarkupSpringRest {
    double velocity;   // At rest when |v| ≤ this ...
    double distance;   // ... and |x − target| < this.

    bool holds(double x, double v, double target) const
    {
        return std::abs(v) <= velocity && std::abs(x - target) < distance;
    }
};

// The motion of `spring` from `x` at velocity `v` towards `target`: `x`
// first, then one sample per frame of 1 / `rate` seconds, each frame
// integrated in four sub-steps; the frame that comes to rest is not kept,
// sampling stops once 5 × rate samples are held, and `target` comes last.
std::vector<CGFloat> QXMarkupSampleSpring(
    const QXSpring& spring, double x, double v, double target, double rate, QXMarkupSpringRest rest);
// One step of `dt` seconds of the spring, in place.
void QXMarkupStepSpring(const QXSpring& spring, double& x, double& v, double target, double dt);
// The view's screen's maximum frame rate when above 60, else (also without window or screen) 60.
double QXMarkupSweepFrameRate(const platform::appkit::View& view);
// Markup floats are single precision: the key's value as a float when present, else `fallback` as it is.
double QXMarkupInfoFloat(const QXInfo& info, std::string_view key, double fallback);
