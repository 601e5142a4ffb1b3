// QXScroller: knob tracking and paging.
#include "QXScroller.h"

#include <algorithm>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ScrollView.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::ScrollerPart;

// Turns presses on a scroll bar into scrolling. A press on the knob runs a nested event loop that
// follows the pointer until release, while one elsewhere in the slot moves by a page. Both paths
// work out a target value and pass it to scrollToValue(), which clamps it and moves the clip view.
void QXScroller::mouseDown(const Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    if (CGRectContainsPoint(rectForPart(ScrollerPart::Knob), point)) {
        trackKnob(event);
        return;
    }
    if (!CGRectContainsPoint(rectForPart(ScrollerPart::KnobSlot), point))
        return;
    // Overshoot needs no check here, as scrollToValue() clamps: with a proportion of 0.25, a press
    // goes from 0.9 to 1, not 1.15.
    const double page = std::max(0.0, knobProportion());
    const bool increment = CGRectContainsPoint(rectForPart(ScrollerPart::IncrementPage), point);
    scrollToValue(doubleValue() + (increment ? page : -page));
}

void QXScroller::trackKnob(const Event& event)
{
    const bool vertical = isVertical();
    const CGRect slot = rectForPart(ScrollerPart::KnobSlot);
    const CGRect knob = rectForPart(ScrollerPart::Knob);
    const CGFloat travel = vertical ? slot.size.height - knob.size.height : slot.size.width - knob.size.width;
    const CGPoint start = convertPointFromView(event.locationInWindow, nullptr);
    // Fixed for the whole drag, because doubleValue() changes as the view scrolls; adding the full
    // travel to the current value would count earlier movement twice.
    const double startValue = doubleValue();
    auto& application = platform::appkit::Application::shared();
    const auto mask = platform::appkit::kEventMaskLeftMouseUp | platform::appkit::eventMaskFromType(EventType::LeftMouseDragged);
    while (auto next = application.nextEventMatchingMask(mask, kTrackingTimeout)) {
        if (next->type == EventType::LeftMouseUp)
            break;
        // A knob that fills its slot has no travel to divide by, but the loop still consumes drags
        // until the release.
        if (travel <= 0)
            continue;
        const CGPoint point = convertPointFromView(next->locationInWindow, nullptr);
        CGFloat moved = vertical ? point.y - start.y : point.x - start.x;
        // The value grows downwards, against the y of unflipped bounds.
        if (vertical && !isFlipped())
            moved = -moved;
        // With a slot of 200 and a knob of 50, travel is 150, so 30 points from a value of 0.2
        // give 0.4.
        scrollToValue(startValue + moved / travel);
    }
}

void QXScroller::scrollToValue(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    auto scroll = std::dynamic_pointer_cast<platform::appkit::ScrollView>(superview());
    auto document = scroll ? scroll->documentView() : nullptr;
    if (!document) {
        setDoubleValue(value);
        return;
    }
    const auto& clip = scroll->contentView();
    const CGRect visible = clip->bounds();
    const CGRect area = document->frame();
    // Only the bar's own axis is replaced, so the other keeps its scroll position. For a document
    // 1000 high at 0 with 200 visible, value 0.25 gives y 200 when flipped and 600 when not.
    CGPoint origin = visible.origin;
    // A vertical value counts from the document's top, which an unflipped clip has at its far end.
    if (isVertical())
        origin.y = area.origin.y + (area.size.height - visible.size.height) * (clip->isFlipped() ? value : 1 - value);
    else
        origin.x = area.origin.x + (area.size.width - visible.size.width) * value;
    clip->scrollToPoint(origin);
    scroll->reflectScrolledClipView();
}
