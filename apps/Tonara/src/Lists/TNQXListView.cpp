// TNQXListView: configuration from markup, items and their changes, landing keys, context-menu tracking, lifetime.
#include "TNQXListView.h"

#include <cmath>
#include <cstdio>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXEmbeddedListView.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXListAccessibilityRowView.h"
#include "QXListDropRegistration.h"
#include "QXListModelProtocols.h"
#include "QXListReorderDragger.h"
#include "QXListScrollView.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXWindowListKeyViews.h"
#include "TNQXListItemValue.h"
#include "TNQXModifierRuntime.h"

using platform::appkit::Event;
using platform::appkit::Menu;
using platform::appkit::View;
using platform::foundation::Array;
using platform::observation::NotificationCenter;

namespace {

// Configures the list from markup info, exchanges its items and tracks which row an open context
// menu belongs to. An item change snapshots the old slots, stores the items, recomputes the
// geometry, compares row keys before and after, and then has placeRows and applyListFrame show the
// result. The entering, exiting and previous-slot members exist only for that placement and are
// cleared right after it. Context menus take a second path: a right click notes a pending row, the
// menu's begin notice makes it active, and the last end notice releases it. Each move to another
// window drops that tracking and sets it up again.
constexpr const char* kMenuDidBeginTracking = "NSMenuDidBeginTrackingNotification";
constexpr const char* kMenuDidEndTracking = "NSMenuDidEndTrackingNotification";

} // namespace

TNQXListView::TNQXListView(CGRect frame) : QXDrawView(frame)
{
    setFlipped(true);
}

TNQXListView::~TNQXListView()
{
    // The event monitor has to be removed explicitly, and a row still marked as showing its menu
    // is unmarked before the list goes.
    tearDownContextMenuTracking();
    // The registration and the importer only this list named go with it.
    QXListDropRegistration::forgetList(this);
}

void TNQXListView::registerClasses()
{
    // A function-local static is initialised by the first call alone, so later calls register
    // nothing a second time.
    static const bool registered = [] {
        QXRegisterInfoClass("TNQXListView", [] { return std::make_shared<TNQXListView>(); });
        QXRegisterInfoClass("QXListAccessibilityRowView", [] { return std::make_shared<QXListAccessibilityRowView>(); });
        QXRegisterReorderClasses();
        // The sources' list class is the source rows' (TNQXRegisterSourceRowMarkup): a plain list stands in without them.
        if (!QXIsInfoClassRegistered("TNQXSourceListView"))
            QXRegisterInfoClass("TNQXSourceListView", [] { return std::make_shared<TNQXListView>(); });
        QXListScrollView::registerClass();
        QXEmbeddedListView::registerClass();
        // A model's sub-models, bound as a list's items ("rows.subModels"), read as the items the list takes.
        QXRegisterPlistConversion(typeid(Items), [](const platform::observation::AnyValue& value) -> std::optional<Value> {
            // A value of any other type yields none, while an empty Items yields an empty array,
            // which clears the list.
            const auto* models = value.get<Items>();
            if (!models)
                return std::nullopt;
            // Each model is wrapped because vlSetViewValue takes only TNQXListItemValue entries.
            Array array;
            for (const auto& model : *models)
                array.append(Value(std::make_shared<TNQXListItemValue>(model)));
            return Value(std::move(array));
        });
        // Every view that takes markup info may be a list with a part in drag and drop.
        modifierCallouts().listDropRegistration = [](View& view, const QXInfo& info) {
            QXListDropRegistration::registerView(view, info);
        };
        // Tab and Shift-Tab in markup windows walk the controls inside list rows.
        QXWindowListKeyViews::install();
        return true;
    }();
    (void)registered;
}

// When the base class refuses the info, the list keeps its earlier configuration. Otherwise a key
// missing from the new info falls back to its default, so nothing read here survives from the info
// before.
platform::Result<void> TNQXListView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    m_topHeight = info->floatForKey("qxTopHeight", 0);
    m_bottomHeight = info->floatForKey("qxBottomHeight", 0);
    m_interItemHeight = info->floatForKey("qxInterItemHeight", 0);
    m_contentInsets = {};
    if (auto insets = info->childInfoForKey("qxContentInsets")) {
        m_contentInsets.top = insets->floatForKey("t", 0);
        m_contentInsets.left = insets->floatForKey("l", 0);
        m_contentInsets.bottom = insets->floatForKey("b", 0);
        m_contentInsets.right = insets->floatForKey("r", 0);
    }
    // Cleared first, so a missing or non-string context leaves none instead of the previous one.
    m_dropContext.reset();
    if (const Value* context = info->objectForKey("qxListDropContext"); context && context->isString())
        m_dropContext = *context->string();
    m_rowBuildBudget = info->floatForKey("qxRowBuildBudget", 0);
    m_listItemViewInfo = info->childInfoForKey("qxListItemView");
    // The template's height wins only when positive. With 0 in the template and a qxItemHeight of
    // 30 the default is 30; with neither given it is 22.
    const CGFloat templateHeight = m_listItemViewInfo ? m_listItemViewInfo->floatForKey("qxDefaultItemHeight", -1) : -1;
    m_defaultItemHeight = templateHeight > 0 ? templateHeight : info->floatForKey("qxItemHeight", 22);
    // The views stay where they are: only the list forgets them.
    m_viewMap.clear();
    // Pooled rows came from the earlier template and must not be dequeued for the new one.
    m_recyclePool.clear();
    // The list sets its rows' frames itself, so automatic resizing would compete with placeRows;
    // only the list's own width follows its superview.
    setAutoresizesSubviews(false);
    setAutoresizingMask(platform::appkit::kViewWidthSizable);
    return {};
}

void TNQXListView::vlDidAttachToModel()
{
    // The delete command sets "deleteBtn"; the markup names the key path it writes under "qxDeleteKey".
    const auto& info = vlHelper().info();
    // Without info, or with a key that is not a string, no key path is bound.
    if (const Value* key = info ? info->objectForKey("qxDeleteKey") : nullptr; key && key->isString())
        vlHelper().loadKeyPath(*key->string(), "deleteBtn");
}

std::optional<platform::foundation::Value> TNQXListView::vlViewValue() const
{
    // None means that no items were ever set; a list set to zero items answers an empty array
    // instead.
    if (!m_storedItems)
        return std::nullopt;
    Array array;
    for (const auto& item : *m_storedItems)
        array.append(Value(std::make_shared<TNQXListItemValue>(item)));
    return Value(std::move(array));
}

bool TNQXListView::vlSetViewValue(const std::optional<Value>& value)
{
    // An absent value does not empty the list; only an empty array does.
    if (!value || !value->isArray())
        return false;
    Items items;
    for (const Value& entry : *value->array()) {
        // Entries without a model are skipped, so three entries of which one holds no model give
        // two rows.
        if (auto item = entry.objectAs<TNQXListItemValue>(); item && item->item())
            items.push_back(item->item());
    }
    applyItems(std::move(items));
    return true;
}

TNQXListView::Key TNQXListView::rowKey(const Item& item)
{
    if (item && !item->uid().empty())
        return item->uid();
    // Room for the prefix and a 64-bit address in hexadecimal; snprintf would truncate, never
    // overrun. The key holds only as long as the item lives, since a later object may get the same
    // address.
    char key[32];
    std::snprintf(key, sizeof key, "p:%p", static_cast<const void*>(item.get()));
    return key;
}

void TNQXListView::applyItems(std::optional<Items> items)
{
    // Stays none on the first assignment, so no row counts as entering then. A list that already
    // held zero items has an empty snapshot instead, and its new rows do count. It must be taken
    // before the items are replaced, because it pairs them with heights and tops by index.
    std::optional<Slots> previous;
    if (m_storedItems)
        previous = slotSnapshot();
    // This copy also keeps the old models alive to the end of the call, so no address in an old
    // key is reused while keys are compared.
    const Items oldItems = m_storedItems.value_or(Items{});
    m_storedItems = std::move(items);
    recomputeGeometry();
    // Items marked at 10.0 s have a deadline of 10.5: an assignment at 10.4 still uses the marks,
    // one at 10.6 drops them here.
    if (m_landingDeadline < CACurrentMediaTime()) {
        m_landingUIDs.clear();
        m_landingItems.clear();
    }
    auto* model = vlHelper().baseModel() ? vlHelper().baseModel().get() : vlHelper().model().get();
    // A model may refuse motion for this change. The rows are then placed at once, and the landing
    // marks are cleared here because this branch returns early.
    if (auto* animating = dynamic_cast<QXListItemChangeAnimating*>(model); animating && !animating->qxAnimatesItemChange()) {
        placeRows(false);
        applyListFrame();
        m_landingUIDs.clear();
        m_landingItems.clear();
        return;
    }
    reconcileSelection(oldItems);
    if (m_animatesItemChanges) {
        // The differences must be in place before placeRows runs and be cleared after it, or a
        // later pass, from a scroll for example, would treat the same rows as entering again.
        computeItemChanges(previous);
        m_previousSlots = previous;
        placeRows(true);
        applyListFrame();
        m_enteringUIDs.reset();
        m_exitingUIDs.reset();
        m_previousSlots.reset();
    } else {
        placeRows(false);
        applyListFrame();
    }
    // Landing keys serve exactly one assignment.
    m_landingUIDs.clear();
    m_landingItems.clear();
}

// Maps each row that has height to its top and height; x and width stay 0 because only the
// vertical place is recorded.
TNQXListView::Slots TNQXListView::slotSnapshot() const
{
    Slots slots;
    const size_t count = m_storedItems ? m_storedItems->size() : 0;
    // Differing counts mean the geometry was computed for another set of items, so pairing by
    // index would give rows the wrong slots.
    if (m_heights.size() != count || m_tops.size() != count)
        return slots;
    for (size_t i = 0; i < count; ++i) {
        // Heights 22, 0, 30 give slots for the first and third items only. A row collapsing to
        // zero height thus counts as leaving, and one gaining height as entering.
        if (m_heights[i] > 0)
            slots[rowKey((*m_storedItems)[i])] = CGRectMake(0, m_tops[i], 0, m_heights[i]);
    }
    return slots;
}

// With a and b shown before and b and c now, c enters and a leaves. Keys decide, so a row that
// only changed its position is in neither set.
void TNQXListView::computeItemChanges(const std::optional<Slots>& previous)
{
    m_enteringUIDs.reset();
    m_exitingUIDs.reset();
    if (!previous)
        return;
    Keys current;
    const size_t count = m_storedItems ? m_storedItems->size() : 0;
    for (size_t i = 0; i < count && i < m_heights.size(); ++i) {
        if (m_heights[i] > 0)
            current.insert(rowKey((*m_storedItems)[i]));
    }
    Keys entering;
    for (const auto& key : current) {
        if (!previous->contains(key))
            entering.insert(key);
    }
    Keys exiting;
    for (const auto& [key, slot] : *previous) {
        (void)slot;
        if (!current.contains(key))
            exiting.insert(key);
    }
    // A set with nothing in it is left as none, so a present set has at least one key.
    if (!entering.empty())
        m_enteringUIDs = std::move(entering);
    if (!exiting.empty())
        m_exitingUIDs = std::move(exiting);
}

void TNQXListView::reloadItems(const Items& changed)
{
    Slots snapshot = slotSnapshot();
    // Without its old slot a changed item that still has height looks new to computeItemChanges
    // and enters again. An empty list of changes removes nothing, so only rows whose height
    // appeared or vanished count.
    for (const auto& item : changed)
        snapshot.erase(rowKey(item));
    recomputeGeometry();
    computeItemChanges(snapshot);
    // Moved only after the comparison, which still needs the slots.
    m_previousSlots = std::move(snapshot);
    placeRows(true);
    applyListFrame();
    m_enteringUIDs.reset();
    m_exitingUIDs.reset();
    m_previousSlots.reset();
}

// Measures and places the same items again. No entering or leaving keys are computed, but the old
// slots are handed to the pass.
bool TNQXListView::vlUpdateCustom()
{
    const size_t count = m_storedItems ? m_storedItems->size() : 0;
    std::optional<Slots> snapshot;
    // If the counts differ there are no usable old slots, and the pass gets none.
    if (m_heights.size() == count)
        snapshot = slotSnapshot();
    recomputeGeometry();
    m_previousSlots = std::move(snapshot);
    placeRows(true);
    applyListFrame();
    m_previousSlots.reset();
    return false;
}

void TNQXListView::markLanding(const Items& items)
{
    // A new mark replaces the earlier one; marks do not add up.
    m_landingUIDs.clear();
    m_landingItems = items;
    for (const auto& item : items)
        m_landingUIDs.insert(rowKey(item));
    m_landingDeadline = CACurrentMediaTime() + kLandingValidity;
}

void TNQXListView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // Runs before the window check, since leaving a window must end the tracking too, and a move
    // between windows would otherwise leave the old monitor behind.
    tearDownContextMenuTracking();
    stopRevealGlide();
    m_displayedOnScreen = false;
    if (!window()) {
        stopTouchExtendScroll();
        return;
    }
    installTouchExtendSelection();
    for (const auto& [key, row] : m_viewMap) {
        (void)key;
        // The flag is set on every markup view inside the row first, so that the update that
        // follows finds it throughout.
        vlForViewAndSubviews(*row, [](View& view) {
            if (auto* helper = vlHelperMaybe(view))
                helper->setForceFullUpdate(true);
        });
        if (auto* markup = dynamic_cast<QXView*>(row.get()))
            markup->vlUpdate();
    }
    installContextMenuTracking();
}

void TNQXListView::installContextMenuTracking()
{
    // The callbacks hold the list weakly, so the monitor and observers do not keep it alive. The
    // list must already be owned by a shared_ptr, or shared_from_this throws.
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    m_contextMenuEventMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskRightMouseDown,
        [weak](const Event& event) -> std::optional<Event> {
            if (auto self = weak.lock())
                self->contextMenuRightMouseDown(event);
            // Handing the event back lets the click go on to its view; the monitor only watches.
            return event;
        });
    auto& centre = NotificationCenter::defaultCenter();
    // Heard as they are posted, on the main thread, as a main-queue observer hears a notice posted there: a menu that
    // opens for a click begins tracking before the click's pending row is cleared.
    m_contextMenuBeginObserver = centre.addObserver(kMenuDidBeginTracking, nullptr, nullptr,
        [weak](const platform::observation::Notification& notice) {
            if (auto self = weak.lock())
                self->menuDidBeginTracking(std::static_pointer_cast<Menu>(notice.object));
        });
    m_contextMenuEndObserver = centre.addObserver(kMenuDidEndTracking, nullptr, nullptr,
        [weak](const platform::observation::Notification& notice) {
            auto self = weak.lock();
            if (self && notice.object)
                self->menuDidEndTracking(*std::static_pointer_cast<Menu>(notice.object));
        });
}

void TNQXListView::contextMenuRightMouseDown(const Event& event)
{
    auto window = this->window();
    // A local monitor hears right clicks in all windows of the application, so those for other
    // windows are ignored.
    if (!window || event.windowNumber != window->windowNumber())
        return;
    // The previous row is released even when the new click hits no row.
    setRowContextMenuShowing(m_activeContextMenuRow.lock(), false);
    m_activeContextMenuRow.reset();
    m_activeContextMenuMenus.clear();
    m_pendingContextMenuRow = contextMenuRow(event.locationInWindow);
    // A menu that opens for this click does so before the loop turns again; one that never opens leaves nothing.
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->m_pendingContextMenuRow.reset();
    });
}

std::shared_ptr<QXListAccessibilityRowView> TNQXListView::contextMenuRow(CGPoint windowPoint)
{
    // A null view stands for window coordinates, as in AppKit.
    const CGPoint point = convertPointFromView(windowPoint, nullptr);
    if (!CGRectContainsPoint(bounds(), point))
        return nullptr;
    auto superview = this->superview();
    // hitTest expects its point in the superview's coordinates, not in the list's own.
    const CGPoint inSuperview = superview ? convertPointToView(point, superview.get()) : frame().origin;
    // Climbs from the deepest view hit and stops at the list, so the nearest enclosing row
    // answers: for a list nested inside a row, the inner list's row.
    for (auto view = hitTest(inSuperview); view && view.get() != this; view = view->superview()) {
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(view))
            return row;
    }
    return nullptr;
}

void TNQXListView::menuDidBeginTracking(const std::shared_ptr<Menu>& menu)
{
    auto row = m_pendingContextMenuRow.lock();
    if (!menu || !row)
        return;
    // The pending row is used up by the first menu, so a submenu that begins tracking later does
    // not claim it again.
    m_pendingContextMenuRow.reset();
    if (!m_activeContextMenuMenus.contains(menu.get()))
        registerContextMenu(menu, row);
}

void TNQXListView::menuDidEndTracking(const Menu& menu)
{
    // Menus not registered here are ignored, and the row stays marked while another of its menus
    // is open. With two registered, the first end notice changes nothing and the second releases
    // the row.
    if (!m_activeContextMenuMenus.erase(&menu) || !m_activeContextMenuMenus.empty())
        return;
    setRowContextMenuShowing(m_activeContextMenuRow.lock(), false);
    m_activeContextMenuRow.reset();
}

void TNQXListView::registerContextMenu(const std::shared_ptr<Menu>& menu, const std::shared_ptr<QXListAccessibilityRowView>& row)
{
    if (!menu || !row)
        return;
    auto previous = m_activeContextMenuRow.lock();
    // Only one row is marked at a time, so a different earlier row is unmarked before the new one
    // takes its place.
    if (previous != row)
        setRowContextMenuShowing(previous, false);
    m_activeContextMenuRow = row;
    m_activeContextMenuMenus.insert(menu.get());
    setRowContextMenuShowing(row, true);
}

void TNQXListView::setRowContextMenuShowing(const std::shared_ptr<QXListAccessibilityRowView>& row, bool showing)
{
    // Accepts null, so callers can pass an expired weak reference directly; an unchanged state
    // skips the restyling.
    if (!row || row->contextMenuShowing() == showing)
        return;
    row->setContextMenuShowing(showing);
    // The row restyles itself and what it contains.
    row->propagateContextMenuShowing(*row);
}

// May be called when nothing is installed, as on the first move into a window: each step then has
// no effect.
void TNQXListView::tearDownContextMenuTracking()
{
    if (m_contextMenuEventMonitor)
        Event::removeMonitor(m_contextMenuEventMonitor);
    m_contextMenuEventMonitor.reset();
    m_contextMenuBeginObserver.reset();
    m_contextMenuEndObserver.reset();
    m_pendingContextMenuRow.reset();
    setRowContextMenuShowing(m_activeContextMenuRow.lock(), false);
    m_activeContextMenuRow.reset();
    m_activeContextMenuMenus.clear();
}

std::shared_ptr<QXListAccessibilityRowView> TNQXListView::rowView(const Key& key, const platform::appkit::Window& window)
{
    auto content = window.contentView();
    if (!content)
        return nullptr;
    // Walks the window's view tree with an explicit stack. The subviews of a list are visited as
    // well, so lists nested inside rows are searched too, and the last subview pushed is looked at
    // first.
    std::vector<std::shared_ptr<View>> stack{content};
    while (!stack.empty()) {
        auto view = stack.back();
        stack.pop_back();
        if (auto* list = dynamic_cast<TNQXListView*>(view.get())) {
            auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey(key));
            // A row lifted into a drag's overlay is no longer its list's subview.
            if (row && row->superview().get() == list && !row->isHidden())
                return row;
        }
        for (const auto& subview : view->subviews())
            stack.push_back(subview);
    }
    return nullptr;
}
