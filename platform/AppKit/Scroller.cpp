// platform::appkit::Scroller: the system's preferred style and the knob's clamped values.
#include "platform/AppKit/Scroller.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::appkit {
namespace {

std::atomic<ScrollerStyle> s_preferred {ScrollerStyle::Overlay};

double unit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

ScrollerStyle Scroller::preferredScrollerStyle()
{
    return s_preferred.load();
}

void Scroller::setPreferredScrollerStyle(ScrollerStyle style)
{
    s_preferred.store(style);
}

void Scroller::setDoubleValue(double value)
{
    m_value = unit(value);
}

void Scroller::setKnobProportion(double proportion)
{
    m_proportion = unit(proportion);
}

} // namespace platform::appkit
