// TNQXEffectCardToggleView: an effect row's toggle card, whose context menu is the one of the list row holding it.
#pragma once

// Stands in for the card of the effect rows until they land: what is here
// is its context menu. Asking it selects the row as the menu's target (its
// "_selectForMenu", where the row has it) and asks the row; the row asks
// the views below it in turn, so the card answers none while it is asking.
// The row's own probe for a menu (QXListAccessibilityRowView's centre
// lookup) neither selects the row nor counts as the menu shown. Main thread.

#include <memory>

#include "QXContextMenuSupplying.h"
#include "platform/AppKit/View.h"

class TNQXEffectCardToggleView : public platform::appkit::View, public QXContextMenuSupplying {
public:
    explicit TNQXEffectCardToggleView(CGRect frame = CGRectZero) : View(frame) { }
    std::string className() const override { return "TNQXEffectCardToggleView"; }

    // The menu of the nearest list row above the card; none outside a row or while asking.
    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;

    // True while the card asks its row for a menu.
    bool askingRow() const { return m_askingRow; }
    // Seconds of uptime when a context menu was last handed out for the card; 0 before.
    double contextMenuOpenedAt() const { return m_contextMenuOpenedAt; }

private:
    bool m_askingRow = false;
    double m_contextMenuOpenedAt = 0;
};
