// statusItemMenu: a status item's menu made afresh each time it is shown, so every opening builds its items from
// what there is now.
#pragma once

// The menu is a backing menu with an empty title that holds only its
// placeholder separator until it is first built from `content`; a status
// item's interaction keeps it only while it is shown. Main thread.
//
//     interaction->setAlternateMenu([] { return statusItemMenu([] { return MenuGroup::build({...}); }); });

#include <memory>

#include "MenuItem.h"

namespace platform::appkit {
class Menu;
}

std::shared_ptr<platform::appkit::Menu> statusItemMenu(MenuContent content);
