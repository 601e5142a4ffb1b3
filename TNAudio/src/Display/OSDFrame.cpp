// OSDFrame: the banner's place from the Sound item, the own status buttons, the menu-bar window and the spaces.
#include "OSDFrame.h"

#include "MenuExtraSearch.h"
#include "OSDFrameError.h"
#include "TNStatusItemGeometry.h"

#include "platform/AppKit/FrontmostApplication.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/UUID.h"
#include "platform/System/Displays.h"
#include "platform/System/WindowList.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

using namespace platform::appkit;
using platform::foundation::Value;

namespace {

constexpr int64_t kFullScreenSpaceType = 4;
// In points and exclusive: a menu-bar window exactly 1 point away from the display's corner is not
// accepted.
constexpr CGFloat kMenuBarOriginTolerance = 1;
// In points and inclusive, applied to each of the four edges: an edge exactly 2 points off still
// counts as covering.
constexpr CGFloat kCoverTolerance = 2;

// The window list as an array of dictionaries, or none.
std::optional<Value> windowInfoList(CGWindowListOption option)
{
    std::optional<Value> list = CGWindowListCopyWindowInfo(option, kCGNullWindowID);
    if (!list || !list->array())
        return std::nullopt;
    // One element that is not a dictionary rejects the whole list, so callers can look up keys in
    // each element without checking it again.
    for (const Value& info : *list->array()) {
        if (!info.dictionary())
            return std::nullopt;
    }
    return list;
}

// Only whole numbers pass: 3.0 gives 3, while 3.5, a string or a missing key gives none. A number
// that cannot be read becomes NaN, which differs from its own floor and is refused too.
std::optional<int64_t> integerEntry(const Value& info, const char* key)
{
    const Value* value = info.find(key);
    if (!value || !value->number())
        return std::nullopt;
    double real = value->doubleValue().value_or(NAN);
    if (real != std::floor(real))
        return std::nullopt;
    return value->integerValue();
}

// kCGWindowBounds: a dictionary with the four numbers.
std::optional<CGRect> boundsEntry(const Value& info)
{
    const Value* bounds = info.find(kCGWindowBounds);
    if (!bounds || !bounds->dictionary())
        return std::nullopt;
    CGFloat numbers[4];
    // In the order CGRectMake takes its arguments below.
    const char* keys[] = {"X", "Y", "Width", "Height"};
    for (int index = 0; index < 4; ++index) {
        const Value* number = bounds->find(keys[index]);
        if (!number || !number->number())
            return std::nullopt;
        // The NaN fallback sends a failed conversion into the finite check, so a rectangle is
        // returned only when its four numbers are usable.
        numbers[index] = number->doubleValue().value_or(NAN);
        if (!std::isfinite(numbers[index]))
            return std::nullopt;
    }
    return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool within(CGFloat a, CGFloat b, CGFloat tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Looks for one single window that fills the screen; several windows that tile it do not count.
// Without a frontmost application or a window list the answer is false.
bool frontmostWindowCovers(const Screen& screen)
{
    std::optional<platform::system::RunningApplication> frontmost = frontmostApplication();
    if (!frontmost)
        return false;
    std::optional<Value> list = windowInfoList(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements);
    if (!list)
        return false;
    // Window bounds count down from the top left of the main display, so its height is needed for
    // the conversion even when `screen` is another display.
    CGFloat mainHeight = CGRectGetHeight(CGDisplayBounds(CGMainDisplayID()));
    CGRect frame = screen.frame();
    for (const Value& info : *list->array()) {
        // An absent layer compares unequal to 0 as well, so such a window is skipped.
        if (integerEntry(info, kCGWindowLayer) != 0)
            continue;
        std::optional<int64_t> owner = integerEntry(info, kCGWindowOwnerPID);
        if (!owner || int32_t(*owner) != frontmost->pid)
            continue;
        // A window without an alpha number is kept. The negated comparison skips zero and negative
        // values, and NaN with them.
        if (const Value* alpha = info.find(kCGWindowAlpha); alpha && alpha->number() && !(alpha->doubleValue().value_or(0) > 0))
            continue;
        std::optional<CGRect> bounds = boundsEntry(info);
        if (!bounds || !(bounds->size.width > 0) || !(bounds->size.height > 0))
            continue;
        // With a main height of 900, a window at y 24 that is 876 high gets the bottom edge 0 and
        // the top edge 876. On a 900-point screen that is 24 short of the top, so a window filling
        // the space below the menu bar does not cover.
        CGRect converted = CGRectMake(bounds->origin.x, mainHeight - bounds->origin.y - bounds->size.height, bounds->size.width,
            bounds->size.height);
        if (within(CGRectGetMinX(converted), CGRectGetMinX(frame), kCoverTolerance)
            && within(CGRectGetMaxX(converted), CGRectGetMaxX(frame), kCoverTolerance)
            && within(CGRectGetMinY(converted), CGRectGetMinY(frame), kCoverTolerance)
            && within(CGRectGetMaxY(converted), CGRectGetMaxY(frame), kCoverTolerance))
            return true;
    }
    return false;
}

// Appends to `buttons` in view order, parent before children, and goes on below a button it has
// found. A null view adds nothing.
void collectStatusButtons(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& buttons)
{
    if (!view)
        return;
    if (view->className() == "NSStatusBarButton")
        buttons.push_back(view);
    for (const auto& subview : view->subviews())
        collectStatusButtons(subview, buttons);
}

} // namespace

const TNWindowServerFunctions& TNWindowServerFunctions::shared()
{
    // Initialised once even if several threads arrive together, and alive until the process ends,
    // as the reference held by TNBannerPlacement requires.
    static const TNWindowServerFunctions functions = lookUp();
    return functions;
}

// The names are looked up as strings, so the casts are the only statement of the signatures; each
// type must match the function it is paired with.
TNWindowServerFunctions TNWindowServerFunctions::lookUp()
{
    TNWindowServerFunctions functions;
    functions.mainConnectionID =
        reinterpret_cast<CGSMainConnectionIDFunction>(platform::system::lookUpWindowServerFunction("CGSMainConnectionID"));
    functions.copyManagedDisplaySpaces = reinterpret_cast<CGSCopyManagedDisplaySpacesFunction>(
        platform::system::lookUpWindowServerFunction("CGSCopyManagedDisplaySpaces"));
    return functions;
}

std::vector<std::shared_ptr<Screen>> TNBannerPlacement::fullScreenSpaceScreens() const
{
    // Both functions are needed, since the connection from the first is the argument of the
    // second.
    if (!m_functions.mainConnectionID || !m_functions.copyManagedDisplaySpaces)
        return {};
    std::optional<Value> displays = m_functions.copyManagedDisplaySpaces(m_functions.mainConnectionID());
    if (!displays || !displays->array())
        return {};
    std::set<std::string> identifiers;
    for (const Value& display : *displays->array()) {
        // A malformed display discards the whole answer, whereas one that merely lacks a current
        // space is passed over.
        if (!display.dictionary())
            return {};
        const Value* space = display.find("Current Space");
        if (!space || !space->dictionary())
            continue;
        if (integerEntry(*space, "type") != kFullScreenSpaceType)
            continue;
        if (const Value* identifier = display.find("Display Identifier"); identifier && identifier->string())
            identifiers.insert(*identifier->string());
    }
    if (identifiers.empty())
        return {};
    // "Main" is not a UUID and could not match in the loop below. It is answered with the main
    // screen alone, whatever other identifiers were collected.
    if (identifiers.contains("Main")) {
        if (auto main = Screen::mainScreen())
            return {main};
        return {};
    }
    std::vector<std::shared_ptr<Screen>> screens;
    for (const auto& screen : Screen::screens()) {
        // Screens know a display number while the spaces list names displays by UUID, so the
        // number is converted before comparing. A screen lacking either is left out.
        std::optional<uint32_t> display = TNScreenDisplayNumber(*screen);
        if (!display)
            continue;
        std::optional<platform::foundation::UUID> uuid = CGDisplayCreateUUIDFromDisplayID(*display);
        if (uuid && identifiers.contains(uuid->uuidString()))
            screens.push_back(screen);
    }
    return screens;
}

bool TNBannerPlacement::screenIsFullScreen(const std::shared_ptr<Screen>& screen) const
{
    if (!screen)
        return false;
    auto fullScreens = fullScreenSpaceScreens();
    // Screens are compared by pointer, not by frame or display number.
    if (std::find(fullScreens.begin(), fullScreens.end(), screen) != fullScreens.end())
        return true;
    // Reached only when the spaces give no match, which includes the case where the window-server
    // functions are missing.
    return frontmostWindowCovers(*screen);
}

platform::Result<CGRect> TNBannerPlacement::frame(CGSize size) const
{
    std::shared_ptr<Screen> screen = Screen::mainScreen();
    if (!screen)
        return OSDFrameErrorMake(OSDFrameError::noScreen);
    CGRect screenFrame = screen->frame();
    CGFloat width = size.width;
    CGFloat height = size.height;
    std::optional<CGFloat> menuBar = MenuBarHeight(screen);
    if (!menuBar) {
        // Used when no menu-bar window was found. With the screen's top at 900, the visible top at
        // 876 and a thickness of 22 the height is 24; with no gap above the visible frame it is
        // 22.
        CGFloat difference = std::max<CGFloat>(0, CGRectGetMaxY(screenFrame) - CGRectGetMaxY(screen->visibleFrame()));
        menuBar = std::max(StatusBar::systemStatusBar().thickness(), difference);
    }
    // The origin is the bottom edge, so the banner's own height comes off too: 900 - 24 - 100 puts
    // a 100-point banner at y 776, with its top at 876.
    CGFloat y = CGRectGetMaxY(screenFrame) - *menuBar - height;
    CGFloat rightmost = CGRectGetMaxX(screenFrame) - width;
    CGFloat x = rightmost;
    // Asked before the cache, so on a full screen the lookup that may block is not made at all.
    if (screenIsFullScreen(screen)) {
        x = CGRectGetMidX(screenFrame) - width / 2;
    } else if (std::optional<CGRect> item = m_cache.frame(screen); item && CGRectIntersectsRect(*item, screenFrame)) {
        // Centred under the item but kept inside the right edge. On a 1440-point screen with a
        // 300-point banner rightmost is 1140: an item centred at 1200 gives x 1050, one centred at
        // 1300 would give 1150 and is held at 1140.
        x = std::min(CGRectGetMidX(*item) - width / 2, rightmost);
    } else if (std::optional<CGRect> button = OwnStatusButtonFrame(screen)) {
        x = std::min(CGRectGetMidX(*button) - width / 2, rightmost);
    }
    return CGRectMake(x, y, width, height);
}

platform::Result<CGRect> OSDFrame(CGSize size)
{
    return TNBannerPlacement(TNMenuExtraFrameCache::shared(), TNWindowServerFunctions::shared()).frame(size);
}

bool ScreenIsFullScreen(const std::shared_ptr<Screen>& screen)
{
    return TNBannerPlacement(TNMenuExtraFrameCache::shared(), TNWindowServerFunctions::shared()).screenIsFullScreen(screen);
}

std::vector<std::shared_ptr<Screen>> FullScreenSpaceScreens()
{
    return TNBannerPlacement(TNMenuExtraFrameCache::shared(), TNWindowServerFunctions::shared()).fullScreenSpaceScreens();
}

std::optional<CGFloat> MenuBarHeight(const std::shared_ptr<Screen>& on)
{
    std::optional<uint32_t> display = on ? TNScreenDisplayNumber(*on) : std::nullopt;
    if (!display)
        return std::nullopt;
    std::optional<Value> list = windowInfoList(kCGWindowListOptionOnScreenOnly);
    if (!list)
        return std::nullopt;
    // Display bounds and window bounds share the same top-left origin, so they are compared below
    // without flipping.
    CGRect bounds = CGDisplayBounds(*display);
    for (const Value& info : *list->array()) {
        // The level alone is not enough, as other processes can have windows there too; the
        // owner's name and the corner are checked as well.
        if (integerEntry(info, kCGWindowLayer) != CGWindowLevelForKey(kCGMainMenuWindowLevelKey))
            continue;
        const Value* owner = info.find(kCGWindowOwnerName);
        if (!owner || !owner->string() || *owner->string() != "Window Server")
            continue;
        std::optional<CGRect> window = boundsEntry(info);
        if (!window)
            continue;
        if (std::fabs(CGRectGetMinX(*window) - CGRectGetMinX(bounds)) < kMenuBarOriginTolerance
            && std::fabs(CGRectGetMinY(*window) - CGRectGetMinY(bounds)) < kMenuBarOriginTolerance && CGRectGetHeight(*window) > 0)
            return CGRectGetHeight(*window);
    }
    return std::nullopt;
}

std::optional<CGRect> OwnStatusButtonFrame(const std::shared_ptr<Screen>& on)
{
    // Needed before the loop: a window that is on no screen would otherwise equal a null `on`, and
    // the frame of `on` is read further down.
    if (!on)
        return std::nullopt;
    std::optional<CGRect> best;
    for (const auto& window : applicationWindows()) {
        if (window->className() != "NSStatusBarWindow" || window->screen() != on)
            continue;
        std::vector<std::shared_ptr<View>> buttons;
        collectStatusButtons(window->contentView(), buttons);
        for (const auto& button : buttons) {
            // Two steps: a null view converts from the button to window coordinates, and the
            // window then converts those to the screen.
            CGRect frame = window->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr));
            if (TNStatusItemFrameIsParkedOffscreen(frame) || !CGRectIntersectsRect(frame, on->frame()))
                continue;
            // The midpoint decides, so centres at 1200 and 1300 give the second; on a tie the
            // button met first stays.
            if (!best || CGRectGetMidX(frame) > CGRectGetMidX(*best))
                best = frame;
        }
    }
    return best;
}
