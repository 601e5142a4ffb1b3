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

constexpr platform::appkit::EventModifierFlags kCombinationModifiers = 0x1E0000;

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
    if (!(event.modifierFlags & platform::appkit::kEventModifierFlagCommand) || event.charactersIgnoringModifiers.empty())
        return nullptr;
    const MenuItemKeyEventMatch& match = installedMatch();
    if (!match)
        return nullptr;
    // A copy: a match may change the menu.
    auto items = menu.items();
    for (const auto& item : items) {
        if (auto found = match(item, event))
            return found;
    }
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
            continue;
        }
        const MenuComponentStorage storage = menuStorage(*item);
        const auto* stored = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
        if (!stored)
            continue;
        const std::string own = withoutSpaces(*stored);
        if (!own.empty() && equalIgnoringCase(own, searched))
            return item;
    }
    return nullptr;
}

void setMenuItemKeyEventMatch(MenuItemKeyEventMatch match)
{
    installedMatch() = std::move(match);
}
