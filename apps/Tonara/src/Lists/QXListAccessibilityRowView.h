// QXListAccessibilityRowView: a list's row: the context menu it shows (as for a secondary click at its centre),
// whether that menu is open, and the show-menu action.
#pragma once

// Main queue only. A row supplies a menu of its own (setMenu), else a view
// below its centre that supplies one does (QXContextMenuSupplying). A menu
// counts when it has an item or a delegate. A row that supplies its menu
// for an event registers it with its list, so that the list can mark the
// row while the menu is open; a lookup by contextMenuAtCentre() does not.

#include <memory>

#include "platform/AppKit/Event.h"

#include "QXContextMenuSupplying.h"
#include "QXListItemView.h"

namespace platform::appkit {
class Menu;
}

class QXListAccessibilityRowView : public QXListItemView, public QXContextMenuSupplying {
public:
    explicit QXListAccessibilityRowView(CGRect frame = CGRectZero) : QXListItemView(frame) { }
    std::string className() const override { return "QXListAccessibilityRowView"; }

    // The row's own menu, or none.
    void setMenu(std::shared_ptr<platform::appkit::Menu> menu) { m_menu = std::move(menu); }
    // The row's own menu; registered with the list unless a centre lookup runs.
    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;

    // A new height re-seats the disclosures clipping inside the row against it.
    void viewFrameDidChange(CGRect oldFrame) override;

    bool contextMenuShowing() const { return m_contextMenuShowing; }
    void setContextMenuShowing(bool showing) { m_contextMenuShowing = showing; }

    // The menu a secondary click at the centre of the row would give, or none.
    std::shared_ptr<platform::appkit::Menu> contextMenuAtCentre();
    // Set while contextMenuAtCentre() runs. Process-wide.
    static bool accessibilityMenuProbeActive();
    // The show-menu action: pops the centre's menu up and has the list track
    // it; false, showing nothing, without a menu.
    bool accessibilityPerformShowMenu();

    // "_selectForMenu": what a row class does before its menu shows; a
    // class that has it answers true from respondsToSelectForMenu().
    virtual bool respondsToSelectForMenu() const { return false; }
    virtual void selectForMenu() { }

private:
    std::shared_ptr<platform::appkit::Menu> m_menu;
    bool m_contextMenuShowing = false;
};

// Whether `menu` counts as a context menu: it has an item or a delegate.
bool qxMenuCounts(const platform::appkit::Menu* menu);
