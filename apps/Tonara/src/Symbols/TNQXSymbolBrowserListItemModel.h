// TNQXSymbolBrowserListItemModel: one row of the icon browser's list, a section header or a grid row of five.
#pragma once

// A header row carries a grid of fillers so that every row has the same
// shape. A row's change is told to the row alone: it is let go of its
// super-model while it announces, so the browser above does not hear it.
// Main thread.
//
//     auto header = TNQXSymbolBrowserListItemModel::header("All Icons");   // 40 points high
//     auto row = TNQXSymbolBrowserListItemModel::withCells(cells);         // 62 points high

#include <memory>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelObject.h"

class TNQXSymbolBrowserCellModel;
class TNQXSymbolBrowserGridModel;

class TNQXSymbolBrowserListItemModel : public QXModelObject, public QXListItemHeightProviding {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kHeaderHeight = 40;
    static constexpr double kGridHeight = 62;

    static std::shared_ptr<TNQXSymbolBrowserListItemModel> header(std::string title);
    static std::shared_ptr<TNQXSymbolBrowserListItemModel> withCells(const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells);
    TNQXSymbolBrowserListItemModel(PassKey, std::string title, bool isHeader, std::shared_ptr<TNQXSymbolBrowserGridModel> grid);
    std::string className() const override { return "TNQXSymbolBrowserListItemModel"; }

    const std::string& title() const { return m_title; }
    bool isHeader() const { return m_isHeader; }
    const std::shared_ptr<TNQXSymbolBrowserGridModel>& grid() const { return m_grid; }
    bool headerVisible() const { return m_headerVisible; }
    void setHeaderVisible(bool visible);
    bool gridVisible() const { return m_gridVisible; }
    void setGridVisible(bool visible);
    CGFloat qxListItemHeight() const override { return m_isHeader ? kHeaderHeight : kGridHeight; }
    bool isSelectable() const { return false; }

    // Announced with the super-model let go for the time of it.
    void rowChanged();

private:
    std::string m_title;
    bool m_isHeader;
    std::shared_ptr<TNQXSymbolBrowserGridModel> m_grid;
    bool m_headerVisible;
    bool m_gridVisible;
};
