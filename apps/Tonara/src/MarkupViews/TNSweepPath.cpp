// TNSweepPath: values, slopes and remainders of a sampled path, with times and steps that cannot become indices refused.
#include "TNSweepPath.h"

#include <algorithm>
#include <cmath>

bool TNSweepPath::hasDuration() const
{
    return samples.size() >= 2 && std::isfinite(step) && step > 0 && std::isfinite(start);
}

double TNSweepPath::endTime() const
{
    if (!hasDuration())
        return start;
    return start + double(samples.size() - 1) * step;
}

CGFloat TNSweepPath::value(double time) const
{
    if (samples.empty())
        return 0;
    // Dividing by a step of 0 or NaN, or by a time that is not finite, would make an index of nothing.
    if (!hasDuration() || !std::isfinite(time))
        return samples.back();
    const double u = (time - start) / step;
    if (u <= 0)
        return samples.front();
    const double whole = std::floor(u);
    if (whole >= double(samples.size() - 1))
        return samples.back();
    const auto i = size_t(whole);
    return samples[i] + (samples[i + 1] - samples[i]) * (u - whole);
}

CGFloat TNSweepPath::slope(double time) const
{
    if (!hasDuration() || !std::isfinite(time) || time >= endTime())
        return 0;
    const double u = std::clamp(std::floor((time - start) / step), 0.0, double(samples.size() - 2));
    const auto i = size_t(u);
    return (samples[i + 1] - samples[i]) / step;
}

TNSweepPath TNSweepPath::resampled(double time) const
{
    if (!std::isfinite(time) || time <= start)
        return *this;
    const CGFloat last = samples.empty() ? 0 : samples.back();
    if (!hasDuration() || time >= endTime())
        return {time, step, {last}};
    TNSweepPath rest{time, step, {}};
    const double end = endTime();
    for (size_t i = 0;; ++i) {
        const double at = time + double(i) * step;
        if (at >= end)
            break;
        rest.samples.push_back(value(at));
    }
    rest.samples.push_back(last);
    return rest;
}
