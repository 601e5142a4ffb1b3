// TNMenuDelegate's hot-key suspension: the global hot keys whose shortcut an open menu shows give their keys to it.
#include "TNMenuDelegate.h"

#include <map>

#include "MenuItemEmphasis.h"
#include "MenuItemObjectStorage.h"
#include "TNHotKeyManager.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

// Held strongly while suspended: a hot key dropped by its owner meanwhile is still resumed.
std::map<const TNHotkey*, std::shared_ptr<TNHotkey>>& suspendedTable()
{
    static auto& suspended = *new std::map<const TNHotkey*, std::shared_ptr<TNHotkey>>;
    return suspended;
}

bool onlySpaces(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

void TNMenuDelegate::syncSuspendedHotkeys()
{
    std::map<const TNHotkey*, std::shared_ptr<TNHotkey>> wanted;
    const auto& manager = *TNHotKeyManager::shared();
    for (const auto& menu : openMenus()) {
        for (const auto& item : allMenuItemsRecursively(menu->items())) {
            // Only the text our items store: the platform's own key
            // equivalent is never one a hot key would take first.
            const MenuComponentStorage storage = menuStorage(*item);
            const auto* text = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
            if (!text || onlySpaces(*text))
                continue;
            for (const auto& hotkey : manager.hotkeys(*text))
                wanted.emplace(hotkey.get(), hotkey);
        }
    }
    auto& suspended = suspendedTable();
    for (const auto& [identity, hotkey] : suspended) {
        if (!wanted.contains(identity))
            hotkey->resumeCarbonRegistration();
    }
    for (const auto& [identity, hotkey] : wanted) {
        if (!suspended.contains(identity))
            hotkey->suspendCarbonRegistration();
    }
    suspended = std::move(wanted);
}

std::vector<std::shared_ptr<TNHotkey>> TNMenuDelegate::suspendedHotkeys()
{
    std::vector<std::shared_ptr<TNHotkey>> held;
    for (const auto& [identity, hotkey] : suspendedTable())
        held.push_back(hotkey);
    return held;
}

void TNMenuDelegate::resetSuspendedHotkeys()
{
    suspendedTable().clear();
}
