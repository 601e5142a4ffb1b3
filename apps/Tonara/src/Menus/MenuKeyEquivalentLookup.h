// The item of a menu that a key press stands for: by the stored key-equivalent texts, then by the platform's key equivalents.
#pragma once

// A key-down's combination is written as a person reads it (MWHotKeyCombo's
// spaced text) and matched, spaces aside and ignoring case, against the
// texts our items store, so a stored text must list its modifier glyphs in
// the order control, option, shift, command. Disabled and hidden items are
// never found, nor anything under them. When no stored text matches, a
// command key-down is offered to each item's own match against the
// platform's key and mask (itemMatchingKeyEvent). Main thread.
//
//     auto item = itemForKeyEquivalentEvent(*menu, event);   // ⇧⌘S finds the item storing "⇧ ⌘ s"

#include <functional>
#include <memory>
#include <string_view>

#include "platform/AppKit/Event.h"

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

// An item's own match of a key event (its submenu searched too): the item found, or none.
using MenuItemKeyEventMatch = std::function<std::shared_ptr<platform::appkit::MenuItemObject>(
    const std::shared_ptr<platform::appkit::MenuItemObject>& item, const platform::appkit::Event& event)>;

// None for any event but a key-down, and when nothing matches.
std::shared_ptr<platform::appkit::MenuItemObject> itemForKeyEquivalentEvent(const platform::appkit::Menu& menu,
    const platform::appkit::Event& event);
// Depth first in item order, the first shown, enabled item whose stored text
// without spaces equals `text` (itself without spaces), ignoring case.
std::shared_ptr<platform::appkit::MenuItemObject> itemWithKeyEquivalentText(const platform::appkit::Menu& menu,
    std::string_view text);

// The item's own match against the platform's key and mask: none for a
// disabled or hidden item; an item with a submenu is searched inside it
// (itemForKeyEquivalentEvent); else itself when its key equals the event's
// characters ignoring case and its mask the event's flags within shift,
// control, option, command and function (caps lock and the rest aside).
std::shared_ptr<platform::appkit::MenuItemObject> itemMatchingKeyEvent(
    const std::shared_ptr<platform::appkit::MenuItemObject>& item, const platform::appkit::Event& event);

// The match the command fallback asks: itemMatchingKeyEvent unless another
// is installed; none restores it.
void setMenuItemKeyEventMatch(MenuItemKeyEventMatch match);
