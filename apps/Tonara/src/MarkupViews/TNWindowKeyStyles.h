// TNWindowKeyStyles: whether a window looks key, the restyle of the key-styled windows up a window's parent chain,
// and the scroll-wheel hook a window's Escape cancels.
#pragma once

// Main thread.

#include <memory>
#include <vector>

#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {
class Window;
}
class TNKeyStyledWindow;

// Key, counted as the application's active window, or with a child window
// or a popover a window drag took out of it that appears key.
bool appearsKey(const platform::appkit::Window& window);
// The popover a window drag has taken out of `window`, while it is not torn
// off; the popovers fill it, and until they do there is none.
platform::runtime::HookSlot<std::shared_ptr<platform::appkit::Window>(const platform::appkit::Window&)>& popoverDraggedOffSlot();

// The window and its parents, upwards, that restyle themselves with key
// state: restyled at once, or (deferred) in one work item on the main
// queue, which holds them until it has run.
void refreshKeyStyledAncestors(platform::appkit::Window& window, bool deferred);
void restyleKeyStyledWindows(const std::vector<std::shared_ptr<platform::appkit::Window>>& windows);

// Cancels the scroll-wheel hook registered for this window, if any; the
// scroll views fill the slot, and until they do there is no hook to cancel.
void cancelScrollWheelerHook(platform::appkit::Window& window);
platform::runtime::HookSlot<void(platform::appkit::Window&)>& cancelScrollWheelerHookSlot();
