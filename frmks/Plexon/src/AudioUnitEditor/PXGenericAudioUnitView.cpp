/*
 * Hosts the parameter list of one Audio Unit inside a scroll view. Attaching a model, the unit's
 * loaded notice and entering a window all lead to loadGenericControlIfNeeded, which fills m_items
 * once and from then on observes the list's filter. A filter change comes back through
 * modelDidChange, saves the expansion at once and queues a single list update, whose subviews and
 * size pass through the setListSubviews and setListFrameSize overrides. Deferred work and
 * notification callbacks hold the view weakly, and the pending flags fold repeated requests into
 * one turn of the main queue.
 */
#include "PXGenericAudioUnitView.h"

#include <algorithm>
#include <cmath>

#include "AXAnnounce.h"
#include "PXAudioUnitNode.h"
#include "PXGenericAUAccessibility.h"
#include "PXGenericAUListRules.h"
#include "PXGenericAUParameterRow.h"
#include "PXPopoverModel.h"
#include "PXTypedEntryFace.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXInfoElement.h"
#include "QXModelFilter.h"
#include "QXStringPainter.h"
#include "VLAUInstance.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"

using platform::appkit::View;
using platform::observation::NotificationCenter;
using platform::foundation::Value;

namespace {

// Used when the label's info gives no "qxIntrinsicHeight".
constexpr double kNoMatchesHeight = 17;

// The text painter of `info`'s fore painter, or none.
std::shared_ptr<QXStringPainter> forePainterOf(const std::shared_ptr<QXInfo>& info)
{
    if (!info)
        return nullptr;
    auto painter = QXPainter::painterForKey(*info, "qxForePainter");
    // A fore painter of another kind casts to null, which widthOf turns into an empty function.
    return painter ? std::dynamic_pointer_cast<QXStringPainter>(painter.value()) : nullptr;
}

// Returns a function that measures text with the painter and keeps the painter alive through its
// capture. Without a painter the function is empty, so test it before calling.
std::function<double(const std::string&)> widthOf(std::shared_ptr<QXStringPainter> painter)
{
    if (!painter)
        return nullptr;
    return [painter](const std::string& text) {
        // The box is far larger than a label, so the width comes from the text and not from the
        // space offered.
        return painter->sizeWithValue(Value(text), CGRectMake(0, 0, 1.0e6, 1.0e6)).width;
    };
}

// The rows' measures, from the label's info and the slider row's readout.
PXGenericAUMeasures measures()
{
    // Each measure starts at the default of PXGenericAUMeasures; an info or key that is absent
    // leaves a height or indent at that default.
    PXGenericAUMeasures measures;
    measures.labelWidth = widthOf(forePainterOf(QXInfo::infoForKey("GenericAULabel")));
    if (auto slider = QXInfo::infoForKey("GenericAUSliderItem")) {
        for (const auto& child : slider->childInfoArrayForKey("qxChildren").value_or(std::vector<std::shared_ptr<QXInfo>>())) {
            if (child && child->stringForKey("qxViewName") == "readout")
                measures.readoutWidth = widthOf(forePainterOf(child));
        }
    }
    if (auto group = QXInfo::infoForKey("GenericAUGroupItem")) {
        // The current value is passed as the fallback, so a missing key changes nothing.
        measures.groupItemHeight = group->floatForKey("qxDefaultItemHeight", measures.groupItemHeight);
        measures.groupIndent = group->floatForKey("qxContentIndent", measures.groupIndent);
    }
    return measures;
}

} // namespace

void PXGenericAudioUnitView::registerInfoClass()
{
    QXRegisterInfoClass("PXGenericAudioUnitView", [] { return std::make_shared<PXGenericAudioUnitView>(); });
    PXGenericAUParameterRow::registerInfoClass();
    PXTypedEntryFace::registerInfoClass();
}

PXGenericAudioUnitView::PXGenericAudioUnitView(CGRect frame)
    : QXNewListView(frame)
{
    setAccessibilityRole(platform::appkit::kAccessibilityGroupRole);
}

// The filter is held by shared pointer and may outlive the view, so the view takes itself off the
// filter's observers here. The notification observers go first, so no notice reaches a view that
// is half torn down.
PXGenericAudioUnitView::~PXGenericAudioUnitView()
{
    m_loadedObserver.reset();
    m_focusObserver.reset();
    m_clipObservers.clear();
    if (listFilter())
        listFilter()->removeObserver(*this);
    if (m_noMatches)
        m_noMatches->discardView();
}

// Accepts two kinds of model: the node itself, or a PXPopoverModel whose node() is unwrapped.
// Another model, or a popover around another kind of node, gives null, and the list then stays
// unbuilt.
std::shared_ptr<PXAudioUnitNode> PXGenericAudioUnitView::audioUnitNode() const
{
    // vlHelper() isn't const; the cast only serves to read the model.
    const auto& model = const_cast<PXGenericAudioUnitView*>(this)->vlHelper().model();
    if (auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(model))
        return node;
    if (auto face = std::dynamic_pointer_cast<PXPopoverModel>(model))
        return std::dynamic_pointer_cast<PXAudioUnitNode>(face->node());
    return nullptr;
}

std::shared_ptr<VLAUInstance> PXGenericAudioUnitView::audioUnitInstance() const
{
    const auto node = audioUnitNode();
    return node ? node->auInstance() : nullptr;
}

std::shared_ptr<QXView> PXGenericAudioUnitView::noMatchesView() const
{
    return m_noMatches ? std::dynamic_pointer_cast<QXView>(m_noMatches->view()) : nullptr;
}

void PXGenericAudioUnitView::vlDidAttachToModel()
{
    QXNewListView::vlDidAttachToModel();
    // Dropped before looking at the new model, so that a change of model doesn't leave the view
    // listening to the previous unit.
    m_loadedObserver.reset();
    if (const auto instance = audioUnitInstance()) {
        std::weak_ptr<View> weak = weak_from_this();
        // Tied to this one instance, so another unit's loading doesn't trigger a build here.
        m_loadedObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            VLAUInstanceLoadedNotification, instance.get(), nullptr, [weak](const auto&) {
                if (auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock()))
                    self->loadGenericControlIfNeeded();
            });
    }
    // Covers a unit that loaded before the attach and will send no further notice. Observing comes
    // first, so a load can't fall between the two steps.
    loadGenericControlIfNeeded();
}

// Runs on entering and on leaving a window; leaving only drops the focus observer. On entering,
// the list is built before the loop so that fresh rows are refreshed too, and the visible part is
// reported last, when the rows are in place.
void PXGenericAudioUnitView::viewDidMoveToWindow()
{
    QXNewListView::viewDidMoveToWindow();
    m_focusObserver.reset();
    if (!window())
        return;
    std::weak_ptr<View> weak = weak_from_this();
    m_focusObserver = NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, nullptr, [weak](const auto& notice) {
            if (auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock()))
                self->accessibilityFocusedElementDidChange(notice);
        });
    loadGenericControlIfNeeded();
    for (const auto& row : subviews())
        refreshRowForWindow(*row);
    visibleRectChanged(listVisibleRect());
}

void PXGenericAudioUnitView::refreshRowForWindow(View& row)
{
    auto* element = vlHelperMaybe(row);
    if (!row.window() || !element)
        return;
    // The flag is set on the whole subtree before the update starts, so that parts whose model
    // hasn't changed are shown again as well.
    vlForViewAndSubviews(row, [](View& view) {
        if (auto* each = vlHelperMaybe(view))
            each->setForceFullUpdate(true);
    });
    element->updateView();
    element->updateChildren();
}

CGRect PXGenericAudioUnitView::listVisibleRect() const
{
    if (!window() || !enclosingScrollView())
        return CGRectZero;
    return visibleRect();
}

// The search starts from the superview passed in, because the view hasn't moved there yet. It
// stops at the nearest clip view; a null superview finds none and ends the observation.
void PXGenericAudioUnitView::viewWillMoveToSuperview(View* superview)
{
    QXNewListView::viewWillMoveToSuperview(superview);
    std::shared_ptr<View> clip;
    for (View* view = superview; view; view = view->superview().get()) {
        if (dynamic_cast<platform::appkit::ClipView*>(view)) {
            clip = view->weak_from_this().lock();
            break;
        }
    }
    followClipView(clip);
}

void PXGenericAudioUnitView::followClipView(const std::shared_ptr<View>& clip)
{
    // Nothing to do when the same clip view is already followed. A clip view that has died also
    // locks to null and so equals a null `clip`; observers left over from it make the test fail,
    // and they are cleared below.
    if (clip == m_observedClip.lock() && (clip || m_clipObservers.empty()))
        return;
    m_clipObservers.clear();
    m_observedClip = clip;
    if (!clip)
        return;
    // Both observers below depend on the clip view posting these notices.
    clip->setPostsBoundsChangedNotifications(true);
    clip->setPostsFrameChangedNotifications(true);
    std::weak_ptr<View> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    // A bounds change is a scroll; the frame change observed next is a resize.
    m_clipObservers.push_back(center.addObserver(platform::appkit::kViewBoundsDidChangeNotification, clip.get(), nullptr,
        [weak](const auto&) {
            if (auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock()))
                self->visibleRectChanged(self->listVisibleRect());
        }));
    m_clipObservers.push_back(center.addObserver(platform::appkit::kViewFrameDidChangeNotification, clip.get(), nullptr,
        [weak](const auto&) {
            auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock());
            if (!self)
                return;
            // Once now and once more when the resize has settled.
            self->visibleRectChanged(self->listVisibleRect());
            platform::dispatch::Queue::main()->async([weak] {
                if (auto later = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock()))
                    later->visibleRectChanged(later->listVisibleRect());
            });
        }));
}

// Climbs from the first responder towards the list and returns the first model that is a group.
// Views without a helper, and those showing another kind of model, are passed over.
std::shared_ptr<PXGenericAUGroup> PXGenericAudioUnitView::focusedGroup() const
{
    const auto owner = window();
    const auto focused = owner ? std::dynamic_pointer_cast<View>(owner->firstResponder()) : nullptr;
    // Focus on the list itself or outside it belongs to no group.
    if (!focused || focused.get() == this || !focused->isDescendantOf(*this))
        return nullptr;
    for (auto view = focused; view && view.get() != this; view = view->superview()) {
        if (auto* element = vlHelperMaybe(*view)) {
            if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(element->model()))
                return group;
        }
    }
    return nullptr;
}

// Without a filter (the list isn't built) or a focused group the result stays default, and the
// event goes to the base class. A handled key stops here even when it changed nothing.
void PXGenericAudioUnitView::keyDown(const platform::appkit::Event& event)
{
    const auto& filter = listFilter();
    const auto group = filter ? focusedGroup() : nullptr;
    const auto result = group ? PXGenericAUListRules::foldFocusedGroup(event, group, *filter) : PXGenericAUListRules::ArrowResult {};
    if (!result.handled) {
        QXNewListView::keyDown(event);
        return;
    }
    // Assistive software hears of a new value only when the group really opened or closed.
    if (result.changed) {
        if (auto focused = std::dynamic_pointer_cast<View>(window()->firstResponder()))
            platform::appkit::postAccessibilityNotification(
                platform::appkit::AccessibilityElement::view(focused), platform::appkit::kAccessibilityValueChangedNotification);
    }
}

std::optional<platform::appkit::AccessibilityElements> PXGenericAudioUnitView::accessibilityChildren() const
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& row : rows()) {
        // Rows that exist but aren't placed directly in the list at the moment are left out.
        if (row.view->superview().get() == this)
            views.push_back(row.view);
    }
    // The children's parent is the nearest ancestor assistive software sees: the list, or one above it.
    std::shared_ptr<platform::appkit::AccessibilityObject> parent;
    for (auto view = std::const_pointer_cast<View>(std::static_pointer_cast<const View>(shared_from_this())); view;
         view = view->superview()) {
        if (view->isAccessibilityElement() || view.get() == this) {
            parent = view->accessibilityObjectPointer();
            break;
        }
    }
    return PXGenericAUAccessibility::childrenOfRows(views, parent);
}

// Reads the focused element from the notice step by step; a missing dictionary, entry or view ends
// in null and no scrolling.
void PXGenericAudioUnitView::accessibilityFocusedElementDidChange(const platform::observation::Notification& notice)
{
    if (!window() || !platform::appkit::Workspace::shared().isVoiceOverEnabled()
        || platform::dispatch::RunLoop::main().currentMode() == platform::dispatch::RunLoop::kEventTrackingMode)
        return;
    const auto* dictionary = notice.userInfo.dictionary();
    const Value* entry = dictionary ? dictionary->find(platform::appkit::kAccessibilityFocusedElementKey) : nullptr;
    const auto element = entry ? platform::appkit::AccessibilityElementValue::fromValue(*entry) : nullptr;
    auto view = std::dynamic_pointer_cast<View>(element);
    // A cell stands for its control view.
    if (auto* cell = dynamic_cast<platform::appkit::Cell*>(element.get()); !view && cell)
        view = cell->controlView();
    // The list itself is excluded, as scrolling to its whole bounds would bring no particular row
    // into view.
    if (!view || view.get() == this || !view->isDescendantOf(*this))
        return;
    scrollRectToVisible(view->convertRectToView(view->bounds(), this));
}

// Recalculating covers the whole window, so several requests in one turn are folded into one run
// on the main queue.
void PXGenericAudioUnitView::setNeedsKeyViewLoop()
{
    if (!window() || m_keyViewLoopPending)
        return;
    m_keyViewLoopPending = true;
    std::weak_ptr<View> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock());
        if (!self)
            return;
        // Cleared before the window is looked at: if the view has left its window meanwhile, a
        // later request can still be queued.
        self->m_keyViewLoopPending = false;
        if (auto owner = self->window())
            owner->recalculateKeyViewLoop();
    });
}

std::shared_ptr<QXSliderMarqueeDragger> PXGenericAudioUnitView::makeMarqueeDragger()
{
    return hasMadeView() ? std::make_shared<QXSliderMarqueeDragger>() : nullptr;
}

// Can be called at any time and as often as needed: it returns false when the list exists or the
// unit isn't ready, and nothing has been changed then. m_items is never cleared, so a view builds
// its list at most once.
bool PXGenericAudioUnitView::loadGenericControlIfNeeded()
{
    if (m_items)
        return false;
    const auto node = audioUnitNode();
    const auto instance = node ? node->auInstance() : nullptr;
    if (!instance || !instance->audioUnit())
        return false;
    auto built = PXGenericAUItems::build(*instance, node, measures());
    // m_items is still empty here, so the next trigger tries again.
    if (!built)
        return false;
    m_items = std::move(built);
    m_itemsRoot = m_items->root;
    std::weak_ptr<View> weak = weak_from_this();
    for (const auto& item : m_items->items) {
        // The view owns the items, so a strong capture would form a cycle and keep both alive.
        item->valueChanged = [weak](PXGenericAUParameter& changed) {
            if (auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock()))
                self->parameterValueChanged(changed);
        };
    }
    setListFilter(m_items->filter);
    m_items->filter->addChangeObserver(*this);

    // The width comes first so that updateList lays the rows out at their natural width; only then
    // is totalHeight() known. The size is stored before the final setFrameSize so that
    // intrinsicContentSize already agrees with the frame.
    const double width = m_items->naturalWidth;
    setFrameSize(CGSizeMake(width, frame().size.height));
    updateList();
    m_naturalWidth = width;
    m_specifiedSize = CGSizeMake(width, totalHeight());
    setFrameSize(*m_specifiedSize);
    return true;
}

namespace {

// The row and its parts shown again from their models.
bool updateRow(QXView& row)
{
    bool changed = row.vlHelper().updateView();
    row.vlHelper().updateChildren();
    // Tells only whether the row's own view changed, not its children.
    return changed;
}

} // namespace

void PXGenericAudioUnitView::parameterValueChanged(PXGenericAUParameter& item)
{
    // An item in a closed group or filtered out may have no row; there is nothing to show again
    // then.
    if (const Row* row = rowForModel(item))
        updateRow(*row->view);
}

bool PXGenericAudioUnitView::vlUpdateCustom()
{
    bool changed = QXNewListView::vlUpdateCustom();
    // `|=` evaluates the right side every time, so every row is updated even after one has
    // reported a change.
    for (const auto& row : rows())
        changed |= updateRow(*row.view);
    return changed;
}

void PXGenericAudioUnitView::modelDidChange(QXModelBase& model)
{
    // Compared by identity: a notice from another model is ignored, as is one from a filter the
    // list no longer uses.
    if (&model == listFilter().get())
        itemsFilterChanged();
}

void PXGenericAudioUnitView::itemsFilterChanged()
{
    const auto& filter = listFilter();
    if (!filter)
        return;
    // Done before the pending test, so each change is saved although the list update is queued
    // only once.
    if (const auto node = audioUnitNode())
        PXGenericAUListRules::saveExpansionIfUnfiltered(*filter, *node);
    if (m_groupUpdatePending)
        return;
    m_groupUpdatePending = true;
    std::weak_ptr<View> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        auto self = std::static_pointer_cast<PXGenericAudioUnitView>(weak.lock());
        if (!self)
            return;
        // Cleared before the update, so that a filter change made while it runs queues another
        // one.
        self->m_groupUpdatePending = false;
        // Valid for this one update: setListFrameSize clears the flag when it glides, and the line
        // after updateList clears it when nothing grew.
        self->m_glidesGrowth = true;
        self->updateList();
        self->m_glidesGrowth = false;
        self->updateNoMatches();
    });
}

// Brings the label in line with the filter: removes and discards it when something matches,
// otherwise makes it on first need, places it and adds it. Calling it again without a change is
// harmless.
void PXGenericAudioUnitView::updateNoMatches()
{
    const auto& filter = listFilter();
    const bool shows = filter && PXGenericAUListRules::showsNoMatches(*filter);
    if (!shows) {
        if (auto view = noMatchesView())
            view->removeFromSuperview();
        if (m_noMatches)
            m_noMatches->discardView();
        m_noMatches.reset();
        return;
    }
    if (!m_noMatches) {
        auto info = QXInfo::infoForKey("GenericAUNoMatchesLabel");
        if (!info)
            return;
        m_noMatches = std::make_unique<QXInfoElement>(info, filter);
        auto made = m_noMatches->ensureView();
        // Reset so that the next update starts over and doesn't find an element without a view.
        if (!made || !noMatchesView()) {
            m_noMatches.reset();
            return;
        }
        noMatchesView()->setAutoresizingMask(platform::appkit::kViewWidthSizable);
        // Reached only when the label has just been made, so typing on with still no match isn't
        // announced again.
        const std::string text = info->stringForKey("qxDefaultDisplayValue");
        if (!text.empty())
            AXAnnounce(text, AXAnnouncementPriorityHigh);
    }
    placeNoMatches();
    if (auto view = noMatchesView(); view && view->superview().get() != this)
        addSubview(view);
}

void PXGenericAudioUnitView::placeNoMatches()
{
    const auto view = noMatchesView();
    if (!view)
        return;
    const double height = m_noMatches->info()->floatForKey("qxIntrinsicHeight", kNoMatchesHeight);
    const CGRect area = bounds();
    // Full width and centred in height, rounded to a whole point: in bounds 200 high, a 17-high
    // label lies at (200 - 17) / 2 = 91.5, rounded to 92.
    view->setFrame(CGRectMake(0, std::round((area.size.height - height) / 2), area.size.width, height));
}

// Adds the label to the rows given to the base class, so that replacing the subviews keeps it.
// Comparing with a copy taken beforehand shows which views are new; only these are refreshed, and
// only they call for a new key view loop.
void PXGenericAudioUnitView::setListSubviews(const std::vector<std::shared_ptr<View>>& views)
{
    const std::vector<std::shared_ptr<View>> before = subviews();
    std::vector<std::shared_ptr<View>> all = views;
    if (auto label = noMatchesView())
        all.push_back(label);
    QXNewListView::setListSubviews(all);
    bool added = false;
    for (const auto& view : subviews()) {
        if (std::find(before.begin(), before.end(), view) != before.end())
            continue;
        added = true;
        refreshRowForWindow(*view);
    }
    if (added)
        setNeedsKeyViewLoop();
    // The vectors are compared in order, so a removal or a reordering is reported as well as an
    // addition.
    if (window() && before != subviews())
        platform::appkit::postAccessibilityNotification(
            platform::appkit::AccessibilityElement::window(window()), platform::appkit::kAccessibilityLayoutChangedNotification);
}

void PXGenericAudioUnitView::viewFrameDidChange(CGRect oldFrame)
{
    QXNewListView::viewFrameDidChange(oldFrame);
    placeNoMatches();
}

double PXGenericAudioUnitView::clipVisibleHeight() const
{
    const auto scroll = enclosingScrollView();
    // Zero stands for no scroll view.
    return scroll && scroll->contentView() ? scroll->contentView()->bounds().size.height : 0;
}

// The height asked for passes through heightForResize, which also takes the current and visible
// heights and whether text is being filtered. The result becomes both the frame and, once the list
// is built, the intrinsic height.
void PXGenericAudioUnitView::setListFrameSize(CGSize size)
{
    const CGSize current = frame().size;
    const auto& filter = listFilter();
    const bool filtering = filter && !filter->filterText().empty();
    const double height =
        PXGenericAUListRules::heightForResize(size.height, current.height, clipVisibleHeight(), filtering, m_filterHeightFloor);
    const CGSize target = CGSizeMake(size.width, height);
    if (m_items)
        m_specifiedSize = CGSizeMake(m_naturalWidth, height);
    // Only growth at an unchanged width glides: from 300 to 420 is animated, from 420 to 300 is
    // set at once. The flag is cleared before the frame is applied, so a second call within the
    // same update doesn't glide again.
    if (m_glidesGrowth && height > current.height && size.width == current.width) {
        m_glidesGrowth = false;
        QXHelper::applyFrame(CGRectMake(frame().origin.x, frame().origin.y, target.width, target.height), *this, true);
    } else {
        setFrameSize(target);
    }
    placeNoMatches();
}

CGSize PXGenericAudioUnitView::intrinsicContentSize() const
{
    if (m_specifiedSize)
        return *m_specifiedSize;
    return QXNewListView::intrinsicContentSize();
}
