// platform::appkit::DraggingInfo: what a drag tells the view it passes over: where it is, what it carries and which
// operations its source allows.
#pragma once

// The window server hands a destination one of these with every dragging
// message (View.h's draggingEntered and the others); the destination answers
// the operation it would perform, one bit of the source's mask or none.
// Main thread.

#include <cstdint>
#include <memory>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class Pasteboard;
class Window;

using DragOperation = uint64_t;
inline constexpr DragOperation kDragOperationNone = 0;
inline constexpr DragOperation kDragOperationCopy = 1;
inline constexpr DragOperation kDragOperationLink = 2;
inline constexpr DragOperation kDragOperationGeneric = 4;
inline constexpr DragOperation kDragOperationPrivate = 8;
inline constexpr DragOperation kDragOperationMove = 16;
inline constexpr DragOperation kDragOperationDelete = 32;
inline constexpr DragOperation kDragOperationEvery = ~DragOperation(0);

struct DraggingInfo {
    // The pointer in the destination window's coordinates.
    CGPoint draggingLocation{};
    std::shared_ptr<Pasteboard> draggingPasteboard;
    DragOperation draggingSourceOperationMask = kDragOperationNone;
    std::weak_ptr<Window> draggingDestinationWindow;
};

} // namespace platform::appkit
