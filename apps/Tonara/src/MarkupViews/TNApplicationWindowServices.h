// TNApplicationWindowServices: what the window behaviours ask of the application controller and the Audio Unit
// editor, which live above this library.
#pragma once

// The application controller fills these at start-up; until then (and in
// tests that leave them empty) there is no main popover, the welcome has not
// started and no editor view is being resized. Main thread.

#include <functional>
#include <memory>

namespace platform::appkit {
class Window;
}

struct TNApplicationWindowServices {
    // The main popover's window; none while the controller has no main popover controller.
    std::function<std::shared_ptr<platform::appkit::Window>()> mainPopoverWindow;
    // Whether the application has started its welcome flow.
    std::function<bool()> hasStartedWelcome;
    // Whether an Audio Unit editor view is being live-resized.
    std::function<bool()> isLiveResizeActive;

    static TNApplicationWindowServices& shared();

    std::shared_ptr<platform::appkit::Window> currentMainPopoverWindow() const
    {
        return mainPopoverWindow ? mainPopoverWindow() : nullptr;
    }
    bool welcomeStarted() const { return hasStartedWelcome && hasStartedWelcome(); }
    bool editorLiveResizeActive() const { return isLiveResizeActive && isLiveResizeActive(); }
};
