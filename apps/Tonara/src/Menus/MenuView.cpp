// MenuView: child scopes, the readers of a value's storage and its storage steps.
#include "MenuView.h"

// Evaluates a view's body in a child scope and answers questions from the storage kept under the
// view's identity. The readers work on a local copy of that storage; the column readers go from an
// explicit value to an implied one and then to the environment. The writers read the whole
// storage, change one key and write it back under the same identity. Both halves meet in the
// current environment, which body evaluation replaces and restores.
AnyMenuView MenuView::resolvedBody() const
{
    const MenuViewEnvironment saved = MenuViewEnvironment::current();
    MenuViewEnvironment child = saved;
    child.scopePath = saved.scopePath + "/" + std::to_string(saved.componentID);
    // Indices restart inside the child: a view at scope "/0" with index 2 evaluates its body under
    // "/0/2", counting from 0.
    child.componentID = 0;
    child.buildDepth = saved.buildDepth + 1;
    MenuViewEnvironment::current() = std::move(child);
    AnyMenuView evaluated = body();
    // Restored through setCurrent because that also advances the index: a saved 2 becomes 3, so
    // the next sibling gets its own path.
    MenuViewEnvironment::setCurrent(saved);
    return evaluated;
}

bool MenuView::isSelected() const
{
    return menuStorageIsTrue(MenuStorage::read(*this), MenuStorageKey::isSelected);
}

bool MenuView::showsStateColumn() const
{
    const MenuComponentStorage storage = MenuStorage::read(*this);
    // A stored false also ends the search here, so a selected row can still go without the column.
    if (const bool* show = menuStorageValue<bool>(storage, MenuStorageKey::showStateColumn))
        return *show;
    if (menuStorageIsTrue(storage, MenuStorageKey::isSelected))
        return true;
    return environment().stateColumnShowing;
}

bool MenuView::showsKeyEquivalentColumn() const
{
    const MenuComponentStorage storage = MenuStorage::read(*this);
    if (const bool* show = menuStorageValue<bool>(storage, MenuStorageKey::showKeyEquivalentColumn))
        return *show;
    if (!keyEquivalentString().empty())
        return true;
    return environment().keyEquivalentShowing;
}

std::string MenuView::keyEquivalentString() const
{
    const MenuComponentStorage storage = MenuStorage::read(*this);
    const std::string* text = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
    return text ? *text : std::string();
}

MenuViewEnvironment MenuView::environment() const
{
    const MenuComponentStorage storage = MenuStorage::read(*this);
    const auto* stored = menuStorageValue<MenuViewEnvironment>(storage, MenuStorageKey::enviroment);
    return stored ? *stored : MenuViewEnvironment::current();
}

void MenuView::keyEquivalent(std::string text, platform::SourceLocation where) const
{
    storeInStorage(MenuStorageKey::keyEquivalent, std::move(text), where);
}

void MenuView::storeInStorage(MenuStorageKey key, std::any value, platform::SourceLocation where) const
{
    // One identity for the read and the write: a placeholder is new at every read.
    const MenuIdentity identity = mID();
    MenuComponentStorage storage = MenuStorage::readByID(identity);
    storage[key] = std::move(value);
    MenuStorage::write(std::move(storage), identity, where);
}

void MenuView::removeFromStorage(MenuStorageKey key, platform::SourceLocation where) const
{
    const MenuIdentity identity = mID();
    MenuComponentStorage storage = MenuStorage::readByID(identity);
    storage.erase(key);
    MenuStorage::write(std::move(storage), identity, where);
}
