// TNQXSymbolBrowserListItemModel: the two kinds of row, their keys and their detached change.
#include "TNQXSymbolBrowserListItemModel.h"

#include "TNQXSymbolBrowserGridModel.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

std::shared_ptr<TNQXSymbolBrowserListItemModel> TNQXSymbolBrowserListItemModel::header(std::string title)
{
    auto row = std::make_shared<TNQXSymbolBrowserListItemModel>(PassKey(), std::move(title), true,
        TNQXSymbolBrowserGridModel::create({}));
    // Done here and not in the constructor, because the grid's super-model is passed as a shared
    // pointer to the row, which does not exist until make_shared returns.
    row->m_grid->setSuperModel(row);
    return row;
}

std::shared_ptr<TNQXSymbolBrowserListItemModel> TNQXSymbolBrowserListItemModel::withCells(
    const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells)
{
    auto row = std::make_shared<TNQXSymbolBrowserListItemModel>(PassKey(), std::string(), false,
        TNQXSymbolBrowserGridModel::create(cells));
    row->m_grid->setSuperModel(row);
    return row;
}

// A new row shows exactly one of its two parts, chosen by the kind of row. The setters can later
// change the two flags independently, but the height follows the kind alone, so hiding a part does
// not shrink the row.
TNQXSymbolBrowserListItemModel::TNQXSymbolBrowserListItemModel(PassKey, std::string title, bool isHeader,
    std::shared_ptr<TNQXSymbolBrowserGridModel> grid)
    : m_title(std::move(title)), m_isHeader(isHeader), m_grid(std::move(grid)), m_headerVisible(isHeader),
      m_gridVisible(!isHeader)
{
    setRegisteringClass("TNQXSymbolBrowserListItemModel");
    registerKey("title", [this] { return AnyValue(m_title); });
    registerKey("isHeader", [this] { return AnyValue(m_isHeader); });
    registerKey("grid", [this] { return AnyValue(m_grid); });
    registerKey("qxListItemHeight", [this] { return AnyValue(qxListItemHeight()); });
    // A value that is not a bool leaves the flag as it is and makes the setter answer false; a
    // bool goes through the setter method and so is announced if it differs.
    registerKey("headerVisible", [this] { return AnyValue(m_headerVisible); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setHeaderVisible(*flag);
            return flag != nullptr;
        },
        false);
    registerKey("gridVisible", [this] { return AnyValue(m_gridVisible); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setGridVisible(*flag);
            return flag != nullptr;
        },
        false);
}

void TNQXSymbolBrowserListItemModel::setHeaderVisible(bool visible)
{
    // Setting the same value again announces nothing.
    if (visible == m_headerVisible)
        return;
    m_headerVisible = visible;
    rowChanged();
}

void TNQXSymbolBrowserListItemModel::setGridVisible(bool visible)
{
    if (visible == m_gridVisible)
        return;
    m_gridVisible = visible;
    rowChanged();
}

void TNQXSymbolBrowserListItemModel::rowChanged()
{
    // Kept so that the same super-model can be put back afterwards. An observer that asks the row
    // for its super-model during the announcement finds none.
    auto above = superModel();
    setSuperModel(nullptr);
    modelChanged();
    setSuperModel(above);
}
