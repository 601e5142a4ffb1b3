// TNQXWidthSpring: the spring every part of a popover width change moves on, its closed-form step response, and
// the width progress it gives at evenly spaced moments, for keyframes that follow the window.
#pragma once

// A response of 0.25 s (1.0 s while Shift alone of the four modifiers is
// held, the slow motion people use to watch a change) with a damping fraction
// of 0.9. Its duration is the settling duration of a spring animation on
// those values, which every animation of a width change lasts. Progress
// samples: 120 per second of that duration (at least 3), each the width
// progress (0 at a content width of 430, 1 at 696) of the window width the
// spring has reached. Any thread.
//
//     auto spring = TNQXWidthSpring::make(shiftAloneHeld);
//     auto samples = spring.progressSamples(430, 696);   // key times and values for a keyframe animation

#include <vector>

#include "QXSpring.h"

struct TNQXProgressSamples {
    std::vector<double> keyTimes;
    std::vector<double> progress;
    double duration = 0;
};

struct TNQXWidthSpring {
    static constexpr double kResponse = 0.25;
    static constexpr double kSlowResponse = 1.0;
    static constexpr double kDampingFraction = 0.9;
    static constexpr int kSamplesPerSecond = 120;

    QXSpring spring;
    // Seconds until settled.
    double duration = 0;

    static TNQXWidthSpring make(bool slow);
    TNQXProgressSamples progressSamples(double startWidth, double endWidth) const;
};

// How far (0 to 1, overshooting on the way) a spring of stiffness, damping, mass and initial velocity has come
// `seconds` after it set off; the response of a damped oscillator to a unit step.
double springStepResponse(double seconds, double stiffness, double damping, double mass, double velocity);

// The width progress of a content width on the transition's fixed scale: 0 at 430, 1 at 696, clamped.
double transitionWidthProgress(double width);
