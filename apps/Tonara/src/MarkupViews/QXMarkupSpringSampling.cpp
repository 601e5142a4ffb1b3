// QXMarkupSpringSampling: the sub-stepped sampling, the frame rate and the single-precision reads.
#include "QXMarkupSpringSampling.h"

#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXInfo.h"

// Velocity moves first and the position then uses the new velocity. This semi-implicit order keeps
// a lightly damped spring from gaining energy, as it could if `x` were advanced with the old
// velocity.
void QXMarkupStepSpring(const QXSpring& spring, double& x, double& v, double target, double dt)
{
    v += (-spring.stiffness * (x - target) - spring.damping * v) / spring.mass * dt;
    x += v * dt;
}

std::vector<CGFloat> QXMarkupSampleSpring(
    const QXSpring& spring, double x, double v, double target, double rate, QXMarkupSpringRest rest)
{
    std::vector<CGFloat> samples {x};
    const double frame = 1 / rate;
    // Five seconds of frames: 300 samples at 60 frames per second, the start included, so with the
    // closing target at most 301.
    const size_t cap = size_t(std::lround(5 * rate));
    while (samples.size() < cap) {
        for (int sub = 0; sub < 4; ++sub)
            QXMarkupStepSpring(spring, x, v, target, frame / 4);
        // Tested before the push, so the exact target stands in for the resting frame.
        if (rest.holds(x, v, target))
            break;
        samples.push_back(x);
    }
    samples.push_back(target);
    return samples;
}

double QXMarkupSweepFrameRate(const platform::appkit::View& view)
{
    auto window = view.window();
    auto screen = window ? window->screen() : nullptr;
    if (screen && screen->maximumFramesPerSecond() > 60)
        return screen->maximumFramesPerSecond();
    return 60;
}

double QXMarkupInfoFloat(const QXInfo& info, std::string_view key, double fallback)
{
    if (!info.hasKey(key))
        return fallback;
    // The narrowing shows: 0.9 reads back as about 0.89999998.
    return float(info.floatForKey(key, fallback));
}
