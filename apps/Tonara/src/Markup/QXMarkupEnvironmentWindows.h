// QXMarkupEnvironmentWindows: the window a markup subtree's code finds by class, beside the models of its environment.
#pragma once

// A view carries at most one such window, filed under each class it is to be
// found by (its own, the platform window's, the toolkit window's), and its
// subviews inherit it: the nearest view's entry for a class wins. The view
// holds the window weakly, since the window holds the view. Main thread.
//
//     QXAttachEnvironmentWindow(*payload, {typeid(Popover), typeid(platform::appkit::Window)}, popover);
//     auto window = QXInheritedEnvironmentWindow(*row, typeid(platform::appkit::Window));

#include <memory>
#include <typeindex>
#include <vector>

namespace platform::appkit {
class View;
class Window;
}

// Replaces the window `view` carries; no window or no classes removes it.
void QXAttachEnvironmentWindow(platform::appkit::View& view, std::vector<std::type_index> classes,
    const std::shared_ptr<platform::appkit::Window>& window);
// The window filed under `type` by `view` or its nearest ancestor that files one, while it lives; else none.
std::shared_ptr<platform::appkit::Window> QXInheritedEnvironmentWindow(const platform::appkit::View& view, std::type_index type);
