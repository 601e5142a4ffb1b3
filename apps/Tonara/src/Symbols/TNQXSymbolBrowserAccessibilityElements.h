// The icon grid's accessibility table: TNQXSymbolBrowserAccessibilityRow, TNQXSymbolBrowserAccessibilityColumn and
// TNQXSymbolBrowserAccessibilityCell, which VoiceOver moves through as a grid of five columns.
#pragma once

// Only the grid list makes them (MadeByList), and keeps them by the uid of
// their list item or cell model across rebuilds, so VoiceOver's place
// survives a new search. Each holds its list (and a cell its row and model)
// weakly: once they are gone the answers are empty lists, none, the zero
// rect and (0, 1) ranges. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"

class TNQXSymbolBrowserCellModel;
class TNQXSymbolBrowserListView;
class TNQXSymbolBrowserAccessibilityCell;

inline constexpr const char* kAccessibilityTableRole = "AXTable";
inline constexpr const char* kAccessibilityColumnRole = "AXColumn";
inline constexpr const char* kAccessibilitySelectedCellsChangedNotification = "AXSelectedCellsChanged";

// A run of rows or columns: where it starts and how many.
struct TNQXAccessibilityRange {
    long location = 0;
    long length = 1;
    friend bool operator==(const TNQXAccessibilityRange&, const TNQXAccessibilityRange&) = default;
};

class TNQXSymbolBrowserAccessibilityRow final : public platform::appkit::AccessibilityCustomElement {
public:
    class MadeByList {
        MadeByList() = default;
        friend class TNQXSymbolBrowserListView;
    };
    TNQXSymbolBrowserAccessibilityRow(MadeByList, const std::shared_ptr<TNQXSymbolBrowserListView>& list, std::string rowKey);

    const std::string& rowKey() const { return m_rowKey; }
    long index = 0;
    bool isHeader = false;
    std::vector<std::shared_ptr<TNQXSymbolBrowserAccessibilityCell>> cells;

    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityRowRole; }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityParent() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    CGRect accessibilityFrame() const override;
    bool isAccessibilitySelected() const;
    // True selects the row as the list does; false is ignored.
    void setAccessibilitySelected(bool selected);

private:
    std::weak_ptr<TNQXSymbolBrowserListView> m_list;
    std::string m_rowKey;
};

class TNQXSymbolBrowserAccessibilityColumn final : public platform::appkit::AccessibilityCustomElement {
public:
    TNQXSymbolBrowserAccessibilityColumn(TNQXSymbolBrowserAccessibilityRow::MadeByList, const std::shared_ptr<TNQXSymbolBrowserListView>& list, long index);

    long index() const { return m_index; }
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return kAccessibilityColumnRole; }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityParent() const override;
    // The cells of the visible rows whose columns hold this one.
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    CGRect accessibilityFrame() const override;

private:
    std::weak_ptr<TNQXSymbolBrowserListView> m_list;
    long m_index;
};

class TNQXSymbolBrowserAccessibilityCell final : public platform::appkit::AccessibilityCustomElement {
public:
    TNQXSymbolBrowserAccessibilityCell(TNQXSymbolBrowserAccessibilityRow::MadeByList, const std::shared_ptr<TNQXSymbolBrowserListView>& list,
        const std::shared_ptr<TNQXSymbolBrowserCellModel>& cellModel, std::optional<std::string> header);

    std::shared_ptr<TNQXSymbolBrowserCellModel> cellModel() const { return m_cellModel.lock(); }
    const std::optional<std::string>& header() const { return m_header; }
    std::shared_ptr<TNQXSymbolBrowserAccessibilityRow> row() const { return m_row.lock(); }
    void setRow(const std::shared_ptr<TNQXSymbolBrowserAccessibilityRow>& row) { m_row = row; }
    long column = 0;

    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityCellRole; }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityParent() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityHelp() const override;
    CGRect accessibilityFrame() const override;
    long accessibilityIndex() const;
    TNQXAccessibilityRange rowIndexRange() const;
    TNQXAccessibilityRange columnIndexRange() const;
    bool isAccessibilitySelected() const;
    // True gives the cell the focus as the list does; false is ignored.
    void setAccessibilitySelected(bool selected);
    // Chooses the cell's symbol; false once the cell has lost its model.
    bool accessibilityPerformPress() override;

private:
    std::weak_ptr<TNQXSymbolBrowserListView> m_list;
    std::weak_ptr<TNQXSymbolBrowserAccessibilityRow> m_row;
    std::weak_ptr<TNQXSymbolBrowserCellModel> m_cellModel;
    std::optional<std::string> m_header;
};
