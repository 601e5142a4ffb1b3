// QXPopupMenuView: the runtime's pop-up button: a menu of its own made from the info, the shown value marked in it,
// popped up over the button or pulled down below it.
#pragma once

// Main queue only. The view is its own menu's delegate: at each open
// (menuNeedsUpdate) the menu is made again from "qxMenuItems", an array
// whose entries are texts (title and value alike) or dictionaries with
// "title" and "value"; an entry of another kind is left out. The row whose
// value is the shown value is on. A click of an enabled view that is not
// locked, or performClick, pops the menu up: a pop-up lines the shown row
// up with the button's middle, a pull-down opens below the button with no
// row lined up. Choosing a row writes its value to the model and commits it;
// without a model the view shows the value itself.
//
//     auto popup = std::make_shared<QXPopupMenuView>(CGRectMake(0, 0, 120, 20), false);
//     popup->vlSetViewValue(Value("48000"));   // the "48000" row is on at the next open

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/MenuDelegate.h"

#include "QXButtonView.h"
#include "QXGestures.h"

namespace platform::appkit {
class Menu;
}

class QXPopupMenuView : public QXButtonView,
                        public platform::appkit::MenuDelegate,
                        public platform::appkit::ActionResponder {
public:
    static constexpr const char* kChooseAction = "qxChooseMenuItem:";

    // "initWithFrame:" makes a pop-up, "initWithFrame:pullsDown:" either.
    explicit QXPopupMenuView(CGRect frame = CGRectZero) : QXPopupMenuView(frame, false) { }
    QXPopupMenuView(CGRect frame, bool pullsDown);
    std::string className() const override { return "QXPopupMenuView"; }

    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown) { m_pullsDown = pullsDown; }
    // The view's own menu, with the view as its delegate once the view is shared.
    const std::shared_ptr<platform::appkit::Menu>& menu();

    // Items given by code, listed instead of the info's "qxMenuItems" while there are any.
    const std::vector<std::shared_ptr<QXMenuItem>>& menuItems() const { return m_menuItems; }
    void setMenuItems(std::vector<std::shared_ptr<QXMenuItem>> items) { m_menuItems = std::move(items); }

    bool vlIsLeaf() const override { return true; }
    bool vlSetViewValue(const std::optional<Value>& value) override;
    std::string accessibilityRole() const override;

    void menuNeedsUpdate(platform::appkit::Menu& menu) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void performClick(const std::shared_ptr<platform::appkit::Responder>& sender) override;

    bool respondsToAction(std::string_view action) const override { return action == kChooseAction; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

private:
    void markShownValue();
    void popUpOwnMenu();

    bool m_pullsDown = false;
    std::shared_ptr<platform::appkit::Menu> m_menu;
    std::vector<std::shared_ptr<QXMenuItem>> m_menuItems;
};
