// platform::appkit::ProgressIndicator: the value kept within its bounds.
#include "platform/AppKit/ProgressIndicator.h"

#include <algorithm>
#include <cmath>

namespace platform::appkit {

void ProgressIndicator::setRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    // Pulls the current value into the new bounds: 80 in 0 to 100 becomes 50 once the range is 0
    // to 50.
    setDoubleValue(m_value);
}

void ProgressIndicator::setDoubleValue(double value)
{
    // NaN or an infinity leaves the old value.
    if (std::isfinite(value))
        m_value = std::clamp(value, m_min, m_max);
}

} // namespace platform::appkit
