// platform::appkit::popUpMenuPositioningItem: a menu popped up at a place in a view, tracked until it closes, and the record of each pop-up.
#pragma once

// The call opens the menu through a tracking session of its own (the
// delegate and the notices as for any tracked menu) and runs the main run
// loop in the event-tracking mode until the menu closes: by an event handed
// to the session, a choice, or a cancelTracking() of the menu. Work queued
// for the common modes (the main queue, common-mode timers and performs)
// goes on meanwhile, which is how whatever stands for the user closes it.
// Where the menu would be shown is recorded; on a real display (X11Display)
// its window stands there too. Main thread.
//
//     RunLoop::main().perform([menu] { menu->cancelTracking(); });
//     popUpMenuPositioningItem(menu, menu->itemAtIndex(1), CGPointMake(0, -4), button);   // returns once closed
//     menuPopUps().back().location;                                                         // (0, -4)

#include <memory>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class Menu;
class MenuItemObject;
class View;

struct MenuPopUpRecord {
    std::weak_ptr<Menu> menu;
    // The row lined up with the location; none puts the menu's top there.
    std::weak_ptr<MenuItemObject> positioningItem;
    bool hadPositioningItem = false;
    // In the view's coordinates; in the screen's without a view.
    CGPoint location{};
    std::weak_ptr<View> view;
};

// "popUpMenuPositioningItem:atLocation:inView:". Returns once the menu has
// closed; at once when it could not open (a session tracks it already).
void popUpMenuPositioningItem(const std::shared_ptr<Menu>& menu, const std::shared_ptr<MenuItemObject>& item,
    CGPoint location, const std::shared_ptr<View>& view);

// Every pop-up asked since the last reset, oldest first.
const std::vector<MenuPopUpRecord>& menuPopUps();
void resetMenuPopUps();

} // namespace platform::appkit
