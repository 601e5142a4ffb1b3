// TNMenuDelegate: the delegate of the menus built from values: whether its menu is open, and the item highlighted in any of them.
#pragma once

// So far the picture of tracking that items and environments read: the
// open flag, set while its menu is open, and the class-wide highlighted
// item, held weakly. Main thread.

#include <memory>

#include "platform/AppKit/MenuDelegate.h"

namespace platform::appkit {
class MenuItemObject;
}

class TNMenuDelegate : public platform::appkit::MenuDelegate {
public:
    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open) { m_menuOpen = open; }

    // The item last announced as highlighted in any of our menus; none when none is.
    static std::shared_ptr<platform::appkit::MenuItemObject> highlightedItem();
    static void setHighlightedItem(const std::shared_ptr<platform::appkit::MenuItemObject>& item);

private:
    bool m_menuOpen = false;
};
