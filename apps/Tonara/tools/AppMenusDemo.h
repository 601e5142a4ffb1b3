// AppMenusDemo: `tonara-menus --app-menus`: the status item's alternate menu (unlocked and locked) and the
// application menu over simulated devices, as indented text, pictures and, on a display, real X11 windows.
#pragma once

namespace tools {

// Runs the mode; the exit status. `x11` shows the open menus on $DISPLAY, `stay` keeps them there until they close.
int runAppMenusDemo(bool x11, bool stay);

} // namespace tools
