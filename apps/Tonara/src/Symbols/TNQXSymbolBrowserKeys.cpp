// TNQXSymbolBrowserModel: the highlight moved by arrow keys over the flat list of shown cells, and by typing.
#include "TNQXSymbolBrowserModel.h"

#include <algorithm>

#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXListTypeSelect.h"
#include "TNQXSymbolBrowserCellModel.h"

namespace {

constexpr uint16_t kLeftArrow = 123;
constexpr uint16_t kRightArrow = 124;
constexpr uint16_t kDownArrow = 125;
constexpr uint16_t kUpArrow = 126;
// Matches the five columns of a grid row, so Up and Down cross one full row of the flat list.
constexpr size_t kRowStep = 5;

} // namespace

bool TNQXSymbolBrowserModel::handleKeyDown(const platform::appkit::Event& event)
{
    using namespace platform::appkit;
    // Refusing on just any flag would also refuse plain arrows, since AppKit marks arrow keys with
    // function and numeric pad flags.
    if (event.modifierFlags & (kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand))
        return false;
    return moveKeyboardFocusFor(event.keyCode);
}

bool TNQXSymbolBrowserModel::moveKeyboardFocusFor(uint16_t keyCode)
{
    const auto cells = visibleCells();
    // Must come before the size is lowered by one below, which would wrap round for an empty list.
    // The key still counts as unhandled.
    if (cells.empty()) {
        if (auto selection = scopeSelection())
            selection->clear();
        return false;
    }
    const auto current = highlightedIndex(cells);
    const size_t last = cells.size() - 1;
    size_t target;
    switch (keyCode) {
    case kLeftArrow:
        // Without a highlight only Down starts one, on the first cell; the other arrows stay
        // unhandled.
        if (!current)
            return false;
        target = *current == 0 ? 0 : *current - 1;
        break;
    case kRightArrow:
        if (!current)
            return false;
        target = std::min(*current + 1, last);
        break;
    case kDownArrow:
        // Of 12 cells, Down from index 9 gives min(14, 11), the last cell.
        target = current ? std::min(*current + kRowStep, last) : 0;
        break;
    case kUpArrow:
        if (!current)
            return false;
        // The indexes are unsigned, so the comparison comes before the subtraction: Up from 3 goes
        // to 0.
        target = *current < kRowStep ? 0 : *current - kRowStep;
        break;
    default:
        return false;
    }
    selectOnly(*cells[target]);
    scrollFocusedRowIntoView();
    // True even at either end, where the target is the current cell again.
    return true;
}

bool TNQXSymbolBrowserModel::typeSelect(const std::string& typed)
{
    const auto cells = visibleCells();
    const auto found = typeSelectMatch(typed, cells.size(), highlightedIndex(cells),
        [&cells](size_t index) { return std::optional<std::string>(cells[index]->symbolName()); });
    if (!found)
        return false;
    selectOnly(*cells[*found]);
    scrollFocusedRowIntoView();
    return true;
}
