// platform::appkit::popUpMenuPositioningItem: the session run until the menu closes, and the records.
#include "platform/AppKit/MenuPopUp.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/X11Display.h"
#include "platform/Dispatch/RunLoop.h"

namespace platform::appkit {

namespace {

std::vector<MenuPopUpRecord>& records()
{
    static auto& all = *new std::vector<MenuPopUpRecord>;
    return all;
}

// On a real display the menu's window stands at the place asked: the positioning item's row there, else the menu's top left.
void placeOnDisplay(const Menu& menu, const std::shared_ptr<MenuItemObject>& item, CGPoint location, const std::shared_ptr<View>& view)
{
    std::shared_ptr<MenuWindow> window;
    for (const auto& each : orderedWindows()) {
        if (auto candidate = std::dynamic_pointer_cast<MenuWindow>(each); candidate && candidate->menu().get() == &menu)
            window = candidate;
    }
    if (!window)
        return;
    CGPoint point = location;
    if (view) {
        const auto host = view->window();
        if (!host)
            return;
        const CGPoint inWindow = view->convertPointToView(location, nullptr);
        point = CGPointMake(host->frame().origin.x + inWindow.x, host->frame().origin.y + inWindow.y);
    }
    const CGRect frame = window->frame();
    CGPoint topLeftOffset = CGPointMake(0, 0);   // from the window's top left to the row's
    if (const auto row = item ? window->screenFrameOfItem(*item) : std::nullopt)
        topLeftOffset = CGPointMake(row->origin.x - frame.origin.x, CGRectGetMaxY(frame) - CGRectGetMaxY(*row));
    window->setFrameOrigin(CGPointMake(point.x - topLeftOffset.x, point.y + topLeftOffset.y - frame.size.height));
}

} // namespace

void popUpMenuPositioningItem(const std::shared_ptr<Menu>& menu, const std::shared_ptr<MenuItemObject>& item,
    CGPoint location, const std::shared_ptr<View>& view)
{
    if (!menu)
        return;
    records().push_back(MenuPopUpRecord{menu, item, item != nullptr, location, view});
    if (MenuTrackingSession::sessionTracking(*menu))
        return;
    auto session = MenuTrackingSession::create(menu);
    session->open();
    if (X11Display::current())
        placeOnDisplay(*menu, item, location, view);
    // One source at a time, so that a close seen after any of them ends the run.
    while (session->isTracking())
        dispatch::RunLoop::main().runInMode(dispatch::RunLoop::kEventTrackingMode, dispatch::kDistantFuture, true);
}

const std::vector<MenuPopUpRecord>& menuPopUps()
{
    return records();
}

void resetMenuPopUps()
{
    records().clear();
}

} // namespace platform::appkit
