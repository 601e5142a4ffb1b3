// platform::appkit::Control: the cell's tracking over the queued events.
#include "platform/AppKit/Control.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

std::shared_ptr<View> Cell::controlView() const
{
    // A control is a view that also derives from Control.
    auto* view = dynamic_cast<View*>(m_control);
    return view ? view->weak_from_this().lock() : nullptr;
}

std::shared_ptr<AccessibilityObject> Cell::accessibilityObjectPointer()
{
    auto view = controlView();
    return view ? std::shared_ptr<AccessibilityObject>(view, this) : nullptr;
}

std::shared_ptr<AccessibilityObject> Cell::accessibilityParent() const
{
    if (auto parent = AccessibilityObject::accessibilityParent())
        return parent;
    return accessibilityUnignoredAncestor(controlView());
}

CGRect Cell::accessibilityFrame() const
{
    auto view = controlView();
    return view ? view->accessibilityFrame() : AccessibilityObject::accessibilityFrame();
}

bool Cell::trackMouse(const Event& event, CGRect rect, const View& view, bool untilMouseUp)
{
    ++m_trackCount;
    auto inside = [&](const Event& at) {
        return CGRectContainsPoint(rect, view.convertPointFromView(at.locationInWindow, nullptr));
    };
    (void)event;
    // Each event taken is one the queue no longer holds, so the loop ends.
    while (auto next = Application::shared().nextLeftMouseTrackingEvent()) {
        if (next->type == EventType::LeftMouseUp)
            return inside(*next);
        if (!untilMouseUp && !inside(*next))
            return false;
    }
    return false;
}

} // namespace platform::appkit
