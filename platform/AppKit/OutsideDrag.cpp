// platform::appkit::OutsideDrag: the destination found under the pointer and its dragging messages, through View's slots.
#include "platform/AppKit/OutsideDrag.h"

#include <algorithm>

#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

OutsideDrag::OutsideDrag(std::shared_ptr<Window> window, std::shared_ptr<Pasteboard> pasteboard, DragOperation sourceMask)
    : m_window(std::move(window))
    , m_pasteboard(std::move(pasteboard))
    , m_sourceMask(sourceMask)
{
}

DraggingInfo OutsideDrag::info() const
{
    return DraggingInfo{m_location, m_pasteboard, m_sourceMask, m_window};
}

// Starts at the view the hit test finds and climbs through its superviews; one shared type is
// enough. The operations the source allows play no part here: they reach the view through
// DraggingInfo.
std::shared_ptr<View> OutsideDrag::destinationAt(CGPoint windowPoint) const
{
    const auto& content = m_window ? m_window->contentView() : nullptr;
    if (!content || !m_pasteboard)
        return nullptr;
    const std::vector<std::string> offered = m_pasteboard->types();
    for (auto view = View::hitTestHook()(*content, windowPoint); view; view = view->superview()) {
        const auto& registered = view->registeredDraggedTypes();
        const bool takes = std::any_of(registered.begin(), registered.end(),
            [&](const std::string& type) { return std::find(offered.begin(), offered.end(), type) != offered.end(); });
        if (takes)
            return view;
    }
    return nullptr;
}

// The answer is kept in m_lastOperation, because rest() may repeat it and drop() is decided by it.
// A destination that is gone resets it to no operation.
DragOperation OutsideDrag::update(bool entered)
{
    auto destination = m_destination.lock();
    if (!destination) {
        m_lastOperation = kDragOperationNone;
        return m_lastOperation;
    }
    const DraggingInfo sender = info();
    auto& slot = entered ? View::draggingEnteredHook() : View::draggingUpdatedHook();
    m_lastOperation = slot.isMissing() ? kDragOperationNone : slot(*destination, sender);
    return m_lastOperation;
}

DragOperation OutsideDrag::moveTo(CGPoint screenPoint)
{
    if (!m_window)
        return kDragOperationNone;
    m_location = m_window->convertPointFromScreen(screenPoint);
    const CGRect frame = m_window->frame();
    // The frame is tested with the screen point, while the hit test takes the point converted to
    // the window.
    const bool inside = m_window->isVisible() && CGRectContainsPoint(frame, screenPoint);
    auto next = inside ? destinationAt(m_location) : nullptr;
    auto current = m_destination.lock();
    // Also true when there is no destination before or after; update() then answers no operation
    // without sending anything.
    if (next == current)
        return update(false);
    // The old destination hears its exit while it is still m_destination, and before the new one
    // hears the drag enter.
    if (current && !View::draggingExitedHook().isMissing()) {
        const DraggingInfo sender = info();
        View::draggingExitedHook()(*current, &sender);
    }
    m_destination = next;
    return update(true);
}

DragOperation OutsideDrag::rest()
{
    auto destination = m_destination.lock();
    if (!destination)
        return kDragOperationNone;
    auto& wants = View::wantsPeriodicDraggingUpdatesHook();
    // A missing slot counts as wanting updates. A view that declines keeps its last answer, and
    // nothing else is sent to it.
    if (!wants.isMissing() && !wants(*destination))
        return m_lastOperation;
    return update(false);
}

void OutsideDrag::leave()
{
    auto current = m_destination.lock();
    // Forgotten before the message goes out, so a handler that asks destination() finds none, and
    // a second leave() sends nothing.
    m_destination.reset();
    m_lastOperation = kDragOperationNone;
    if (current && !View::draggingExitedHook().isMissing()) {
        const DraggingInfo sender = info();
        View::draggingExitedHook()(*current, &sender);
    }
}

bool OutsideDrag::drop()
{
    auto destination = m_destination.lock();
    // Reset on every path, so a second drop() without another moveTo() is refused.
    m_destination.reset();
    if (!destination || m_lastOperation == kDragOperationNone)
        return false;
    const DraggingInfo sender = info();
    auto& prepare = View::prepareForDragOperationHook();
    // A missing prepare slot counts as consent, but a missing perform slot below counts as
    // refusal, as nothing would have received the data.
    if (!prepare.isMissing() && !prepare(*destination, sender))
        return false;
    auto& perform = View::performDragOperationHook();
    return !perform.isMissing() && perform(*destination, sender);
}

} // namespace platform::appkit
