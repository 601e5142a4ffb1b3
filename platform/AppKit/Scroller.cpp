// platform::appkit::Scroller: the system's preferred style and the knob's clamped values.
#include "platform/AppKit/Scroller.h"

#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::appkit {
namespace {

std::atomic<ScrollerStyle> s_preferred {ScrollerStyle::Overlay};

// NaN and both infinities become 0, so positive infinity does not end at 1. The finite test comes
// first because clamp() would let NaN through.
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
    // exchange() stores the new style and returns the old in one step, so setting the same style
    // again posts nothing, and observers already read the new one.
    if (s_preferred.exchange(style) != style)
        observation::NotificationCenter::defaultCenter().post(kPreferredScrollerStyleDidChangeNotification, nullptr);
}

void Scroller::setDoubleValue(double value)
{
    m_value = unit(value);
}

void Scroller::setKnobProportion(double proportion)
{
    m_proportion = unit(proportion);
}

CGRect Scroller::rectForPart(ScrollerPart part) const
{
    const CGRect slot = bounds();
    const bool vertical = isVertical();
    const CGFloat length = vertical ? slot.size.height : slot.size.width;
    // The outer min() wins over the minimum length: in a slot shorter than 18 the knob fills it
    // and travel is 0, never negative.
    const CGFloat knob = std::min(length, std::max<CGFloat>(kMinimumKnobLength, length * m_proportion));
    const CGFloat travel = length - knob;
    // Measured from the top of a vertical scroller, which in unflipped bounds is the far end.
    CGFloat start = travel * m_value;
    // An unflipped 15 by 100 scroller with proportion 0.1 and value 0.25 has a knob of 18 and
    // travel of 82. Its start of 20.5 from the top becomes 61.5 from the bottom.
    if (vertical && !isFlipped())
        start = travel - start;
    auto along = [&](CGFloat from, CGFloat extent) {
        return vertical ? CGRectMake(slot.origin.x, slot.origin.y + from, slot.size.width, extent)
                        : CGRectMake(slot.origin.x + from, slot.origin.y, extent, slot.size.height);
    };
    // The decrement page lies towards the document's start, which is the high-y side of an
    // unflipped vertical scroller. In the example above it runs from 79.5 to 100, and the
    // increment page from 0 to 61.5.
    const bool startIsDecrement = !vertical || isFlipped();
    switch (part) {
    case ScrollerPart::KnobSlot:
        return slot;
    case ScrollerPart::Knob:
        return along(start, knob);
    case ScrollerPart::DecrementPage:
        return startIsDecrement ? along(0, start) : along(start + knob, length - start - knob);
    case ScrollerPart::IncrementPage:
        return startIsDecrement ? along(start + knob, length - start - knob) : along(0, start);
    case ScrollerPart::NoPart:
        break;
    }
    return CGRectZero;
}

} // namespace platform::appkit
