// platform::appkit::Stepper: the bounds, the step with or without wrapping, and the held click's repeats.
#include "platform/AppKit/Stepper.h"

#include <algorithm>

#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Event.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

namespace platform::appkit {

void Stepper::setMinValue(double value)
{
    m_minValue = value;
    m_value = std::max(m_value, m_minValue);
}

void Stepper::setMaxValue(double value)
{
    m_maxValue = value;
    m_value = std::min(m_value, m_maxValue);
}

void Stepper::setDoubleValue(double value)
{
    m_value = std::clamp(value, m_minValue, std::max(m_minValue, m_maxValue));
}

void Stepper::step(bool up)
{
    double next = m_value + (up ? m_increment : -m_increment);
    if (m_valueWraps && next > m_maxValue)
        next = m_minValue;
    else if (m_valueWraps && next < m_minValue)
        next = m_maxValue;
    setDoubleValue(next);
    if (!m_action.empty())
        (void)sendAction(m_action, target(), MenuItem {});
}

void Stepper::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    const CGRect bounds = this->bounds();
    const bool upperHalf = point.y >= CGRectGetMidY(bounds);
    const bool up = isFlipped() ? !upperHalf : upperHalf;
    ++m_tracking;
    step(up);
    if (m_autorepeat)
        repeatWhileHeld(up, kFirstRepeatDelay);
}

void Stepper::repeatWhileHeld(bool up, double delay)
{
    std::weak_ptr<Stepper> weak = std::static_pointer_cast<Stepper>(shared_from_this());
    const uint64_t tracking = m_tracking;
    dispatch::Queue::main()->after(dispatch::durationFromSeconds(delay), [weak, tracking, up] {
        auto self = weak.lock();
        if (!self || self->m_tracking != tracking || (Event::pressedMouseButtons() & 1) == 0)
            return;
        self->step(up);
        self->repeatWhileHeld(up, kRepeatInterval);
    });
}

} // namespace platform::appkit
