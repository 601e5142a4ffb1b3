// platform::appkit key bindings: the standard movement actions a view's key handling turns arrow keys into.
#pragma once

// A view that does not take a key itself hands it to the key bindings
// (interpretKeyEvents: and doCommandBySelector:), which send the action the
// key names along the responder chain from that view. The bindings here are
// the four arrow keys alone, whatever modifiers are held: the receiver reads
// Shift or Option from the event it runs in (Application::currentEvent()).
// Main thread.
//
//     void keyDown(const Event& event) override
//     {
//         if (!interpretKeyEvent(shared_from_this(), event))   // Down: moveDown: on this view or above it
//             View::keyDown(event);
//     }

#include <memory>
#include <optional>
#include <string_view>

namespace platform::appkit {

class Responder;
struct Event;

// "moveUp:", "moveDown:", "moveLeft:" or "moveRight:" for a key-down of an
// arrow key (by its key code or its function-key character); none for any
// other key or event.
std::optional<std::string_view> movementActionForKey(const Event& event);
// The action `event` names, performed by `responder` or the first of its
// next responders that answers it, with an empty sender; false, performing
// nothing, for a key without an action or when none answers it.
bool interpretKeyEvent(const std::shared_ptr<Responder>& responder, const Event& event);

} // namespace platform::appkit
