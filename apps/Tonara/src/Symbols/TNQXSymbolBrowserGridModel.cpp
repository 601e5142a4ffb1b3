// TNQXSymbolBrowserGridModel: a row of five, filled up, with the keys "cell0" to "cell4".
#include "TNQXSymbolBrowserGridModel.h"

#include "QXKeyValue.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "platform/Observation/AnyValue.h"

std::shared_ptr<TNQXSymbolBrowserGridModel> TNQXSymbolBrowserGridModel::create(
    const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells)
{
    auto grid = std::make_shared<TNQXSymbolBrowserGridModel>(PassKey());
    for (size_t column = 0; column < kColumns; ++column) {
        if (column < cells.size()) {
            grid->m_cells[column] = cells[column];
        } else {
            grid->m_cells[column] = TNQXSymbolBrowserCellModel::create("");
            grid->m_cells[column]->setSuperModel(grid);
        }
    }
    return grid;
}

TNQXSymbolBrowserGridModel::TNQXSymbolBrowserGridModel(PassKey)
{
    setRegisteringClass("TNQXSymbolBrowserGridModel");
    // A row's views reach their grid through "grid", and each cell's views their cell through "cell0" … "cell4".
    [[maybe_unused]] static const bool reachable
        = (QXRegisterKeyPathOwner<TNQXSymbolBrowserGridModel>(), QXRegisterKeyPathOwner<TNQXSymbolBrowserCellModel>(), true);
    for (size_t column = 0; column < kColumns; ++column)
        registerKey("cell" + std::to_string(column), [this, column] { return platform::observation::AnyValue(m_cells[column]); });
}
