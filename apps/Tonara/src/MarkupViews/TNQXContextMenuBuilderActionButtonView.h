// TNQXContextMenuBuilderActionButtonView: a markup button that also offers its helper's context menu, drops the click
// queued before that menu opened, and can be a toggle bound to a Boolean of its model for assistive technologies.
#pragma once

// Main thread. The menu for a secondary click is made from the helper's
// context-menu items (none without items); handing it out notes the
// uptime, and a mouse-down whose timestamp is earlier (one that was queued
// while the menu opened, such as the click that closed it) is dropped. With
// "axCheckedKeyPath" in its info the button is a checkbox to assistive
// technologies ("Toggle Button" unless its helper describes it), its value
// 1 or 0 from that key path of its model, and an update after which the
// value differs from the one last told announces a value change. The key
// path is read step by step: a key that any step lacks, or a value that is
// no number, reads as unchecked, never as an error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Actions.h"

#include "QXBuilderActionButtonView.h"
#include "QXContextMenuClickGuard.h"
#include "QXContextMenuSupplying.h"

class QXMenuItem;

class TNQXContextMenuBuilderActionButtonView : public QXBuilderActionButtonView,
                                               public QXContextMenuSupplying,
                                               public platform::appkit::ActionResponder {
public:
    static constexpr const char* kChooseContextMenuItemAction = "tnChooseContextMenuItem:";
    static constexpr const char* kToggleButtonRoleDescription = "Toggle Button";

    explicit TNQXContextMenuBuilderActionButtonView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXContextMenuBuilderActionButtonView"; }

    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    // As a secondary click on any view would: the menu for the event popped
    // up where the click was, returning once it closed; passed on without one.
    void rightMouseDown(const platform::appkit::Event& event) override;

    bool contextMenuIsChecked() const;
    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<Value> accessibilityValue() const override;
    bool vlUpdateCustom() override;

    // A choice in the menu made here runs its item.
    bool respondsToAction(std::string_view action) const override { return action == kChooseContextMenuItemAction; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

    double contextMenuOpenedAt() const { return m_clickGuard.menuOpenedAt(); }
    const std::optional<bool>& postedChecked() const { return m_postedChecked; }

private:
    std::optional<std::string> checkedKeyPath() const;

    QXContextMenuClickGuard m_clickGuard;
    std::optional<bool> m_postedChecked;
    // The items of the menu last handed out, by tag.
    std::vector<std::weak_ptr<QXMenuItem>> m_menuItems;
};
