// platform::appkit::Cursor: the pointer's image as the window server shows it, and whether the pointer follows the
// mouse.
#pragma once

// A cursor is known by its name ("arrow", "IBeam", "resizeLeftRight" …).
// Setting one goes through the private member "_reallySet", and the mouse's
// association with the pointer through the function
// "CGAssociateMouseAndMouseCursorPosition": both are slots that code may
// replace, as a runtime lets code exchange a method or interpose a function.
// Main thread.
//
//     Cursor("IBeam").set();
//     associateMouseAndMouseCursorPosition(false);   // the pointer stays while the mouse moves

#include "platform/ObjectRuntime/HookSlot.h"

#include <optional>
#include <string>

namespace platform::appkit {

class Cursor {
public:
    explicit Cursor(std::string name) : m_name(std::move(name)) { }
    const std::string& name() const { return m_name; }
    void set() const { reallySetHook()(*this); }
    bool operator==(const Cursor&) const = default;

    // The cursors a drag shows: the plain pointer, the one with a plus, and the one that refuses.
    static Cursor arrowCursor() { return Cursor("arrow"); }
    static Cursor dragCopyCursor() { return Cursor("dragCopy"); }
    static Cursor operationNotAllowedCursor() { return Cursor("operationNotAllowed"); }

    static runtime::HookSlot<void(const Cursor&)>& reallySetHook();
    // The cursor the window server shows; nothing before one was set.
    static std::optional<Cursor> current();
    static void resetForTesting();

private:
    std::string m_name;
};

// 0 on success; whether the pointer follows the mouse afterwards is mouseAndMouseCursorPositionAssociated().
int associateMouseAndMouseCursorPosition(bool connected);
runtime::HookSlot<int(bool)>& associateMouseAndMouseCursorPositionHook();
bool mouseAndMouseCursorPositionAssociated();

} // namespace platform::appkit
