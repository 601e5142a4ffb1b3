// platform::appkit::MenuDelegate: what a menu tells the object that fills and follows it.
#pragma once

// A menu holds its delegate weakly. Menu::update() asks it to fill the menu;
// menu tracking tells it of opening, closing and the highlight moving.
// Every method does nothing unless overridden. Main thread.

#include <memory>
#include <string>

namespace platform::appkit {

struct Event;
class Menu;
class MenuItemObject;
class Responder;

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Before the menu is shown or searched for a key equivalent: the moment to change its items.
    virtual void menuNeedsUpdate(Menu&) { }
    virtual void menuWillOpen(Menu&) { }
    virtual void menuDidClose(Menu&) { }
    // The highlight moves to `item`; none when it leaves every item.
    virtual void menuWillHighlightItem(Menu&, MenuItemObject* /*item*/) { }
    // "menu:updateItem:atIndex:shouldCancel:": false stops the update of the remaining items.
    virtual bool menuUpdateItem(Menu&, MenuItemObject& /*item*/, int /*index*/, bool /*shouldCancel*/) { return true; }
    // "menuHasKeyEquivalent:forEvent:target:action:": true when the delegate
    // found the item itself, filling in where its action goes.
    virtual bool menuHasKeyEquivalent(Menu&, const Event&, std::shared_ptr<Responder>* /*target*/,
        std::string* /*action*/)
    {
        return false;
    }
};

} // namespace platform::appkit
