// TNQXSymbolBrowserListView: the icon browser's list, read by VoiceOver as a table of five columns, keeping its
// focus on the highlighted icon, and cross-fading the results of a search.
#pragma once

// The rows are the browser model's rowItems (a header, or a grid row of five
// cells); the model is the list's bound model. The table is built on demand
// and again only when the model's row list object changes; its elements are
// kept by uid. While VoiceOver runs, a keyboard move of the highlight moves
// VoiceOver's focus to the highlighted cell and protects that move for 0.6 s
// of uptime against VoiceOver's own focus requests for another cell.
// Without a browser model the table is empty and the list behaves as the
// base list. Main thread.
//
//     list->vlHelper().setBaseModel(browser);
//     auto cell = list->accessibilityCellForColumn(2, 1);   // the third icon of the first grid row

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNQXListView.h"
#include "TNQXSymbolBrowserAccessibilityElements.h"

class TNQXSymbolBrowserModel;

class TNQXSymbolBrowserListView : public TNQXListView {
public:
    static constexpr long kColumns = 5;
    static constexpr double kFocusProtection = 0.6;
    static constexpr double kResultsFade = 0.18;
    static constexpr double kSlowResultsFade = 0.72;
    static constexpr const char* kResultsFadeKey = "TNQXSymbolBrowserResults";

    explicit TNQXSymbolBrowserListView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXSymbolBrowserListView"; }
    static void registerClass();

    std::shared_ptr<TNQXSymbolBrowserModel> browserModel() const;

    using Row = TNQXSymbolBrowserAccessibilityRow;
    using Column = TNQXSymbolBrowserAccessibilityColumn;
    using Cell = TNQXSymbolBrowserAccessibilityCell;

    const std::vector<std::shared_ptr<Row>>& gridRows() const;
    const std::vector<std::shared_ptr<Column>>& gridColumns() const;
    std::vector<std::shared_ptr<Row>> visibleGridRows() const;
    std::vector<std::shared_ptr<Cell>> visibleCells() const;
    // The cell of the highlight's anchor, else of a highlighted uid; none without one.
    std::shared_ptr<Cell> focusedCell() const;
    std::shared_ptr<Cell> accessibilityCellForColumn(long column, long row) const;
    std::vector<std::shared_ptr<Row>> accessibilitySelectedRows() const;
    std::vector<std::shared_ptr<Cell>> accessibilitySelectedCells() const;
    void setAccessibilitySelectedCells(const platform::appkit::AccessibilityElements& cells);
    void setAccessibilitySelectedRows(const platform::appkit::AccessibilityElements& rows);
    long accessibilityRowCount() const { return long(gridRows().size()); }
    long accessibilityColumnCount() const { return kColumns; }
    bool isAccessibilityOrderedByRow() const { return true; }

    std::string accessibilityRole() const override { return kAccessibilityTableRole; }
    std::optional<std::string> accessibilityRoleDescription() const override { return std::string("grid"); }
    std::optional<std::string> accessibilityLabel() const override { return std::string("Icons"); }
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilitySelectedChildren() const override;
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityHitTest(CGPoint point) override;
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityFocusedUIElement();

    // Gives `cell` the focus, as an accessibility request (ignored while a keyboard move is protected).
    void giveFocus(Cell& cell);
    void selectRow(const Row& row);
    // While VoiceOver runs and the list is in a window: VoiceOver's focus to the highlighted cell.
    void announceFocusedCell();
    // The first grid list in a depth-first walk of `view`'s subviews.
    static std::shared_ptr<TNQXSymbolBrowserListView> find(platform::appkit::View& view);
    // The nearest grid list found walking up from `view`, looking at each view and its subviews.
    static std::shared_ptr<TNQXSymbolBrowserListView> findAbove(platform::appkit::View& view);
    // The cell's frame: the row's, or a fifth of it.
    CGRect cellFrame(const Cell& cell) const;

    bool isPinnedItem(const Item& item) const override;
    bool typeSelect(const std::string& text) override;
    void keyDown(const platform::appkit::Event& event) override;
    void applyItems(std::optional<Items> items) override;

private:
    void rebuildTableIfNeeded() const;

    mutable std::shared_ptr<const void> m_gridRowItems;
    mutable std::vector<std::shared_ptr<Row>> m_gridRows;
    mutable std::map<std::string, std::shared_ptr<Row>> m_gridRowsByUID;
    mutable std::map<std::string, std::shared_ptr<Cell>> m_gridCellsByUID;
    mutable std::vector<std::shared_ptr<Column>> m_gridColumns;
    std::weak_ptr<TNQXSymbolBrowserCellModel> m_programmaticFocusTarget;
    double m_programmaticFocusUntil = 0;
};
