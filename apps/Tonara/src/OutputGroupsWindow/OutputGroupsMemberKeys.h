// OutputGroupsMemberKeys: the volume keys on the member row that has the keyboard in the Output Groups window, the
// announcement of what they did, and the model bound to a list row or control.
#pragma once

// A key is handled only for a member whose controls show (a member that is
// connected) in a row of the given window, and never while a text view
// edits. Holding the mute key toggles once. Announcements are spoken only
// while VoiceOver runs; the change happens either way. Main thread.
//
//     handleMemberRowKey(0.0625, false, event, window);   // "Desk 75%"

#include <memory>
#include <string>

#include "platform/AppKit/Event.h"

class TNQXOutputGroupDeviceModel;

namespace platform::appkit {
class View;
class Window;
}

// The member-device model the markup bound to `view` (none for a view not built from markup or bound to another model).
std::shared_ptr<TNQXOutputGroupDeviceModel> boundMemberModel(platform::appkit::View& view);
// The member model of the list row holding the window's first responder, or none.
std::shared_ptr<TNQXOutputGroupDeviceModel> focusedMemberRowModel(const platform::appkit::Window& window);
// Whether the key was taken: a mute toggle, else a volume step of `step`.
bool handleMemberRowKey(double step, bool isMuteToggle, const platform::appkit::Event& event, const platform::appkit::Window& window);
// A high-priority announcement, while VoiceOver runs.
void announceForVoiceOver(const std::string& text);
