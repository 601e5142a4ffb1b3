// TNQXListView tab stops: the controls inside the built rows that Tab walks through, in screen order, and the row
// Tab is about to need, scrolled in and built.
#include "TNQXListView.h"

#include <algorithm>
#include <utility>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXListAccessibilityRowView.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "QXView.h"
#include "TNQXListServices.h"

using platform::appkit::View;

// Gathers the controls Tab can reach in the shown rows, and brings in the next row when the built
// ones run out. Shown rows are ordered by the top of their frames and each subtree is walked into
// one flat list of stops, which `neighbourTabStop` steps through. `revealNeighbourRow` works from
// the stored items, heights and tops instead, because the row it wants may have no view. Collected
// stops are a snapshot: after a reveal they must be gathered again to include the new row's
// controls.
std::vector<std::shared_ptr<View>> TNQXListView::sortedByFrameMinY(std::vector<std::shared_ptr<View>> views)
{
    std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) {
        return CGRectGetMinY(a->frame()) < CGRectGetMinY(b->frame());
    });
    return views;
}

bool TNQXListView::isTabStop(View& view)
{
    if (auto* helper = vlHelperMaybe(view)) {
        // The enabled check comes first, so a disabled element is no stop whatever its `qxTabStop`
        // says. For an enabled one, a boolean or number there overrides the hook; a missing value
        // or one of another type leaves the decision to the hook.
        if (!helper->view().vlIsEnabled())
            return false;
        const platform::foundation::Value* tabStop = helper->info() ? helper->info()->objectForKey("qxTabStop") : nullptr;
        if (tabStop && (tabStop->isBoolean() || tabStop->isNumber())) {
            if (auto answer = tabStop->boolValue())
                return *answer;
        }
    }
    return View::canBecomeKeyViewHook()(view);
}

void TNQXListView::collectTabStops(const std::shared_ptr<View>& in, const std::shared_ptr<View>& row, RowTabStops& into)
{
    // A hidden view or a ghost cuts off its whole subtree, not just itself.
    if (!in || in->isHidden() || TNQXListServices::shared().isTransitionGhost(*in))
        return;
    // The row itself is never a stop, only what lies inside it. The walk does not go below a stop,
    // so stops never nest, and within a row they follow subview order rather than position.
    if (in != row && isTabStop(*in)) {
        into.push_back({row, in});
        return;
    }
    for (const auto& subview : in->subviews())
        collectTabStops(subview, row, into);
}

TNQXListView::RowTabStops TNQXListView::rowTabStops() const
{
    std::vector<ViewPointer> rows;
    for (const auto& [key, row] : m_viewMap) {
        (void)key;
        if (isShownRow(*row))
            rows.push_back(row);
    }
    RowTabStops stops;
    for (const auto& row : sortedByFrameMinY(std::move(rows)))
        collectTabStops(row, row, stops);
    return stops;
}

std::shared_ptr<View> TNQXListView::rowViewContaining(const View& view) const
{
    // Each view climbed through stays alive in the subviews of the parent held.
    const View* current = &view;
    for (auto parent = view.superview(); parent; parent = parent->superview()) {
        if (parent.get() != this) {
            current = parent.get();
            continue;
        }
        // The climb ends with a raw pointer to the list's direct subview; this search recovers the
        // owning pointer to return. In a nested list's row, the outer list therefore answers with
        // its own row.
        auto row = std::find_if(subviews().begin(), subviews().end(), [&](const auto& subview) { return subview.get() == current; });
        if (row == subviews().end() || (*row)->isHidden() || TNQXListServices::shared().isTransitionGhost(**row))
            return nullptr;
        return *row;
    }
    return nullptr;
}

std::optional<CGFloat> TNQXListView::rowMinY(const View& of) const
{
    auto row = rowViewContaining(of);
    return row ? std::optional<CGFloat>(CGRectGetMinY(row->frame())) : std::nullopt;
}

std::shared_ptr<View> TNQXListView::keyboardAnchorRow() const
{
    auto window = this->window();
    if (!window)
        return nullptr;
    // VoiceOver's row wins over the selection anchor, but only when it is a direct subview of this
    // list; a focused row of another list is passed over.
    if (auto row = QXListAccessibilityRowView::voiceOverFocusedRow(*window); row && row->superview().get() == this)
        return row;
    const Items order = selectionOrder();
    auto selection = order.empty() || !order.front() ? nullptr : order.front()->selection();
    if (!selection || selection->anchorUID().empty())
        return nullptr;
    return shownRowViewForKey(selection->anchorUID());
}

std::optional<size_t> TNQXListView::shownIndex(const Key& key) const
{
    auto index = indexForKey(key);
    // A row of zero height counts as not shown. The size check covers heights that do not yet
    // reach as far as the items.
    if (!index || *index >= m_heights.size() || m_heights[*index] <= 0)
        return std::nullopt;
    return index;
}

// True means that the neighbour had no shown row before and has one now. False covers both nothing
// to do and no way to do it.
bool TNQXListView::revealNeighbourRow(const View& row, const View* from, bool backward)
{
    if (from) {
        // The loop still has a stop inside the row: no row needs building yet.
        auto next = backward ? from->previousValidKeyView() : from->nextValidKeyView();
        if (next && (next.get() == &row || next->isDescendantOf(row)))
            return false;
    }
    auto owner = std::find_if(m_viewMap.begin(), m_viewMap.end(), [&](const auto& entry) { return entry.second.get() == &row; });
    auto index = owner == m_viewMap.end() ? std::nullopt : shownIndex(owner->first);
    // The three arrays are indexed by the same number below, so they must agree in length before
    // any is read.
    if (!index || !m_storedItems || m_heights.size() != m_storedItems->size() || m_tops.size() != m_heights.size())
        return false;
    size_t neighbour = *index;
    // Skips rows of no height: with heights 20, 0, 0, 30, going forward from 0 passes 1 and 2 and
    // lands on 3. The end test runs before each step, so the unsigned index never wraps below 0.
    do {
        if (backward ? neighbour == 0 : neighbour + 1 >= m_heights.size())
            return false;
        neighbour = backward ? neighbour - 1 : neighbour + 1;
    } while (m_heights[neighbour] <= 0);
    const Key key = rowKey((*m_storedItems)[neighbour]);
    if (shownRowViewForKey(key))
        return false;

    auto scroll = enclosingScrollView();
    if (!scroll)
        return false;
    const auto& clip = scroll->contentView();
    const CGFloat width = std::max<CGFloat>(0, bounds().size.width - m_contentInsets.left - m_contentInsets.right);
    const CGRect target = clip->convertRectFromView(CGRectMake(m_contentInsets.left, m_tops[neighbour], width, m_heights[neighbour]), this);
    const CGRect visible = clip->bounds();
    // Just far enough: the row's near edge meets the visible edge it comes in by.
    CGPoint origin = visible.origin;
    // With 100 to 300 visible and an overhang beyond kTolerance, a row at 290 to 330 gives origin
    // 330 - 200 = 130, and a row at 60 to 100 gives 60.
    if (CGRectGetMinY(target) < CGRectGetMinY(visible) - kTolerance)
        origin.y = CGRectGetMinY(target);
    else if (CGRectGetMaxY(target) > CGRectGetMaxY(visible) + kTolerance)
        origin.y = CGRectGetMaxY(target) - visible.size.height;
    if (!CGPointEqualToPoint(origin, visible.origin)) {
        // The clip view has the last word on the origin, which keeps the scroll within what it
        // allows at the document's ends.
        const CGRect constrained = clip->constrainBoundsRect(CGRectMake(origin.x, origin.y, visible.size.width, visible.size.height));
        clip->setBoundsOrigin(constrained.origin);
        scroll->reflectScrolledClipView();
    }
    // Refreshed in the list's own coordinates before rows are placed, so the remembered rect
    // matches the new scroll position.
    m_scrollVisibleRect = convertRectFromView(clip->documentVisibleRect(), clip->documentView().get());
    m_hasScrollVisibleRect = true;
    // The key press needs the row now.
    placeRowsBuildingNow();
    layoutSubtreeIfNeeded();
    return shownRowViewForKey(key) != nullptr;
}

std::optional<TNQXListView::RowTabStop> TNQXListView::neighbourTabStop(const View& of, const RowTabStops& in, bool backward)
{
    // An exact match is tried first. Stops at either end have no neighbour on the outer side: the
    // result is none rather than a wrap to the other end.
    auto at = std::find_if(in.begin(), in.end(), [&](const RowTabStop& each) { return each.stop.get() == &of; });
    // A view inside a stop (whose subviews Tab does not visit) steps from that stop.
    if (at == in.end())
        at = std::find_if(in.begin(), in.end(), [&](const RowTabStop& each) { return of.isDescendantOf(*each.stop); });
    if (at == in.end())
        return std::nullopt;
    if (backward)
        return at == in.begin() ? std::nullopt : std::optional<RowTabStop>(*std::prev(at));
    auto next = std::next(at);
    return next == in.end() ? std::nullopt : std::optional<RowTabStop>(*next);
}

void TNQXListView::moveFirstResponderToAnchor()
{
    auto window = this->window();
    if (!window)
        return;
    const RowTabStops stops = rowTabStops();
    if (!stops.empty())
        (void)window->makeFirstResponder(stops.front().stop);
}

void TNQXListView::viewDidMoveToSuperview()
{
    QXDrawView::viewDidMoveToSuperview();
    // Outside a scroll view there is no clip for the remembered rect to describe. Removal from a
    // superview also arrives here, and then no rows are placed.
    if (!enclosingScrollView())
        m_hasScrollVisibleRect = false;
    if (superview())
        placeRows(false);
}
