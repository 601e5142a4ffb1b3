// DeviceMenusDemo: `tonara-menus --devices`: the device menus over simulated devices, as text, pictures and, on a
// display, real X11 windows.
#pragma once

namespace tools {

// The simulated devices as the device manager's (the output group shown open among them); false, the error said,
// when they cannot be made.
bool setUpDemoDevices();

// Runs the mode; the exit status. `x11` shows the open menus on $DISPLAY, `stay` keeps them there until they close.
int runDeviceMenusDemo(bool x11, bool stay);

} // namespace tools
