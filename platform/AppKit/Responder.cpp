// platform::appkit::Responder: an event to the method of its type.
#include "platform/AppKit/Responder.h"

namespace platform::appkit {

// The slot is built on the first call. Calling the virtual member directly bypasses whatever wraps
// the slot.
runtime::HookSlot<bool(const Responder&)>& Responder::acceptsFirstResponderHook()
{
    // Never destroyed: responders ask it until the process ends.
    static auto* slot = new runtime::HookSlot<bool(const Responder&)>(
        "acceptsFirstResponder", [](const Responder& responder) { return responder.acceptsFirstResponder(); });
    return *slot;
}

void Responder::dispatchEvent(const Event& event)
{
    // The calls are virtual: an override takes the event, otherwise the base method passes it on.
    // A scroll on a view without its own scrollWheel() thus climbs to the next responder.
    switch (event.type) {
    case EventType::LeftMouseDown: mouseDown(event); break;
    case EventType::LeftMouseUp: mouseUp(event); break;
    case EventType::LeftMouseDragged: mouseDragged(event); break;
    case EventType::MouseMoved: mouseMoved(event); break;
    case EventType::RightMouseDown: rightMouseDown(event); break;
    case EventType::RightMouseUp: rightMouseUp(event); break;
    case EventType::OtherMouseDown: otherMouseDown(event); break;
    case EventType::OtherMouseUp: otherMouseUp(event); break;
    case EventType::ScrollWheel: scrollWheel(event); break;
    case EventType::KeyDown: keyDown(event); break;
    case EventType::KeyUp: keyUp(event); break;
    case EventType::FlagsChanged: flagsChanged(event); break;
    // Other types stop here and are not offered to the next responder.
    default: break;
    }
}

} // namespace platform::appkit
