// platform::quartz::AnimatedValue: a number that jumps or animates to its target, presented along the way.
#pragma once

// The model value is the target, at once; the presented value follows the
// running animation on the Dispatch clock, starting from what was presented
// when the animation began, so a change in mid-flight carries on smoothly.
// An animation's completion is a timed completion: it is posted to the main
// queue for the moment the animation is logically complete, and it runs then
// even when a later change took over (owners that care compare a generation
// of their own). Main queue only.
//
//     AnimatedValue opacity(0);
//     opacity.animate(1, Animation::easeInOut(300ms), [weak] { ... });
//     double shown = opacity.presentationValue();

#include <functional>
#include <optional>

#include "platform/Dispatch/Clock.h"
#include "platform/QuartzCore/Animation.h"

namespace platform::quartz {

class AnimatedValue {
public:
    explicit AnimatedValue(double value) : m_target(value), m_from(value) { }

    double value() const { return m_target; }
    double presentationValue() const;
    // As presented at `when` (an earlier moment sees the animation begun now as not yet begun).
    double presentationValueAt(dispatch::TimePoint when) const;
    bool isAnimating() const;

    // Jumps: the presented value is the target at once.
    void set(double target);
    // `completion`, when given, runs on the main queue once the animation is logically complete.
    void animate(double target, const Animation& animation, std::function<void()> completion = {});

private:
    double m_target;
    double m_from;
    std::optional<Animation> m_animation;
    dispatch::TimePoint m_began{};
};

} // namespace platform::quartz
