/*
 * Works out whether a status item can be seen on screen. An item is traced from its button through
 * the button's window to a frame in screen coordinates; that frame is tested for being parked away
 * from the screens, and then the window's occlusion state decides.
 */
#include "TNStatusItemGeometry.h"

#include "platform/AppKit/Screen.h"

#include <algorithm>
#include <cmath>

using namespace platform::appkit;

namespace {

constexpr CGFloat kParkedBand = 200;

} // namespace

bool TNStatusItemFrameIsParkedOffscreen(CGRect frame)
{
    // The negated comparisons also treat a NaN size as parked.
    if (!(frame.size.width > 0) || !(frame.size.height > 0))
        return true;
    auto screens = Screen::screens();
    CGFloat desktopLeft = 0;
    for (const auto& screen : screens)
        desktopLeft = std::min(desktopLeft, CGRectGetMinX(screen->frame()));
    // With a leftmost screen at -1440, a right edge at -1300 is 140 away and counts as parked.
    // Without any screens, the test below gives true.
    if (std::fabs(CGRectGetMaxX(frame) - desktopLeft) <= kParkedBand)
        return true;
    return std::none_of(screens.begin(), screens.end(), [&](const auto& screen) { return CGRectIntersectsRect(frame, screen->frame()); });
}

std::optional<CGRect> TNViewFrameOnScreen(const View& view)
{
    auto window = view.window();
    if (!window)
        return std::nullopt;
    // A null view means window coordinates, the step needed before converting to the screen.
    return window->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
}

std::optional<CGRect> buttonFrameOnScreen(const StatusItem& item)
{
    if (!item.button())
        return std::nullopt;
    return TNViewFrameOnScreen(*item.button());
}

bool isHiddenByBartender(const StatusItem& item)
{
    std::optional<CGRect> frame = buttonFrameOnScreen(item);
    if (!frame || TNStatusItemFrameIsParkedOffscreen(*frame))
        return true;
    auto window = item.button() ? item.button()->window() : nullptr;
    if (!window)
        return false;
    return !(window->occlusionState() & kWindowOcclusionStateVisible);
}

bool isHiddenByBartender(const Window& window)
{
    if (window.className() != "NSStatusBarWindow")
        return false;
    if (!window.screen())
        return true;
    if (TNStatusItemFrameIsParkedOffscreen(window.frame()))
        return true;
    return !(window.occlusionState() & kWindowOcclusionStateVisible);
}
