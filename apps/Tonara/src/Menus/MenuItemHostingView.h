// MenuItemHostingView: what a view shown in a menu row tells its menu's width layout.
#pragma once

// The hosted rows' views answer it; the layout of every menu widens the menu
// to the widest row it finds, counting the columns the row shows, and a row
// re-synchronises with its item when the item changes or its emphasis may
// have. Main thread.

class MenuItemHostingView {
public:
    virtual ~MenuItemHostingView() = default;
    // The width of the row's own content, without columns.
    virtual double contentWidth() const = 0;
    virtual bool showsStateColumn() const = 0;
    virtual bool showsKeyEquivalentColumn() const = 0;
    // The width of the column of the key-equivalent label or the submenu arrow.
    virtual double keyColumnWidth() const = 0;
    virtual bool showsSubmenuArrow() const = 0;
    virtual bool showsKeyEquivalentLabel() const = 0;
    // Reads its item again: title, state, highlight, columns.
    virtual void updateFromItem() = 0;
};
