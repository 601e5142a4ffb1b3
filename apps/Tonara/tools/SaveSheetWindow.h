// SaveSheetWindow: the "Create New Config" sheet in a window of its own, as tonara-windows shows it beside the
// application's windows: a name typed, the commit and dismiss closures installed as a presenter installs them.
#pragma once

// The content is built from the sheet's own markup through the builder
// renderer and bound to the process's sheet model; the application's markup
// must be installed first (tools::installApplicationDrawing()). Main thread.
//
//     tools::installApplicationDrawing();
//     auto sheet = tools::saveSheetWindow("Podcast");
//     sheet->window->makeKeyAndOrderFront();

#include <memory>
#include <string>

#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

class TNQXSaveQuickConfigModel;

namespace tools {

struct SaveSheetWindow {
    std::shared_ptr<platform::appkit::Window> window;
    // What the content binds, held while the window is shown.
    std::shared_ptr<TNQXSaveQuickConfigModel> model;
    std::shared_ptr<platform::appkit::View> content;
};

// The window (not yet shown) with `name` typed; an error when the markup does not build.
[[nodiscard]] platform::Result<SaveSheetWindow> saveSheetWindow(const std::string& name);

} // namespace tools
