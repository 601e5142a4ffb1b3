// WindowInterposition: what a process puts in place of some of the window toolkit's own members, as a platform lets
// a process exchange method implementations.
#pragma once

// Set once per process, on the main thread, and kept. Each replacement gets
// the call and `original`, the member's own behaviour, which it may call
// before or after its own work, or not at all. Calls the member makes of
// others of these members inside (a parent's children ordered with it, a
// sheet ordered in as it is attached) go through their replacements again.
// withOriginal() runs the member's own behaviour of the next such member
// called, passing its replacement by, as a saved implementation is called.
//
//     WindowInterposition replaced;
//     replaced.orderOut = [](Window& window, const std::function<void()>& original) {
//         original();
//         forget(window);
//     };
//     setWindowInterposition(std::move(replaced));

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include <functional>
#include <memory>

namespace platform::appkit {

struct WindowInterposition {
    using Original = std::function<void()>;
    std::function<void(Window&, WindowOrderingMode, uint32_t relativeTo, const Original&)> orderWindow;
    std::function<void(Window&, const Original&)> orderOut;
    std::function<void(Window& parent, const std::shared_ptr<Window>& child, WindowOrderingMode, const Original&)>
        addChildWindow;
    std::function<void(Window& parent, const std::shared_ptr<Window>& child, const Original&)> removeChildWindow;
    std::function<void(Window&, const Original&)> makeKeyWindow;
    std::function<void(Window&, const Original&)> makeKeyAndOrderFront;
    std::function<void(Window& parent, const std::shared_ptr<Window>& sheet, bool critical, const Original&)> beginSheet;
    std::function<void(Window& parent, const std::shared_ptr<Window>& sheet, int returnCode, const Original&)> endSheet;
    std::function<ModalResponse(const std::shared_ptr<Window>&, const std::function<ModalResponse()>& original)>
        runModalForWindow;
    std::function<std::shared_ptr<ModalSession>(const std::shared_ptr<Window>&,
        const std::function<std::shared_ptr<ModalSession>()>& original)>
        beginModalSession;
    std::function<void(const std::shared_ptr<ModalSession>&, const Original&)> endModalSession;
};

void setWindowInterposition(WindowInterposition replacements);
const WindowInterposition& windowInterposition();
void withOriginal(const std::function<void()>& call);

namespace detail {
// At the start of each replaceable member: whether its replacement takes the
// call (one is set and no withOriginal() asked for the member's own).
bool interposes(bool replaced);
} // namespace detail

} // namespace platform::appkit
