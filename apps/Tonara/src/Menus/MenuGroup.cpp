// MenuGroup: the group's scope, and the column flags raised while its items are made.
#include "MenuGroup.h"

#include "MenuHeader.h"
#include "platform/AppKit/MenuItemObject.h"

// Evaluates views into bodies inside a child scope, and later turns those bodies into one flat
// list of items. Both steps go through the current MenuViewEnvironment: build swaps it and puts
// the saved one back, while makeMenuItems raises column flags on it and leaves them raised for
// whoever reads the environment next.
AnyMenuView MenuGroup::build(const std::vector<AnyMenuView>& views)
{
    const MenuViewEnvironment saved = MenuViewEnvironment::current();
    MenuViewEnvironment scope = saved;
    // With path "/a" and index 2 the children evaluate under "/a/2", counting from 0 again, so
    // their positions do not mix with the enclosing scope's.
    scope.scopePath = saved.scopePath + "/" + std::to_string(saved.componentID);
    scope.componentID = 0;
    scope.buildDepth = saved.buildDepth + 1;
    MenuViewEnvironment::current() = std::move(scope);
    std::vector<AnyMenuView> bodies;
    bodies.reserve(views.size());
    for (const AnyMenuView& view : views)
        bodies.push_back(view->resolvedBody());
    auto group = std::make_shared<MenuGroup>(std::move(bodies), MenuIdentity::fresh());
    MenuViewEnvironment::setCurrent(saved);
    return group;
}

MenuItemObjects MenuGroup::makeMenuItems() const
{
    MenuItemObjects made;
    for (const AnyMenuView& component : m_items) {
        // The selection is asked first, so a selected component shows the
        // column even when its storage says not to.
        if (!dynamic_cast<const MenuHeader*>(component.get())
            && (component->isSelected() || component->showsStateColumn()))
            MenuViewEnvironment::current().stateColumnShowing = true;
        if (component->showsKeyEquivalentColumn())
            MenuViewEnvironment::current().keyEquivalentShowing = true;
        MenuItemObjects items = component->makeMenuItems();
        made.insert(made.end(), items.begin(), items.end());
    }
    // Asked of the finished items, because a component may end up without its submenu, as a hosted
    // row does when that menu is empty.
    for (const auto& item : made) {
        if (item->hasSubmenu())
            MenuViewEnvironment::current().keyEquivalentShowing = true;
    }
    return made;
}

AnyMenuView orEmptyGroup(AnyMenuView view)
{
    return view ? view : std::make_shared<MenuGroup>(std::vector<AnyMenuView> {}, MenuIdentity::fresh());
}
