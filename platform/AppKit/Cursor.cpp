// platform::appkit::Cursor: the shown cursor and the mouse's association, each behind its slot.
#include "platform/AppKit/Cursor.h"

namespace platform::appkit {

namespace {

// Main thread only.
std::optional<Cursor>& shown()
{
    // Allocated once and never deleted, so the reference stays valid while statics are destroyed
    // at exit.
    static auto* cursor = new std::optional<Cursor>;
    return *cursor;
}

bool s_associated = true;

} // namespace

runtime::HookSlot<void(const Cursor&)>& Cursor::reallySetHook()
{
    // The default body only records the cursor for current(); a replacement that does not reach it
    // leaves current() as it was.
    static auto* slot = new runtime::HookSlot<void(const Cursor&)>("_reallySet",
        [](const Cursor& cursor) { shown() = cursor; });
    return *slot;
}

std::optional<Cursor> Cursor::current()
{
    return shown();
}

void Cursor::resetForTesting()
{
    // Resets the recorded state only; the bodies held by the two slots stay.
    shown().reset();
    s_associated = true;
}

runtime::HookSlot<int(bool)>& associateMouseAndMouseCursorPositionHook()
{
    // The default body records the flag and reports success with 0.
    static auto* slot = new runtime::HookSlot<int(bool)>("CGAssociateMouseAndMouseCursorPosition", [](bool connected) {
        s_associated = connected;
        return 0;
    });
    return *slot;
}

int associateMouseAndMouseCursorPosition(bool connected)
{
    return associateMouseAndMouseCursorPositionHook()(connected);
}

bool mouseAndMouseCursorPositionAssociated()
{
    return s_associated;
}

} // namespace platform::appkit
