// MenuViewEnvironment: the current environment, its restoring after a child scope, the placeholder menu and rebuild requests.
#include "MenuViewEnvironment.h"

#include <cstdint>

#include "MenuGroup.h"
#include "MenuRebuilding.h"
#include "MenuStorage.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "platform/AppKit/Menu.h"
#include "platform/Dispatch/Queue.h"

namespace {

// The menu's own rebuilding, when its delegate is ours and reports it open.
MenuRebuilding* openRebuildingMenu(const std::shared_ptr<platform::appkit::Menu>& menu)
{
    // A missing delegate, one of another class and one that reports the menu closed all end in
    // null, so callers need a single check.
    auto* delegate = dynamic_cast<TNMenuDelegate*>(menu->delegate().get());
    if (!delegate || !delegate->menuOpen())
        return nullptr;
    return dynamic_cast<MenuRebuilding*>(menu.get());
}

} // namespace

MenuViewEnvironment::MenuViewEnvironment(std::weak_ptr<platform::appkit::Menu> menu, bool disabled)
    : weakMenu(std::move(menu))
    , isDisabled(disabled)
    , buildUUID(platform::foundation::UUID::random())
    , storage(std::make_shared<std::map<std::string, std::any>>())
{
}

MenuViewEnvironment& MenuViewEnvironment::current()
{
    // Allocated on first use and never destroyed, so code that runs during process exit can still
    // reach it.
    static auto& environment = *new MenuViewEnvironment;
    return environment;
}

void MenuViewEnvironment::setCurrent(const MenuViewEnvironment& environment)
{
    MenuViewEnvironment& now = current();
    now = environment;
    // The argument still carries the index of the view just evaluated; a saved 0 becomes 1 for the
    // next one.
    ++now.componentID;
    // Depth 0 means the outermost body has ended, but the pass may not have made its items yet.
    // Purging at once could drop storage that those items are about to register, hence the queue.
    if (now.buildDepth == 0)
        platform::dispatch::Queue::main()->async([] { MenuStorage::purgeUnregistered(); });
}

const std::shared_ptr<platform::appkit::Menu>& MenuViewEnvironment::placeholderMenu()
{
    static const auto& menu = *new std::shared_ptr<platform::appkit::Menu>(TNMenu::makeBackingMenu("NONE", [] {
        return std::make_shared<MenuGroup>(std::vector<AnyMenuView> {}, MenuIdentity::fresh());
    }));
    return menu;
}

std::shared_ptr<platform::appkit::Menu> MenuViewEnvironment::menu() const
{
    // Locking gives the caller a strong reference, so the menu cannot go away while it is being
    // used.
    auto menu = weakMenu.lock();
    return menu ? menu : placeholderMenu();
}

void MenuViewEnvironment::rebuild() const
{
    if (auto* rebuilding = openRebuildingMenu(menu()))
        rebuilding->rebuild();
}

void MenuViewEnvironment::rebuildCoalesced() const
{
    if (auto* rebuilding = openRebuildingMenu(menu()))
        rebuilding->rebuildCoealesced();
}

std::string MenuViewEnvironment::debugDescription() const
{
    // Printed through menu(), so once the own menu has gone the address is the placeholder's,
    // which this call may create.
    auto shown = menu();
    return "MenuViewEnvironment: menu=" + std::to_string(reinterpret_cast<uintptr_t>(shown.get())) + " "
        + buildUUID.uuidString() + " keyEquivalentShowing=" + (keyEquivalentShowing ? "true" : "false")
        + " stateColumnShowing=" + (stateColumnShowing ? "true" : "false");
}
