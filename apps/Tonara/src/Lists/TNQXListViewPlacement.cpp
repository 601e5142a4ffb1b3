// TNQXListView: row geometry, and the placement pass that realises, seeds, places and orders the rows near the
// visible rectangle.
#include "TNQXListView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXListHelpers.h"
#include "QXListModelProtocols.h"
#include "QXMarkupTransition.h"
#include "QXMarkupTransitionGhost.h"
#include "QXModelBase.h"
#include "QXModelBatch.h"
#include "QXMotion.h"
#include "QXSelection.h"
#include "RowRevealClipper.h"
#include "TNQXListServices.h"

using platform::appkit::View;

namespace {

// Lays rows out as tops and heights, then keeps views for those near the visible rectangle and a
// few that must stay. recomputeGeometry fills arrays parallel to the items, plus a key index and
// the pinned indices. A pass narrows candidates to wanted rows, sends off the others, realises and
// places the wanted ones, then orders subviews and handles reveals, with PassState carrying the
// results between steps. A request made during a pass is noted and run after it, since passes must
// not nest.
constexpr size_t kRevealLookahead = 8;
constexpr size_t kPassRecords = 64;

// Strict on both ends, so spans that merely touch do not meet: a row from 0 to 20 misses a window
// from 20 to 100.
bool spansMeet(CGFloat top, CGFloat bottom, CGFloat minY, CGFloat maxY)
{
    return top < maxY && bottom > minY;
}

// Null for a view without an element or whose element has no motion yet, so callers test the
// result.
QXMotion* motionOf(View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper ? helper->motionIfExists() : nullptr;
}

} // namespace

// Working state of one placement pass, built by placementPass and handed to its helpers. Nothing
// in it outlives the pass unless copied to a member.
struct TNQXListView::PassState {
    bool animated = false;
    QXSpring spring;
    CGRect placement = CGRectZero;
    CGFloat minY = 0;
    CGFloat maxY = 0;
    bool valid = false;
    std::set<size_t> pinned;
    Keys preserved;
    // Row indices worth testing. The set removes duplicates and keeps them ascending, an order
    // that wanted inherits.
    std::set<size_t> candidates;
    std::vector<size_t> wanted;
    // The keys of the wanted rows. A mapped view whose key is missing here leaves the list.
    Keys kept;
    // Becomes m_viewMap once the wanted rows are realised. A deferred row is absent from it.
    std::map<Key, ViewPointer> newMap;
    std::vector<ViewPointer> built;
    std::vector<Key> builtKeys;
    // Placed rows sorted into three layers, which orderSubviews stacks from plain at the back to
    // pinned at the front.
    std::vector<ViewPointer> plain;
    std::vector<ViewPointer> selected;
    std::vector<ViewPointer> pinnedRows;
    Keys deferred;
    std::optional<size_t> revealRow;
    std::optional<Key> keyboardRevealKey;
    // Ghosts made for the rows leaving with this pass, and those already playing among the subviews.
    std::vector<std::shared_ptr<QXMarkupTransitionGhost>> madeGhosts;
    std::vector<std::shared_ptr<QXMarkupTransitionGhost>> runningGhosts;
};

// One string shared by all lists. It is allocated once and not freed, so the reference stays valid
// even while other statics are destroyed.
std::string& TNQXListView::keyboardRevealUID()
{
    static auto& uid = *new std::string;
    return uid;
}

namespace {

// A reveal the keyboard asked for is the pass's to scroll to, once: the process-wide request is taken with it.
void takeKeyboardReveal(std::optional<std::string>& passKey, const std::string& key)
{
    if (TNQXListView::keyboardRevealUID() == key) {
        TNQXListView::keyboardRevealUID().clear();
        passKey = key;
    } else {
        // A later ordinary reveal in the same pass also replaces revealRow, so an earlier keyboard
        // key must not outlast it.
        passKey.reset();
    }
}

} // namespace

// --- Geometry.

CGFloat TNQXListView::rowWidth() const
{
    // Clamped at zero: a width of 100 with insets of 60 and 60 would otherwise give -20.
    return std::max<CGFloat>(0, bounds().size.width - m_contentInsets.left - m_contentInsets.right);
}

CGRect TNQXListView::rowFrame(CGFloat top, CGFloat height) const
{
    return CGRectMake(m_contentInsets.left, top, rowWidth(), height);
}

std::optional<size_t> TNQXListView::indexForKey(const Key& key) const
{
    auto found = m_indexByKey.find(key);
    if (found == m_indexByKey.end())
        return std::nullopt;
    return found->second;
}

// Stacks the rows from the top. With a first top of 10, a gap of 5 and heights 20, 0 and 30, the
// tops are 10, 30 and 35, and the content ends at 65 before the bottom parts are added.
void TNQXListView::recomputeGeometry()
{
    const CGFloat width = rowWidth();
    CGFloat y = m_topHeight + m_contentInsets.top;
    bool placed = false;
    std::vector<CGFloat> heights;
    std::vector<CGFloat> tops;
    const Items& items = m_storedItems ? *m_storedItems : Items{};
    heights.reserve(items.size());
    tops.reserve(items.size());
    for (const auto& item : items) {
        CGFloat height = m_defaultItemHeight;
        if (auto* provider = dynamic_cast<QXListItemHeightProviding*>(item.get())) {
            const CGFloat answer = provider->qxListItemHeightForWidth(width);
            // A negative answer keeps the default height, while zero is a real answer that hides
            // the row.
            if (answer >= 0)
                height = answer;
        }
        // A hidden row still gets an entry, which keeps the arrays parallel to the items, but it
        // adds neither height nor gap.
        if (height == 0) {
            heights.push_back(0);
            tops.push_back(y);
            continue;
        }
        if (placed)
            y += m_interItemHeight;
        tops.push_back(y);
        heights.push_back(height);
        y += height;
        placed = true;
    }
    // Must be read before the new heights and total replace the old ones.
    m_glideFromHeight = displayedContentHeight();
    m_heights = std::move(heights);
    m_tops = std::move(tops);
    m_totalHeight = y + m_bottomHeight + m_contentInsets.bottom;
    m_heightsWidth = width;
    m_indexByKey.clear();
    // If two items share a key, the later index wins and the map ends up smaller than the item
    // count.
    for (size_t i = 0; i < items.size(); ++i)
        m_indexByKey[rowKey(items[i])] = i;
    // Filled in ascending order, which the binary searches in stickyTop and revealMargin depend
    // on.
    m_pinnedIndexCache.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (m_heights[i] > 0 && isPinnedItem(items[i]))
            m_pinnedIndexCache.push_back(i);
    }
    dropStaleAccessibilityProxies();
    updateAccessibilityRowOrder(items);
}

// Returns a half-open index range by two binary searches: the first row ending below minY, then
// the first starting at or past maxY. With tops 0, 20 and 40, heights of 20 and a window from 20
// to 40, the result is {1, 2}. Tops and bottoms must not decrease from row to row.
std::pair<size_t, size_t> TNQXListView::rowRange(CGFloat minY, CGFloat maxY) const
{
    const size_t count = std::min(m_heights.size(), m_tops.size());
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (m_tops[middle] + m_heights[middle] > minY)
            high = middle;
        else
            low = middle + 1;
    }
    const size_t first = low;
    high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (m_tops[middle] >= maxY)
            high = middle;
        else
            low = middle + 1;
    }
    return {first, std::max(first, low)};
}

// The slow counterpart of m_pinnedIndexCache, for a pass whose geometry does not match the items.
// The smaller count keeps the height lookup in range.
std::vector<size_t> TNQXListView::pinnedIndices(const Items& items) const
{
    std::vector<size_t> pinned;
    const size_t count = std::min(items.size(), m_heights.size());
    for (size_t i = 0; i < count; ++i) {
        if (m_heights[i] > 0 && isPinnedItem(items[i]))
            pinned.push_back(i);
    }
    return pinned;
}

// Holds a pinned row at the visible top until the next pinned row pushes it up. With its own top
// at 100, height 20, visible top 300 and the next pinned row at 310, it goes to min(300, 290),
// which is 290.
CGFloat TNQXListView::stickyTop(size_t row, CGFloat height, CGFloat visibleTop) const
{
    CGFloat top = std::max(visibleTop, row < m_tops.size() ? m_tops[row] : 0);
    auto next = std::upper_bound(m_pinnedIndexCache.begin(), m_pinnedIndexCache.end(), row);
    if (next != m_pinnedIndexCache.end() && *next < m_tops.size())
        top = std::min(top, m_tops[*next] - height);
    return top;
}

// Height of the nearest pinned row above, which may cover the top of the visible area. With rows 0
// and 5 pinned, row 7 gets the height of row 5, while row 5 itself gets 0.
CGFloat TNQXListView::revealMargin(size_t row) const
{
    if (std::binary_search(m_pinnedIndexCache.begin(), m_pinnedIndexCache.end(), row))
        return 0;
    auto before = std::lower_bound(m_pinnedIndexCache.begin(), m_pinnedIndexCache.end(), row);
    if (before == m_pinnedIndexCache.begin())
        return 0;
    const size_t pinned = *(before - 1);
    return pinned < m_heights.size() ? m_heights[pinned] : 0;
}

// As a scroll view's document, the list uses the recorded visible rectangle, or else the clip
// view's, converted to its own coordinates. Anywhere else its full extent counts as visible,
// including content taller than the current bounds.
CGRect TNQXListView::placementRect() const
{
    auto scroll = enclosingScrollView();
    if (scroll && scroll->documentView().get() == this) {
        if (m_hasScrollVisibleRect)
            return m_scrollVisibleRect;
        const auto& clip = scroll->contentView();
        return convertRectFromView(clip->documentVisibleRect(), clip.get());
    }
    return CGRectMake(0, 0, std::max<CGFloat>(1, bounds().size.width),
        std::max<CGFloat>({1, bounds().size.height, m_totalHeight}));
}

// Compares counts, not contents, so replacing items with an equal number of others calls for
// recomputeGeometry. The index may be smaller than the count because keys can repeat.
bool TNQXListView::geometryIsValid() const
{
    const size_t count = m_storedItems ? m_storedItems->size() : 0;
    return m_heights.size() == count && m_tops.size() == count && count >= m_indexByKey.size();
}

std::shared_ptr<View> TNQXListView::rowViewForKey(const Key& key) const
{
    auto found = m_viewMap.find(key);
    return found == m_viewMap.end() ? nullptr : found->second;
}

std::shared_ptr<View> TNQXListView::shownRowViewForKey(const Key& key) const
{
    auto row = rowViewForKey(key);
    return row && isShownRow(*row) ? row : nullptr;
}

void TNQXListView::placeRowsBuildingNow()
{
    // The previous value is put back afterwards, so a nested call does not switch off an outer
    // caller's setting.
    const bool buildsNow = std::exchange(m_buildsRowsNow, true);
    placeRows(false);
    m_buildsRowsNow = buildsNow;
}

void TNQXListView::noteRowFrameChanged()
{
    // Changes made while placing collapse into one callback, which placeRows sends after its last
    // pass.
    if (m_isPlacingRows) {
        m_rowFrameChangedWhilePlacing = true;
        return;
    }
    if (m_onRowFrameChange)
        m_onRowFrameChange();
}

// --- Passes.

void TNQXListView::placeRows(bool animated)
{
    // Requests made during a pass merge into one, animated if at least one of them was.
    if (m_isPlacingRows) {
        m_pendingDisplayPass = m_pendingDisplayPass.value_or(false) || animated;
        return;
    }
    // The pass may let the last owner go (a row's model releasing the list): stay alive until the loop ends.
    auto keepAlive = shared_from_this();
    placementPass(animated);
    // Counting starts at 1 because the first pass has already run. Requests beyond the limit are
    // dropped below, so rows that keep asking cannot loop forever.
    for (int more = 1; more < kMaximumPasses && m_pendingDisplayPass; ++more) {
        const bool next = *m_pendingDisplayPass;
        m_pendingDisplayPass.reset();
        placementPass(next);
    }
    m_pendingDisplayPass.reset();
    if (m_rowFrameChangedWhilePlacing) {
        // Cleared before the callback, so a pass the callback starts can record its own changes.
        m_rowFrameChangedWhilePlacing = false;
        if (m_onRowFrameChange)
            m_onRowFrameChange();
    }
}

void TNQXListView::placeEmpty(bool animated)
{
    // Pool views and rows still leaving go with everything else; ghosts play on behind nothing.
    auto made = animated ? makeExitGhosts({}) : std::vector<std::shared_ptr<QXMarkupTransitionGhost>>{};
    // Both ghost lists must be gathered before the subviews are emptied: makeExitGhosts skips a
    // row that is no longer a subview, and the running ghosts are themselves subviews.
    auto running = QXMarkupTransition::ghostSubviews(*this);
    setSubviews({});
    installExitGhosts(made, running);
    m_viewMap.clear();
    m_recyclePool.clear();
    m_deferredRowKeys.clear();
    m_pendingEnteringKeys.clear();
    rememberSelection({});
    updateAccessibility({});
}

void TNQXListView::recordPass(PassRecord record)
{
    // Drops the oldest record once 64 are held.
    if (m_passRecords.size() == kPassRecords)
        m_passRecords.erase(m_passRecords.begin());
    m_passRecords.push_back(std::move(record));
}

void TNQXListView::placementPass(bool animated)
{
    m_isPlacingRows = true;
    ++m_passCount;
    // Resets the flag on every way out, including the early return for an empty list. Left set, it
    // would turn later placeRows calls into mere requests.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_isPlacingRows};

    if (!m_storedItems || m_storedItems->empty()) {
        placeEmpty(animated);
        recordPass({m_passCount, {}, {}});
        return;
    }
    const Items items = *m_storedItems;
    auto& services = TNQXListServices::shared();

    PassState pass;
    pass.animated = animated;
    pass.spring = QXSpringMake(services.shiftAloneHeld() ? 1.0 : 0.25, 0.9);
    pass.placement = placementRect();
    pass.minY = CGRectGetMinY(pass.placement) - kWindowMargin;
    pass.maxY = CGRectGetMaxY(pass.placement) + kWindowMargin;
    pass.valid = geometryIsValid();
    // The cached indices refer to the item order of the last geometry, so they are used when the
    // counts still match.
    const auto pinned = pass.valid ? m_pinnedIndexCache : pinnedIndices(items);
    pass.pinned.insert(pinned.begin(), pinned.end());
    pass.preserved = preservedRowKeys();

    // With valid geometry the candidates come from the range search plus special rows, without
    // testing every item.
    if (pass.valid) {
        auto [first, last] = rowRange(pass.minY, pass.maxY);
        for (size_t i = first; i < last; ++i)
            pass.candidates.insert(i);
        pass.candidates.insert(0);
        pass.candidates.insert(items.size() - 1);
        pass.candidates.insert(pass.pinned.begin(), pass.pinned.end());
        // Rows that already have views are tested too, since one may still be visible on its way
        // to a place outside the window.
        for (const auto& [key, view] : m_viewMap) {
            (void)view;
            if (auto index = indexForKey(key))
                pass.candidates.insert(*index);
        }
        // Holds 0 plus up to eight candidates. Being a separate vector, it lets
        // collectRevealRequests insert into the candidate set while walking it.
        std::vector<size_t> lookahead{0};
        for (size_t index : pass.candidates) {
            if (lookahead.size() > kRevealLookahead)
                break;
            lookahead.push_back(index);
        }
        collectRevealRequests(pass, lookahead);
    } else {
        for (size_t i = 0; i < items.size(); ++i)
            pass.candidates.insert(i);
    }

    // D. The rows that get a view.
    for (size_t index : pass.candidates) {
        // Stale arrays may be shorter than the items. Hidden rows get no view, even as the first
        // or last item.
        if (index >= m_heights.size() || index >= m_tops.size() || m_heights[index] == 0)
            continue;
        const CGFloat top = m_tops[index];
        const CGFloat height = m_heights[index];
        const Key key = rowKey(items[index]);
        // Without a valid index no key can be looked up, so the reveal request is matched item by
        // item and consumed here.
        if (!pass.valid && items[index]) {
            if (auto selection = items[index]->selection(); selection && !items[index]->uid().empty()
                && selection->revealUID() == items[index]->uid()) {
                pass.revealRow = index;
                selection->setRevealUID("");
                takeKeyboardReveal(pass.keyboardRevealKey, key);
            }
        }
        const auto existing = rowViewForKey(key);
        bool wanted = index == 0 || index == items.size() - 1 || spansMeet(top, top + height, pass.minY, pass.maxY)
            || pass.preserved.contains(key);
        if (!wanted && existing) {
            auto* motion = motionOf(*existing);
            // The target lies outside the window, but the row may still show where it is now.
            // Judging by the current frame keeps its view until it has glided out.
            if (animated || (motion && motion->moving())) {
                const CGRect now = existing->frame();
                wanted = spansMeet(CGRectGetMinY(now), CGRectGetMaxY(now), pass.minY, pass.maxY);
            }
        }
        // A pinned row is judged by where it sticks, since its own top may have scrolled far away.
        if (!wanted && pass.pinned.contains(index)) {
            const CGFloat sticky = stickyTop(index, height, CGRectGetMinY(pass.placement));
            wanted = spansMeet(sticky, sticky + height, pass.minY, pass.maxY);
        }
        if (wanted) {
            pass.wanted.push_back(index);
            pass.kept.insert(key);
        }
    }

    // E. Rows of removed items: a ghost plays the removal, the row below covers a shown one, the rest go at once.
    pass.runningGhosts = QXMarkupTransition::ghostSubviews(*this);
    // Must precede the sweep below, because leaving rows are found through m_viewMap.
    if (animated)
        collectExitingRows(pass);

    // F. Rows no longer wanted go to the pool, or lose their place and leave with the subview assignment.
    for (auto it = m_viewMap.begin(); it != m_viewMap.end();) {
        if (pass.kept.contains(it->first)) {
            ++it;
            continue;
        }
        auto view = it->second;
        it = m_viewMap.erase(it);
        if (m_recyclesRowViews)
            recycleRowView(view);
    }

    // G and H. Realise and place the wanted rows.
    for (size_t index : pass.wanted)
        realiseRow(pass, index);
    // Swapped in after the loop, as realiseRow still looks up existing views in the old map.
    m_viewMap = pass.newMap;

    orderSubviews(pass, animated);

    // K. After the order.
    auto window = this->window();
    if (!pass.built.empty() && window)
        services.rowsBuiltInWindow(*window);
    if (!pass.built.empty() || anyRowNeedsFlexLayout(subviews())) {
        m_needsLayout = true;
        // A pass of its own (items that changed, a deferred build) has no layout after it to do this.
        if (!m_inLayout)
            layOutRowContent();
    }
    refreshBuiltRows(pass.built);

    // L. Reveal.
    if (pass.keyboardRevealKey) {
        // A keyboard reveal takes precedence over the plain scroll to revealRow.
        scheduleKeyboardScroll(*pass.keyboardRevealKey);
    } else if (pass.revealRow) {
        const size_t row = *pass.revealRow;
        // The frame may not have grown to the new content yet. With a height of 300 and a row from
        // 320 to 340, the key is remembered instead of scrolling now.
        if (frame().size.height < m_tops[row] + m_heights[row]) {
            m_pendingRevealKey = rowKey(items[row]);
        } else {
            m_pendingRevealKey.reset();
            scrollToRow(row, m_displayedOnScreen, false);
        }
    }
    // Updated this late because realiseRow and the reveal scroll need the value from the previous
    // pass.
    m_displayedOnScreen = window && window->isVisible();

    finishEnteringRows(animated);

    // N. Deferred rows.
    m_deferredRowKeys = pass.deferred;
    if (!m_deferredRowKeys.empty())
        scheduleDeferredRowPass();
    schedulePrewarm();
    recordPass({m_passCount, pass.builtKeys, {pass.deferred.begin(), pass.deferred.end()}});
    rememberSelection(items);
    updateAccessibility(items);
}

// Rows with a removal transition get ghosts. Other visible rows are handed to the reveal clipper,
// to be covered as the gap closes. The rest stay in the map for the sweep that follows.
void TNQXListView::collectExitingRows(PassState& pass)
{
    pass.madeGhosts = makeExitGhosts(pass.kept);
    if (!m_exitingUIDs || !window())
        return;
    std::vector<ViewPointer> covered;
    for (const auto& key : *m_exitingUIDs) {
        if (pass.kept.contains(key))
            continue;
        auto view = rowViewForKey(key);
        if (!view || view->superview().get() != this || view->isHidden() || !CGRectIntersectsRect(view->frame(), pass.placement))
            continue;
        // A row with a removal of its own leaves as its ghost, or at once when it may not have one.
        if (auto transition = QXMarkupTransition::lookup(*view); transition && !transition->removal.isIdentity())
            continue;
        // Out of the map, the view escapes the sweep and is not recycled while it is still
        // leaving.
        m_viewMap.erase(key);
        moveFocusOutOfRow(*view);
        covered.push_back(view);
    }
    // Starts once all covered rows are out of the map, so a search there, such as
    // nextRowBelowByIndex, cannot pick one of them.
    for (const auto& view : covered)
        revealClipper().exit(view);
}

// Asks each distinct selection once, however many items share it. If several name a row shown
// here, the last one sets revealRow.
void TNQXListView::collectRevealRequests(PassState& pass, const std::vector<size_t>& candidates)
{
    const Items& items = *m_storedItems;
    std::vector<std::shared_ptr<QXSelection>> selections;
    for (size_t index : candidates) {
        if (index >= items.size() || !items[index])
            continue;
        auto selection = items[index]->selection();
        if (selection && std::find(selections.begin(), selections.end(), selection) == selections.end())
            selections.push_back(selection);
    }
    for (const auto& selection : selections) {
        const std::string key = selection->revealUID();
        auto index = key.empty() ? std::nullopt : indexForKey(key);
        // A key the list does not show stays asked for: another list may show it.
        if (!index)
            continue;
        pass.revealRow = index;
        // This makes the row a candidate. Whether it gets a view is still decided by the tests in
        // placementPass.
        pass.candidates.insert(*index);
        selection->setRevealUID("");
        takeKeyboardReveal(pass.keyboardRevealKey, key);
    }
}

// Finds a view in order of preference: the current map, a row still leaving under the same key,
// the pool, then a new build. It then seeds the motion, sets the frame and files the row in its
// layer.
void TNQXListView::realiseRow(PassState& pass, size_t index)
{
    const Items& items = *m_storedItems;
    const Item& item = items[index];
    const Key key = rowKey(item);
    const bool pinned = pass.pinned.contains(index);
    const CGFloat height = m_heights[index];
    const CGFloat top = pinned ? stickyTop(index, height, CGRectGetMinY(pass.placement)) : m_tops[index];
    const CGRect target = rowFrame(top, height);

    ViewPointer view;
    bool fromMap = false;
    bool builtHere = false;
    if (auto found = m_viewMap.find(key); found != m_viewMap.end()) {
        view = found->second;
        fromMap = true;
    }
    if (!view && pass.animated && m_enteringUIDs && m_enteringUIDs->contains(key))
        view = reclaimExitingRow(item, key);
    if (!view && m_recyclesRowViews)
        view = dequeueRowView(item);
    const bool wasDeferred = m_deferredRowKeys.contains(key);
    if (!view) {
        // Leaves the row without a view for now. Its key goes into m_deferredRowKeys, and a later
        // pass is scheduled to try again.
        if (!mayBuildRowNow()) {
            pass.deferred.insert(key);
            return;
        }
        view = makeRowView(item);
        noteRowBuiltInFrame();
        if (!view)
            return;
        builtHere = true;
        pass.built.push_back(view);
        pass.builtKeys.push_back(key);
    }
    if (view->superview().get() != this)
        addSubview(view);

    auto* helper = vlHelperMaybe(*view);
    // A view from the map already has a place to move from. Any other view needs a starting frame,
    // or it could glide in from an unrelated position.
    if (!fromMap && helper) {
        auto& motion = helper->motion();
        const bool entering = (m_enteringUIDs && m_enteringUIDs->contains(key)) || m_pendingEnteringKeys.contains(key);
        if (m_landingUIDs.contains(key)) {
            motion.seedFrame(target);
        } else if (entering) {
            motion.seedFrame(target);
            if (!pass.animated && !m_pendingEnteringKeys.contains(key))
                motion.markFresh();
            else
                revealClipper().enter(view);   // Revealed in place as the rows below make room.
        } else if (m_previousSlots && m_previousSlots->contains(key)) {
            // The row was in the list before but had no view. Starting from its old slot makes it
            // travel with its neighbours, at the current left edge and width.
            const CGRect slot = m_previousSlots->at(key);
            motion.seedFrame(CGRectMake(m_contentInsets.left, slot.origin.y, rowWidth(), slot.size.height));
        } else if (builtHere && wasDeferred) {
            if (m_displayedOnScreen) {
                motion.seedFrame(target);
                motion.markFresh();
            }
        } else if (!builtHere) {
            // A reused view may still carry its former item's place, so it starts at the target.
            motion.seedFrame(target);
        }
    }

    // H. Place.
    auto* markup = dynamic_cast<QXView*>(view.get());
    const CGRect current = view->frame();
    // A row new to its item (built, reused or prewarmed at the size it is given) has not laid out its content for it.
    if (markup
        && (!fromMap || std::abs(current.size.width - target.size.width) > 0 || std::abs(current.size.height - height) > 0))
        markup->vlFlexLayout()->markNeedsLayout();
    bool animate = false;
    auto* motion = helper ? helper->motionIfExists() : nullptr;
    // Pinned rows must follow the scroll position exactly, and landing rows are already where they
    // belong, so a running motion is cancelled and the frame set directly.
    if ((pass.animated && m_landingUIDs.contains(key)) || pinned) {
        if (motion && motion->moving())
            motion->cancel();
    } else if (pass.animated) {
        if (helper) {
            auto& services = TNQXListServices::shared();
            services.applySpring(helper->motion(), pass.spring);
            if (services.shiftAloneHeld())
                services.stampSpring(helper->motion(), pass.spring);
            helper->pushEffectiveAnimDisabled();
        }
        animate = true;
    } else {
        // Even in a pass without animation, a row in motion or marked fresh keeps animating to its
        // new target instead of jumping.
        animate = motion && (motion->moving() || motion->fresh());
    }
    if (auto* row = dynamic_cast<QXListAccessibilityRowView*>(view.get()))
        row->vlSetRowFrame(target, animate);
    else if (markup)
        markup->vlSetFrame(target, animate);
    else
        QXHelper::applyFrame(target, *view, animate);
    // Finishes the horizontal channels at once, so rows glide vertically and a width change does
    // not slide them sideways.
    if (animate && helper && helper->motionIfExists())
        helper->motionIfExists()->finishChannels(QXMotion::kX | QXMotion::kWidth);

    if (pinned) {
        pass.pinnedRows.push_back(view);
    } else {
        auto selection = item ? item->selection() : nullptr;
        if (selection && selection->isSelectedUID(item->uid()))
            pass.selected.push_back(view);
        else
            pass.plain.push_back(view);
    }
    pass.newMap[key] = view;
}

void TNQXListView::orderSubviews(PassState& pass, bool animated)
{
    // Back to front: the pool, rows being covered, plain rows, selected rows, pinned rows.
    std::vector<ViewPointer> order = m_recyclePool;
    if (m_revealClipper) {
        const auto exiting = m_revealClipper->exitingViews();
        order.insert(order.end(), exiting.begin(), exiting.end());
    }
    order.insert(order.end(), pass.plain.begin(), pass.plain.end());
    order.insert(order.end(), pass.selected.begin(), pass.selected.end());
    order.insert(order.end(), pass.pinnedRows.begin(), pass.pinnedRows.end());

    auto& services = TNQXListServices::shared();
    std::vector<ViewPointer> current;
    for (const auto& subview : subviews()) {
        if (!services.isTransitionGhost(*subview))
            current.push_back(subview);
    }
    // New ghosts force the assignment even when the order is right, because they are installed
    // after it.
    if (pass.madeGhosts.empty() && current == order)
        return;
    if (!animated && subviewOrderAccepted(order, pass))
        return;
    // Ghosts leave with the assignment and come back behind every row.
    setSubviews(order);
    installExitGhosts(pass.madeGhosts, pass.runningGhosts);
}

// Accepts an order that differs only within a layer, which saves reassigning subviews. Current
// rows B, A, S pass for a wanted A, B, S when S alone is selected. Rows in motion or still leaving
// rule this out.
bool TNQXListView::subviewOrderAccepted(const std::vector<ViewPointer>& order, const PassState& pass) const
{
    auto& services = TNQXListServices::shared();
    std::vector<ViewPointer> current;
    for (const auto& subview : subviews()) {
        if (!services.isTransitionGhost(*subview))
            current.push_back(subview);
    }
    if (current.size() != order.size() || (m_revealClipper && !m_revealClipper->exitingViews().empty()))
        return false;
    std::map<const View*, size_t> position;
    for (size_t i = 0; i < current.size(); ++i) {
        if (auto* motion = motionOf(*current[i]); motion && motion->moving())
            return false;
        position[current[i].get()] = i;
    }
    // Also makes the position lookups below sound: a missing view would otherwise be inserted at
    // position 0.
    for (const auto& view : order) {
        if (!position.contains(view.get()))
            return false;
    }
    auto behindAll = [&](const ViewPointer& back, const std::vector<ViewPointer>& fronts) {
        return std::all_of(fronts.begin(), fronts.end(), [&](const ViewPointer& front) { return position[back.get()] < position[front.get()]; });
    };
    for (const auto& row : pass.plain) {
        if (!row->isHidden() && (!behindAll(row, pass.selected) || !behindAll(row, pass.pinnedRows)))
            return false;
    }
    for (const auto& row : pass.selected) {
        if (!behindAll(row, pass.pinnedRows))
            return false;
    }
    return true;
}

// Gives new rows their full update in the window. Those hidden, directly or through an ancestor,
// wait in a weak list that later calls drain once the list is visible.
void TNQXListView::refreshBuiltRows(const std::vector<ViewPointer>& built)
{
    // Forgets rows that were destroyed or have left this list.
    std::erase_if(m_rowsAwaitingWindowRefresh, [this](const std::weak_ptr<View>& weak) {
        auto view = weak.lock();
        return !view || view->superview().get() != this;
    });
    auto window = this->window();
    if (window) {
        for (const auto& row : built) {
            if (row->isHiddenOrHasHiddenAncestor())
                m_rowsAwaitingWindowRefresh.push_back(row);
            else
                forceFullUpdate(std::vector<ViewPointer>{row});
        }
    }
    if (m_rowsAwaitingWindowRefresh.empty() || !window || isHiddenOrHasHiddenAncestor())
        return;
    std::vector<std::weak_ptr<View>> waiting;
    for (const auto& weak : m_rowsAwaitingWindowRefresh) {
        auto row = weak.lock();
        if (!row)
            continue;
        if (row->isHiddenOrHasHiddenAncestor())
            waiting.push_back(weak);
        else
            forceFullUpdate(std::vector<ViewPointer>{row});
    }
    m_rowsAwaitingWindowRefresh = std::move(waiting);
}

// Tracks entering rows that have no view yet, so that a later pass still reveals them as entering,
// and arranges for the nearest to be built early.
void TNQXListView::finishEnteringRows(bool animated)
{
    Keys pending = m_pendingEnteringKeys;
    if (animated && m_enteringUIDs)
        pending.insert(m_enteringUIDs->begin(), m_enteringUIDs->end());
    // A key is settled when its row has a view, has left the items or has no height.
    std::erase_if(pending, [this](const Key& key) {
        auto index = indexForKey(key);
        return m_viewMap.contains(key) || !index || *index >= m_heights.size() || m_heights[*index] <= 0;
    });
    // With no row moving, the insertion is over, and a row built later should simply appear.
    if (!animated && !hasMovingRows())
        pending.clear();
    m_pendingEnteringKeys = pending;
    if (!animated || pending.empty() || !m_recyclesRowViews)
        return;
    const CGRect placement = placementRect();
    CGFloat limit = placement.size.height;
    if (auto window = this->window()) {
        if (auto screen = window->screen())
            limit = screen->visibleFrame().size.height;
    }
    // Turns the height into a lower edge in list coordinates: a screen height of 900 with the
    // visible top at 200 gives 1100, and pending rows starting above that are prebuilt.
    limit += CGRectGetMinY(placement);
    Items soon;
    const Items& items = *m_storedItems;
    for (size_t i = 0; i < items.size() && i < m_tops.size(); ++i) {
        if (pending.contains(rowKey(items[i])) && m_tops[i] < limit)
            soon.push_back(items[i]);
    }
    // Held weakly so that the deferred action does not keep the list alive. The items are captured
    // by copy.
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    // Built at the next flush of held model changes, or by later passes when none is held.
    (void)deferModelChangeAction([weak, soon] {
        if (auto self = weak.lock())
            self->prebuildRows(soon);
    });
}

