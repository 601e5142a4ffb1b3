// TNQXSymbolBrowserGridModel: the five cells of one grid row of the icon browser, fillers after the real ones.
#pragma once

// The row keeps its real cells where they are (their section stays their
// parent, so their selection stays the browser's) and is the parent of its
// fillers only. Main thread.
//
//     auto grid = TNQXSymbolBrowserGridModel::create({star, pencil});   // star, pencil and three fillers

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "QXModelObject.h"

class TNQXSymbolBrowserCellModel;

class TNQXSymbolBrowserGridModel : public QXModelObject {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr size_t kColumns = 5;

    // The first five of `cells`, filled up to five.
    static std::shared_ptr<TNQXSymbolBrowserGridModel> create(const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells);
    explicit TNQXSymbolBrowserGridModel(PassKey);
    std::string className() const override { return "TNQXSymbolBrowserGridModel"; }

    // cell0 to cell4, in that order; never none.
    const std::array<std::shared_ptr<TNQXSymbolBrowserCellModel>, kColumns>& cells() const { return m_cells; }
    const std::shared_ptr<TNQXSymbolBrowserCellModel>& cell(size_t column) const { return m_cells.at(column); }

private:
    std::array<std::shared_ptr<TNQXSymbolBrowserCellModel>, kColumns> m_cells;
};
