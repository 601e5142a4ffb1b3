// platform::appkit::popUpMenuPositioningItem: the session run until the menu closes, and the records.
#include "platform/AppKit/MenuPopUp.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/Dispatch/RunLoop.h"

namespace platform::appkit {

namespace {

std::vector<MenuPopUpRecord>& records()
{
    static auto& all = *new std::vector<MenuPopUpRecord>;
    return all;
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
