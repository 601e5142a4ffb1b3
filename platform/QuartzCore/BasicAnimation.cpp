// platform::quartz::BasicAnimation: from, to and by values resolved against the presented value.
#include "platform/QuartzCore/BasicAnimation.h"

namespace platform::quartz {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath)
{
    return std::make_shared<BasicAnimation>(PassKey{}, std::move(keyPath));
}

std::shared_ptr<LayerAnimation> BasicAnimation::copy() const
{
    // Plain new, since make_shared could not reach the protected copy constructor.
    return std::shared_ptr<BasicAnimation>(new BasicAnimation(*this));
}

double BasicAnimation::progressAt(double seconds) const
{
    // With an active duration of 2, 0.5 seconds in hands the timing function 0.25.
    return timingFunction().value(seconds / activeDuration());
}

std::optional<AnimationValue> BasicAnimation::valueAt(double seconds, const AnimationValue& current) const
{
    // When both are set, to wins over by. A by of 5 alone, on a presented 10, runs from 10 to 15;
    // from alone ends at the presented value.
    const AnimationValue from = m_fromValue.value_or(current);
    AnimationValue to = current;
    if (m_toValue)
        to = *m_toValue;
    else if (m_byValue)
        to = accumulate(from, *m_byValue);
    return interpolate(from, to, progressAt(seconds));
}

} // namespace platform::quartz
