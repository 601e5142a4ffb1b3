// QXEditableTextFieldHost: the edit mode from the bound value, the ends of an edit, the width limits and the layout of
// each mode, the focus handed back, and the row as accessibility reads it.
#include "QXEditableTextFieldHost.h"

#include <algorithm>
#include <mutex>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/CharacterPalette.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "SubviewSearch.h"
#include "VoiceOverFocusFollower.h"

using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityObject;
using platform::appkit::Event;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

constexpr uint16_t kEscapeKeyCode = 53;
// An accessibility element's parents are followed no further: a cycle among them must not hang the row.
constexpr int kMaxAccessibilitySteps = 64;
// Given to the input in every edit, to the host only in an edit without a width limit in a row,
// and to the ancestor that boostAncestor finds.
constexpr double kBoostedGrow = 1000;

// The text a binding holds, else none.
std::optional<std::string> boundText(QXView& view)
{
    auto* element = vlHelperMaybe(view);
    if (!element)
        return std::nullopt;
    auto value = element->boundValue("value");
    // A bound value of another kind counts as no text, which leaves the fallback to the caller.
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

std::string inputText(QXEditableTextFieldInput& input)
{
    // The binding goes first, and an empty string in it counts as text. The field's own string
    // serves only where the binding holds none.
    if (auto text = boundText(input))
        return *text;
    return input.stringValue();
}

void runOnMainQueueLater(std::weak_ptr<QXEditableTextFieldHost> weak, std::function<void(QXEditableTextFieldHost&)> step)
{
    // Steps run in the order they were queued, and a host released meanwhile drops them. By then
    // an edit may have ended or begun, so each step checks the host's state again itself.
    platform::dispatch::Queue::main()->async([weak = std::move(weak), step = std::move(step)] {
        if (auto host = weak.lock())
            step(*host);
    });
}

// The nearest markup view above whose layout takes part in flex layout (every markup view does), or none.
std::shared_ptr<QXView> nearestFlexAncestor(const QXView& view)
{
    return view.vlParent();
}

void giveFlexPlan(QXFlexLayout& layout, const QXEditableTextFieldHost::FlexPlan& plan, std::optional<double> contentLimit)
{
    // A copy of the whole style is changed and set back, so what the plan does not name, such as
    // the maximum width, keeps its value.
    QXFlexStyle style = layout.style();
    style.grow = plan.grow;
    style.hug[0] = plan.hugx;
    // The layout reads a 0 width as the basis of a growing node; a node that does not grow has, with it, no
    // width of its own and takes the one its container gives across.
    if (plan.width == 0)
        style.size[0] = plan.grow > 0 ? QXFlexLength{QXFlexLength::Kind::Fixed, 0} : QXFlexLength{};
    else if (contentLimit)
        style.size[0] = {QXFlexLength::Kind::Fixed, *contentLimit};
    else
        style.size[0] = {QXFlexLength::Kind::Content, 0};
    style.stretch[0] = plan.stretchx;
    layout.setStyle(std::move(style));
}

} // namespace

QXEditableTextFieldHost::QXEditableTextFieldHost(CGRect frame) : QXDrawView(frame) { }

QXEditableTextFieldHost::~QXEditableTextFieldHost()
{
    // The closures hold weak pointers, so they would not reach a dead host, but the registrations
    // themselves would stay behind.
    removeEditingMonitors();
    m_firstResponderObservation.reset();
    stopObservingWindow();
}

std::shared_ptr<QXEditableTextFieldHost> QXEditableTextFieldHost::self()
{
    // Needs a shared owner already in place, so it cannot be used from the constructor.
    return std::static_pointer_cast<QXEditableTextFieldHost>(shared_from_this());
}

platform::Result<void> QXEditableTextFieldHost::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken || !info)
        return taken;
    // Both limits fall back on the layout's largest width, each on its own.
    float fallback = 0;
    // With a "maxx" of 300 and a "qxEditableMaxWidth" of 200, the idle limit is 200 and the
    // editing limit 300. With none of the keys both are 0, which the rest of the class reads as no
    // limit.
    if (const Value* flex = info->objectForKey("qxFlex"); flex && flex->dictionary())
        if (const Value* maxx = flex->dictionary()->find("maxx"); maxx && maxx->number())
            fallback = maxx->floatValue().value_or(0);
    m_maxIdleWidth = float(info->floatForKey("qxEditableMaxWidth", fallback));
    m_maxEditingWidth = float(info->floatForKey("qxEditableMaxEditingWidth", fallback));
    return {};
}

CGSize QXEditableTextFieldHost::vlContentSize()
{
    const double limit = m_editing ? m_maxEditingWidth : m_maxIdleWidth;
    std::shared_ptr<QXView> measured;
    if (limit > 0) {
        // Only the first markup view among the direct subviews is measured.
        for (const auto& subview : subviews()) {
            if (auto view = std::dynamic_pointer_cast<QXView>(subview)) {
                measured = view;
                break;
            }
        }
    }
    // Reached without a limit as well as with no markup subview; the host's own layout then gives
    // its natural size.
    if (!measured) {
        const CGSize natural = vlFlexLayout()->measure({QXFlexLayout::kOpen, QXFlexLayout::kOpen});
        return natural;
    }
    const CGSize size = measured->vlFlexLayout()->measure({100000, 100000});
    // With a limit of 200, content 150 wide gives 150 idle and 200 while editing; content 260 wide
    // gives 200 in both. The height is the content's own either way.
    return {m_editing ? limit : std::min(limit, double(size.width)), size.height};
}

bool QXEditableTextFieldHost::vlSetViewValue(const std::optional<Value>& value)
{
    std::optional<bool> flag;
    // A number or a Boolean can open or close the edit; a string, like an absent value, leaves the
    // flag empty.
    if (value)
        flag = value->number() || value->isBoolean() ? value->boolValue() : std::nullopt;
    if (!flag) {
        // Anything but a Bool closes an edit and is no reason to start one.
        if (!m_editing)
            return false;
        flag = false;
    }
    // A repeated true must not reach beginEditing: it would take the starting text anew and send
    // the focus to the input again, selecting everything in the middle of typing.
    if (*flag == m_editing)
        return false;
    if (*flag) {
        beginEditing();
        return true;
    }
    // Queued before the focus is handed back: taking the focus out of an edit the model closed would end it as an
    // ordinary edit, with the typed text shown for a name the model never took.
    runOnMainQueueLater(self(), [](QXEditableTextFieldHost& host) { host.revertUnfinishedEdit(); });
    leaveEditing();
    return true;
}

std::vector<std::string> QXEditableTextFieldHost::vlUpdateCustomStyles() const
{
    auto styles = QXDrawView::vlUpdateCustomStyles();
    // Follows m_editing, so the style set depends on the mode the view is in, not on the bound
    // value.
    if (m_editing)
        styles.push_back("editing");
    return styles;
}

std::shared_ptr<QXEditableTextFieldInput> QXEditableTextFieldHost::findInput() const
{
    return firstSubviewOfKind<QXEditableTextFieldInput>(*this);
}

std::shared_ptr<View> QXEditableTextFieldHost::findPencil() const
{
    return firstSubviewOfKind<QXEditableTextFieldPencilButton>(*this);
}

QXElement* QXEditableTextFieldHost::binding() const
{
    // The lookup takes a mutable view, hence the cast; the element may be absent, and callers test
    // for null.
    return vlHelperMaybe(const_cast<QXEditableTextFieldHost&>(*this));
}

bool QXEditableTextFieldHost::boundEditing() const
{
    // The bound value, which may differ from m_editing for a while: m_editing follows only once
    // the value arrives in vlSetViewValue.
    auto* element = binding();
    return element && element->boolValueForName("value", false);
}

void QXEditableTextFieldHost::writeBound(bool editing)
{
    // Changes the binding and leaves m_editing alone. The view enters or leaves the mode when
    // vlSetViewValue is given the new value, so an unbound host does nothing here.
    auto* element = binding();
    if (!element)
        return;
    if (editing)
        element->editModelValue(Value(true), nullptr, nullptr);
    else
        element->editModelValue(Value(false), false);
}

void QXEditableTextFieldHost::tellModel() const
{
    auto* element = binding();
    // Held: the views showing it may let go of this one as it is told.
    if (auto model = element ? element->model() : nullptr)
        model->modelChanged();
}

void QXEditableTextFieldHost::beginEditing()
{
    m_editing = true;
    // The focus is still elsewhere at this point. firstResponderChanged ends an edit only after
    // this flag has been set, so a flag left over from the last edit could close the new one at
    // once.
    m_focusEnteredWhileEditing = false;
    const auto input = findInput();
    const std::string start = input ? inputText(*input) : std::string();
    // Two copies for the two ways out: this one serves a discarded edit whose input has no bound
    // text, m_editingText a committed one whose field editor is gone.
    m_originalText = start;
    m_editingText = start;
    applyLayout(true, true);
    // A second installation would overwrite the handles, and the first monitors could no longer be
    // removed.
    if (!m_keyMonitor)
        installEditingMonitors();
    if (auto owner = window())
        observeFirstResponder(owner);
    // Put off to a later turn; focusInput looks again whether the edit is still on and the view
    // still in a window.
    runOnMainQueueLater(self(), [](QXEditableTextFieldHost& host) { host.focusInput(); });
}

void QXEditableTextFieldHost::focusInput()
{
    auto owner = window();
    if (!m_editing || !owner)
        return;
    auto input = findInput();
    if (!input)
        return;
    // Key presses go to the key window, so the window is made key before its first responder is
    // set.
    owner->makeKeyWindow();
    owner->makeFirstResponder(input);
    // The field editor belongs to the field that has the focus, so it can be asked for only after
    // makeFirstResponder.
    if (auto editor = input->currentEditor())
        editor->selectAll();
    input->alignEditor();
}

void QXEditableTextFieldHost::endEditing(bool discard)
{
    // Outside an edit there is no text to settle. The window and application observers come
    // through here too, whenever the key or active status is lost.
    if (!m_editing && !boundEditing()) {
        tellModel();
        return;
    }
    auto input = findInput();
    // Without an input there is no text to keep or put back, but the binding must still be closed
    // or the row would stay in its editing state.
    if (!input) {
        writeBound(false);
        tellModel();
        return;
    }
    auto editor = input->currentEditor();
    std::string text;
    // Take a name "Mix" typed over as "Mixed": discarding gives the bound "Mix", or the starting
    // text where nothing is bound; committing gives the open editor's "Mixed".
    if (discard)
        text = boundText(*input).value_or(m_originalText);
    else
        text = editor ? editor->string() : m_editingText;
    // Field and open editor are both set, and before the focus is released, since the end of the
    // field editor's edit hands the text to the input's binding.
    input->setStringValue(text);
    if (editor)
        editor->setString(text);
    m_editingText = text;
    // Releasing the focus ends the field editor's edit: the input hands its text (the kept or the committed one) to
    // its own binding as it ends.
    if (auto owner = window(); owner && firstResponderInside(*owner))
        owner->makeFirstResponder(nullptr);
    // Asked again at this point, so that a binding already closed is not written a second time.
    if (boundEditing())
        writeBound(false);
    tellModel();
}

bool QXEditableTextFieldHost::firstResponderInside(const Window& window) const
{
    // A first responder that is no view, such as the window itself, counts as outside. The field
    // editor counts as inside because it sits within the field.
    auto view = std::dynamic_pointer_cast<View>(window.firstResponder());
    return view && (view.get() == this || view->isDescendantOf(*this));
}

void QXEditableTextFieldHost::leaveEditing()
{
    // Lowered before anything else, as vlContentSize and the queued steps read it; with the old
    // value the content would be measured against the editing limit.
    m_editing = false;
    m_originalText.clear();
    m_editingText.clear();
    removeEditingMonitors();
    m_firstResponderObservation.reset();
    if (auto input = findInput())
        input->vlUpdateContentSize();
    applyLayout(false, true);
    // The flag is set where a click, another window or VoiceOver took the focus away; handing it
    // back then would pull it from where the person went. An edit closed by Escape or by the model
    // does hand it back.
    if (!m_endingForFocusElsewhere)
        handBackFocus();
    m_endingForFocusElsewhere = false;
}

void QXEditableTextFieldHost::handBackFocus()
{
    // With VoiceOver on, the whole row is announced as the element to go to and the pencil is left
    // alone; otherwise the pencil takes the focus.
    if (MWIsVoiceOverActive()) {
        runOnMainQueueLater(self(), [](QXEditableTextFieldHost& host) {
            auto owner = host.window();
            if (host.m_editing || !owner)
                return;
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::window(owner),
                platform::appkit::kAccessibilityLayoutChangedNotification,
                {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>>{host.self()}}});
        });
        return;
    }
    runOnMainQueueLater(self(), [](QXEditableTextFieldHost& host) {
        // A new edit may have begun since this was queued, and its input must keep the focus.
        if (host.m_editing)
            return;
        if (auto pencil = std::dynamic_pointer_cast<QXView>(host.findPencil()))
            pencil->vlSetFirstResponder(true);
    });
}

void QXEditableTextFieldHost::revertUnfinishedEdit()
{
    // Queued for each edit closed through the bound value. After an ordinary end the focus has
    // been released and no editor is open, so it stops at the next test.
    if (m_editing)
        return;
    auto input = findInput();
    if (!input || !input->currentEditor())
        return;
    // The model closed the edit while the field editor was still open: what was typed goes, the model's text shows.
    const std::string text = inputText(*input);
    // Aborting drops the field editor's text instead of committing it, which letting the focus go
    // would do.
    input->abortEditing();
    input->setStringValue(text);
    if (auto editor = input->currentEditor())
        editor->setString(text);
    m_editingText = text;
    input->vlUpdateContentSize();
    input->setNeedsDisplay(true);
}

QXEditableTextFieldHost::LayoutPlan QXEditableTextFieldHost::layoutPlan(bool editing, bool vertical) const
{
    const double limit = editing ? m_maxEditingWidth : m_maxIdleWidth;
    // Only an edit without a limit fills the row. With a limit of 200 the host does not grow and
    // gets a fixed width of 200 from applyLayout.
    const bool fill = editing && limit == 0;
    LayoutPlan plan;
    plan.vertical = vertical;
    plan.boostAncestor = fill;
    // Width 0 asks giveFlexPlan for a zero basis and -2 for the content's width. Filling in a row
    // gives grow 1000 and width 0. Filling in a column gives grow 0 and sets the last flag
    // instead, as growing there would act on the height.
    plan.host = {fill && !vertical ? kBoostedGrow : 0, limit == 0 && !editing, fill ? 0.0 : -2.0, fill && vertical};
    plan.input = {editing ? kBoostedGrow : 0, false, editing ? 0.0 : -2.0, false};
    return plan;
}

QXSpring QXEditableTextFieldHost::layoutSpring()
{
    return MarkupAnimationTempo::modifierSpring();
}

void QXEditableTextFieldHost::applyLayout(bool editing, bool animated)
{
    const auto& layout = vlFlexLayout();
    if (!layout)
        return;
    const double limit = editing ? m_maxEditingWidth : m_maxIdleWidth;
    auto ancestor = nearestFlexAncestor(*this);
    // A host without a markup parent is treated as standing in a row.
    const bool vertical = ancestor && ancestor->vlFlexLayout()->style().flow == QXFlexAxis::Vertical;
    const LayoutPlan plan = layoutPlan(editing, vertical);
    // Called with false as well, which is how leaving an edit gives the ancestor its old grow
    // back.
    boostAncestor(plan.boostAncestor);

    // Our layout honours the content width through its own limit: at most the idle limit, exactly the editing one.
    giveFlexPlan(*layout, plan.host, editing && limit > 0 ? std::optional<double>(limit) : std::nullopt);
    {
        // Read anew, since giveFlexPlan has just replaced the style; an older copy would undo the
        // plan.
        QXFlexStyle style = layout->style();
        style.maximumWidth = limit > 0 ? std::optional<double>(limit) : std::nullopt;
        layout->setStyle(std::move(style));
    }
    if (auto input = findInput()) {
        giveFlexPlan(*input->vlFlexLayout(), plan.input, std::nullopt);
        input->setNeedsDisplay(true);
        // Cursor rectangles belong to a window, so they are rebuilt only when there is one.
        if (window()) {
            input->discardCursorRects();
            input->resetCursorRects();
        }
    }
    layout->markNeedsLayout();
    // The views are prepared before vlTriggerLayout, so that the layout it sets off is the one
    // that moves with the spring.
    if (animated) {
        const QXSpring spring = layoutSpring();
        animateSubtree(*this, spring);
        animateNextLayout(*this, spring);
    }
    vlTriggerLayout();
}

void QXEditableTextFieldHost::boostAncestor(bool boost)
{
    // The earlier boost is undone first. An ancestor with grow 1 is stored as 1 and set to 1000;
    // without this step a second call would store 1000 as its own grow and never get back to 1.
    if (m_boostedAncestor) {
        // Held weakly: an ancestor that has gone away needs nothing restored.
        if (auto flex = m_boostedAncestor->flex.lock()) {
            QXFlexStyle style = flex->style();
            style.grow = m_boostedAncestor->grow;
            flex->setStyle(std::move(style));
            flex->markNeedsLayout();
        }
        m_boostedAncestor.reset();
    }
    if (!boost)
        return;
    std::shared_ptr<QXView> from = self();
    for (;;) {
        auto ancestor = nearestFlexAncestor(*from);
        if (!ancestor)
            return;
        auto above = nearestFlexAncestor(*ancestor);
        const auto& layout = ancestor->vlFlexLayout();
        // Grow acts along the container's direction, so inside a column it would add height, not
        // width. The search therefore climbs until it meets a branch that is not in a column.
        if (above && above->vlFlexLayout()->style().flow == QXFlexAxis::Vertical) {
            // A column the branch stretches across passes the boost on; one it does not stretch across stops it.
            if (!layout->style().stretch[0])
                return;
            from = ancestor;
            continue;
        }
        // An ancestor that does not grow by itself is left as it is, and nothing is boosted.
        if (layout->style().grow > 0) {
            m_boostedAncestor = BoostedAncestor{layout, layout->style().grow};
            QXFlexStyle style = layout->style();
            style.grow = kBoostedGrow;
            layout->setStyle(std::move(style));
            layout->markNeedsLayout();
        }
        return;
    }
}

std::shared_ptr<QXFlexLayout> QXEditableTextFieldHost::boostedAncestor() const
{
    return m_boostedAncestor ? m_boostedAncestor->flex.lock() : nullptr;
}

void QXEditableTextFieldHost::animateSubtree(View& view, const QXSpring& spring)
{
    // The walk stops at the first view that is no markup view; markup views below such a one are
    // not reached.
    auto* markup = dynamic_cast<QXView*>(&view);
    if (!markup)
        return;
    markup->vlFlexLayout()->setAnimateNextLayout(true);
    auto* element = vlHelperMaybe(view);
    // Views without a motion of their own get the layout flag above and no spring; none is created
    // for them here.
    if (auto* motion = element ? element->motionIfExists() : nullptr) {
        MarkupAnimationTempo::setSpring(*motion, spring);
        if (MarkupAnimationTempo::shiftAloneHeld())
            MarkupAnimationTempo::stampSpring(*motion, spring);
    }
    for (const auto& subview : view.subviews())
        animateSubtree(*subview, spring);
}

void QXEditableTextFieldHost::installEditingMonitors()
{
    std::weak_ptr<QXEditableTextFieldHost> weak = self();
    m_keyMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
        [weak](const Event& event) -> std::optional<Event> {
            auto host = weak.lock();
            // Once the host is gone, key presses pass through unchanged; returning nothing would
            // swallow them.
            return host ? host->monitoredKeyDown(event) : std::optional<Event>(event);
        });
    m_mouseMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskLeftMouseDown,
        [weak](const Event& event) -> std::optional<Event> {
            if (auto host = weak.lock())
                host->monitoredLeftMouseDown(event);
            // The click goes on after the edit has ended, so whatever was clicked still receives
            // it.
            return event;
        });
    m_voiceOverFocusObserver = NotificationCenter::defaultCenter().addObserver(
        kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        [weak](const platform::observation::Notification& notification) {
            if (auto host = weak.lock())
                host->focusedElementChanged(notification);
        });
}

void QXEditableTextFieldHost::removeEditingMonitors()
{
    if (m_keyMonitor)
        Event::removeMonitor(m_keyMonitor);
    if (m_mouseMonitor)
        Event::removeMonitor(m_mouseMonitor);
    if (m_voiceOverFocusObserver)
        NotificationCenter::defaultCenter().removeObserver(m_voiceOverFocusObserver);
    // Cleared as well as removed: beginEditing installs new monitors only when m_keyMonitor is
    // empty, and a second call, such as the destructor's after a finished edit, finds nothing to
    // do.
    m_keyMonitor.reset();
    m_mouseMonitor.reset();
    m_voiceOverFocusObserver.reset();
}

std::optional<Event> QXEditableTextFieldHost::monitoredKeyDown(const Event& event)
{
    if (!m_editing || event.keyCode != kEscapeKeyCode)
        return event;
    endEditing(true);
    // The key press is used up here, so Escape closes the edit and does not also act on the window
    // around it.
    return std::nullopt;
}

void QXEditableTextFieldHost::monitoredLeftMouseDown(const Event& event)
{
    auto owner = window();
    if (!m_editing || !owner)
        return;
    if (event.windowNumber == 0 || event.windowNumber != owner->windowNumber()) {
        // A click in another window (or outside the application's) throws the edit away.
        m_endingForFocusElsewhere = true;
        endEditing(true);
        return;
    }
    // The event's point is in window coordinates and is brought into this view's own before the
    // test. A click inside, on the input or the pencil, leaves the edit running.
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    if (CGRectContainsPoint(bounds(), point))
        return;
    // A click elsewhere in the same window keeps the typed text, unlike one in another window.
    m_endingForFocusElsewhere = true;
    endEditing(false);
}

void QXEditableTextFieldHost::focusedElementChanged(const platform::observation::Notification& notification)
{
    if (!m_editing)
        return;
    const auto* dictionary = notification.userInfo.dictionary();
    const Value* held = dictionary ? dictionary->find(kAccessibilityFocusedElementKey) : nullptr;
    auto element = held ? platform::appkit::AccessibilityElementValue::fromValue(*held) : nullptr;
    // A notification without a readable element tells nothing about where the focus went, so the
    // edit goes on.
    if (!element || containsAccessibilityElement(element))
        return;
    m_endingForFocusElsewhere = true;
    endEditing(false);
}

bool QXEditableTextFieldHost::containsAccessibilityElement(const std::shared_ptr<AccessibilityObject>& element) const
{
    std::shared_ptr<AccessibilityObject> current = element;
    for (int step = 0; step < kMaxAccessibilitySteps && current; ++step) {
        // The first view met on the way up settles the question, inside or outside; the parents
        // above it are not asked.
        if (auto* view = dynamic_cast<View*>(current.get()))
            return view == this || view->isDescendantOf(*this);
        // A cell is no view, so the control it belongs to is tested in its place.
        if (auto* cell = dynamic_cast<platform::appkit::Cell*>(current.get()); cell && cell->controlView()) {
            auto control = cell->controlView();
            return control.get() == this || control->isDescendantOf(*this);
        }
        current = current->accessibilityParent();
    }
    // With no view or cell found within the step limit, the element counts as outside, and the
    // caller ends the edit.
    return false;
}

void QXEditableTextFieldHost::observeFirstResponder(const std::shared_ptr<Window>& window)
{
    std::weak_ptr<QXEditableTextFieldHost> weak = self();
    m_firstResponderObservation = window->observe("firstResponder", platform::observation::Observable::New,
        [weak](const platform::observation::Observable::Change&) {
            // The first responder may change several times within one turn (a field editor going in): the rule
            // looks at where it came to rest.
            runOnMainQueueLater(weak, [](QXEditableTextFieldHost& host) { host.firstResponderChanged(); });
        });
}

void QXEditableTextFieldHost::firstResponderChanged()
{
    auto owner = window();
    if (!m_editing || !owner)
        return;
    if (firstResponderInside(*owner)) {
        m_focusEnteredWhileEditing = true;
        return;
    }
    // As long as the focus has not been inside, a change elsewhere is part of getting started.
    // Once focusInput has brought it in, the next move out ends the edit and keeps the text.
    if (!m_focusEnteredWhileEditing)
        return;
    m_endingForFocusElsewhere = true;
    endEditing(false);
}

void QXEditableTextFieldHost::observeWindow(const std::shared_ptr<Window>& window)
{
    std::weak_ptr<QXEditableTextFieldHost> weak = self();
    std::weak_ptr<Window> weakWindow = window;
    auto& centre = NotificationCenter::defaultCenter();
    m_resignObserver = centre.addObserver(platform::appkit::kWindowDidResignKeyNotification, window.get(),
        platform::dispatch::Queue::main(), [weak, weakWindow](const platform::observation::Notification&) {
            auto host = weak.lock();
            auto resigned = weakWindow.lock();
            if (!host || !resigned)
                return;
            // Picking a character in the palette takes the key status for a moment; the edit goes on.
            if (platform::appkit::characterPaletteIsAbove(*resigned))
                return;
            // Marked only during an edit. endEditing may return early otherwise, leaveEditing
            // would not clear the mark, and the next edit would end without handing the focus
            // back.
            if (host->m_editing)
                host->m_endingForFocusElsewhere = true;
            host->endEditing(true);
        });
    // Unlike the observer above, this one watches the application as a whole and makes no
    // exception for the character palette.
    m_inactiveObserver = centre.addObserver(platform::appkit::kApplicationDidResignActiveNotification,
        &platform::appkit::Application::shared(), platform::dispatch::Queue::main(),
        [weak](const platform::observation::Notification&) {
            auto host = weak.lock();
            if (!host)
                return;
            if (host->m_editing)
                host->m_endingForFocusElsewhere = true;
            host->endEditing(true);
        });
}

void QXEditableTextFieldHost::stopObservingWindow()
{
    auto& centre = NotificationCenter::defaultCenter();
    if (m_resignObserver)
        centre.removeObserver(m_resignObserver);
    if (m_inactiveObserver)
        centre.removeObserver(m_inactiveObserver);
    m_resignObserver.reset();
    m_inactiveObserver.reset();
}

void QXEditableTextFieldHost::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // These observations belong to the window the view has left, so they go before the new window
    // is looked at.
    m_firstResponderObservation.reset();
    stopObservingWindow();
    auto owner = window();
    if (!owner) {
        // Taken out of its window, an open edit is thrown away; with no window left, the focus
        // step inside endEditing is skipped.
        if (m_editing)
            endEditing(true);
        return;
    }
    observeWindow(owner);
    if (!m_editing) {
        // The new parent may run in another direction, so the idle layout is worked out again,
        // without animation.
        applyLayout(false, false);
        return;
    }
    // An edit that moves to another window goes on there: the new first responder is watched and
    // the input takes the focus again.
    observeFirstResponder(owner);
    focusInput();
}

std::string QXEditableTextFieldHost::currentText() const
{
    auto input = findInput();
    return input ? input->stringValue() : std::string();
}

std::string QXEditableTextFieldHost::renameAccessibilityLabel() const
{
    const std::string text = currentText();
    // An unnamed row reads "Rename" alone, not with an empty pair of quotes; one named Mix reads
    // Rename “Mix”.
    if (text.empty())
        return "Rename";
    return "Rename \u201c" + text + "\u201d";
}

bool QXEditableTextFieldHost::isAccessibilityElement() const
{
    // Idle, the row reads as a single button. During an edit it steps back into a group, and its
    // children, the input among them, are read instead.
    if (m_editing)
        return false;
    auto* element = binding();
    const auto& info = element ? element->info() : nullptr;
    return !(info && info->boolForKey("axIsIgnored", false));
}

std::string QXEditableTextFieldHost::accessibilityRole() const
{
    return m_editing ? platform::appkit::kAccessibilityGroupRole : platform::appkit::kAccessibilityButtonRole;
}

std::optional<std::string> QXEditableTextFieldHost::accessibilityRoleDescription() const
{
    if (m_editing)
        return QXDrawView::accessibilityRoleDescription();
    return platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt);
}

std::optional<std::string> QXEditableTextFieldHost::accessibilityLabel() const
{
    return m_editing ? QXDrawView::accessibilityLabel() : std::optional<std::string>(renameAccessibilityLabel());
}

std::optional<std::string> QXEditableTextFieldHost::accessibilityTitle() const
{
    return m_editing ? QXDrawView::accessibilityTitle() : std::nullopt;
}

std::optional<Value> QXEditableTextFieldHost::accessibilityValue() const
{
    // No value in either mode; the idle label already carries the name.
    return std::nullopt;
}

std::optional<std::string> QXEditableTextFieldHost::accessibilityHelp() const
{
    if (m_editing)
        return std::nullopt;
    return std::string("VO\u2014Space Bar to start editing");
}

std::optional<AccessibilityElements> QXEditableTextFieldHost::accessibilityChildren() const
{
    // Matches isAccessibilityElement: while the row is one button it offers no children of its own
    // making.
    if (!m_editing)
        return std::nullopt;
    return QXMarkupAccessibilityHostView::collectChildren(const_cast<QXEditableTextFieldHost&>(*this));
}

bool QXEditableTextFieldHost::isAccessibilitySelectorAllowed(std::string_view selector) const
{
    // Offered only while idle, in step with accessibilityPerformPress, which refuses during an
    // edit.
    if (selector == "accessibilityPerformPress")
        return !m_editing;
    return QXDrawView::isAccessibilitySelectorAllowed(selector);
}

bool QXEditableTextFieldHost::accessibilityPerformPress()
{
    if (m_editing)
        return false;
    writeBound(true);
    // Reports that the press was taken; the edit itself begins when the bound value comes back
    // through vlSetViewValue.
    return true;
}

std::shared_ptr<QXEditableTextFieldHost> QXEditableTextFieldHost::nearestHost(const std::shared_ptr<View>& view)
{
    // The given view itself counts, so the search may end at its starting point.
    for (auto current = view; current; current = current->superview()) {
        if (auto host = std::dynamic_pointer_cast<QXEditableTextFieldHost>(current))
            return host;
    }
    return nullptr;
}

void QXEditableTextFieldHost::pencilPressed(const std::shared_ptr<View>& sender)
{
    auto host = nearestHost(sender ? sender->superview() : nullptr);
    if (!host)
        return;
    // Pressed during an edit, the pencil brings the focus back to the input and selects its text
    // rather than ending the edit.
    if (host->m_editing)
        host->focusInput();
    else
        host->writeBound(true);
}

std::optional<std::string> QXEditableTextFieldPencilButton::accessibilityLabel() const
{
    auto above = superview();
    // Asked for at each call, so the button's label follows the current name; outside a host it
    // keeps its ordinary label.
    if (auto host = QXEditableTextFieldHost::nearestHost(above))
        return host->renameAccessibilityLabel();
    return QXBuilderActionButtonView::accessibilityLabel();
}

void TNQXRegisterEditableTextFieldHost()
{
    static std::once_flag registered;
    // Later calls do nothing, and a call from another thread waits until the first has registered
    // everything.
    std::call_once(registered, [] {
        TNQXRegisterEditableTextFields();
        QXRegisterInfoClass("QXEditableTextFieldHost", [] { return std::make_shared<QXEditableTextFieldHost>(); });
        QXRegisterInfoClass("QXEditableTextFieldPencilButton", [] { return std::make_shared<QXEditableTextFieldPencilButton>(); });
    });
}
