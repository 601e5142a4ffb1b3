// OSDFrame: where the volume banner's panel goes on the main screen: under the menu bar's Sound item, else under
// this application's rightmost visible status button, else against the right edge; centred on a full screen.
#pragma once

// Screen coordinates (bottom left, y upwards). Main thread: the Sound item
// comes from TNMenuExtraFrameCache, whose lookup may block for up to half a
// second; the window lists are read on every call.

#include "TNMenuExtraFrameCache.h"

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"
#include "platform/System/WindowServerSpaces.h"

#include <memory>
#include <optional>
#include <vector>

// The window-server functions FullScreenSpaceScreens uses, looked up by name.
struct TNWindowServerFunctions {
    CGSMainConnectionIDFunction mainConnectionID = nullptr;
    CGSCopyManagedDisplaySpacesFunction copyManagedDisplaySpaces = nullptr;

    // Looked up once per process, on first use.
    static const TNWindowServerFunctions& shared();
    // Looked up now.
    static TNWindowServerFunctions lookUp();
};

// The placement over a cache and a set of window-server functions; the free
// functions below use the shared ones.
class TNBannerPlacement {
public:
    TNBannerPlacement(TNMenuExtraFrameCache& cache, const TNWindowServerFunctions& functions)
        : m_cache(cache), m_functions(functions)
    {
    }

    platform::Result<CGRect> frame(CGSize size) const;
    bool screenIsFullScreen(const std::shared_ptr<platform::appkit::Screen>& screen) const;
    std::vector<std::shared_ptr<platform::appkit::Screen>> fullScreenSpaceScreens() const;

private:
    TNMenuExtraFrameCache& m_cache;
    const TNWindowServerFunctions& m_functions;
};

// A frame of `size` whose top edge is just below the main screen's menu bar;
// OSDFrameError::noScreen without a main screen.
[[nodiscard]] platform::Result<CGRect> OSDFrame(CGSize size);
// The screen shows a full-screen space, or a window of the frontmost application covering it to within 2 points.
bool ScreenIsFullScreen(const std::shared_ptr<platform::appkit::Screen>& screen);
// The screens whose current space is a full-screen one; empty when the window server's functions are missing.
std::vector<std::shared_ptr<platform::appkit::Screen>> FullScreenSpaceScreens();
// The height of the window server's menu-bar window at the top-left corner of the screen's display.
std::optional<CGFloat> MenuBarHeight(const std::shared_ptr<platform::appkit::Screen>& on);
// This application's rightmost status button that is on the screen and not parked.
std::optional<CGRect> OwnStatusButtonFrame(const std::shared_ptr<platform::appkit::Screen>& on);
