// The key-equivalent lookup: the combination's text, the stored texts, and the command fallback.
#include "MenuKeyEquivalentLookup.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "MWHotKeyCombo.h"
#include "MenuItemObjectStorage.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

using platform::appkit::MenuItemObject;

// Finds the menu item for a key press in two passes. The first writes the combination as text and
// searches the menu and its submenus for an item storing the same text. The second, for Command
// key-downs only, asks each item in turn through a replaceable match; the default match goes back
// to itemForKeyEquivalentEvent for a submenu, so both passes run again inside it.
constexpr platform::appkit::EventModifierFlags kCombinationModifiers = 0x1E0000;
// Shift, control, option, command and function.
constexpr platform::appkit::EventModifierFlags kItemMatchModifiers = 0x9E0000;

// Holds an empty function until a match is installed, and empty means itemMatchingKeyEvent.
MenuItemKeyEventMatch& installedMatch()
{
    static auto& match = *new MenuItemKeyEventMatch;
    return match;
}

std::string withoutSpaces(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

} // namespace

std::shared_ptr<MenuItemObject> itemForKeyEquivalentEvent(const platform::appkit::Menu& menu,
    const platform::appkit::Event& event)
{
    if (event.type != platform::appkit::EventType::KeyDown)
        return nullptr;
    if (auto combo = MWHotKeyCombo::initWithKeyCode(event.keyCode, event.modifierFlags & kCombinationModifiers)) {
        const std::string text = withoutSpaces(combo->spacedDescription());
        if (!text.empty()) {
            if (auto found = itemWithKeyEquivalentText(menu, text))
                return found;
        }
    }
    // A key without Command can therefore be found only by a stored text.
    if (!(event.modifierFlags & platform::appkit::kEventModifierFlagCommand) || event.charactersIgnoringModifiers.empty())
        return nullptr;
    const MenuItemKeyEventMatch& installed = installedMatch();
    // A copy: a match may change the menu.
    auto items = menu.items();
    for (const auto& item : items) {
        // An installed match is also handed disabled and hidden items, as the checks for those are
        // in itemMatchingKeyEvent.
        if (auto found = installed ? installed(item, event) : itemMatchingKeyEvent(item, event))
            return found;
    }
    return nullptr;
}

std::shared_ptr<MenuItemObject> itemMatchingKeyEvent(const std::shared_ptr<MenuItemObject>& item,
    const platform::appkit::Event& event)
{
    if (!item->isEnabled() || item->isHidden())
        return nullptr;
    if (item->hasSubmenu())
        return itemForKeyEquivalentEvent(*item->submenu(), event);
    if (item->keyEquivalent().empty() || event.charactersIgnoringModifiers.empty())
        return nullptr;
    // The flags must be equal, not merely included: ⇧⌘S doesn't find an item whose mask is Command
    // alone. Ignoring case lets a key stored as "s" match the "S" that Shift produces.
    if (equalIgnoringCase(item->keyEquivalent(), event.charactersIgnoringModifiers)
        && (item->keyEquivalentModifierMask() & kItemMatchModifiers) == (event.modifierFlags & kItemMatchModifiers))
        return item;
    return nullptr;
}

std::shared_ptr<MenuItemObject> itemWithKeyEquivalentText(const platform::appkit::Menu& menu, std::string_view text)
{
    const std::string searched = withoutSpaces(text);
    for (const auto& item : menu.items()) {
        if (!item->isEnabled() || item->isHidden())
            continue;
        if (item->hasSubmenu()) {
            if (auto found = itemWithKeyEquivalentText(*item->submenu(), searched))
                return found;
            // An item with a submenu is passed over even when nothing inside matched; its own
            // stored text is never compared.
            continue;
        }
        const MenuComponentStorage storage = menuStorage(*item);
        const auto* stored = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
        if (!stored)
            continue;
        const std::string own = withoutSpaces(*stored);
        // A stored text of nothing but spaces matches nothing, not even an empty search.
        if (!own.empty() && equalIgnoringCase(own, searched))
            return item;
    }
    return nullptr;
}

void setMenuItemKeyEventMatch(MenuItemKeyEventMatch match)
{
    installedMatch() = std::move(match);
}
