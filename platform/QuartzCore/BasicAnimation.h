// platform::quartz::BasicAnimation: a key path moved from one value to another along a timing function.
#pragma once

// A missing from value starts at what the layer presents; a missing to value
// is from plus by, or what the layer presents when by is missing too. Main
// queue only.

#include "platform/QuartzCore/LayerAnimation.h"

namespace platform::quartz {

class BasicAnimation : public PropertyAnimation {
    struct PassKey { };

public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);
    BasicAnimation(PassKey, std::string keyPath) : PropertyAnimation(std::move(keyPath)) { }
    std::shared_ptr<LayerAnimation> copy() const override;

    const std::optional<AnimationValue>& fromValue() const { return m_fromValue; }
    void setFromValue(std::optional<AnimationValue> value) { m_fromValue = std::move(value); }
    const std::optional<AnimationValue>& toValue() const { return m_toValue; }
    void setToValue(std::optional<AnimationValue> value) { m_toValue = std::move(value); }
    const std::optional<AnimationValue>& byValue() const { return m_byValue; }
    void setByValue(std::optional<AnimationValue> value) { m_byValue = std::move(value); }

protected:
    BasicAnimation(const BasicAnimation&) = default;
    explicit BasicAnimation(std::string keyPath) : PropertyAnimation(std::move(keyPath)) { }
    std::optional<AnimationValue> valueAt(double seconds, const AnimationValue& current) const override;
    // Progress at `seconds` in: 0 at the start, 1 at the end.
    virtual double progressAt(double seconds) const;

private:
    std::optional<AnimationValue> m_fromValue, m_toValue, m_byValue;
};

} // namespace platform::quartz
