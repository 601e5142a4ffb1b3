// platform::quartz::KeyframeAnimation: a key path stepped or blended through a list of values at key times.
#pragma once

// Key times are fractions of the duration, ascending from 0 to 1. Linear:
// one key time per value, blending between neighbours. Discrete: value i
// shows from key time i until key time i + 1, so a discrete animation gives
// one more key time than values (the last, 1, ends the last value); given
// one per value, the last value shows from its key time to the end. Without
// usable key times the values share the duration evenly. Timing functions,
// one per segment between neighbouring values, pace each segment of a linear
// animation on their own (the animation's timing function then paces none);
// a list of another length is not used. Main queue only.

#include <vector>

#include "platform/QuartzCore/LayerAnimation.h"

namespace platform::quartz {

enum class CalculationMode { Linear, Discrete };

class KeyframeAnimation : public PropertyAnimation {
    struct PassKey { };

public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath);
    KeyframeAnimation(PassKey, std::string keyPath) : PropertyAnimation(std::move(keyPath)) { }
    std::shared_ptr<LayerAnimation> copy() const override;

    const std::vector<AnimationValue>& values() const { return m_values; }
    void setValues(std::vector<AnimationValue> values) { m_values = std::move(values); }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    void setKeyTimes(std::vector<double> keyTimes) { m_keyTimes = std::move(keyTimes); }
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }
    CalculationMode calculationMode() const { return m_calculationMode; }
    void setCalculationMode(CalculationMode mode) { m_calculationMode = mode; }

protected:
    KeyframeAnimation(const KeyframeAnimation&) = default;
    std::optional<AnimationValue> valueAt(double seconds, const AnimationValue& current) const override;

private:
    std::vector<double> usableKeyTimes() const;

    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
    CalculationMode m_calculationMode = CalculationMode::Linear;
};

} // namespace platform::quartz
