// DevicesSidebarWindow: the Audio Devices window's sidebar column in a window of its own beside the Audio Devices
// window, as tonara-windows shows it: its markup bound to the window's shared model over the devices there are.
#pragma once

// The application's markup must be installed first (tools::installApplicationDrawing()). Main thread.
//
//     auto sidebar = tools::devicesSidebarWindow(devicesWindow->frame());
//     sidebar->window->makeKeyAndOrderFront();
//     tools::printDevicesSidebarTree(*sidebar);

#include <memory>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

namespace tools {

struct DevicesSidebarWindow {
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<platform::appkit::View> content;
};

// The column (not yet shown), 240 × 520, at the left edge of `beside`.
[[nodiscard]] platform::Result<DevicesSidebarWindow> devicesSidebarWindow(CGRect beside);
// Its accessibility tree, one element a line, to standard output.
void printDevicesSidebarTree(const DevicesSidebarWindow& sidebar);

} // namespace tools
