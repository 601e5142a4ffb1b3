// TNSweepPath: a motion sampled ahead of time, one value per display frame from a start on the media clock.
#pragma once

// Sample i belongs to the media time start + i × step; the path ends at
// start + (count − 1) × step. A path with fewer than two samples has no
// duration, and so has one whose step is not positive and finite or whose
// start is not finite: such a path stands at its end, its last sample.
// Value type, any thread.
//
//     TNSweepPath path{CACurrentMediaTime(), 1.0 / 120, samples};
//     CGFloat shown = path.value(CACurrentMediaTime());

#include <vector>

#include "platform/Foundation/Geometry.h"

struct TNSweepPath {
    double start = 0;
    double step = 0;
    std::vector<CGFloat> samples;

    bool hasDuration() const;
    double endTime() const;

    // Before the start the first sample, after the end the last, between
    // them the samples blended linearly; one sample is that sample, none 0.
    // A time that is not finite, on a path without duration: the last sample.
    CGFloat value(double time) const;
    // Per second, between the samples around `time`; 0 at or after the end,
    // and on a path without duration.
    CGFloat slope(double time) const;
    // The rest of the path from the later `time`, with the same step: the
    // path itself when `time` is not after the start (or not finite); the
    // last sample alone from `time` once the path has ended or has no duration.
    TNSweepPath resampled(double time) const;

    friend bool operator==(const TNSweepPath&, const TNSweepPath&) = default;
};
