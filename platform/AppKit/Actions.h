// platform::appkit actions by name: the menu item that sends one, the responders that answer actions, and the
// validation a target gives an item.
#pragma once

// An action is named as the platform names a selector ("copy:"). A
// responder answers actions by deriving from ActionResponder; one that
// validates items derives from MenuItemValidation or
// UserInterfaceValidations as well. Code that looks for a target walks the
// responder chain and asks each. Main thread.
//
//     class Editor : public View, public ActionResponder, public MenuItemValidation {
//         bool respondsToAction(std::string_view a) const override { return a == "copy:"; }
//         void performAction(std::string_view, const MenuItem&) override { copySelection(); }
//         bool validateMenuItem(const MenuItem&) override { return hasSelection(); }
//     };

#include <memory>
#include <string>
#include <string_view>

namespace platform::appkit {

class MenuItemObject;
class Responder;

struct MenuItem {
    std::string title;
    std::string action;
    std::string keyEquivalent;
    long tag = 0;
    // The live menu item that sends, when the sender is one (MenuItemObject::sender()).
    std::weak_ptr<MenuItemObject> item = {};
};

class ActionResponder {
public:
    virtual ~ActionResponder() = default;
    virtual bool respondsToAction(std::string_view action) const = 0;
    virtual void performAction(std::string_view action, const MenuItem& sender) = 0;
    // Another object that takes `action` for this responder; none by default.
    virtual std::shared_ptr<Responder> supplementalTargetForAction(std::string_view, const MenuItem&) const
    {
        return nullptr;
    }
};

class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(const MenuItem& item) = 0;
};

class UserInterfaceValidations {
public:
    virtual ~UserInterfaceValidations() = default;
    virtual bool validateUserInterfaceItem(const MenuItem& item) = 0;
};

} // namespace platform::appkit
