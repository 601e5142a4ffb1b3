// TNQXEffectCardToggleView: the button of an effect's card that opens and closes its editor, whose context menu is
// the one of the list row holding it.
#pragma once

// Main thread. Asking it for a menu selects the row as the menu's target
// (its "_selectForMenu", where the row has it) and asks the row; the row
// asks the views below it in turn, so the card answers none while it is
// asking. The row's own probe for a menu (QXListAccessibilityRowView's
// centre lookup) neither selects the row nor counts as the menu shown. A
// menu handed out arms the click guard: the click that opened or closed it
// does not also toggle the card.

#include <memory>

#include "QXBuilderButtonView.h"
#include "QXContextMenuClickGuard.h"
#include "QXContextMenuSupplying.h"

class TNQXEffectCardToggleView : public QXBuilderButtonView, public QXContextMenuSupplying {
public:
    explicit TNQXEffectCardToggleView(CGRect frame = CGRectZero) : QXBuilderButtonView(frame) { }
    std::string className() const override { return "TNQXEffectCardToggleView"; }

    // The menu of the nearest list row above the card; none outside a row or while asking.
    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;
    // Toggles, unless the event is older than the last menu handed out.
    void mouseDown(const platform::appkit::Event& event) override;

    // True while the card asks its row for a menu.
    bool askingRow() const { return m_askingRow; }
    // Seconds of uptime when a context menu was last handed out for the card; 0 before.
    double contextMenuOpenedAt() const { return m_clickGuard.menuOpenedAt(); }

private:
    bool m_askingRow = false;
    QXContextMenuClickGuard m_clickGuard;
};
