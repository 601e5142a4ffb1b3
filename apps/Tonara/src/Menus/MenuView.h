// MenuView: what every menu value is: the items it adds to a menu, its identity, its body, and the storage kept for it.
#pragma once

// Menus are written as values: groups of items, separators, headers, items
// made per element of a collection, composed in the bodies of the
// application's own menu views. A value's identity decides whether its
// storage (selection, key equivalent, disabling, ...) and its live item
// survive a rebuild: one made afresh by every evaluation gets a fresh UUID,
// unless the application names it with id(). A view without an identity of
// its own (the application's composite menus, arrays, Builder) answers a new
// placeholder at every read: its storage reads as empty, and a modifier on it
// is a fault that stops the process. Values are held as AnyMenuView. Main
// thread, as menus are built.
//
//     class VolumeMenu : public MenuComponent<VolumeMenu> {
//         AnyMenuView body() const override
//         {
//             return MenuGroup::build({MenuItem("Mute", mute).selected(muted).id("mute").view(),
//                 MenuSeparator().view()});
//         }
//     };

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "MenuComponentStorage.h"
#include "MenuIdentity.h"
#include "MenuItemConvertible.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "platform/Foundation/Check.h"

namespace platform::appkit {
class MenuItemObject;
}

class MenuView;
using AnyMenuView = std::shared_ptr<const MenuView>;
using MenuItemObjects = std::vector<std::shared_ptr<platform::appkit::MenuItemObject>>;

class MenuView : public MenuItemConvertible {
public:
    // The live items this component adds to a menu, in order; none unless
    // overridden: a composite menu adds its items through its body.
    virtual MenuItemObjects makeMenuItems() const { return {}; }
    // A new placeholder at every read, unless overridden.
    virtual MenuIdentity mID() const { return MenuIdentity::placeholder(); }
    // The content; a primitive value is its own.
    virtual AnyMenuView body() const = 0;
    virtual std::shared_ptr<MenuView> clone() const = 0;

    // The body, evaluated in a child scope of the current environment: the
    // scope's path grows by the index the view takes in its parent's scope.
    AnyMenuView resolvedBody() const;

    // `isSelected` as stored; false when absent or not a Boolean.
    bool isSelected() const;
    // Stored `showStateColumn`, else a selection, else the environment's flag.
    bool showsStateColumn() const;
    // Stored `showKeyEquivalentColumn`, else a key equivalent, else the environment's flag.
    bool showsKeyEquivalentColumn() const;
    // `keyEquivalent` as stored; empty when absent or not a string.
    std::string keyEquivalentString() const;
    // The environment stored when the storage was made; the current one when none is.
    MenuViewEnvironment environment() const;

    // Records the key-equivalent text (glyphs, spaces and the key: "⌥⌘K").
    void keyEquivalent(std::string text, platform::SourceLocation where = platform::SourceLocation::current()) const;

    // One storage step: read, set (or remove) the key, write back.
    void storeInStorage(MenuStorageKey key, std::any value, platform::SourceLocation where) const;
    void removeFromStorage(MenuStorageKey key, platform::SourceLocation where) const;

protected:
    // Keeps `identity` as the value's own; a view without one ignores it.
    virtual void assignID(const MenuIdentity&) { }
};

// The modifiers every value has, typed as the value they return.
template<typename Derived>
class MenuComponent : public MenuView {
public:
    AnyMenuView body() const override { return clone(); }
    std::shared_ptr<MenuView> clone() const override { return std::make_shared<Derived>(self()); }
    // This value, held as a menu value.
    AnyMenuView view() const { return clone(); }

    Derived disabled(bool isDisabled, platform::SourceLocation where = platform::SourceLocation::current()) const
    {
        storeInStorage(MenuStorageKey::isDisabled, isDisabled, where);
        return self();
    }
    Derived selected(bool isSelected, platform::SourceLocation where = platform::SourceLocation::current()) const
    {
        storeInStorage(MenuStorageKey::isSelected, isSelected, where);
        return self();
    }
    Derived showStateColumn(bool show, platform::SourceLocation where = platform::SourceLocation::current()) const
    {
        storeInStorage(MenuStorageKey::showStateColumn, show, where);
        return self();
    }
    Derived showKeyEquivalentColumn(bool show,
        platform::SourceLocation where = platform::SourceLocation::current()) const
    {
        storeInStorage(MenuStorageKey::showKeyEquivalentColumn, show, where);
        return self();
    }
    // A copy under `identity`, carrying what was stored under the old one,
    // which stays until it is purged.
    Derived id(const MenuIdentity& identity, platform::SourceLocation where = platform::SourceLocation::current()) const
    {
        Derived copy = self();
        MenuComponentStorage storage = MenuStorage::read(*this);
        storage[MenuStorageKey::mID] = identity;
        static_cast<MenuComponent&>(copy).assignID(identity);
        MenuStorage::write(std::move(storage), copy.mID(), where);
        return copy;
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};
