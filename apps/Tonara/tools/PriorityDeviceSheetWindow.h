// PriorityDeviceSheetWindow: the preferred device order sheet in a window of its own over the Audio Devices window,
// as tonara-windows shows it: its markup bound to the Audio Devices window's model, the rows synced.
#pragma once

// The application's markup must be installed first (tools::installApplicationDrawing()). Main thread.
//
//     auto sheet = tools::priorityDeviceSheetWindow(devicesWindow->frame());
//     sheet->window->makeKeyAndOrderFront();

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

namespace tools {

struct PriorityDeviceSheetWindow {
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<platform::appkit::View> content;
};

// The sheet (not yet shown) centred along the top of `over`, the frame of the window it belongs to.
[[nodiscard]] platform::Result<PriorityDeviceSheetWindow> priorityDeviceSheetWindow(CGRect over);

// Each row of the sheet's model, top to bottom, as it is spoken ("Speakers, position 1 of 2").
std::vector<std::string> priorityDeviceSheetRows();

} // namespace tools
