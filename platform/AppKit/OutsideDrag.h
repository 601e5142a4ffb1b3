// platform::appkit::OutsideDrag: a drag from another application run over one of this application's windows, as the
// window server would run it: the destination under the pointer hears it enter, move, rest, leave and drop.
#pragma once

// The destination is the deepest view under the pointer, or the nearest one
// above it, that registered for a type of the drag's pasteboard (exactly, as
// registered). A new destination hears draggingEntered (the one before it
// draggingExited); the same one hears draggingUpdated; a pointer at rest
// sends another draggingUpdated to a destination that wants periodic
// updates. A drop is refused without a destination or when its last answer
// was no operation; otherwise it hears prepareForDragOperation and, when
// that answers YES, performDragOperation. Messages go through View's slots;
// a missing slot is not sent, and the window server assumes what it would
// for a class without the message: no operation for entered and updated,
// YES for prepare and for periodic updates, NO for perform. Main thread.
//
//     OutsideDrag drag(window, pasteboard, kDragOperationCopy);
//     drag.moveTo(CGPointMake(150, 380));   // screen point
//     drag.rest();
//     bool taken = drag.drop();

#include <memory>

#include "platform/AppKit/DraggingInfo.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class Pasteboard;
class View;
class Window;

class OutsideDrag {
public:
    OutsideDrag(std::shared_ptr<Window> window, std::shared_ptr<Pasteboard> pasteboard, DragOperation sourceMask);

    // The pointer at `screenPoint`; answers the destination's operation (none without one).
    DragOperation moveTo(CGPoint screenPoint);
    // The pointer rests where it is: a destination that wants periodic updates hears another update.
    DragOperation rest();
    // The pointer leaves the window: the destination, if any, hears draggingExited.
    void leave();
    // Releases the drag where it is; answers whether the destination took it.
    bool drop();

    std::shared_ptr<View> destination() const { return m_destination.lock(); }
    DragOperation lastOperation() const { return m_lastOperation; }
    DraggingInfo info() const;

private:
    std::shared_ptr<View> destinationAt(CGPoint windowPoint) const;
    DragOperation update(bool entered);

    std::shared_ptr<Window> m_window;
    std::shared_ptr<Pasteboard> m_pasteboard;
    DragOperation m_sourceMask;
    CGPoint m_location{};   // In the window.
    std::weak_ptr<View> m_destination;
    DragOperation m_lastOperation = kDragOperationNone;
};

} // namespace platform::appkit
