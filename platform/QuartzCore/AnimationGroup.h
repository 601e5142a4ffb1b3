// platform::quartz::AnimationGroup: animations run together in the group's own time space.
#pragma once

// The members' begin times are in the group's time (0 at its start); what a
// member would show after the group's duration is cut off with the group,
// unless the group fills forwards. Main queue only.

#include <vector>

#include "platform/QuartzCore/LayerAnimation.h"

namespace platform::quartz {

class AnimationGroup : public LayerAnimation {
    struct PassKey { };

public:
    static std::shared_ptr<AnimationGroup> animation();
    explicit AnimationGroup(PassKey) { }
    std::shared_ptr<LayerAnimation> copy() const override;

    const std::vector<std::shared_ptr<LayerAnimation>>& animations() const { return m_animations; }
    void setAnimations(std::vector<std::shared_ptr<LayerAnimation>> animations);

    void apply(double outerTime, PresentedProperties& properties) const override;

private:
    AnimationGroup(const AnimationGroup&) = default;

    std::vector<std::shared_ptr<LayerAnimation>> m_animations;
};

} // namespace platform::quartz
