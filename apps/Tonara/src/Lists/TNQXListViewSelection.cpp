// TNQXListView selection: the order selection steps walk, pointer and keyboard steps, select-all and delete, and
// the row that takes the selection when the selected rows vanish.
#include "TNQXListView.h"

#include <algorithm>
#include <map>

#include "platform/AppKit/Application.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXSelection.h"

using platform::appkit::Application;

namespace {

// A model that does not implement QXListSelectable counts as selectable.
bool isSelectable(const QXModelBase& model)
{
    auto* selectable = dynamic_cast<const QXListSelectable*>(&model);
    return !selectable || selectable->isSelectable();
}

// Dereferences every model, so callers must have filtered out nulls.
std::vector<std::string> uidsOf(const TNQXListView::Items& models)
{
    std::vector<std::string> uids;
    uids.reserve(models.size());
    for (const auto& model : models)
        uids.push_back(model->uid());
    return uids;
}

// The selection object operations starting from the list use: that of the first model of the order.
std::shared_ptr<QXSelection> orderSelection(const TNQXListView::Items& order)
{
    return order.empty() ? nullptr : order.front()->selection();
}

bool contains(const std::vector<std::string>& uids, const std::string& uid)
{
    return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// Drop contexts whose lists walk their own rows whatever their model would order.
bool walksOwnRows(const std::optional<std::string>& context)
{
    return context && (*context == "devices" || *context == "applications" || *context == "excluded");
}

} // namespace

// Falls back to the shown, selectable rows in list order unless the base model provides an order
// of its own. The result holds no nulls, as the helpers above require.
TNQXListView::Items TNQXListView::selectionOrder() const
{
    Items visible;
    for (const auto& item : itemsWithPositiveHeight()) {
        if (item && isSelectable(*item))
            visible.push_back(item);
    }
    if (walksOwnRows(m_dropContext))
        return visible;
    const auto& own = const_cast<TNQXListView*>(this)->vlHelper().baseModel();
    auto* provider = dynamic_cast<const QXListSelectionOrderProviding*>(own.get());
    if (!provider)
        return visible;
    Items ordered;
    for (auto& model : provider->qxSelectionOrderForList(m_dropContext)) {
        if (model)
            ordered.push_back(std::move(model));
    }
    // In this case the order may name models that have no row here, so a selection step can land
    // on one of them.
    if (provider->qxSelectionOrderIncludesUnlistedRows())
        return ordered;
    std::set<std::string> listed;
    for (const auto& model : visible)
        listed.insert(model->uid());
    // Filters without reordering: a provided order of C, A, X, B with A, B and C shown becomes C,
    // A, B.
    std::erase_if(ordered, [&](const Item& model) { return !listed.contains(model->uid()); });
    return ordered;
}

// Only a qxSelectable of exactly 2 allows several rows; a missing key or template reads as 0.
bool TNQXListView::allowsMultipleSelection() const
{
    const double selectable = m_listItemViewInfo ? m_listItemViewInfo->floatForKey("qxSelectable", 0) : 0;
    return static_cast<float>(selectable) == 2.0f;
}

bool TNQXListView::selectionStartsAtTop() const
{
    const Items order = selectionOrder();
    auto selection = orderSelection(order);
    return selection && selection->isSelectedUID(order.front()->uid());
}

// Returns false only when there is no selection object to act on. Shift is read from the
// application's current event, so the result depends on the event being handled at the time of the
// call.
bool TNQXListView::moveSelection(bool forward)
{
    const Items order = selectionOrder();
    auto selection = orderSelection(order);
    if (!selection)
        return false;
    const std::vector<std::string> uids = uidsOf(order);
    std::string target;
    const auto event = Application::shared().currentEvent();
    const bool shift = event && (event->modifierFlags & platform::appkit::kEventModifierFlagShift);
    if (allowsMultipleSelection() && shift) {
        auto extension = selection->uidForExtensionInOrder(uids, forward);
        // Nothing further to extend to still counts as handled.
        if (!extension)
            return true;
        target = *extension;
        selection->extendTo(target, uids);
    } else {
        const size_t count = uids.size();
        std::optional<size_t> first;
        std::optional<size_t> last;
        // Forward steps go from the last selected row, backward steps from the first. Of 5 rows
        // with 1 and 3 selected, forward gives 4 and backward gives 0. From row 4, forward wraps
        // to 0; from row 0, backward gives (0 + 5 - 1) % 5 = 4. Adding the count first keeps the
        // unsigned value from going below zero. With nothing selected, the step starts at the
        // first or the last row.
        for (size_t i = 0; i < count; ++i) {
            if (selection->isSelectedUID(uids[i])) {
                first = first.value_or(i);
                last = i;
            }
        }
        size_t position = 0;
        if (forward)
            position = last ? (*last + 1) % count : 0;
        else
            position = first ? (*first + count - 1) % count : count - 1;
        target = uids[position];
        selection->selectOnlyUID(target);
    }
    selection->setRevealUID(target);
    // Both reveal UIDs are in place before placeRows runs.
    keyboardRevealUID() = selection->revealUID();
    placeRows(false);
    return true;
}

// A null model or one without a selection changes nothing and places no rows.
void TNQXListView::selectAsOnly(const Item& model)
{
    auto selection = model ? model->selection() : nullptr;
    if (!selection)
        return;
    selection->selectOnlyUID(model->uid());
    selection->setRevealUID(model->uid());
    placeRows(false);
}

// In a list limited to one selected row, extending simply selects the given row.
void TNQXListView::extendSelection(const Item& model)
{
    auto selection = model ? model->selection() : nullptr;
    if (!selection)
        return;
    if (allowsMultipleSelection())
        selection->extendTo(model->uid(), uidsOf(selectionOrder()));
    else
        selection->selectOnlyUID(model->uid());
    selection->setRevealUID(model->uid());
    placeRows(false);
}

// Returns nothing while tops and heights do not match the items, because the indexes would then
// pair rows with the wrong positions.
TNQXListView::Items TNQXListView::models(CGRect rect) const
{
    Items hit;
    if (!m_storedItems || m_heights.size() != m_storedItems->size() || m_tops.size() != m_heights.size())
        return hit;
    const CGFloat minY = CGRectGetMinY(rect);
    const CGFloat maxY = CGRectGetMaxY(rect);
    for (size_t i = 0; i < m_storedItems->size(); ++i) {
        const Item& item = (*m_storedItems)[i];
        const CGFloat top = m_tops[i];
        const CGFloat height = m_heights[i];
        // Touching edges do not count: a row from 100 to 140 is missed by a rectangle starting at
        // 140. A rectangle of no height at 120 still hits it.
        if (!item || height <= 0 || !(minY < top + height && maxY > top) || !isSelectable(*item))
            continue;
        hit.push_back(item);
    }
    return hit;
}

// Gives the selected rows in list order, not in the provider's order. Selected models without a
// shown row are left out.
TNQXListView::Items TNQXListView::selectedModels() const
{
    Items selectable;
    for (const auto& item : itemsWithPositiveHeight()) {
        if (item && isSelectable(*item))
            selectable.push_back(item);
    }
    auto selection = orderSelection(selectable);
    if (!selection)
        return {};
    const auto& selected = selection->selectedUIDs();
    std::erase_if(selectable, [&](const Item& model) { return !contains(selected, model->uid()); });
    return selectable;
}

void TNQXListView::deselectAll()
{
    // Forgotten first: the next item change must not bring back what the user cleared.
    m_lastSelectedKeys.clear();
    // Prefers the base model's selection, so clearing also works when the list has no items, and
    // falls back to the first item.
    std::shared_ptr<QXModelBase> model = vlHelper().baseModel();
    if (!model && m_storedItems && !m_storedItems->empty())
        model = m_storedItems->front();
    if (auto selection = model ? model->selection() : nullptr)
        selection->clear();
    placeRows(false);
}

void TNQXListView::selectAll()
{
    if (!allowsMultipleSelection())
        return;
    const Items order = selectionOrder();
    if (auto selection = orderSelection(order))
        selection->selectAllInOrder(uidsOf(order));
    placeRows(false);
}

// Deletes nothing itself: it sets the bound "deleteBtn" value to true and leaves the rest to
// whatever is bound there.
void TNQXListView::deleteAction()
{
    if (vlHelper().hasBinding("deleteBtn"))
        (void)vlHelper().setValue(Value(true), "deleteBtn");
    placeRows(false);
}

// Must name the same actions as performAction. "selectAll:" is accepted even in a list limited to
// one row, where selectAll then does nothing.
bool TNQXListView::respondsToAction(std::string_view action) const
{
    return action == "selectAll:" || action == "delete:" || action == "moveLeft:" || action == "moveRight:"
        || action == "moveUp:" || action == "moveDown:";
}

void TNQXListView::performAction(std::string_view action, const platform::appkit::MenuItem& sender)
{
    if (action == "selectAll:")
        selectAll();
    else if (action == "delete:")
        deleteAction();
    else if (action == "moveUp:")
        moveUp();
    else if (action == "moveDown:")
        moveDown();
    else if (action == "moveLeft:" || action == "moveRight:")
        disclose(action == "moveRight:", sender);
}

// Keeps the last non-empty selection for reselectAfterRemoval. It stores uids, which that method
// compares with rowKey() values, so the two must agree for an item.
void TNQXListView::rememberSelectedKeys(const Items& items)
{
    std::shared_ptr<QXSelection> selection;
    // The first item that has a selection supplies it for all the others.
    for (const auto& item : items) {
        if (item && (selection = item->selection()))
            break;
    }
    Keys selected;
    if (selection) {
        const auto& uids = selection->selectedUIDs();
        for (const auto& item : items) {
            if (item && contains(uids, item->uid()))
                selected.insert(item->uid());
        }
    }
    if (!selected.empty()) {
        m_lastSelectedKeys = std::move(selected);
        // Zero means that no grace period is running.
        m_lastSelectedKeysDeadline = 0;
        return;
    }
    const double now = CACurrentMediaTime();
    // The first call that finds nothing selected starts the grace period, and later calls leave
    // the deadline alone. The keys are cleared by the first call after it has passed.
    if (m_lastSelectedKeysDeadline == 0)
        m_lastSelectedKeysDeadline = now + kSelectionGrace;
    else if (now > m_lastSelectedKeysDeadline)
        m_lastSelectedKeys.clear();
}

// Picks a neighbour when the remembered rows have gone. m_storedItems must already hold the new
// items, with the previous ones passed in.
void TNQXListView::reselectAfterRemoval(const Items& oldItems)
{
    // The deadline is tested here too, since expired keys stay until rememberSelectedKeys next
    // runs.
    if (oldItems.empty() || m_lastSelectedKeys.empty()
        || (m_lastSelectedKeysDeadline != 0 && CACurrentMediaTime() > m_lastSelectedKeysDeadline))
        return;
    std::vector<Key> oldKeys;
    oldKeys.reserve(oldItems.size());
    for (const auto& item : oldItems)
        oldKeys.push_back(rowKey(item));
    const std::set<Key> oldKeySet(oldKeys.begin(), oldKeys.end());
    // Without stored items the old list is compared with itself, and no row is reselected.
    const Items& current = m_storedItems ? *m_storedItems : oldItems;
    // Only a removal: every row now shown was there, and none of the remembered rows is.
    for (const auto& item : current) {
        const Key key = rowKey(item);
        if (!oldKeySet.contains(key) || m_lastSelectedKeys.contains(key))
            return;
    }
    std::optional<size_t> lastRemoved;
    for (size_t i = 0; i < oldKeys.size(); ++i) {
        if (m_lastSelectedKeys.contains(oldKeys[i]))
            lastRemoved = i;
    }
    if (!lastRemoved)
        return;
    // A selection that is no longer empty was made in the meantime and is left as it is.
    const Items order = selectionOrder();
    auto selection = orderSelection(order);
    if (!selection || !selection->isEmpty())
        return;
    std::map<Key, size_t> oldPositions;
    for (size_t i = 0; i < oldKeys.size(); ++i)
        oldPositions.emplace(oldKeys[i], i);
    // From A, B, C, D, E with B and C removed, the last removed index is 2, so D at old index 3 is
    // chosen. With D and E removed, no model follows them and the last one, C, is kept. The order
    // cannot be empty here, since it supplied a selection.
    Item choice = order.back();
    for (const auto& model : order) {
        auto found = oldPositions.find(model->uid());
        if (found != oldPositions.end() && found->second >= *lastRemoved + 1) {
            choice = model;
            break;
        }
    }
    // The chosen row becomes the remembered one, so a further removal continues from it.
    m_lastSelectedKeys = {choice->uid()};
    m_lastSelectedKeysDeadline = 0;
    selection->selectOnlyUID(choice->uid());
    selection->setRevealUID(choice->uid());
}
