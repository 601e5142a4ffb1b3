// platform::quartz::AnimatedValue: presented values along a running animation, and its timed completion.
#include "platform/QuartzCore/AnimatedValue.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"

namespace platform::quartz {

double AnimatedValue::presentationValue() const
{
    return presentationValueAt(dispatch::MonotonicClock::now());
}

double AnimatedValue::presentationValueAt(dispatch::TimePoint when) const
{
    if (!m_animation)
        return m_target;
    // A moment before the start counts as zero elapsed time, so progress is not asked for a
    // negative duration.
    const double progress = m_animation->progress(std::max(when - m_began, dispatch::Duration(0)));
    // Going from 0 to 10, a progress of 0.25 presents 2.5.
    return m_from + (m_target - m_from) * progress;
}

bool AnimatedValue::isAnimating() const
{
    return m_animation && dispatch::MonotonicClock::now() - m_began < m_animation->logicallyCompleteAfter();
}

void AnimatedValue::set(double target)
{
    m_animation.reset();
    m_target = target;
    m_from = target;
}

void AnimatedValue::animate(double target, const Animation& animation, std::function<void()> completion)
{
    // Must come first, as it is computed from the target, animation and start time replaced below.
    // Interrupted at 2.5 on the way to 10, the new animation starts at 2.5.
    m_from = presentationValue();
    m_target = target;
    m_animation = animation;
    m_began = dispatch::MonotonicClock::now();
    if (completion)
        dispatch::Queue::main()->after(animation.logicallyCompleteAfter(), std::move(completion));
}

} // namespace platform::quartz
