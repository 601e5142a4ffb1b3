// SymbolBrowserWindow: the icon browser over its real model in a window of its own, as an owner's popover shows it:
// the bundle's symbol lists, a current icon highlighted, and optionally a search typed.
#pragma once

// The content is built from the browser's own markup through the builder
// renderer and bound to a fresh model, which persists nothing; the
// application's markup must be installed first
// (tools::installApplicationDrawing()). Main thread.
//
//     tools::installApplicationDrawing();
//     auto browser = tools::symbolBrowserWindow("speaker.wave.2.fill", "");
//     browser->window->makeKeyAndOrderFront();

#include <memory>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

class QXView;
class TNQXSymbolBrowserModel;

namespace tools {

struct SymbolBrowserWindow {
    std::shared_ptr<platform::appkit::Window> window;
    // What the content binds, held while the window is shown.
    std::shared_ptr<TNQXSymbolBrowserModel> browser;
    std::shared_ptr<QXView> content;
};

// The window (not yet shown) with `currentIcon` as the owner's icon and `search` typed; an error when the markup
// does not build.
[[nodiscard]] platform::Result<SymbolBrowserWindow> symbolBrowserWindow(const std::string& currentIcon, const std::string& search);

// The window's content (its title bar left off) drawn once its icons have rendered, at `scale` pixels a point, over
// the window background of the look.
[[nodiscard]] platform::Result<platform::graphics::Bitmap> pictureOfContent(const SymbolBrowserWindow& browser, int scale);

// Whether the "No Results" label is shown now (it and none of its containers hidden).
bool showsNoResults(const SymbolBrowserWindow& browser);

} // namespace tools
