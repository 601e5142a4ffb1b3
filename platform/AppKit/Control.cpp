// platform::appkit::Control: the cell's tracking over the queued events.
#include "platform/AppKit/Control.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

bool Cell::trackMouse(const Event& event, CGRect rect, const View& view, bool untilMouseUp)
{
    ++m_trackCount;
    auto inside = [&](const Event& at) {
        return CGRectContainsPoint(rect, view.convertPointFromView(at.locationInWindow, nullptr));
    };
    (void)event;
    // Each event taken is one the queue no longer holds, so the loop ends.
    while (auto next = Application::shared().nextEventMatchingMask(kEventMaskLeftMouseUp | kEventMaskLeftMouseDragged, std::nullopt)) {
        if (next->type == EventType::LeftMouseUp)
            return inside(*next);
        if (!untilMouseUp && !inside(*next))
            return false;
    }
    return false;
}

} // namespace platform::appkit
