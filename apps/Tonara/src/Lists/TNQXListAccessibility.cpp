// TNQXListView accessibility: the list element and its rows (views where built, proxies elsewhere), the selection
// as assistive technologies read and set it, where VoiceOver stays, and the spoken selection changes.
#include "TNQXListView.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXAccessibilityFocusRecord.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "TNQXListRowAccessibilityElement.h"
#include "TNQXListServices.h"
#include "VoiceOverFocusFollower.h"

using platform::appkit::AccessibilityElement;
using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityObject;
using platform::appkit::View;

namespace {

// A model that does not implement QXListSelectable counts as selectable; only one that implements
// it can opt out.
bool isSelectableModel(const QXModelBase& model)
{
    auto* selectable = dynamic_cast<const QXListSelectable*>(&model);
    return !selectable || selectable->isSelectable();
}

// Turns an empty string into none, so that callers can chain fallbacks with a plain test of the
// optional.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// The selection the list's selection steps act on: that of the first model of the selection order.
std::shared_ptr<QXSelection> orderSelection(const TNQXListView& list)
{
    auto order = list.selectionOrder();
    return order.empty() || !order.front() ? nullptr : order.front()->selection();
}

} // namespace

std::string TNQXListView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityListRole;
}

// Reports only the part of the list that shows, in screen coordinates, rather than the full height
// of the scrolled document.
CGRect TNQXListView::accessibilityFrame() const
{
    auto window = this->window();
    if (!window)
        return QXDrawView::accessibilityFrame();
    const CGRect bounds = this->bounds();
    CGRect rect = CGRectIntersection(visibleRect(), bounds);
    // A list scrolled wholly out of view still needs a place on screen: it gets a rect of full
    // width and zero height at its top edge, which is the smallest y when flipped and the largest
    // otherwise.
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
        rect = CGRectMake(CGRectGetMinX(bounds), isFlipped() ? CGRectGetMinY(bounds) : CGRectGetMaxY(bounds),
            bounds.size.width, 0);
    return window->convertRectToScreen(convertRectToView(rect, nullptr));
}

std::optional<AccessibilityElements> TNQXListView::accessibilityChildren() const
{
    return accessibilityRowChildren();
}

std::optional<AccessibilityElements> TNQXListView::accessibilitySelectedChildren() const
{
    return accessibilitySelectedElements();
}

// Sorts by position because subview order need not follow row order. Hidden views and transition
// ghosts are left out, but a leaving row that is still a subview can be included, so callers that
// need current rows also check m_viewMap.
std::vector<std::shared_ptr<View>> TNQXListView::orderedRowSubviews() const
{
    std::vector<std::shared_ptr<View>> rows;
    for (const auto& subview : subviews()) {
        if (!subview->isHidden() && !TNQXListServices::shared().isTransitionGhost(*subview))
            rows.push_back(subview);
    }
    return sortedByFrameMinY(std::move(rows));
}

std::vector<std::shared_ptr<View>> TNQXListView::visibleRowSubviews() const
{
    const CGRect visible = placementRect();
    auto rows = orderedRowSubviews();
    std::erase_if(rows, [&](const auto& row) { return !CGRectIntersectsRect(row->frame(), visible); });
    return rows;
}

// Gives one element per row in item order: the built view where one is shown, a proxy elsewhere.
// Heights are matched to items by index, so the two must have the same count before any height is
// read.
AccessibilityElements TNQXListView::accessibilityRowChildren() const
{
    AccessibilityElements children;
    const Items& items = m_storedItems ? *m_storedItems : Items{};
    if (m_heights.size() != items.size()) {
        // A pass is pending: only the built rows are known for sure.
        for (const auto& view : orderedRowSubviews()) {
            // The map is consulted because a row on its way out can still be a subview after it
            // has left the list's rows.
            if (std::any_of(m_viewMap.begin(), m_viewMap.end(), [&](const auto& entry) { return entry.second == view; }))
                children.push_back(view);
        }
        return children;
    }
    auto self = std::static_pointer_cast<TNQXListView>(const_cast<TNQXListView*>(this)->shared_from_this());
    for (size_t i = 0; i < items.size(); ++i) {
        // Rows without height are skipped here and in accessibilityIndexOfKey, which keeps the
        // reported indexes in step with the children.
        if (m_heights[i] <= 0)
            continue;
        const Key key = rowKey(items[i]);
        if (auto row = shownRowViewForKey(key)) {
            children.push_back(row);
            continue;
        }
        // Proxies are kept by key, so repeated queries return the same object for a row and a
        // client can recognise it. A proxy stays in the map while its row has a view and is used
        // again once that view is gone.
        auto& proxy = m_accessibilityRowProxies[key];
        if (!proxy)
            proxy = std::make_shared<TNQXListRowAccessibilityElement>(TNQXListRowAccessibilityElement::MadeByList(), self, key);
        children.push_back(proxy);
    }
    return children;
}

// Relies on m_indexByKey already describing the current items; run against an older index it would
// keep proxies of removed rows and drop those of new ones.
void TNQXListView::dropStaleAccessibilityProxies()
{
    std::erase_if(m_accessibilityRowProxies, [&](const auto& entry) { return !m_indexByKey.contains(entry.first); });
}

// Counts the rows with height ahead of the key. With heights 20, 0 and 30, the third row has index
// 1, not 2. A key that is not shown gives 0, the same answer as for the first row.
long TNQXListView::accessibilityIndexOfKey(const Key& key) const
{
    auto index = shownIndex(key);
    if (!index)
        return 0;
    return std::count_if(m_heights.begin(), m_heights.begin() + static_cast<std::ptrdiff_t>(*index),
        [](CGFloat height) { return height > 0; });
}

// Finds the row by identity in the map of built rows; a view that is not in it gives none.
std::optional<long> TNQXListView::accessibilityIndexOfRow(const View& row) const
{
    for (const auto& [key, view] : m_viewMap) {
        if (view.get() == &row)
            return accessibilityIndexOfKey(key);
    }
    return std::nullopt;
}

// Works from the layout arrays instead of a view, so a row that has not been built has a screen
// rect too.
CGRect TNQXListView::rowScreenRect(const Key& key) const
{
    auto window = this->window();
    auto found = m_indexByKey.find(key);
    if (!window || found == m_indexByKey.end())
        return CGRectZero;
    const size_t i = found->second;
    // The key index and the layout arrays may differ in length while a pass is pending, hence the
    // bounds checks on both arrays.
    if (i >= m_heights.size() || i >= m_tops.size() || m_heights[i] <= 0)
        return CGRectZero;
    CGFloat y = m_tops[i];
    // A pinned row is drawn at its sticky place, not at its place in the layout. The binary search
    // needs m_pinnedIndexCache in ascending order.
    if (std::binary_search(m_pinnedIndexCache.begin(), m_pinnedIndexCache.end(), i))
        y = stickyTop(i, m_heights[i], CGRectGetMinY(visibleRect()));
    // Insets wider than the list must not give a negative width: 100 wide with insets of 60 and 60
    // gives 0, not -20.
    const CGFloat width = std::max<CGFloat>(0, bounds().size.width - m_contentInsets.left - m_contentInsets.right);
    const CGRect rect = CGRectMake(m_contentInsets.left, y, width, m_heights[i]);
    return window->convertRectToScreen(convertRectToView(rect, nullptr));
}

std::optional<std::string> TNQXListView::proxyLabel(const Key& key) const
{
    auto index = indexForKey(key);
    if (!index || !m_storedItems || *index >= m_storedItems->size() || !(*m_storedItems)[*index])
        return std::nullopt;
    const auto& item = (*m_storedItems)[*index];
    // A model's own accessibility description takes precedence, even when it returns none; the
    // type-select label serves only models without that interface.
    if (auto* describing = dynamic_cast<const TNQXAccessibilityRowDescribing*>(item.get()))
        return describing->accessibilityRowLabel();
    if (auto* typed = dynamic_cast<const QXTypeSelectable*>(item.get()))
        return typed->qxTypeSelectLabel();
    return std::nullopt;
}

std::optional<std::string> TNQXListView::proxyValue(const Key& key) const
{
    auto index = indexForKey(key);
    if (!index || !m_storedItems || *index >= m_storedItems->size())
        return std::nullopt;
    // A null item needs no test of its own, since dynamic_cast of a null pointer yields null.
    if (auto* describing = dynamic_cast<const TNQXAccessibilityRowDescribing*>((*m_storedItems)[*index].get()))
        return describing->accessibilityRowValue();
    return std::nullopt;
}

bool TNQXListView::proxyIsSelected(const Key& key) const
{
    auto index = indexForKey(key);
    if (!index || !m_storedItems || *index >= m_storedItems->size() || !(*m_storedItems)[*index])
        return false;
    const auto& model = (*m_storedItems)[*index];
    // Asks the row's own model for its selection, whereas accessibilitySelectedElements uses the
    // one from the selection order.
    auto selection = model->selection();
    return selection && selection->isSelectedUID(model->uid());
}

// A shown row speaks for itself, label before title, and the model is asked when both are missing
// or empty. A key that has left the items gives none, so callers must manage without a name.
std::optional<std::string> TNQXListView::accessibilityLabelForKey(const Key& key) const
{
    if (auto row = shownRowViewForKey(key)) {
        if (auto label = nonEmpty(row->accessibilityLabel()))
            return label;
        if (auto title = nonEmpty(row->accessibilityTitle()))
            return title;
    }
    return proxyLabel(key);
}

// The result is null when the row has no view or its view is of another kind. The pointer owns
// nothing and is good only while the view lives.
QXAccessibilityListRow* TNQXListView::rowForUID(const std::string& uid)
{
    auto found = m_viewMap.find(uid);
    return found == m_viewMap.end() ? nullptr : dynamic_cast<QXAccessibilityListRow*>(found->second.get());
}

// --- The selection.

AccessibilityElements TNQXListView::accessibilitySelectedElements() const
{
    auto selection = orderSelection(*this);
    if (!selection || selection->isEmpty())
        return {};
    AccessibilityElements selected;
    // Without heights that match the items, accessibilityRowChildren would offer built rows only,
    // so the answer is made from those directly.
    if (!m_storedItems || m_heights.size() != m_storedItems->size()) {
        for (const auto& view : orderedRowSubviews()) {
            for (const auto& [key, built] : m_viewMap) {
                if (built == view && selection->isSelectedUID(key))
                    selected.push_back(view);
            }
        }
        return selected;
    }
    // The children's own objects, so that a selected row is the same element in both answers.
    for (const auto& child : accessibilityRowChildren()) {
        Key key;
        if (auto* proxy = dynamic_cast<TNQXListRowAccessibilityElement*>(child.get())) {
            key = proxy->key();
        } else {
            // A child that is not a proxy carries no key, so it is looked up in the map by
            // identity; if it is not found, the key stays empty and the child is passed over
            // below.
            for (const auto& [builtKey, built] : m_viewMap) {
                if (built.get() == child.get())
                    key = builtKey;
            }
        }
        if (!key.empty() && selection->isSelectedUID(key))
            selected.push_back(child);
    }
    return selected;
}

// Replaces the selection with the rows the given elements stand for. Elements that lead to no row,
// or to a row that cannot be selected, are dropped one by one without failing the whole request.
void TNQXListView::setAccessibilitySelectedElements(const AccessibilityElements& elements)
{
    std::vector<Key> keys;
    for (const auto& element : elements) {
        std::optional<Key> key;
        if (auto* proxy = dynamic_cast<TNQXListRowAccessibilityElement*>(element.get())) {
            key = proxy->key();
        } else if (auto* view = dynamic_cast<View*>(element.get())) {
            for (const auto& [builtKey, built] : m_viewMap) {
                // A control inside a row stands for that row, so clients may pass a nested
                // element.
                if (built.get() == view || view->isDescendantOf(*built))
                    key = builtKey;
            }
        }
        if (!key)
            continue;
        if (auto index = indexForKey(*key); index && m_storedItems && *index < m_storedItems->size()) {
            const auto& item = (*m_storedItems)[*index];
            if (item && !isSelectableModel(*item))
                continue;
        }
        keys.push_back(*key);
    }
    // Only a request that was empty from the start clears the selection; one whose elements were
    // all rejected leaves it as it was.
    if (!elements.empty() && keys.empty())
        return;
    auto selection = orderSelection(*this);
    if (!selection)
        return;
    // Both counts are tested, so a request for several elements of which one survived is still
    // carried out in full.
    if (elements.size() == 1 && keys.size() == 1) {
        const auto& grant = QXListAccessibilityRowView::accessibilityFocusGrant();
        // The test for null matters: with the granted row gone and a proxy as the element, both
        // sides of the comparison would be null and would match.
        auto granted = grant.row.lock();
        // A client re-selecting the row that just took the focus must not disturb the selection.
        if (granted && granted.get() == dynamic_cast<QXListAccessibilityRowView*>(elements.front().get())
            && CACurrentMediaTime() < grant.deadline && selection->isSelectedUID(keys.front()))
            return;
    }
    if (keys.empty()) {
        selection->clear();
    } else {
        // The first key replaces the whole selection, so it must come before the others are added.
        selection->selectOnlyUID(keys.front());
        for (size_t i = 1; i < keys.size(); ++i)
            selection->addUID(keys[i]);
    }
    placeRows(false);
}

std::vector<std::shared_ptr<View>> TNQXListView::selectedRowViews() const
{
    auto selection = orderSelection(*this);
    if (!selection)
        return {};
    std::vector<std::shared_ptr<View>> rows;
    for (const auto& [key, view] : m_viewMap) {
        // A built view may be kept without being shown, so being in the map is not enough.
        if (selection->isSelectedUID(key) && isShownRow(*view))
            rows.push_back(view);
    }
    return sortedByFrameMinY(std::move(rows));
}

// Remembers how often the selection had changed when VoiceOver landed on the list;
// accessibilityFocusedUIElement compares against it. Returns true when there is no selection to
// count.
bool TNQXListView::noteVoiceOverLandingSelectionCount()
{
    auto selection = orderSelection(*this);
    m_voiceOverLandingSelectionCount = selection ? std::optional<uint64_t>(selection->selectionChangeCount()) : std::nullopt;
    return !m_voiceOverLandingSelectionCount;
}

// --- Focus and reveal.

std::shared_ptr<AccessibilityObject> TNQXListView::accessibilityFocusedUIElement() const
{
    auto self = std::static_pointer_cast<TNQXListView>(const_cast<TNQXListView*>(this)->shared_from_this());
    auto selection = orderSelection(*this);
    // The list itself keeps the focus as long as it was the last view focused and the selection
    // has not changed since the landing was noted. The first change after that lets a row answer
    // instead.
    if (lastAccessibilityFocusedView().get() == this && m_voiceOverLandingSelectionCount && selection
        && *m_voiceOverLandingSelectionCount == selection->selectionChangeCount())
        return self;
    auto window = this->window();
    if (!window)
        return nullptr;
    // The parent is compared because the window's focused row may belong to another list.
    if (auto row = QXListAccessibilityRowView::voiceOverFocusedRow(*window); row && row->superview().get() == this)
        return row;
    // With no row under VoiceOver, the row at the selection's anchor answers, but only while the
    // list has the keyboard and that row has a view.
    if (TNQXListServices::shared().voiceOverActive() && window->firstResponder().get() == this && selection) {
        if (auto row = shownRowViewForKey(selection->anchorUID()); row && dynamic_cast<QXListAccessibilityRowView*>(row.get()))
            return row;
    }
    return nullptr;
}

// Scrolls by the least distance that shows the row, builds it, then moves the accessibility focus
// to it. Does nothing for a row without height or a list that is not its scroll view's document.
void TNQXListView::revealRowForAccessibility(const Key& key)
{
    auto index = indexForKey(key);
    auto scroll = enclosingScrollView();
    if (!index || *index >= m_heights.size() || m_heights[*index] <= 0 || !scroll
        || scroll->documentView().get() != this)
        return;
    const auto& clip = scroll->contentView();
    const CGFloat margin = revealMargin(*index);
    const CGRect row = clip->convertRectFromView(
        CGRectMake(m_contentInsets.left, m_tops[*index], std::max<CGFloat>(0, rowWidth()), m_heights[*index]), this);
    const CGRect bounds = clip->bounds();
    CGPoint origin = bounds.origin;
    // The margin applies at the top only. With the clip at 100 to 300 and a margin of 10, a row at
    // 80 to 110 moves the origin to 70, and one at 290 to 320 moves it to 120. A row at 105 is in
    // full view but within the margin, so the origin still goes to 95.
    if (CGRectGetMinY(bounds) > CGRectGetMinY(row) - margin)
        origin.y = CGRectGetMinY(row) - margin;
    else if (CGRectGetMaxY(bounds) < CGRectGetMaxY(row))
        origin.y = CGRectGetMaxY(row) - bounds.size.height;
    if (!CGPointEqualToPoint(origin, bounds.origin)) {
        clip->setBoundsOrigin(origin);
        scroll->reflectScrolledClipView();
    }
    // The stored rect must match the new scroll position before the rows are placed, or the pass
    // could work from the place scrolled away from.
    m_scrollVisibleRect = convertRectFromView(clip->documentVisibleRect(), clip->documentView().get());
    m_hasScrollVisibleRect = true;
    placeRows(false);
    auto shown = shownRowViewForKey(key);
    if (!shown)
        return;
    // The notifications wait for the next turn of the main queue, and weak references let the list
    // or the row go before then without being kept alive.
    std::weak_ptr<View> weakList = weak_from_this();
    std::weak_ptr<View> weakRow = shown;
    platform::dispatch::Queue::main()->async([weakList, weakRow] {
        auto list = weakList.lock();
        auto row = weakRow.lock();
        auto window = list ? list->window() : nullptr;
        if (!row || !window)
            return;
        platform::appkit::postAccessibilityNotification(
            AccessibilityElement::view(row), platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
        platform::appkit::postAccessibilityNotification(AccessibilityElement::window(window),
            platform::appkit::kAccessibilityLayoutChangedNotification,
            {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>>{row}}});
    });
}

// --- The row under VoiceOver when the rows change places.

void TNQXListView::updateAccessibilityRowOrder(const Items& items)
{
    // Forgetting the order while VoiceOver is off means that the first pass after it comes on only
    // records, instead of comparing with a stale order.
    if (!TNQXListServices::shared().voiceOverActive()) {
        m_accessibilityRowOrder.reset();
        m_accessibilityRemountKey.reset();
        return;
    }
    std::vector<Key> order;
    for (size_t i = 0; i < items.size() && i < m_heights.size(); ++i) {
        if (m_heights[i] > 0)
            order.push_back(rowKey(items[i]));
    }
    const auto old = std::exchange(m_accessibilityRowOrder, order);
    if (!old || *old == order)
        return;
    std::shared_ptr<QXListAccessibilityRowView> row;
    // The focus may lie on a view inside a row, so the search climbs to the nearest row view.
    for (auto each = accessibilityFocusRecord().view.lock(); each && !row; each = each->superview())
        row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(each);
    if (!row)
        return;
    // A focused row of another list is not in this map and is ignored.
    auto entry = std::find_if(m_viewMap.begin(), m_viewMap.end(), [&](const auto& each) { return each.second == row; });
    if (entry == m_viewMap.end())
        return;
    const Key& key = entry->first;
    auto now = std::find(order.begin(), order.end(), key);
    if (now == order.end())
        return;
    // VoiceOver keeps the place it found an element at: a row that moved among its neighbours must come back as a
    // new element for VoiceOver to follow it.
    auto before = std::find(old->begin(), old->end(), key);
    // Places are compared as indexes among rows with height. When A, B, C becomes B, A, C, a focus
    // on A is remounted because it went from 0 to 1, while one on C stays at 2 and is left alone.
    // A row missing from the old order counts as moved.
    if (before == old->end() || before - old->begin() != now - order.begin())
        m_accessibilityRemountKey = key;
}

// Carries out the request left by updateAccessibilityRowOrder, and only for the row it names.
// Returns the new view, or null when nothing was rebuilt.
std::shared_ptr<View> TNQXListView::remountAccessibilityRow(const std::shared_ptr<View>& row, bool rebuild)
{
    if (!row || !m_accessibilityRemountKey)
        return nullptr;
    auto found = m_viewMap.find(*m_accessibilityRemountKey);
    if (found == m_viewMap.end() || found->second != row)
        return nullptr;
    // The request is used up here even when rebuild is false, so it cannot fire again on a later
    // call. The key is copied out because it is needed after the map entry is erased.
    const Key key = *std::exchange(m_accessibilityRemountKey, std::nullopt);
    if (!rebuild)
        return nullptr;
    // The destroyed notice goes out while the view is still in the list. The map entry then has to
    // go before the pass below, or that pass would find the old view under the key.
    if (isShownRow(*row)) {
        platform::appkit::postAccessibilityNotification(
            AccessibilityElement::view(row), platform::appkit::kAccessibilityUIElementDestroyedNotification);
        m_viewMap.erase(found);
        if (auto* helper = m_recyclesRowViews ? vlHelperMaybe(*row) : nullptr) {
            // A recycling list's rows keep their model until the pool lets them go; this one leaves outside the pool.
            if (helper->baseModel())
                helper->baseModel()->removeObserver(helper->changeObserver());
            if (auto* markup = dynamic_cast<QXView*>(row.get()))
                vlDetachViewsFromModel(*markup);
        }
        row->removeFromSuperview();
        placeRowsBuildingNow();
    }
    // The pass may leave the key without a shown view, in which case no creation is announced.
    auto rebuilt = shownRowViewForKey(key);
    if (!rebuilt)
        return nullptr;
    platform::appkit::postAccessibilityNotification(
        AccessibilityElement::view(rebuilt), platform::appkit::kAccessibilityCreatedNotification);
    return rebuilt;
}

// --- Spoken selection changes.

void TNQXListView::updateAccessibility(const Items& items)
{
    noteAccessibilitySelectionChange(items);
}

void TNQXListView::noteAccessibilitySelectionChange(const Items& items)
{
    // Clearing the count makes the next pass with VoiceOver on a first check, which stores the
    // selected rows without announcing them.
    if (!TNQXListServices::shared().voiceOverActive()) {
        m_accessibilitySelectionChangeCount.reset();
        return;
    }
    // The first item that has a selection decides which one is followed for the whole list.
    std::shared_ptr<QXSelection> selection;
    for (const auto& item : items) {
        if (item && (selection = item->selection()))
            break;
    }
    const uint64_t count = selection ? selection->selectionChangeCount() : 0;
    // Comparing counts first keeps passes without a selection change free of set work.
    if (m_accessibilitySelectionChangeCount == count)
        return;
    // An empty stored count never equals a number, so the first check gets this far even when the
    // count is 0.
    const bool firstCheck = !m_accessibilitySelectionChangeCount;
    m_accessibilitySelectionChangeCount = count;
    // Ordered sets are used because set_difference below needs sorted ranges.
    std::set<std::string> now;
    for (const auto& item : items) {
        if (item && selection && selection->isSelectedUID(item->uid()))
            now.insert(item->uid());
    }
    // The count can rise while the same rows stay selected, for instance when a row is deselected
    // and selected again; nothing is posted then.
    if (now == m_accessibilitySelectedKeys)
        return;
    const std::set<std::string> old = std::exchange(m_accessibilitySelectedKeys, now);
    if (firstCheck)
        return;
    if (now.empty() && selection && !selection->isEmpty()) {
        // The selection went into content nested in a row that was selected: that content speaks for itself.
        for (const auto& item : items) {
            if (item && old.contains(item->uid()) && QXListAccessibilityRowView::hasSelectedSubModel(*item, *selection))
                return;
        }
    }
    auto self = std::static_pointer_cast<View>(shared_from_this());
    platform::appkit::postAccessibilityNotification(
        AccessibilityElement::view(self), platform::appkit::kAccessibilitySelectedRowsChangedNotification);
    platform::appkit::postAccessibilityNotification(
        AccessibilityElement::view(self), platform::appkit::kAccessibilitySelectedChildrenChangedNotification);
    // Only selections of several rows are announced, along with one that shrinks from several to a
    // single row. Going from A to B stays silent, as does clearing the selection, though the two
    // notifications above have been posted by then.
    std::vector<std::string> added, removed;
    std::set_difference(now.begin(), now.end(), old.begin(), old.end(), std::back_inserter(added));
    std::set_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(removed));
    // A single selection that moved is spoken by the row that takes the focus.
    if (now.size() < 2 && !(old.size() >= 2 && added.empty() && !now.empty()))
        return;
    std::string text = std::to_string(now.size()) + " selected";
    // From A to A and B is spoken as "B added to selection, 2 selected"; from A and B to A as "B
    // removed from selection, 1 selected". When several rows change at once, or the name is
    // unknown, only the count is spoken.
    if (added.size() == 1 && removed.empty()) {
        if (auto label = accessibilityLabelForKey(added.front()))
            text = *label + " added to selection, " + text;
    } else if (removed.size() == 1 && added.empty()) {
        if (auto label = accessibilityLabelForKey(removed.front()))
            text = *label + " removed from selection, " + text;
    }
    platform::appkit::postAccessibilityNotification(AccessibilityElement::application(),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification,
        {{platform::appkit::kAccessibilityAnnouncementKey, text},
            {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
}

// Speaks the values of the selected rows that have views, from top to bottom, in a single
// announcement. Rows titled Bass and Treble with values 3 and 5 give "Bass 3, Treble 5".
void TNQXListView::announceSelectedRowValues()
{
    auto window = this->window();
    if (!TNQXListServices::shared().voiceOverActive() || !window)
        return;
    std::string text;
    for (const auto& row : selectedRowViews()) {
        const auto value = row->accessibilityValue();
        const std::string* spoken = value ? value->string() : nullptr;
        // A row with no value, a value without a string or an empty string is skipped before the
        // separator is added, so no stray comma is left behind.
        if (!spoken || spoken->empty())
            continue;
        if (!text.empty())
            text += ", ";
        // The title comes before the label here, the reverse of accessibilityLabelForKey.
        auto name = nonEmpty(row->accessibilityTitle());
        if (!name)
            name = nonEmpty(row->accessibilityLabel());
        if (name)
            text += *name + " ";
        text += *spoken;
    }
    if (text.empty())
        return;
    platform::appkit::postAccessibilityNotification(AccessibilityElement::window(window),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification,
        {{platform::appkit::kAccessibilityAnnouncementKey, text},
            {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
}
