// DevicePanesWindow: the Audio Devices window's detail column in a window of its own, for one kind of device and one
// of its tabs, as tonara-windows shows it: its markup bound to the window's shared model, the device selected.
#pragma once

// The application's markup must be installed first (tools::installApplicationDrawing()). Main thread.
//
//     auto panes = tools::devicePanesWindow("bluetooth", "advanced", devicesWindow->frame());
//     panes->window->makeKeyAndOrderFront();

#include <memory>
#include <string>
#include <string_view>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

namespace tools {

struct DevicePanesWindow {
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<platform::appkit::View> content;
    std::string deviceName;
    std::string pane;
};

// "output", "input" (of one direction), "dual" and "bluetooth" (of both, a Bluetooth pair or not): the first such
// device the system lists.
bool isDevicePanesKind(std::string_view kind);
// "input", "output", "shortcuts", "advanced"; the empty tab leaves the device on its own pane.
bool isDevicePanesTab(std::string_view tab);

// The column (not yet shown) beside `over`, for the first device of `kind`, on `tab`; an error when there is none.
[[nodiscard]] platform::Result<DevicePanesWindow> devicePanesWindow(const std::string& kind, const std::string& tab, CGRect over);

} // namespace tools
