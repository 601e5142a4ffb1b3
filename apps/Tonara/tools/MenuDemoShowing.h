// MenuDemoShowing: what the menu demonstrations of tonara-menus share: the main queue run dry, an open menu's window
// drawn to a picture and written as PNG, shown on an X11 display and read back, and kept there until a person closes
// the menu.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/Bitmap.h"

namespace tools {

// Serves the main run loop until it has nothing left to do now (at most 1000 turns).
void runMainQueue();
// The window's frame as the windows draw there.
std::optional<platform::graphics::Bitmap> pictureOf(platform::appkit::Window& window);
// Into `folder`/`name`, printing "picture <name> <w> × <h>"; false (and the error on standard error) when not written.
bool write(const platform::graphics::Bitmap& picture, const char* folder, const std::string& name);
// Prints "x11 "<title>" shown as drawn: yes" (or "no") once the server shows the window as drawn, within about 2 s.
bool showOnDisplay(platform::appkit::X11Display& display, platform::appkit::Window& window, const std::string& title);
// The display a demonstration shows on with `x11`: none without it; false (and the error on standard error) when the
// display does not open.
bool openDemoDisplay(bool x11, std::shared_ptr<platform::appkit::X11Display>& display);
// Until the person closed the menu, or the display went.
void stayWhileOpen(platform::appkit::X11Display& display, const platform::appkit::MenuTrackingSession& session);

} // namespace tools
