// VoiceOverEnvironment: what the VoiceOver services read of the menus, popover and lists above the shell.
#pragma once

// Each is empty until its layer installs it, and then answers as that layer
// would with nothing to show: no menu tracked, no popover, no focused view,
// no list row. Install and call on the main thread.

#include <functional>
#include <memory>

namespace platform::appkit {
class View;
class Window;
}

struct VoiceOverEnvironment {
    // Ends the tracking of every menu being tracked; false when none was.
    std::function<bool()> closeTrackedMenus;
    // Shows the main popover attached to its status item and answers its window.
    std::function<std::shared_ptr<platform::appkit::Window>()> showMainPopover;
    // The view the toolkit last saw focused.
    std::function<std::shared_ptr<platform::appkit::View>()> lastFocusedView;
    // The model of the accessible list row that encloses `view`; none outside a row or for a row without one.
    std::function<std::shared_ptr<const void>(const platform::appkit::View& view)> enclosingRowModel;

    static VoiceOverEnvironment& shared();
};
