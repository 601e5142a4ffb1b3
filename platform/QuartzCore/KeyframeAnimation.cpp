// platform::quartz::KeyframeAnimation: the value at a fraction of the duration, stepped or blended.
#include "platform/QuartzCore/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform::quartz {

// Turns a time in seconds into a value from the list. valueAt() settles on usable key times,
// converts the seconds to a fraction of the active duration, then picks one value or blends two
// neighbours. The key times are worked out afresh on each call, so values, times and mode can be
// set in any order. With no values there is no result.
std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string keyPath)
{
    return std::make_shared<KeyframeAnimation>(PassKey{}, std::move(keyPath));
}

std::shared_ptr<LayerAnimation> KeyframeAnimation::copy() const
{
    return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(*this));
}

// The given key times when they fit the values and ascend within 0…1, else even ones.
std::vector<double> KeyframeAnimation::usableKeyTimes() const
{
    const size_t count = m_values.size();
    const bool discrete = m_calculationMode == CalculationMode::Discrete;
    const bool fits = m_keyTimes.size() == count || (discrete && m_keyTimes.size() == count + 1);
    const bool ordered = std::is_sorted(m_keyTimes.begin(), m_keyTimes.end())
        && std::all_of(m_keyTimes.begin(), m_keyTimes.end(), [](double t) { return std::isfinite(t) && t >= 0 && t <= 1; });
    if (fits && ordered)
        return m_keyTimes;
    std::vector<double> even;
    const size_t stops = discrete ? count + 1 : count;
    // Three values get 0, 0.5, 1 when linear, and 0, 1/3, 2/3, 1 when discrete, where the extra
    // stop ends the last value.
    for (size_t i = 0; i < stops; ++i)
        even.push_back(stops > 1 ? double(i) / double(stops - 1) : 0.0);
    return even;
}

std::optional<AnimationValue> KeyframeAnimation::valueAt(double seconds, const AnimationValue&) const
{
    if (m_values.empty())
        return std::nullopt;
    const auto times = usableKeyTimes();
    const bool paced = m_calculationMode == CalculationMode::Linear && m_values.size() > 1
        && m_timingFunctions.size() == m_values.size() - 1;
    // A paced animation keeps the plain fraction here, because each segment's own function bends
    // it later; applying both would ease twice.
    const double fraction
        = paced ? std::clamp(seconds / activeDuration(), 0.0, 1.0) : timingFunction().value(seconds / activeDuration());
    if (m_calculationMode == CalculationMode::Discrete) {
        size_t shown = 0;
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (times[i] <= fraction)
                shown = i;
        }
        return m_values[shown];
    }
    if (m_values.size() == 1 || fraction <= times.front())
        return m_values.front();
    for (size_t i = 0; i + 1 < m_values.size(); ++i) {
        if (fraction < times[i + 1]) {
            const double span = times[i + 1] - times[i];
            // With times 0, 0.5, 1 a fraction of 0.75 lies in the second segment, at (0.75 - 0.5)
            // / 0.5 = 0.5. The span test keeps equal times from dividing by zero.
            double within = span > 0 ? (fraction - times[i]) / span : 1.0;
            if (paced)
                within = m_timingFunctions[i].value(within);
            return interpolate(m_values[i], m_values[i + 1], within);
        }
    }
    return m_values.back();
}

} // namespace platform::quartz
