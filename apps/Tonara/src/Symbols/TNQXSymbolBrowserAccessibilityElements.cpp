// The icon grid's table elements: each answers from its list, its row and its cell model while they live.
#include "TNQXSymbolBrowserAccessibilityElements.h"

#include <algorithm>

#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserListView.h"

using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityObject;

// The constructor is public so that shared pointers can be made from it, but only the list can
// create the MadeByList argument it demands.
TNQXSymbolBrowserAccessibilityRow::TNQXSymbolBrowserAccessibilityRow(MadeByList, const std::shared_ptr<TNQXSymbolBrowserListView>& list,
    std::string rowKey)
    : m_list(list), m_rowKey(std::move(rowKey))
{
}

std::shared_ptr<AccessibilityObject> TNQXSymbolBrowserAccessibilityRow::accessibilityParent() const
{
    auto list = m_list.lock();
    return list ? list->accessibilityObjectPointer() : nullptr;
}

// Answers from the row's own cells, so unlike the parent and the frame it does not depend on the
// list being alive.
std::optional<AccessibilityElements> TNQXSymbolBrowserAccessibilityRow::accessibilityChildren() const
{
    return AccessibilityElements(cells.begin(), cells.end());
}

// The list is asked by key each time and nothing is stored here, so the frame follows the list's
// current layout.
CGRect TNQXSymbolBrowserAccessibilityRow::accessibilityFrame() const
{
    auto list = m_list.lock();
    return list ? list->rowScreenRect(m_rowKey) : CGRectZero;
}

// A row counts as selected as soon as one of its cells is. Cells without a model are passed over,
// and an empty row is not selected.
bool TNQXSymbolBrowserAccessibilityRow::isAccessibilitySelected() const
{
    return std::any_of(cells.begin(), cells.end(), [](const auto& cell) {
        auto model = cell->cellModel();
        return model && model->isSelected();
    });
}

void TNQXSymbolBrowserAccessibilityRow::setAccessibilitySelected(bool selected)
{
    if (auto list = m_list.lock(); list && selected)
        list->selectRow(*this);
}

TNQXSymbolBrowserAccessibilityColumn::TNQXSymbolBrowserAccessibilityColumn(TNQXSymbolBrowserAccessibilityRow::MadeByList,
    const std::shared_ptr<TNQXSymbolBrowserListView>& list, long index)
    : m_list(list), m_index(index)
{
}

std::shared_ptr<AccessibilityObject> TNQXSymbolBrowserAccessibilityColumn::accessibilityParent() const
{
    auto list = m_list.lock();
    return list ? list->accessibilityObjectPointer() : nullptr;
}

// Gathered afresh on each call from the list's visible cells. A header's range (0, 5) contains
// every index, so it appears in all five columns, while a plain cell in column 3 has (3, 1) and
// appears only there. With the list gone the answer is an empty list, not none.
std::optional<AccessibilityElements> TNQXSymbolBrowserAccessibilityColumn::accessibilityChildren() const
{
    AccessibilityElements children;
    if (auto list = m_list.lock())
        for (const auto& cell : list->visibleCells()) {
            const auto range = cell->columnIndexRange();
            if (range.location <= m_index && m_index < range.location + range.length)
                children.push_back(cell);
        }
    return children;
}

// Columns are equal vertical strips of the list's frame, over its full height: a list 300 wide
// gives strips of 60, and column 2 begins 120 from its left edge.
CGRect TNQXSymbolBrowserAccessibilityColumn::accessibilityFrame() const
{
    auto list = m_list.lock();
    if (!list)
        return CGRectZero;
    const CGRect frame = list->accessibilityFrame();
    const double strip = frame.size.width / TNQXSymbolBrowserListView::kColumns;
    return CGRectMake(frame.origin.x + m_index * strip, frame.origin.y, strip, frame.size.height);
}

TNQXSymbolBrowserAccessibilityCell::TNQXSymbolBrowserAccessibilityCell(TNQXSymbolBrowserAccessibilityRow::MadeByList,
    const std::shared_ptr<TNQXSymbolBrowserListView>& list, const std::shared_ptr<TNQXSymbolBrowserCellModel>& cellModel,
    std::optional<std::string> header)
    : m_list(list), m_cellModel(cellModel), m_header(std::move(header))
{
}

// The parent is the row, not the list, and is null until setRow has been called.
std::shared_ptr<AccessibilityObject> TNQXSymbolBrowserAccessibilityCell::accessibilityParent() const
{
    return m_row.lock();
}

// A header's text wins over any model. Other cells use the model's spoken name, and have no label
// once the model is gone.
std::optional<std::string> TNQXSymbolBrowserAccessibilityCell::accessibilityLabel() const
{
    if (m_header)
        return m_header;
    auto model = cellModel();
    return model ? std::optional(model->accessibilityName()) : std::nullopt;
}

// The raw symbol name is offered as help only for symbol cells; a header gives none even if it has
// a model.
std::optional<std::string> TNQXSymbolBrowserAccessibilityCell::accessibilityHelp() const
{
    auto model = cellModel();
    return model && !m_header ? std::optional(model->symbolName()) : std::nullopt;
}

CGRect TNQXSymbolBrowserAccessibilityCell::accessibilityFrame() const
{
    auto list = m_list.lock();
    return list ? list->cellFrame(*this) : CGRectZero;
}

// The position is found by comparing addresses in the row's cells, so it follows any reordering of
// them. A cell with no row, or not listed in it, answers 0, the same as the first cell.
long TNQXSymbolBrowserAccessibilityCell::accessibilityIndex() const
{
    auto owner = row();
    if (!owner)
        return 0;
    auto found = std::find_if(owner->cells.begin(), owner->cells.end(), [this](const auto& cell) { return cell.get() == this; });
    return found == owner->cells.end() ? 0 : long(found - owner->cells.begin());
}

// Reads the index from the row at the time of the call, so renumbering a row reaches its cells
// without touching them.
TNQXAccessibilityRange TNQXSymbolBrowserAccessibilityCell::rowIndexRange() const
{
    auto owner = row();
    return owner ? TNQXAccessibilityRange {owner->index, 1} : TNQXAccessibilityRange {};
}

// A header spans the full width while its list lives, then falls back to (0, 1). A plain cell
// answers from its own column and needs no list.
TNQXAccessibilityRange TNQXSymbolBrowserAccessibilityCell::columnIndexRange() const
{
    if (m_header)
        return m_list.lock() ? TNQXAccessibilityRange {0, TNQXSymbolBrowserListView::kColumns} : TNQXAccessibilityRange {};
    return TNQXAccessibilityRange {column, 1};
}

bool TNQXSymbolBrowserAccessibilityCell::isAccessibilitySelected() const
{
    auto model = cellModel();
    return model && model->isSelected();
}

// Goes through the list's focus handling and does not write to the model directly.
void TNQXSymbolBrowserAccessibilityCell::setAccessibilitySelected(bool selected)
{
    if (auto list = m_list.lock(); list && selected)
        list->giveFocus(*this);
}

bool TNQXSymbolBrowserAccessibilityCell::accessibilityPerformPress()
{
    // This local pointer keeps the model alive until choose returns, even if choosing drops the
    // last other owner.
    auto model = cellModel();
    if (!model)
        return false;
    model->choose();
    return true;
}
