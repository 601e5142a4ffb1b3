// QXListAccessibilityRowView focus: the keyboard focus and VoiceOver's cursor following the selection, the selection
// following VoiceOver, the VoiceOver focus record, and the first-responder holders of windows.
#include "QXListAccessibilityRowView.h"

#include <map>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXAccessibilityFocusRecord.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXListModelProtocols.h"
#include "QXSelection.h"
#include "TNQXListServices.h"
#include "TNQXListView.h"
#include "VoiceOverFocusFollower.h"

using platform::appkit::AccessibilityElement;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// `view` and what it holds read their styles again and redraw; a row inside keeps to its own model.
void restyleRowSubtree(View& view, const View& row)
{
    // Nested rows are skipped along with everything below them, since each restyles for its own
    // model. The identity test lets the starting row itself through.
    if (&view != &row && dynamic_cast<QXListAccessibilityRowView*>(&view))
        return;
    if (auto* helper = vlHelperMaybe(view)) {
        helper->setForceFullUpdate(true);
        (void)helper->updateView();
    }
    // A backing layer that never redraws by itself must still show the new look.
    if (view.hasBackingLayer())
        view.layer()->setNeedsDisplay();
    else
        view.setNeedsDisplay(true);
    // The walk uses its own copy of the list, so an update that adds or removes subviews does not
    // disturb the loop.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        restyleRowSubtree(*subview, row);
}

// Where VoiceOver's cursor was last noted, together with the window's first responder and the
// row's selection count at that moment. The weak references keep no view alive. The count stays
// empty when the element is in no row or the row has no selection.
struct VoiceOverFocus {
    std::weak_ptr<View> element;
    std::weak_ptr<platform::appkit::Responder> firstResponder;
    std::optional<uint64_t> selectionCount;
};

// One record serves the whole process. It is made on first use and not destroyed at exit, so code
// that runs late can still read it.
VoiceOverFocus& record()
{
    static auto& focus = *new VoiceOverFocus;
    return focus;
}

// The search starts at `view` itself, so a row finds itself, and null gives null. To reach the
// next row outwards, pass the row's superview.
std::shared_ptr<QXListAccessibilityRowView> rowAtOrAbove(const std::shared_ptr<View>& view)
{
    for (auto each = view; each; each = each->superview()) {
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(each))
            return row;
    }
    return nullptr;
}

// A view counts as inside itself, and null is inside nothing. Callers that want strictly inside
// add their own identity test.
bool isInside(const View* view, const View& ancestor)
{
    for (; view; view = view->superview().get()) {
        if (view == &ancestor)
            return true;
    }
    return false;
}

// The const_cast is there because the helper lookup takes a mutable view. A missing helper, model
// or selection gives null.
std::shared_ptr<QXSelection> rowSelection(const QXListAccessibilityRowView& row)
{
    auto* helper = vlHelperMaybe(const_cast<QXListAccessibilityRowView&>(row));
    auto model = helper ? helper->baseModel() : nullptr;
    return model ? model->selection() : nullptr;
}

// Null also when the first responder is not a view, for example when the window itself holds the
// focus.
std::shared_ptr<View> firstResponderView(const Window& window)
{
    return std::dynamic_pointer_cast<View>(window.firstResponder());
}

// Sends two notices: "moved" on the element, then "layout changed" on its window with the element
// named in it. An element without a window gets the first one only.
void postMovedAndLayout(const std::shared_ptr<View>& element)
{
    platform::appkit::postAccessibilityNotification(AccessibilityElement::view(element), platform::appkit::kAccessibilityMovedNotification);
    if (auto window = element->window()) {
        platform::appkit::postAccessibilityNotification(AccessibilityElement::window(window),
            platform::appkit::kAccessibilityLayoutChangedNotification,
            {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>>{element}}});
    }
}

// The function-local static registers the observer once, however many rows arrive in windows, and
// keeps it for the rest of the process.
void installFocusedElementObserver()
{
    static const auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        [](const platform::observation::Notification& notification) {
            // A notice without a dictionary, without the key, or whose element is not a view ends
            // up as null here and is dropped.
            const auto* dictionary = notification.userInfo.dictionary();
            const auto* value = dictionary ? dictionary->find(kAccessibilityFocusedElementKey) : nullptr;
            auto element = value ? platform::appkit::AccessibilityElementValue::fromValue(*value) : nullptr;
            if (auto view = std::dynamic_pointer_cast<View>(element))
                QXListAccessibilityRowView::accessibilityFocusDidChange(view);
        });
    (void)observer;
}

// The holders and first-responder observations of the windows that have them.
struct WindowTokens {
    std::shared_ptr<platform::observation::Observable::Observation> firstResponder;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> close;
    // The model last told that it holds the first responder. It is weak, so a model that has gone
    // counts as no holder.
    std::weak_ptr<QXModelBase> holder;
};

// Keyed by the window's address, so the entry has to go when the window closes. A later window at
// the same address would otherwise count as already installed.
std::map<const Window*, WindowTokens>& windowTokens()
{
    static auto& tokens = *new std::map<const Window*, WindowTokens>;
    return tokens;
}

// Hands the holder role from one model to another, or to none when `model` is null. The old holder
// is told before the new one, so the two do not hold it at the same time. A window without an
// entry is left alone.
void setHolder(const std::shared_ptr<QXModelBase>& model, const Window& window)
{
    auto found = windowTokens().find(&window);
    if (found == windowTokens().end())
        return;
    auto current = found->second.holder.lock();
    // An unchanged holder gets no second notice, so refreshes may run as often as needed.
    if (current == model)
        return;
    if (auto* holding = dynamic_cast<QXFirstResponderHolding*>(current.get()))
        holding->setHoldsFirstResponder(false);
    found->second.holder = model;
    if (auto* holding = dynamic_cast<QXFirstResponderHolding*>(model.get()))
        holding->setHoldsFirstResponder(true);
}

// No current event counts as no press, so a focus change made by code is treated like one made
// from the keyboard.
bool isPointerPress(const std::optional<platform::appkit::Event>& event)
{
    if (!event)
        return false;
    using platform::appkit::EventType;
    const int type = int(event->type);
    // Left, right and other mouse-downs, and a direct touch.
    return event->type == EventType::LeftMouseDown || event->type == EventType::RightMouseDown
        || event->type == EventType::OtherMouseDown || type == 37;
}

// Lets the selection follow the keyboard focus for rows that ask for it, unless a pointer press
// moved the focus. The walk goes from the innermost row outwards. Once an inner row's model is
// selected, an outer row that has it among its sub-models finds it selected and leaves the
// selection alone.
void firstResponderDidChange(Window& window)
{
    if (auto focused = firstResponderView(window)) {
        const bool press = isPointerPress(platform::appkit::Application::shared().currentEvent());
        for (auto row = rowAtOrAbove(focused); row; row = rowAtOrAbove(row->superview())) {
            const auto& info = row->vlInfo();
            if (info && info->boolForKey("qxSelectionFollowsFirstResponder", false) && !press)
                row->selectModelIfNeeded();
        }
    }
    // Runs for presses too, and when no view has the focus, so the holder is given up when the
    // focus leaves the rows.
    QXFirstResponderSelectionObserver::refreshHolder(window);
}

} // namespace

// The row registered itself by reference on the model and on its selection, so both registrations
// are taken back before it goes. If the model is already gone, nothing is done.
QXListAccessibilityRowView::~QXListAccessibilityRowView()
{
    if (auto model = m_selectionModel.lock()) {
        model->removeObserver(*this);
        if (auto selection = model->selection())
            selection->removeObserver(*this);
    }
}

// Without info the caller's default stands, so the defaults written at the call sites decide how
// such a row behaves.
bool QXListAccessibilityRowView::infoBool(const char* key, bool defaultValue) const
{
    const auto& info = vlInfo();
    return info ? info->boolForKey(key, defaultValue) : defaultValue;
}

// The two defaults differ: the keyboard focus follows unless the info turns it off, while
// VoiceOver's cursor follows only when the info turns it on.
bool QXListAccessibilityRowView::followsSelection() const
{
    return infoBool("qxAccessibilityFocusFollowsSelection", false) || infoBool("qxFirstResponderFollowsSelection", true);
}

// The anchor has to be this row's model and still be selected. An empty anchor is ruled out first,
// as it would otherwise match a model whose UID is empty too.
bool QXListAccessibilityRowView::isSelectionAnchor() const
{
    auto model = m_selectionModel.lock();
    auto selection = model ? model->selection() : nullptr;
    return selection && !selection->anchorUID().empty() && selection->anchorUID() == model->uid()
        && selection->isSelectedUID(model->uid());
}

void QXListAccessibilityRowView::vlDidAttachToModel()
{
    QXListItemView::vlDidAttachToModel();
    if (auto window = this->window()) {
        // The focus is inside this row, which now stands for another model, so the window's holder
        // is worked out again.
        if (auto focused = firstResponderView(*window); focused && isInside(focused.get(), *this))
            QXFirstResponderSelectionObserver::refreshHolder(*window);
    }
    auto old = m_selectionModel.lock();
    // Done even when the same model is attached again, so the row ends up registered once and not
    // twice.
    if (old) {
        old->removeObserver(*this);
        if (auto selection = old->selection())
            selection->removeObserver(*this);
    }
    auto model = vlHelper().baseModel();
    m_selectionModel = model;
    // Both states are read before observing starts. The next notice is then compared with what the
    // model already was, and only a real change restyles the row or moves the focus.
    m_wasAnchorSelected = isSelectionAnchor();
    m_wasSelected = isModelSelected();
    if (model) {
        model->addChangeObserver(*this);
        // Selection changes are told on the selection object, not on the models it selects.
        if (auto selection = model->selection())
            selection->addChangeObserver(*this);
    }
    if (!followsSelection())
        return;
    // Attaching the same model again does not pull the focus back. A row that has no window yet is
    // dealt with by `arriveInWindow`.
    if (window() && model != old && isSelectionAnchor()) {
        if (infoBool("qxAccessibilityFocusFollowsSelection", false))
            scheduleAccessibilityFocusFollow();
        if (infoBool("qxFirstResponderFollowsSelection", true))
            scheduleFirstResponderFollow();
    }
}

bool QXListAccessibilityRowView::isModelSelected() const
{
    auto model = m_selectionModel.lock();
    auto selection = model ? model->selection() : nullptr;
    return selection && !model->uid().empty() && selection->isSelectedUID(model->uid());
}

// Receives notices from the row's model and from that model's selection object, and drops those
// from any other sender, such as a model the row showed before.
void QXListAccessibilityRowView::modelDidChange(QXModelBase& changed)
{
    auto model = m_selectionModel.lock();
    if (!model || (&changed != model.get() && &changed != model->selection().get()))
        return;
    // The selection tells only itself: the row and what it holds take their model's new states here.
    if (const bool selected = isModelSelected(); selected != m_wasSelected) {
        // Stored before the restyle, so a notice that arrives during it finds no difference and
        // does not start another.
        m_wasSelected = selected;
        restyleRowSubtree(*this, *this);
    }
    if (!followsSelection() || !window())
        return;
    // Only the step from not being the anchor to being it moves the focus. When the anchor goes
    // from row A to row B, A stops here with `now` false and B goes on. Later notices for B stop
    // because `was` is true, so a focus the user has since moved elsewhere is not pulled back.
    const bool now = isSelectionAnchor();
    const bool was = m_wasAnchorSelected;
    m_wasAnchorSelected = now;
    if (was || !now)
        return;
    if (infoBool("qxAccessibilityFocusFollowsSelection", false))
        scheduleAccessibilityFocusFollow();
    if (infoBool("qxFirstResponderFollowsSelection", true))
        scheduleFirstResponderFollow();
}

// No transition is checked here: a row that enters the window already as the anchor asks for the
// focus straight away.
void QXListAccessibilityRowView::arriveInWindow(Window& window)
{
    installFocusedElementObserver();
    if (infoBool("qxSelectionFollowsFirstResponder", false))
        QXFirstResponderSelectionObserver::install(window);
    if (infoBool("qxAccessibilityFocusFollowsSelection", false) && isSelectionAnchor())
        scheduleAccessibilityFocusFollow();
    if (infoBool("qxFirstResponderFollowsSelection", true) && isSelectionAnchor())
        scheduleFirstResponderFollow();
}

// The work waits for a later turn of the main queue. By then the row may have lost its window, its
// anchor or its life, so the block holds it weakly and the follow method checks the conditions
// again.
void QXListAccessibilityRowView::scheduleFirstResponderFollow()
{
    std::weak_ptr<QXListAccessibilityRowView> weak = sharedRow();
    platform::dispatch::Queue::main()->async([weak] {
        if (auto row = weak.lock())
            row->followSelectionWithFirstResponder();
    });
}

void QXListAccessibilityRowView::followSelectionWithFirstResponder()
{
    auto window = this->window();
    if (!window || !infoBool("qxFirstResponderFollowsSelection", true) || !isSelectionAnchor())
        return;
    // A focus already on the row or on something in it stays put, so a text field being edited
    // there keeps it.
    if (auto focused = firstResponderView(*window); focused && isInside(focused.get(), *this))
        return;
    // With VoiceOver running, the list takes the keyboard focus instead of the row. It is left
    // where it is when VoiceOver's cursor sits on a view within the row; a cursor on the row
    // itself does not count. Without an enclosing list the ordinary search below applies.
    if (TNQXListServices::shared().voiceOverActive()) {
        if (auto list = enclosingList()) {
            auto cursor = record().element.lock();
            if (!(cursor && cursor.get() != this && isInside(cursor.get(), *this)))
                window->makeFirstResponder(list);
            return;
        }
    }
    // The search begins with the row, whose `acceptsFirstResponder` reads the same key that was
    // tested above. A visible row is therefore its own target, ahead of its subviews.
    if (auto target = firstFocusableView(shared_from_this()))
        window->makeFirstResponder(target);
}

// Depth first, with a view tried before its subviews and subviews in list order. A hidden view
// ends its whole branch.
std::shared_ptr<View> QXListAccessibilityRowView::firstFocusableView(const std::shared_ptr<View>& view)
{
    if (!view || view->isHiddenOrHasHiddenAncestor())
        return nullptr;
    if (view->acceptsFirstResponder())
        return view;
    for (const auto& subview : view->subviews()) {
        if (auto found = firstFocusableView(subview))
            return found;
    }
    return nullptr;
}

void QXListAccessibilityRowView::scheduleAccessibilityFocusFollow()
{
    if (!TNQXListServices::shared().voiceOverActive())
        return;
    std::weak_ptr<QXListAccessibilityRowView> weak = sharedRow();
    platform::dispatch::Queue::main()->async([weak] {
        if (auto row = weak.lock())
            row->followSelectionWithAccessibilityFocus();
    });
}

void QXListAccessibilityRowView::followSelectionWithAccessibilityFocus()
{
    auto window = this->window();
    if (!window || !infoBool("qxAccessibilityFocusFollowsSelection", false) || !isSelectionAnchor())
        return;
    // A keyboard focus on a view within the row keeps VoiceOver's cursor from being moved. Focus
    // on the row itself does not, unlike in `followSelectionWithFirstResponder`.
    if (auto focused = firstResponderView(*window); focused && focused.get() != this && isInside(focused.get(), *this))
        return;
    // The cursor is already on the row or in it, so moving it would take the user away from the
    // part being read.
    if (auto cursor = record().element.lock(); cursor && isInside(cursor.get(), *this))
        return;
    (void)scrollIntoVisibleArea();
    platform::appkit::postAccessibilityNotification(
        AccessibilityElement::view(shared_from_this()), platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
}

// For a row that follows the selection, being the anchor is the answer, wherever the cursor was
// last noted. `setAccessibilityFocused` is the counterpart and changes the selection.
bool QXListAccessibilityRowView::isAccessibilityFocused() const
{
    if (infoBool("qxAccessibilityFocusFollowsSelection", false))
        return isSelectionAnchor();
    return QXListItemView::isAccessibilityFocused();
}

void QXListAccessibilityRowView::setAccessibilityFocused(bool focused)
{
    if (!focused)
        return;
    // A row that does not follow the selection only notes where the cursor is, and its selection
    // stays as it was.
    if (!infoBool("qxAccessibilityFocusFollowsSelection", false)) {
        if (TNQXListServices::shared().voiceOverActive())
            noteVoiceOverFocus(shared_from_this());
        return;
    }
    auto model = m_selectionModel.lock();
    auto selection = model ? model->selection() : nullptr;
    if (!selection)
        return;
    selection->selectOnlyUID(model->uid());
    selection->setRevealUID(model->uid());
}

// With `keepingSelectedSubModels`, a cursor on something inside the row does not replace a
// selected sub-model with its parent. With the cursor on the row itself the flag is false, and the
// row's own model takes the selection.
void QXListAccessibilityRowView::selectForAccessibilityFocus(bool keepingSelectedSubModels)
{
    auto* helper = vlHelperMaybe(*this);
    auto model = helper ? helper->baseModel() : nullptr;
    if (!model)
        return;
    // A model that does not implement `QXListSelectable` counts as selectable; only an explicit
    // refusal stops here.
    if (auto* selectable = dynamic_cast<const QXListSelectable*>(model.get()); selectable && !selectable->isSelectable())
        return;
    auto selection = model->selection();
    if (!selection || (keepingSelectedSubModels && hasSelectedSubModel(*model, *selection)))
        return;
    selection->selectOnlyUID(model->uid());
}

// Takes a snapshot that `voiceOverFocusedRow` later compares with the current state. Any selection
// change that belongs to the focus move has to come first, or the stored count is out of date at
// once.
void QXListAccessibilityRowView::noteVoiceOverFocus(const std::shared_ptr<View>& element)
{
    auto& focus = record();
    focus.element = element;
    auto window = element ? element->window() : nullptr;
    focus.firstResponder = window ? window->firstResponder() : nullptr;
    // Cleared first, so an element outside the rows does not inherit the count of the one before.
    focus.selectionCount.reset();
    if (auto row = rowAtOrAbove(element)) {
        if (auto selection = rowSelection(*row))
            focus.selectionCount = selection->selectionChangeCount();
    }
    if (element)
        setAccessibilityFocusRecord(element, focus.firstResponder.lock());
}

void QXListAccessibilityRowView::resetVoiceOverFocusRecord()
{
    record() = {};
    accessibilityFocusGrant() = {};
}

std::shared_ptr<QXListAccessibilityRowView> QXListAccessibilityRowView::voiceOverFocusedRow(const Window& window)
{
    auto element = record().element.lock();
    if (!TNQXListServices::shared().voiceOverActive() || !element)
        return nullptr;
    auto row = rowAtOrAbove(element);
    if (!row || row->window().get() != &window || row->isHiddenOrHasHiddenAncestor())
        return nullptr;
    auto selection = rowSelection(*row);
    // Any selection change since the note makes it stale. If it was taken at count 7 and the
    // selection has since changed once, the count is 8 and no row is returned.
    if (!record().selectionCount || !selection || *record().selectionCount != selection->selectionChangeCount())
        return nullptr;
    auto responder = window.firstResponder();
    auto focused = std::dynamic_pointer_cast<View>(responder);
    // The keyboard focus must be where it was when the note was taken, or inside the row. If it
    // went elsewhere, the user has moved on and the cursor's row no longer counts.
    if (!responder || !focused || responder == record().firstResponder.lock() || isInside(focused.get(), *row))
        return row;
    return nullptr;
}

void QXListAccessibilityRowView::accessibilityFocusDidChange(const std::shared_ptr<View>& element)
{
    if (!element)
        return;
    auto& grant = accessibilityFocusGrant();
    // While a grant runs, cursor moves outside the granted row are ignored, so they change neither
    // the selection nor the record.
    if (auto granted = grant.row.lock(); granted && CACurrentMediaTime() < grant.deadline && !isInside(element.get(), *granted))
        return;
    auto row = rowAtOrAbove(element);
    if (!row) {
        noteVoiceOverFocus(element);
        return;
    }
    // Read before `noteVoiceOverFocus` overwrites it at the end. The entry announcement and the
    // selection both depend on where the cursor came from.
    auto previous = record().element.lock();
    bool entered = false;
    if (element == row) {
        if (row->scrollIntoVisibleArea())
            postMovedAndLayout(element);
        entered = !previous || previous != element;
    } else {
        if (!element->isHiddenOrHasHiddenAncestor()) {
            // The visible part is compared before and after, so the notices go out only when
            // scrolling really changed it.
            const CGRect before = element->visibleRect();
            element->scrollRectToVisible(element->bounds());
            if (!CGRectEqualToRect(before, element->visibleRect()))
                postMovedAndLayout(element);
        }
        // The entry announcement: only when the cursor came from outside the row.
        auto previousRow = previous ? rowAtOrAbove(previous) : nullptr;
        const bool fromInside = previousRow && isInside(previousRow.get(), *row);
        auto label = row->accessibilityLabel();
        if (!fromInside && label && !label->empty()) {
            std::weak_ptr<QXListAccessibilityRowView> weak = row;
            const std::string text = "In " + *label;
            // The cursor is looked up again after 350 ms. If it has moved to another row by then,
            // even one nested in this row, the announcement is dropped.
            platform::dispatch::Queue::main()->after(std::chrono::milliseconds(350), [weak, text] {
                auto said = weak.lock();
                auto cursor = record().element.lock();
                if (!said || !cursor || rowAtOrAbove(cursor) != said)
                    return;
                platform::appkit::postAccessibilityNotification(AccessibilityElement::application(),
                    platform::appkit::kAccessibilityAnnouncementRequestedNotification,
                    {{platform::appkit::kAccessibilityAnnouncementKey, text},
                        {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityLow)}});
            });
        }
        entered = false;
    }
    auto previousRow = previous ? rowAtOrAbove(previous) : nullptr;
    // Moving between two elements of the same row does not select again. Coming from another row
    // does, and so does stepping from a row's content onto the row itself.
    if (!previousRow || entered || previousRow != row)
        row->selectForAccessibilityFocus(element != row);
    // Comes after the selection change, so the stored count includes it and the record stays valid
    // for `voiceOverFocusedRow`.
    noteVoiceOverFocus(element);
}

// --- The first-responder holders.

void QXFirstResponderSelectionObserver::install(Window& window)
{
    // One entry per window, although every row that asks for it calls this on arrival.
    if (installed(window))
        return;
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(window.shared_from_this());
    WindowTokens tokens;
    tokens.firstResponder = window.observe("firstResponder", platform::observation::Observable::New, [weak](const auto&) {
        if (auto window = weak.lock())
            firstResponderDidChange(*window);
    });
    // Used as a plain address for looking up the entry; the close handler does not dereference it.
    const Window* key = &window;
    tokens.close = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowWillCloseNotification, key, platform::dispatch::Queue::main(),
        [key](const platform::observation::Notification&) {
            auto found = windowTokens().find(key);
            if (found == windowTokens().end())
                return;
            if (auto* holding = dynamic_cast<QXFirstResponderHolding*>(found->second.holder.lock().get()))
                holding->setHoldsFirstResponder(false);
            // The entry is moved out before it is erased, so the close observer it owns is still
            // at hand to be unregistered.
            auto ended = std::move(found->second);
            windowTokens().erase(found);
            platform::observation::NotificationCenter::defaultCenter().removeObserver(ended.close);
        });
    windowTokens()[key] = std::move(tokens);
}

bool QXFirstResponderSelectionObserver::installed(const Window& window)
{
    return windowTokens().contains(&window);
}

std::shared_ptr<QXModelBase> QXFirstResponderSelectionObserver::holder(const Window& window)
{
    auto found = windowTokens().find(&window);
    return found == windowTokens().end() ? nullptr : found->second.holder.lock();
}

// Works out the holder from the current focus. The loop does not stop at the first match, so the
// outermost row whose model can hold wins: with holding rows A inside B, the holder is B. No match
// gives null, which releases the previous holder.
void QXFirstResponderSelectionObserver::refreshHolder(Window& window)
{
    if (!installed(window))
        return;
    std::shared_ptr<QXModelBase> holder;
    if (auto focused = firstResponderView(window)) {
        for (auto row = rowAtOrAbove(focused); row; row = rowAtOrAbove(row->superview())) {
            auto* helper = vlHelperMaybe(*row);
            auto model = helper ? helper->model() : nullptr;
            if (dynamic_cast<QXFirstResponderHolding*>(model.get()))
                holder = model;
        }
    }
    setHolder(holder, window);
}
