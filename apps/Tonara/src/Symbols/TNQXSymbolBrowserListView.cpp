// TNQXSymbolBrowserListView: the table built from the browser's rows, VoiceOver's focus kept on the highlight,
// and the fade over a search's results.
#include "TNQXSymbolBrowserListView.h"

#include <algorithm>

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserGridModel.h"
#include "TNQXSymbolBrowserListItemModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "VoiceOverFocusGuard.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"

using platform::appkit::AccessibilityElement;
using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityObject;

namespace {

// Null when the browser has no scope, so callers test the result before use.
std::shared_ptr<QXSelection> selectionOf(const TNQXSymbolBrowserModel& browser)
{
    auto scope = browser.scope();
    return scope ? scope->selection() : nullptr;
}

// Shared edges count as inside, so a rectangle contains itself.
bool contains(CGRect outer, CGRect inner)
{
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer)
        && CGRectGetMinY(inner) >= CGRectGetMinY(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

} // namespace

TNQXSymbolBrowserListView::TNQXSymbolBrowserListView(CGRect frame) : TNQXListView(frame)
{
    setAnimatesItemChanges(false);
    setRecyclesRowViews(true);
}

void TNQXSymbolBrowserListView::registerClass()
{
    // The static's initializer runs once, however often the function is called, so the class is
    // not registered twice.
    static const bool registered = [] {
        TNQXListView::registerClasses();
        QXRegisterInfoClass("TNQXSymbolBrowserListView", [] { return std::make_shared<TNQXSymbolBrowserListView>(); });
        return true;
    }();
    (void)registered;
}

// Null when the view has no element or its bound model is of another class; callers treat both as
// having no browser.
std::shared_ptr<TNQXSymbolBrowserModel> TNQXSymbolBrowserListView::browserModel() const
{
    auto* element = vlHelperMaybe(const_cast<TNQXSymbolBrowserListView&>(*this));
    return element ? std::dynamic_pointer_cast<TNQXSymbolBrowserModel>(element->baseModel()) : nullptr;
}

void TNQXSymbolBrowserListView::rebuildTableIfNeeded() const
{
    auto browser = browserModel();
    // The remembered row list is dropped along with the elements, so the same list object coming
    // back later still causes a rebuild.
    if (!browser) {
        m_gridRowItems.reset();
        m_gridRows.clear();
        m_gridRowsByUID.clear();
        m_gridCellsByUID.clear();
        return;
    }
    const auto& rowItems = browser->rowItems();
    // Rows are compared by the identity of the list object, not by content, so a list altered in
    // place would go unnoticed. Holding the old list also keeps its address from being reused by a
    // new one, which would look unchanged here.
    if (m_gridRowItems == std::shared_ptr<const void>(rowItems))
        return;
    m_gridRowItems = rowItems;
    auto self = std::static_pointer_cast<TNQXSymbolBrowserListView>(const_cast<TNQXSymbolBrowserListView&>(*this).shared_from_this());
    std::vector<std::shared_ptr<Row>> rows;
    std::map<std::string, std::shared_ptr<Row>> rowsByUID;
    std::map<std::string, std::shared_ptr<Cell>> cellsByUID;
    for (const auto& item : *rowItems) {
        // A row whose uid was in the former table keeps its element object, so a reference held by
        // VoiceOver goes on meaning the same row after a rebuild.
        auto kept = m_gridRowsByUID.find(item->uid());
        auto row = kept != m_gridRowsByUID.end() ? kept->second : std::make_shared<Row>(Row::MadeByList(), self, item->uid());
        // A kept element may have moved or lost icons, so its place and its cells are set afresh
        // each time.
        row->index = long(rows.size());
        row->isHeader = item->isHeader();
        row->cells.clear();
        // Takes the cell from the former table, or makes it if the uid is new, and files it in the
        // new table. A uid that is not asked for during this rebuild is thereby dropped.
        auto keep = [&](const std::string& uid, auto make) {
            auto old = m_gridCellsByUID.find(uid);
            auto cell = old != m_gridCellsByUID.end() ? old->second : make();
            cellsByUID.emplace(uid, cell);
            return cell;
        };
        if (item->isHeader()) {
            // A header's single cell is filed under the row's own uid and has no cell model, which
            // is why the focus methods below pass over it.
            auto cell = keep(item->uid(), [&] { return std::make_shared<Cell>(Row::MadeByList(), self, nullptr, item->title()); });
            cell->setRow(row);
            cell->column = 0;
            row->cells.push_back(cell);
        } else {
            for (size_t column = 0; column < TNQXSymbolBrowserGridModel::kColumns; ++column) {
                const auto& model = item->grid()->cell(column);
                // Fillers get no element: a row with two icons has two cells, at columns 0 and 1.
                if (model->symbolName().empty())
                    continue;
                auto cell = keep(model->uid(), [&] { return std::make_shared<Cell>(Row::MadeByList(), self, model, std::nullopt); });
                cell->setRow(row);
                cell->column = long(column);
                row->cells.push_back(cell);
            }
        }
        rowsByUID.emplace(item->uid(), row);
        rows.push_back(std::move(row));
    }
    // Replaced only after the loop, which still looks up kept elements in the former maps.
    m_gridRows = std::move(rows);
    m_gridRowsByUID = std::move(rowsByUID);
    m_gridCellsByUID = std::move(cellsByUID);
}

// The reference points into the cached table, so a later call may change what it holds once the
// browser has a new row list.
const std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Row>>& TNQXSymbolBrowserListView::gridRows() const
{
    rebuildTableIfNeeded();
    return m_gridRows;
}

const std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Column>>& TNQXSymbolBrowserListView::gridColumns() const
{
    // Columns do not depend on the rows, so they are made once, on first use, and survive every
    // rebuild.
    if (m_gridColumns.empty()) {
        auto self = std::static_pointer_cast<TNQXSymbolBrowserListView>(const_cast<TNQXSymbolBrowserListView&>(*this).shared_from_this());
        for (long index = 0; index < kColumns; ++index)
            m_gridColumns.push_back(std::make_shared<Column>(Row::MadeByList(), self, index));
    }
    return m_gridColumns;
}

std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Row>> TNQXSymbolBrowserListView::visibleGridRows() const
{
    const CGRect visible = accessibilityFrame();
    std::vector<std::pair<std::shared_ptr<Row>, CGRect>> shown;
    for (const auto& row : gridRows()) {
        // Just the part of the row inside the list's frame is kept, and the test for covering
        // headers below works on these clipped parts.
        const CGRect part = CGRectIntersection(rowScreenRect(row->rowKey()), visible);
        if (!CGRectIsEmpty(part))
            shown.emplace_back(row, part);
    }
    std::vector<std::shared_ptr<Row>> rows;
    for (const auto& entry : shown) {
        const CGRect part = entry.second;
        // A grid row under a header drawn over it is not seen.
        const bool covered = !entry.first->isHeader && std::any_of(shown.begin(), shown.end(), [part](const auto& other) {
            // With a header drawn from 0 to 40, a grid row clipped to 0 to 30 lies wholly under it
            // and is left out, while one from 20 to 82 sticks out and stays.
            return other.first->isHeader && contains(other.second, part);
        });
        if (!covered)
            rows.push_back(entry.first);
    }
    return rows;
}

std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Cell>> TNQXSymbolBrowserListView::visibleCells() const
{
    std::vector<std::shared_ptr<Cell>> cells;
    for (const auto& row : visibleGridRows())
        cells.insert(cells.end(), row->cells.begin(), row->cells.end());
    return cells;
}

std::shared_ptr<TNQXSymbolBrowserListView::Cell> TNQXSymbolBrowserListView::focusedCell() const
{
    auto browser = browserModel();
    auto selection = browser ? selectionOf(*browser) : nullptr;
    if (!selection)
        return nullptr;
    rebuildTableIfNeeded();
    // The anchor wins over the other selected uids. A uid without a cell in the table, such as
    // that of an icon not among the current rows, is passed over.
    if (auto anchor = m_gridCellsByUID.find(selection->anchorUID()); anchor != m_gridCellsByUID.end())
        return anchor->second;
    for (const auto& uid : selection->selectedUIDs())
        if (auto found = m_gridCellsByUID.find(uid); found != m_gridCellsByUID.end())
            return found->second;
    return nullptr;
}

std::shared_ptr<TNQXSymbolBrowserListView::Cell> TNQXSymbolBrowserListView::accessibilityCellForColumn(long column, long row) const
{
    const auto& rows = gridRows();
    // A negative row has to be refused before the cast to size_t below, which would turn it into a
    // huge index.
    if (row < 0 || row >= long(rows.size()))
        return nullptr;
    for (const auto& cell : rows[size_t(row)]->cells) {
        // The range is half open: location 2 with length 1 answers for column 2 and not for 3.
        const auto range = cell->columnIndexRange();
        if (range.location <= column && column < range.location + range.length)
            return cell;
    }
    return nullptr;
}

std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Row>> TNQXSymbolBrowserListView::accessibilitySelectedRows() const
{
    auto cell = focusedCell();
    auto row = cell ? cell->row() : nullptr;
    // At most one row, the one that holds the focused cell, even if the selection has several
    // uids.
    return row ? std::vector<std::shared_ptr<Row>> {row} : std::vector<std::shared_ptr<Row>> {};
}

std::vector<std::shared_ptr<TNQXSymbolBrowserListView::Cell>> TNQXSymbolBrowserListView::accessibilitySelectedCells() const
{
    auto cell = focusedCell();
    return cell ? std::vector<std::shared_ptr<Cell>> {cell} : std::vector<std::shared_ptr<Cell>> {};
}

void TNQXSymbolBrowserListView::setAccessibilitySelectedCells(const AccessibilityElements& cells)
{
    // The first cell with a model takes the focus and the rest are ignored, since the highlight is
    // a single icon. Header cells and foreign elements are skipped.
    for (const auto& element : cells)
        if (auto cell = std::dynamic_pointer_cast<Cell>(element); cell && cell->cellModel()) {
            giveFocus(*cell);
            return;
        }
}

void TNQXSymbolBrowserListView::setAccessibilitySelectedRows(const AccessibilityElements& rows)
{
    // Further rows are ignored; if the first element is not one of the grid's rows, nothing
    // happens.
    if (auto row = rows.empty() ? nullptr : std::dynamic_pointer_cast<Row>(rows.front()))
        selectRow(*row);
}

std::optional<AccessibilityElements> TNQXSymbolBrowserListView::accessibilityChildren() const
{
    // The first of the two calls may rebuild the table; the second then finds the same row list
    // and leaves the vector alone, so both iterators belong to one vector.
    AccessibilityElements children(gridRows().begin(), gridRows().end());
    children.insert(children.end(), gridColumns().begin(), gridColumns().end());
    return children;
}

std::optional<AccessibilityElements> TNQXSymbolBrowserListView::accessibilitySelectedChildren() const
{
    const auto rows = accessibilitySelectedRows();
    return AccessibilityElements(rows.begin(), rows.end());
}

CGRect TNQXSymbolBrowserListView::cellFrame(const Cell& cell) const
{
    auto row = cell.row();
    // A cell without a row gets the empty rectangle, and a header's cell the whole row.
    const CGRect rect = row ? rowScreenRect(row->rowKey()) : CGRectZero;
    if (CGRectIsEmpty(rect) || cell.header())
        return rect;
    const double strip = rect.size.width / kColumns;
    // In a row 300 wide that starts at x 100, a strip is 60 wide, so column 2 starts at 220.
    return CGRectMake(rect.origin.x + cell.column * strip, rect.origin.y, strip, rect.size.height);
}

std::shared_ptr<AccessibilityObject> TNQXSymbolBrowserListView::accessibilityHitTest(CGPoint point)
{
    // Wholly covered rows are not tried. Where two rows overlap, the one earlier in the list gets
    // the point.
    for (const auto& row : visibleGridRows()) {
        if (!CGRectContainsPoint(rowScreenRect(row->rowKey()), point))
            continue;
        for (const auto& cell : row->cells)
            if (CGRectContainsPoint(cellFrame(*cell), point))
                return cell;
        // The point lies in the row but on no cell, as over the place of a filler.
        return row;
    }
    return accessibilityObjectPointer();
}

std::shared_ptr<AccessibilityObject> TNQXSymbolBrowserListView::accessibilityFocusedUIElement()
{
    auto host = window();
    auto cell = focusedCell();
    // The cell is reported only while this list is its window's first responder; otherwise the
    // list stands for itself.
    if (host && cell && host->firstResponder().get() == static_cast<platform::appkit::Responder*>(this))
        return cell;
    return accessibilityObjectPointer();
}

void TNQXSymbolBrowserListView::giveFocus(Cell& cell)
{
    auto model = cell.cellModel();
    if (!model)
        return;
    // After a keyboard move at uptime 100.0, a request for another cell at 100.3 is dropped and
    // one at 100.7 goes through. A request for the protected cell itself passes at once. If the
    // target's model has gone, nothing is protected.
    auto protectedTarget = m_programmaticFocusTarget.lock();
    if (protectedTarget && protectedTarget != model && platform::dispatch::systemUptime() < m_programmaticFocusUntil)
        return;
    // Cleared before the test for an already selected cell, so a request that confirms the
    // protected cell ends the protection as well.
    m_programmaticFocusTarget.reset();
    if (model->isSelected())
        return;
    auto browser = browserModel();
    if (!model->symbolName().empty())
        if (auto selection = model->selection())
            selection->selectOnlyUID(model->uid());
    // Comes after the selection has changed, because it is the newly focused row that has to be
    // scrolled into view.
    if (browser)
        browser->scrollFocusedRowIntoView();
    auto self = shared_from_this();
    postAccessibilityNotification(AccessibilityElement::view(self), kAccessibilitySelectedCellsChangedNotification);
    postAccessibilityNotification(AccessibilityElement::view(self), platform::appkit::kAccessibilitySelectedRowsChangedNotification);
}

void TNQXSymbolBrowserListView::selectRow(const Row& row)
{
    // The column is carried over from the focused cell, or is 0 without one.
    auto focused = focusedCell();
    const long wanted = focused ? focused->column : 0;
    std::shared_ptr<Cell> chosen;
    for (const auto& cell : row.cells) {
        if (!cell->cellModel())
            continue;
        // Picks the nearest icon at or left of the wanted column: coming from column 3, a row with
        // icons at 0 and 1 gives 1. A header row has no cell with a model, so nothing is chosen.
        if (cell->column <= wanted && (!chosen || cell->column > chosen->column))
            chosen = cell;
    }
    if (!chosen)
        for (const auto& cell : row.cells)
            if (cell->cellModel()) {
                chosen = cell;
                break;
            }
    if (chosen)
        giveFocus(*chosen);
}

void TNQXSymbolBrowserListView::announceFocusedCell()
{
    auto host = window();
    if (!MWIsVoiceOverActive() || !host)
        return;
    auto cell = focusedCell();
    // Target and deadline are set before the first responder changes and before anything is
    // posted, since either can bring a focus request back to giveFocus, which must already know
    // what to refuse. Without a focused cell the target is null and nothing is protected.
    m_programmaticFocusTarget = cell ? cell->cellModel() : nullptr;
    m_programmaticFocusUntil = platform::dispatch::systemUptime() + kFocusProtection;
    auto self = std::static_pointer_cast<TNQXSymbolBrowserListView>(shared_from_this());
    // Needed because accessibilityFocusedUIElement names the cell only while the list is first
    // responder.
    if (host->firstResponder() != std::static_pointer_cast<platform::appkit::Responder>(self))
        host->makeFirstResponder(self);
    VoiceOverFocusGuard::record(self, m_programmaticFocusUntil);
    postAccessibilityNotification(AccessibilityElement::view(self), kAccessibilitySelectedCellsChangedNotification);
    postAccessibilityNotification(AccessibilityElement::view(self), platform::appkit::kAccessibilitySelectedRowsChangedNotification);
    // The queued block does not keep the list alive; if the list or its window has gone by then,
    // it posts nothing.
    std::weak_ptr<TNQXSymbolBrowserListView> weak = self;
    platform::dispatch::Queue::main()->async([weak] {
        auto list = weak.lock();
        auto window = list ? list->window() : nullptr;
        // Looked up again instead of captured, so if the highlight has moved on before the block
        // runs, the current cell is announced and not the old one.
        auto focused = list && window ? list->focusedCell() : nullptr;
        if (!focused)
            return;
        postAccessibilityNotification(AccessibilityElement::object(focused), platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
        postAccessibilityNotification(AccessibilityElement::window(window), platform::appkit::kAccessibilityLayoutChangedNotification,
            {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<AccessibilityObject>> {focused}}});
    });
}

std::shared_ptr<TNQXSymbolBrowserListView> TNQXSymbolBrowserListView::find(platform::appkit::View& view)
{
    // The view itself is not tested, only what lies below it. A child's whole subtree is searched
    // before the next child is looked at.
    for (const auto& child : view.subviews()) {
        if (auto list = std::dynamic_pointer_cast<TNQXSymbolBrowserListView>(child))
            return list;
        if (auto below = find(*child))
            return below;
    }
    return nullptr;
}

std::shared_ptr<TNQXSymbolBrowserListView> TNQXSymbolBrowserListView::findAbove(platform::appkit::View& view)
{
    // Each step up searches that ancestor's whole subtree, including the branch already searched,
    // so the result is a list under the closest ancestor that has one.
    for (std::shared_ptr<platform::appkit::View> at = view.shared_from_this(); at; at = at->superview()) {
        if (auto list = std::dynamic_pointer_cast<TNQXSymbolBrowserListView>(at))
            return list;
        if (auto below = find(*at))
            return below;
    }
    return nullptr;
}

bool TNQXSymbolBrowserListView::isPinnedItem(const Item& item) const
{
    // An item of another class casts to null and is not pinned.
    auto row = std::dynamic_pointer_cast<TNQXSymbolBrowserListItemModel>(item);
    return row && row->isHeader();
}

bool TNQXSymbolBrowserListView::typeSelect(const std::string& text)
{
    auto browser = browserModel();
    return browser ? browser->typeSelect(text) : false;
}

void TNQXSymbolBrowserListView::keyDown(const platform::appkit::Event& event)
{
    auto browser = browserModel();
    auto selection = browser ? selectionOf(*browser) : nullptr;
    // The base list handles the key without telling whether the highlight moved, so the anchor is
    // compared before and after. Left on the first icon keeps the anchor and announces nothing.
    const std::string before = selection ? selection->anchorUID() : std::string();
    TNQXListView::keyDown(event);
    const std::string after = selection ? selection->anchorUID() : std::string();
    if (before != after)
        announceFocusedCell();
}

void TNQXSymbolBrowserListView::applyItems(std::optional<Items> items)
{
    auto browser = browserModel();
    auto host = window();
    auto scroll = enclosingScrollView();
    // The first filling of the list gets no fade, as there are no old rows yet; nor does a change
    // that did not come from a search. The parameter hides the method of the same name, hence
    // this->.
    if (this->items() && browser && browser->rowItemsChangedBySearch() && host && host->isVisible() && scroll && scroll->layer()) {
        // True when Shift is the only one of the four keys held: Shift with Option gives the short
        // fade of 0.18 s, Shift alone the long one of 0.72 s. Caps Lock is masked out and makes no
        // difference.
        const bool shiftOnly = (ModifierFlagMonitor::shared().modifiersPressed.get()
                                   & (platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagControl
                                       | platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand))
            == platform::appkit::kEventModifierFlagShift;
        // The cross-fade of the results: the new rows come in over the old ones' place.
        auto fade = platform::quartz::BasicAnimation::animationWithKeyPath("opacity");
        fade->setFromValue(0.0);
        fade->setToValue(1.0);
        fade->setDuration(shiftOnly ? kSlowResultsFade : kResultsFade);
        fade->setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
        // Core Animation keeps one animation per key, so when results change again during a fade,
        // the new fade replaces the running one instead of adding to it.
        scroll->layer()->addAnimation(fade, kResultsFadeKey);
    }
    // The rows are applied in every case; the conditions above decide just about the fade.
    TNQXListView::applyItems(std::move(items));
}
