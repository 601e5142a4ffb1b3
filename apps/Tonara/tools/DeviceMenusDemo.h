// DeviceMenusDemo: `tonara-menus --devices`: the device menus over simulated devices, as text, pictures and, on a
// display, real X11 windows.
#pragma once

namespace tools {

// Runs the mode; the exit status. `x11` shows the open menus on $DISPLAY, `stay` keeps them there until they close.
int runDeviceMenusDemo(bool x11, bool stay);

} // namespace tools
