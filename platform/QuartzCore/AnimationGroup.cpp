// platform::quartz::AnimationGroup: members applied at the group's active time.
#include "platform/QuartzCore/AnimationGroup.h"

namespace platform::quartz {

std::shared_ptr<AnimationGroup> AnimationGroup::animation()
{
    return std::make_shared<AnimationGroup>(PassKey{});
}

std::shared_ptr<LayerAnimation> AnimationGroup::copy() const
{
    auto copied = std::shared_ptr<AnimationGroup>(new AnimationGroup(*this));
    copied->setAnimations(m_animations);
    return copied;
}

void AnimationGroup::setAnimations(std::vector<std::shared_ptr<LayerAnimation>> animations)
{
    // Copies, as a layer copies what it is given: the caller's objects stay the caller's.
    m_animations.clear();
    for (const auto& member : animations) {
        if (member)
            m_animations.push_back(member->copy());
    }
}

void AnimationGroup::apply(double outerTime, PresentedProperties& properties) const
{
    const auto active = activeTime(outerTime);
    if (!active)
        return;
    for (const auto& member : m_animations)
        member->apply(*active, properties);
}

} // namespace platform::quartz
