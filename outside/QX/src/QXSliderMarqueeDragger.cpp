// QXSliderMarqueeDragger: starting from another drag's mouse-down, following the pointer, ending at the release.
#include "QXSliderMarqueeDragger.h"

using platform::appkit::Event;
using platform::appkit::EventType;

// Takes over a gesture whose mouse-down went to something else. The press point seeds both ends of
// the marquee, and registering as the hook brings the later events to hookEvent(), which moves the
// drag or ends it.
void QXSliderMarqueeDragger::startWithEvent(const Event& event, platform::appkit::View& view)
{
    dragStarted(event, view);
    m_start = event.locationInWindow;
    m_current = event.locationInWindow;
    QXEventHook::registerHook(shared_from_this());
}

void QXSliderMarqueeDragger::dragEnded(const Event& event)
{
    QXDragger::dragEnded(event);
    QXEventHook::unregisterHook(*this);
}

bool QXSliderMarqueeDragger::hookEvent(const Event& event)
{
    // Once the drag is over, false leaves the event unconsumed.
    if (!dragging())
        return false;
    switch (event.type) {
    case EventType::LeftMouseDragged:
        m_current = event.locationInWindow;
        dragMoved(event);
        return true;
    case EventType::LeftMouseUp:
        m_current = event.locationInWindow;
        dragEnded(event);
        return true;
    default:
        return false;
    }
}
