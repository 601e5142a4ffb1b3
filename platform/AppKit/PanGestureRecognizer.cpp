// PanGestureRecognizer: the fingers down, the centre they make, and when the drag begins and ends.
#include "platform/AppKit/PanGestureRecognizer.h"

#include "platform/AppKit/View.h"

namespace platform::appkit {

bool PanGestureRecognizer::setValueForKey(long value, std::string_view key)
{
    // This check comes before the key is looked at, so a 0 or negative value is refused for the
    // base class's keys too and never reaches them.
    if (value < 1)
        return false;
    if (key == kMinimumNumberOfTouchesKey)
        m_minimumTouches = value;
    else if (key == kMaximumNumberOfTouchesKey)
        m_maximumTouches = value;
    else
        return GestureRecognizer::setValueForKey(value, key);
    return true;
}

std::optional<long> PanGestureRecognizer::valueForKey(std::string_view key) const
{
    if (key == kMinimumNumberOfTouchesKey)
        return m_minimumTouches;
    if (key == kMaximumNumberOfTouchesKey)
        return m_maximumTouches;
    return GestureRecognizer::valueForKey(key);
}

// Both points are converted and then subtracted, rather than converting the difference: an offset
// between window and view cancels out, while a scale or flip in the view's coordinates still shows
// in the result.
CGPoint PanGestureRecognizer::translationInView(const View* view) const
{
    if (!m_start)
        return CGPointZero;
    CGPoint from = *m_start;
    CGPoint to = m_location;
    if (view) {
        from = view->convertPointFromView(from, nullptr);
        to = view->convertPointFromView(to, nullptr);
    }
    return CGPointMake(to.x - from.x, to.y - from.y);
}

// Brings m_down up to date for the touches the mask lets through, then averages it. Fingers at
// (10, 20) and (30, 40) give the centre (20, 30).
void PanGestureRecognizer::follow(const TouchEvent& event, uint32_t phases)
{
    for (const auto& touch : event.touchesMatchingPhase(phases)) {
        if (touch.phase & kTouchPhaseTouching)
            m_down[touch.identity] = touch.locationInWindow;
        else
            m_down.erase(touch.identity);
    }
    // With no finger left the last centre stays readable, and the division below never sees a
    // count of 0.
    if (m_down.empty())
        return;
    CGPoint sum = CGPointZero;
    for (const auto& [identity, location] : m_down) {
        sum.x += location.x;
        sum.y += location.y;
    }
    const auto count = static_cast<CGFloat>(m_down.size());
    m_location = CGPointMake(sum.x / count, sum.y / count);
}

void PanGestureRecognizer::touchesBegan(const TouchEvent& event)
{
    follow(event, kTouchPhaseAny);
    // Once the gesture is past Possible, an added finger still counts towards the centre but
    // changes neither the state nor m_start.
    if (state() != GestureRecognizerState::Possible)
        return;
    const auto count = static_cast<long>(touchingCount());
    if (count > m_maximumTouches) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    // The drag is measured from where enough fingers first rested.
    if (count >= m_minimumTouches)
        m_start = m_location;
}

void PanGestureRecognizer::touchesMoved(const TouchEvent& event)
{
    // Must be read before follow() overwrites it. It also stands in as the start when enough
    // fingers are down but none was recorded, as when the minimum is lowered after they landed.
    const CGPoint before = m_location;
    // Touches lifted in the same event count when touchesEnded() hears them.
    follow(event, kTouchPhaseTouching);
    const auto count = static_cast<long>(touchingCount());
    if (state() == GestureRecognizerState::Possible) {
        if (count > m_maximumTouches) {
            setState(GestureRecognizerState::Failed);
            return;
        }
        if (count < m_minimumTouches)
            return;
        if (!m_start)
            m_start = before;
        // Only the centre counts: two fingers spreading from x 10 and 30 to 5 and 35 keep it at
        // 20, so nothing begins.
        if (m_location.x != m_start->x || m_location.y != m_start->y)
            setState(GestureRecognizerState::Began);
        return;
    }
    // Fingers resting while another lifts move nothing.
    if (m_location.x != before.x || m_location.y != before.y)
        setState(GestureRecognizerState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchEvent& event)
{
    follow(event, kTouchPhaseAny);
    const auto count = static_cast<long>(touchingCount());
    if (state() == GestureRecognizerState::Possible) {
        // Dropping the start when too few remain lets the next finger to land set a new one.
        if (count == 0)
            setState(GestureRecognizerState::Failed);
        else if (count < m_minimumTouches)
            m_start.reset();
        return;
    }
    // With a minimum of 2, going from three fingers to two carries on; going down to one ends it.
    if (count < m_minimumTouches)
        setState(GestureRecognizerState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchEvent& event)
{
    follow(event, kTouchPhaseAny);
    setState(state() == GestureRecognizerState::Possible ? GestureRecognizerState::Failed : GestureRecognizerState::Cancelled);
}

void PanGestureRecognizer::reset()
{
    // m_location and the two counts survive, so the last centre can still be read afterwards.
    m_down.clear();
    m_start.reset();
}

} // namespace platform::appkit
