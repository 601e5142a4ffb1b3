// TNQXListView: rows built from the template, the pool they wait in, their unbinding in the background,
// prewarming and pre-building, the rows a pass must keep, and nested lists rebound.
#include "TNQXListView.h"

#include <algorithm>
#include <chrono>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXElementFaceModels.h"
#include "QXInfo.h"
#include "QXListAccessibilityRowView.h"
#include "QXModelBase.h"
#include "QXModelFace.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "RowRevealClipper.h"
#include "TNQXListServices.h"

using platform::appkit::View;
using namespace std::chrono_literals;

namespace {

// Both the wait before a pooled row is first unbound and the wait between retries while the list
// is still scrolling.
constexpr auto kUnbindingDelay = 500ms;
constexpr auto kPrewarmDelay = 500ms;
constexpr auto kScrollBackOff = 300ms;
// In seconds, as it is compared with CACurrentMediaTime(). Unbinding and prewarming both hold off
// until this long after m_lastScrollTime.
constexpr double kScrollQuiet = 0.3;

QXElement* helperOf(View& view)
{
    return vlHelperMaybe(view);
}

// Pairs with the removeObserver in recycleRowView: a row observes its base model while in use and
// stops while it waits in the pool.
void observeBaseModel(View& view)
{
    auto* helper = helperOf(view);
    if (helper && helper->baseModel())
        helper->baseModel()->addChangeObserver(helper->changeObserver());
}

// Flags the whole subtree before the one vlUpdate at its root, so that the update finds every
// helper already marked.
void forceFullUpdateOfTree(View& view)
{
    vlForViewAndSubviews(view, [](View& each) {
        if (auto* helper = vlHelperMaybe(each))
            helper->setForceFullUpdate(true);
    });
    if (auto* markup = dynamic_cast<QXView*>(&view))
        markup->vlUpdate();
}

} // namespace

// Returns null when there is no template or the build fails. The new row is bound and observing
// but has no superview, so callers add it themselves.
std::shared_ptr<View> TNQXListView::makeRowView(const Item& item)
{
    if (!m_listItemViewInfo)
        return nullptr;
    auto made = vlObjectFromInfo<QXView>(m_listItemViewInfo, "QXListAccessibilityRowView");
    if (!made)
        return nullptr;
    auto view = made.value();
    vlAttachViewsToModel(*view, item);
    observeBaseModel(*view);
    return view;
}

// A row about to be hidden must not keep the keyboard focus, so the list itself takes it when the
// first responder sits inside the row.
void TNQXListView::moveFocusOutOfRow(View& row)
{
    auto window = this->window();
    if (!window)
        return;
    auto responder = std::dynamic_pointer_cast<View>(window->firstResponder());
    if (responder && responder->isDescendantOf(row))
        (void)window->makeFirstResponder(shared_from_this());
}

// Hides the row and puts it at the back of the pool, still a subview and still bound to its model.
// Staying bound lets dequeueRowView hand the same view back for the same item. The model is let go
// later, by unbindPooledRow or on eviction.
void TNQXListView::recycleRowView(const std::shared_ptr<View>& view)
{
    if (m_revealClipper)
        m_revealClipper->forget(*view);
    moveFocusOutOfRow(*view);
    if (auto* helper = helperOf(*view)) {
        if (auto* motion = helper->motionIfExists())
            motion->cancel();
        if (helper->baseModel())
            helper->baseModel()->removeObserver(helper->changeObserver());
    }
    view->setAlphaValue(1);
    view->setHidden(true);
    m_recyclePool.push_back(view);
    // Each call adds one view, so evicting one is enough to return to capacity. The front has
    // waited longest.
    if (m_recyclePool.size() > kPoolCapacity) {
        auto oldest = m_recyclePool.front();
        m_recyclePool.erase(m_recyclePool.begin());
        // Background unbinding may have reached this view already, hence the check for a model
        // before detaching.
        auto* markup = dynamic_cast<QXView*>(oldest.get());
        if (markup && markup->vlHelper().model())
            vlDetachViewsFromModel(*markup);
        oldest->removeFromSuperview();
    }
    schedulePoolUnbinding();
}

// The flag allows one pending unbinding at a time, however many rows are recycled meanwhile. The
// weak pointer keeps the timer from prolonging the list's life.
void TNQXListView::schedulePoolUnbinding()
{
    if (m_poolUnbindingScheduled)
        return;
    m_poolUnbindingScheduled = true;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    platform::dispatch::Queue::main()->after(kUnbindingDelay, [weak] {
        if (auto self = weak.lock())
            self->unbindPooledRow();
    });
}

// Unbinds one row per main-queue turn, oldest first, to spread the cost. The flag is cleared at
// the start because schedulePoolUnbinding returns at once while it is set.
void TNQXListView::unbindPooledRow()
{
    m_poolUnbindingScheduled = false;
    auto bound = std::find_if(m_recyclePool.begin(), m_recyclePool.end(), [](const std::shared_ptr<View>& view) {
        auto* helper = vlHelperMaybe(*view);
        return helper && helper->model();
    });
    if (bound == m_recyclePool.end())
        return;
    // Never while the list scrolls: a row scrolled back soon finds its view still bound.
    if (CACurrentMediaTime() - m_lastScrollTime < kScrollQuiet) {
        schedulePoolUnbinding();
        return;
    }
    if (auto* markup = dynamic_cast<QXView*>(bound->get()))
        vlDetachViewsFromModel(*markup);
    // The next turn is posted directly, without the delay, so the flag is set by hand. Otherwise a
    // row recycled in between would start a second chain.
    m_poolUnbindingScheduled = true;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->unbindPooledRow();
    });
}

// Prefers a view still bound to this item, and otherwise takes the most recently pooled one and
// rebinds it. Returns null when the pool is empty, leaving the caller to build a row.
std::shared_ptr<View> TNQXListView::dequeueRowView(const Item& item)
{
    if (m_recyclePool.empty())
        return nullptr;
    auto same = std::find_if(m_recyclePool.rbegin(), m_recyclePool.rend(), [&](const std::shared_ptr<View>& view) {
        auto* helper = vlHelperMaybe(*view);
        return helper && helper->model() == item;
    });
    const bool sameModel = same != m_recyclePool.rend();
    // A reverse iterator's base() lies one past its element: with four views and a match at index
    // 2, base() is index 3 and the subtraction gives 2. With no match the last view, index 3, is
    // taken.
    auto taken = sameModel ? same.base() - 1 : m_recyclePool.end() - 1;
    auto view = *taken;
    m_recyclePool.erase(taken);
    auto* markup = dynamic_cast<QXView*>(view.get());
    if (markup) {
        vlAttachViewsToModel(*markup, item);
        // A face bound by key path is looked up again in the model the row now shows.
        if (auto* element = vlElement(*markup); !sameModel && element && QXElementRefreshFaceModels(*element))
            element->updateView();
    }
    observeBaseModel(*view);
    view->setHidden(false);
    // The row's observer was off while it waited, so changes to this same model may have passed it
    // by. A full update catches up.
    if (sameModel)
        forceFullUpdateOfTree(*view);
    rebindNestedLists(*view);
    return view;
}

void TNQXListView::rebindNestedLists(View& view)
{
    // Iterates over a copy of the subviews, so a rebinding that adds or removes views cannot
    // invalidate the loop.
    for (const auto& subview : std::vector<std::shared_ptr<View>>(view.subviews())) {
        if (auto list = std::dynamic_pointer_cast<TNQXListView>(subview))
            list->rebindRowsWithoutModel();
        rebindNestedLists(*subview);
    }
}

// Restores rows that are still in place but have lost their model. Rows that have one are left
// alone, as are items without a row view.
void TNQXListView::rebindRowsWithoutModel()
{
    if (!m_storedItems)
        return;
    for (const auto& item : *m_storedItems) {
        auto row = rowViewForKey(rowKey(item));
        auto* markup = dynamic_cast<QXView*>(row.get());
        if (!markup || markup->vlHelper().model())
            continue;
        // Taken off first, so that observeBaseModel does not register the same observer twice when
        // this item is the row's base model.
        if (item)
            item->removeObserver(markup->vlHelper().changeObserver());
        vlAttachViewsToModel(*markup, item);
        observeBaseModel(*markup);
        forceFullUpdateOfTree(*markup);
    }
}

// Signed arithmetic matters here: 5 items with 8 mapped views give -3, which becomes 0 instead of
// wrapping. With 40 items, 12 mapped and a row count of 10, the result is 10, capacity permitting.
size_t TNQXListView::prewarmTargetCount() const
{
    const long items = m_storedItems ? long(m_storedItems->size()) : 0;
    const long ahead = std::min({items - long(m_viewMap.size()), long(m_prewarmRowCount), long(kPoolCapacity)});
    return size_t(std::max(0L, ahead));
}

// Starts from Pending alone: Running means a chain of steps is already under way, and Done means
// no more are wanted.
void TNQXListView::schedulePrewarm()
{
    if (m_prewarmState != PrewarmState::Pending || !m_recyclesRowViews || m_recyclePool.size() >= prewarmTargetCount()
        || !window() || !m_storedItems || m_storedItems->empty())
        return;
    m_prewarmState = PrewarmState::Running;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    platform::dispatch::Queue::main()->after(kPrewarmDelay, [weak] {
        if (auto self = weak.lock())
            self->prewarmStep();
    });
}

// Makes one row per turn and then posts itself again. If the window or the items are gone it falls
// back to Pending, so a later schedulePrewarm can start over.
void TNQXListView::prewarmStep()
{
    if (!window() || !m_storedItems || m_storedItems->empty()) {
        m_prewarmState = PrewarmState::Pending;
        return;
    }
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    auto again = [weak] {
        if (auto self = weak.lock())
            self->prewarmStep();
    };
    if (m_recyclePool.size() < prewarmTargetCount()) {
        if (CACurrentMediaTime() - m_lastScrollTime < kScrollQuiet) {
            platform::dispatch::Queue::main()->after(kScrollBackOff, again);
            return;
        }
        // One model serves every view made ahead: it is rebound when taken.
        auto view = makeRowView(m_storedItems->back());
        // A template that cannot be built now ends prewarming instead of being retried every turn.
        if (!view) {
            m_prewarmState = PrewarmState::Done;
            return;
        }
        // Must come before recycleRowView, which hides and pools the view but does not add it to
        // the list.
        addSubview(view, platform::appkit::WindowOrderingMode::Below, nullptr);
        recycleRowView(view);
        platform::dispatch::Queue::main()->async(again);
        return;
    }
    // Compares with the full wish, not with the target that the item count may have lowered. With
    // 6 items, 4 mapped and 10 wanted, prewarming stops at 2 views but stays Pending, so a longer
    // list can top the pool up.
    const size_t wanted = std::min<size_t>(size_t(std::max(0, m_prewarmRowCount)), kPoolCapacity);
    m_prewarmState = m_recyclePool.size() < wanted ? PrewarmState::Pending : PrewarmState::Done;
}

// Builds synchronously and binds each row to its own item, unlike prewarming, so that
// dequeueRowView can find it by model.
void TNQXListView::prebuildRows(const Items& items)
{
    if (!window())
        return;
    for (const auto& item : items) {
        // One more row would push out the oldest pooled view, perhaps one built just now in this
        // loop.
        if (m_recyclePool.size() >= kPoolCapacity)
            return;
        if (m_viewMap.contains(rowKey(item)))
            continue;
        const bool pooled = std::any_of(m_recyclePool.begin(), m_recyclePool.end(), [&](const std::shared_ptr<View>& view) {
            auto* helper = vlHelperMaybe(*view);
            return helper && helper->model() == item;
        });
        if (pooled)
            continue;
        auto view = makeRowView(item);
        if (!view)
            continue;
        addSubview(view, platform::appkit::WindowOrderingMode::Below, nullptr);
        recycleRowView(view);
    }
}

bool TNQXListView::shouldPreserveRowView(View& row, const Item& item)
{
    (void)item;
    if (vlContainsFirstResponder(row))
        return true;
    // For these rows their own accessibility focus counts only if the template sets the key.
    // Without it, the checks below still apply.
    if (auto* accessible = dynamic_cast<QXListAccessibilityRowView*>(&row)) {
        const auto& info = accessible->vlHelper().info();
        if (info && info->boolForKey("qxAccessibilityFocusFollowsSelection", false) && accessible->isAccessibilityFocused())
            return true;
    } else if (row.isAccessibilityFocused()) {
        return true;
    }
    std::shared_ptr<platform::appkit::AccessibilityObject> focused;
    // An engaged optional holding null means the pass already found no focused element, so the
    // services are not asked again for each row.
    if (m_passFocusedElement)
        focused = *m_passFocusedElement;
    else
        focused = TNQXListServices::shared().focusedElement();
    if (auto focusedView = std::dynamic_pointer_cast<View>(focused); focusedView && focusedView->isDescendantOf(row))
        return true;
    auto* helper = vlHelperMaybe(row);
    auto* motion = helper ? helper->motionIfExists() : nullptr;
    return motion && motion->moving();
}

// Asks for the focused element once per pass, and only when VoiceOver or Switch Control is on,
// then shares it with shouldPreserveRowView through m_passFocusedElement.
TNQXListView::Keys TNQXListView::preservedRowKeys()
{
    Keys keys;
    if (!m_recyclesRowViews || m_viewMap.empty())
        return keys;
    auto& services = TNQXListServices::shared();
    const bool assisted = services.voiceOverActive() || services.switchControlEnabled();
    m_passFocusedElement = assisted ? services.focusedElement() : nullptr;
    for (const auto& [key, row] : m_viewMap) {
        if (shouldPreserveRowView(*row, vlModelObject(*row)))
            keys.insert(key);
    }
    // Dropped after the pass, so that later calls do not judge by a stale element or keep it
    // alive.
    m_passFocusedElement.reset();
    return keys;
}

// Null items can be among the results, so callers check each one.
TNQXListView::Items TNQXListView::itemsWithPositiveHeight() const
{
    Items items;
    if (!m_storedItems)
        return items;
    // Heights not yet computed for these items (a pass is pending): every item counts as shown.
    if (m_heights.size() != m_storedItems->size())
        return *m_storedItems;
    for (size_t i = 0; i < m_storedItems->size(); ++i) {
        if (m_heights[i] > 0)
            items.push_back((*m_storedItems)[i]);
    }
    return items;
}
