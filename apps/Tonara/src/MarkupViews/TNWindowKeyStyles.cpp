// TNWindowKeyStyles: key appearance and the key-styled windows' restyle.
#include "TNWindowKeyStyles.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "TNKeyStyledWindow.h"

using platform::appkit::Window;

bool appearsKey(const Window& window)
{
    if (window.isKeyWindow())
        return true;
    auto self = std::const_pointer_cast<Window>(window.shared_from_this());
    if (AppActivity::shared()->isKeyOrAwaitingWindow(self))
        return true;
    for (const auto& child : window.childWindows()) {
        if (appearsKey(*child))
            return true;
    }
    // A popover dragged out of the window still belongs to it.
    auto dragged = popoverDraggedOffSlot()(window);
    return dragged && dragged.get() != &window && appearsKey(*dragged);
}

platform::runtime::HookSlot<std::shared_ptr<Window>(const Window&)>& popoverDraggedOffSlot()
{
    static auto* slot = new platform::runtime::HookSlot<std::shared_ptr<Window>(const Window&)>(
        "popoverDraggedOff", [](const Window&) { return std::shared_ptr<Window>(); });
    return *slot;
}

void restyleKeyStyledWindows(const std::vector<std::shared_ptr<Window>>& windows)
{
    for (const auto& window : windows) {
        if (auto* styled = dynamic_cast<TNKeyStyledWindow*>(window.get()))
            styled->refreshKeyStyle();
    }
}

void refreshKeyStyledAncestors(Window& window, bool deferred)
{
    std::vector<std::shared_ptr<Window>> chain;
    for (auto current = window.shared_from_this(); current; current = current->parentWindow()) {
        if (dynamic_cast<TNKeyStyledWindow*>(current.get()))
            chain.push_back(current);
    }
    if (!deferred) {
        restyleKeyStyledWindows(chain);
        return;
    }
    platform::dispatch::Queue::main()->async([chain = std::move(chain)] { restyleKeyStyledWindows(chain); });
}

platform::runtime::HookSlot<void(Window&)>& cancelScrollWheelerHookSlot()
{
    static auto* slot = new platform::runtime::HookSlot<void(Window&)>("cancelScrollWheelerHook", [](Window&) { });
    return *slot;
}

void cancelScrollWheelerHook(Window& window)
{
    cancelScrollWheelerHookSlot()(window);
}
