// QXListReorderDragger and TNQXListDragger: a row's press, its reorder from the threshold to the commit or the cancel,
// and the reorderable row's hit test.
#include "QXListReorderDragger.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "QXButtonView.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXListDropSession.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXReorderDragOverlay.h"
#include "QXReorderRowHoldRecognizer.h"
#include "QXScrollView.h"
#include "QXSelection.h"
#include "QXViewLookups.h"
#include "TNQXListView.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;

// Carries a list row's press through to a click, a collapsed selection or a finished reorder.
// dragStarted() notes what the press could become, dragMoved() turns it into a drag past the
// threshold, and beginReordering() fixes the moving rows and opens a local drag in the shared drop
// session. From then on reorderStep() runs both from pointer movement and from a delayed request
// that renews itself, updating the overlay, the drop target and the scrolling. Every way out of a
// reorder goes through endReordering(); those that commit update the target and commit first,
// because it closes the session's drag.
bool isReorderCancelKey(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return false;
    if (event.keyCode == platform::appkit::kVK_Escape)
        return true;
    return (event.modifierFlags & platform::appkit::kEventModifierFlagCommand) && event.charactersIgnoringModifiers == ".";
}

bool isReorderDragSurface(const QXButtonView& button)
{
    const auto& info = button.vlInfo();
    return info && info->boolForKey("tnReorderDragSurface", false) && info->boolForKey("qxOperateOnMouseUp", true)
        && !info->boolForKey("qxOperateOnMouseDown", false);
}

std::shared_ptr<View> topmostSubviewAt(View& view, CGPoint point)
{
    const auto subviews = view.subviews();
    // Later subviews lie in front, so the walk runs backwards and the first hit is the frontmost.
    // The point goes in unconverted because a hit test takes it in the superview's coordinates,
    // which are those of `view`.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hit = View::hitTestHook()(**it, point))
            return hit;
    }
    return nullptr;
}

namespace {

CGPoint locationIn(const View& view, const Event& event)
{
    // A null source view means window coordinates, which is what locationInWindow holds.
    return view.convertPointFromView(event.locationInWindow, nullptr);
}

bool holdsModel(const TNQXListView::Items& models, const QXModelBase* model)
{
    return std::any_of(models.begin(), models.end(), [&](const auto& each) { return each.get() == model; });
}

void setPressed(QXButtonView& button, bool pressed)
{
    button.vlHelper().setPressed(pressed);
}

// A real mouse event, which a touch-driven drag ignores.
bool isMouseButtonOrMovement(EventType type)
{
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
        return true;
    default:
        return false;
    }
}

bool sameEvent(const Event& a, const Event& b)
{
    // Compared by value: m_touchEvent holds its own copy of the synthesized event, so addresses
    // would never match.
    return a.type == b.type && a.windowNumber == b.windowNumber && a.timestamp == b.timestamp
        && a.locationInWindow.x == b.locationInWindow.x && a.locationInWindow.y == b.locationInWindow.y;
}

QXListDropSession& session()
{
    return QXListDropSession::shared();
}

} // namespace

// --- TNQXListDragger.

void TNQXListDragger::dragStarted(const Event& event, View& view)
{
    QXListDragger::dragStarted(event, view);
    m_pendingCollapseModel = collapseCandidate(&event, view);
}

void TNQXListDragger::dragEnded(const Event* event)
{
    // Only a real release without a drag collapses the selection. A null event leaves it alone,
    // which QXListReorderDragger::dragEnded() uses after a button click. dragging() is read here,
    // before the base ends the drag.
    if (event && !dragging())
        collapsePendingSelection();
    m_pendingCollapseModel.reset();
    QXListDragger::dragEnded(event);
}

bool TNQXListDragger::dragCancelled()
{
    m_pendingCollapseModel.reset();
    return QXListDragger::dragCancelled();
}

bool TNQXListDragger::handleDoubleClick(const Event* event, View& view)
{
    if (!event || event->clickCount % 2 != 0)
        return false;
    return QXListDragger::handleDoubleClick(event, view);
}

std::shared_ptr<QXModelBase> TNQXListDragger::collapseCandidate(const Event* event, View& view)
{
    using namespace platform::appkit;
    // Command and Shift presses change a selection rather than replace it, so they leave nothing
    // to collapse.
    if (!event || (event->modifierFlags & (kEventModifierFlagCommand | kEventModifierFlagShift)))
        return nullptr;
    auto* helper = vlHelperMaybe(view);
    const auto& info = helper ? helper->info() : nullptr;
    if (!info || info->floatForKey("qxSelectable", 0) != 2.0)
        return nullptr;
    // The view's own model object comes first, the helper's base model second. The helper is not
    // null here, since a missing one has already returned for want of info.
    auto model = vlModelObject(view);
    if (!model)
        model = helper->baseModel();
    auto selection = model ? model->selection() : nullptr;
    // With three rows selected, a press on one of them gives its model; with only that row
    // selected there is nothing to collapse and the answer is none.
    if (!selection || !selection->isSelectedUID(model->uid()) || selection->selectedCount() < 2)
        return nullptr;
    return model;
}

void TNQXListDragger::collapsePendingSelection()
{
    // The member is emptied before the selection changes, so nothing that the change sets off can
    // find the same pending model again.
    auto model = std::move(m_pendingCollapseModel);
    m_pendingCollapseModel.reset();
    auto selection = model ? model->selection() : nullptr;
    // The selection may have changed between press and release; a model that is no longer selected
    // is not selected again.
    if (selection && selection->isSelectedUID(model->uid()))
        selection->selectOnlyUID(model->uid());
}

// --- QXListReorderDragger.

QXListReorderDragger::~QXListReorderDragger()
{
    if (m_scrollObservation)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_scrollObservation);
    // Goes by the plain `this` pointer. sharedDragger() cannot be used here, because
    // shared_from_this() throws once the last owner is gone.
    cancelSteps();
}

std::shared_ptr<QXListReorderDragger> QXListReorderDragger::sharedDragger()
{
    // The dragger must be owned by a shared_ptr. The cast is needed because shared_from_this()
    // gives the base type.
    return std::static_pointer_cast<QXListReorderDragger>(shared_from_this());
}

CGPoint QXListReorderDragger::pointerPosition() const
{
    return m_touchPointerScreen ? *m_touchPointerScreen : Event::mouseLocation();
}

bool QXListReorderDragger::hookEvent(const Event& event)
{
    // Tested before the touch filter and the base's handling, so the cancel keys work during a
    // touch-driven drag as well.
    if (isReorderCancelKey(event)) {
        cancelHook();
        return true;
    }
    // While a touch drives the drag, mouse events other than the one being dispatched for it stop
    // here; otherwise a real mouse could move or end the touch's drag.
    if (m_touchPointerScreen && isMouseButtonOrMovement(event.type) && !(m_touchEvent && sameEvent(*m_touchEvent, event)))
        return true;
    if (event.type != EventType::ScrollWheel || !m_isReordering)
        return TNQXListDragger::hookEvent(event);
    // Rows keep moving under the pointer while the list under it scrolls by the wheel's own handling.
    auto window = this->window();
    const auto& content = window ? window->contentView() : nullptr;
    auto hit = content ? View::hitTestHook()(*content, event.locationInWindow) : nullptr;
    if (!hit)
        return true;
    auto* scroll = dynamic_cast<QXScrollView*>(hit.get());
    // Declared outside the branch so that it keeps the scroll view alive while the raw `scroll`
    // pointer is used below.
    std::shared_ptr<platform::appkit::ScrollView> enclosing;
    if (!scroll) {
        enclosing = hit->enclosingScrollView();
        scroll = dynamic_cast<QXScrollView*>(enclosing.get());
    }
    if (scroll)
        scroll->superScrollWheel(event);
    return true;
}

void QXListReorderDragger::dragStarted(const Event& event, View& view)
{
    m_pendingClickTarget.reset();
    auto window = platform::appkit::Window::windowWithWindowNumber(event.windowNumber);
    // Without a window there is no grab point, and liftMovingRows() falls back to the pointer's
    // position.
    m_grabScreen = window ? std::optional(window->convertPointToScreen(event.locationInWindow)) : std::nullopt;
    if (dynamic_cast<QXListReorderRowView*>(&view)) {
        auto hit = topmostSubviewAt(view, locationIn(view, event));
        if (hit && hit.get() != &view) {
            // Climbs from the deepest hit view to the row's direct child and takes the first drag
            // handle on the way. A press on an image inside a handle button thus finds the button;
            // the row itself is not tested.
            for (auto each = hit; each; each = each->superview()) {
                if (auto button = std::dynamic_pointer_cast<QXButtonView>(each); button && isReorderDragSurface(*button)) {
                    m_pendingClickTarget = button;
                    setPressed(*button, true);
                    break;
                }
                if (!each->superview() || each->superview().get() == &view)
                    break;
            }
        }
    }
    TNQXListDragger::dragStarted(event, view);
}

void QXListReorderDragger::clearPendingClickTarget()
{
    if (auto button = m_pendingClickTarget.lock())
        setPressed(*button, false);
    m_pendingClickTarget.reset();
}

void QXListReorderDragger::dragMoved(const Event& event)
{
    if (!dragging()) {
        // Until a drag starts, the handle looks pressed only while the pointer is over it, and
        // performPendingClick() reads that state at the release. The frame is in the superview's
        // coordinates, so the pointer is converted to those.
        if (auto button = m_pendingClickTarget.lock(); button && button->superview())
            setPressed(*button, CGRectContainsPoint(button->frame(), locationIn(*button->superview(), event)));
        auto row = view();
        auto superview = row ? row->superview() : nullptr;
        if (!superview)
            return;
        const CGPoint at = locationIn(*superview, event);
        // Both points are taken in the coordinates of the row's superview. A move of (2, 1) is
        // about 2.24 points and stays a press; (2, 2) is about 2.83 and starts the drag.
        if (std::hypot(at.x - startPoint().x, at.y - startPoint().y) > kStartThreshold) {
            setDragging(true);
            // This may decline, for instance with Shift held. dragging() then stays true while
            // m_isReordering is false, so later movements go to the base class and the threshold
            // is not tested again.
            beginReordering();
        }
    }
    if (!dragging())
        return;
    if (m_isReordering)
        reorderStep();
    else
        TNQXListDragger::dragMoved(event);
}

QXListReorderDragger::Models QXListReorderDragger::movingObjects(
    const Models& models, const Models& selected, const std::shared_ptr<QXModelBase>& pressed)
{
    // Without a selection the pressed row moves alone.
    if (selected.empty())
        return pressed ? Models{pressed} : Models{};
    Models moving;
    const bool pressedSelected = holdsModel(selected, pressed.get());
    if (pressedSelected)
        moving.push_back(pressed);
    // The pressed model leads and the others follow in list order: with A B C D listed, B and D
    // selected and D pressed, the result is D, B. Selected models missing from `models` are left
    // out, and a model listed twice is taken once.
    for (const auto& model : models) {
        if (model != pressed && holdsModel(selected, model.get()) && !holdsModel(moving, model.get()))
            moving.push_back(model);
    }
    return moving;
}

void QXListReorderDragger::beginReordering()
{
    // A drag has begun, so the handle is released first and cannot click at the end, even if one
    // of the checks below declines the reorder.
    clearPendingClickTarget();
    auto row = view();
    if (!row)
        return;
    const auto current = platform::appkit::Application::shared().currentEvent();
    const auto flags = current ? current->modifierFlags : Event::modifierFlagsNow();
    if (flags & platform::appkit::kEventModifierFlagShift)
        return;
    auto list = std::dynamic_pointer_cast<TNQXListView>(vlEnclosingCollectionView(*row));
    if (!list)
        return;
    Models models = list->items().value_or(Models{});
    // A single null entry empties the whole list, and so no reorder starts.
    if (std::any_of(models.begin(), models.end(), [](const auto& model) { return !model; }))
        models.clear();
    if (models.empty() || !startObject())
        return;
    auto moving = movingObjects(models, list->selectedModels(), startObject());
    // The first moving object's parent model stands as owner for the whole block; without one
    // there is no reorder.
    auto owner = moving.empty() ? nullptr : moving.front()->superModel();
    if (!owner)
        return;

    // State is set before the session and the observer are started, since the scroll observer
    // ignores notifications while m_isReordering is false.
    m_isReordering = true;
    m_movingObjects = moving;
    m_sourceListView = list;
    session().beginLocalDrag(list, moving, owner);
    liftMovingRows(moving, *list);
    observeScrolling(*list);
    (void)session().updateLocalDrag(pointerPosition());
    // Any earlier request is dropped first, so that only one chain of steps runs.
    cancelSteps();
    schedule(kStepInterval);
}

void QXListReorderDragger::liftMovingRows(const Models& objects, TNQXListView& list)
{
    std::vector<QXReorderDragOverlay::RowSnapshot> snapshots;
    const auto subviews = list.subviews();
    for (const auto& object : objects) {
        auto found = std::find_if(subviews.begin(), subviews.end(), [&](const auto& view) {
            auto* helper = vlHelperMaybe(*view);
            return helper && helper->baseModel() == object;
        });
        // A row scrolled out of view may have no view. It gets no picture but remains among the
        // moving objects.
        if (found == subviews.end())
            continue;
        View& row = **found;
        auto window = row.window();
        if (!window)
            continue;
        // The rectangle goes from the row's coordinates to the window's and then to the screen's,
        // the space in which the pointer is tracked.
        if (auto snapshot = reorderSnapshot(row))
            snapshots.push_back({snapshot->image, window->convertRectToScreen(row.convertRectToView(snapshot->localRect, nullptr))});
    }
    if (snapshots.empty())
        return;
    const CGPoint pointer = pointerPosition();
    auto& overlay = QXReorderDragOverlay::shared();
    if (overlay.begin(snapshots, !m_touchPointerScreen, m_grabScreen.value_or(pointer), pointer, kStackOffset)) {
        // The overlay is shared and can outlive this dragger, so its callback holds a weak
        // reference.
        std::weak_ptr<QXListReorderDragger> weak = sharedDragger();
        overlay.endCurrentDrag = [weak] {
            if (auto dragger = weak.lock())
                dragger->finishAtPointer();
        };
    }
}

void QXListReorderDragger::observeScrolling(TNQXListView& list)
{
    auto scroll = list.enclosingScrollView();
    auto clip = scroll ? scroll->contentView() : nullptr;
    // Steps call this each time, so an unchanged clip view returns early. When the target moves to
    // a list in another scroll view, the old observer is replaced.
    if (!clip || clip == m_observedClip.lock())
        return;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    if (m_scrollObservation)
        center.removeObserver(m_scrollObservation);
    // Without this the clip view posts no bounds changes and the observer would never run.
    clip->setPostsBoundsChangedNotifications(true);
    m_observedClip = clip;
    std::weak_ptr<QXListReorderDragger> weak = sharedDragger();
    m_scrollObservation = center.addObserver(platform::appkit::kViewBoundsDidChangeNotification, clip.get(),
        platform::dispatch::Queue::main(), [weak](const platform::observation::Notification&) {
            auto dragger = weak.lock();
            if (!dragger || !dragger->m_isReordering)
                return;
            // The target and the line follow content that scrolls under a pointer at rest, once the scroll settled.
            platform::dispatch::Queue::main()->async([weak] {
                // Checked again because the drag may have ended between the notification and this
                // block.
                if (auto later = weak.lock(); later && later->m_isReordering)
                    (void)session().updateLocalDrag(later->pointerPosition());
            });
        });
}

void QXListReorderDragger::reorderStep()
{
    if (!m_isReordering)
        return;
    // Bit 0 is the left button. Finding it up means the release never reached the hook, so the
    // drop is finished here. A touch holds no mouse button and is exempt.
    if (!m_touchPointerScreen && !(Event::pressedMouseButtons() & 1)) {
        finishAtPointer();
        return;
    }
    if (m_movingObjects.empty()) {
        schedule(kStepInterval);
        return;
    }
    const CGPoint pointer = pointerPosition();
    QXReorderDragOverlay::shared().move(pointer);
    auto target = session().updateLocalDrag(pointer);
    // Away from any target the source list is used, so it can still scroll under the pointer.
    auto list = target ? target->listView : m_sourceListView;
    if (!list) {
        schedule(kStepInterval);
        return;
    }
    const bool inBand = autoScroll(*list);
    observeScrolling(*list);
    // dragMoved() also runs this step, so the pending request is replaced; otherwise each movement
    // would add another chain of steps.
    cancelSteps();
    schedule(inBand ? kScrollStepInterval : kStepInterval);
}

bool QXListReorderDragger::autoScroll(TNQXListView& list)
{
    auto scroll = list.enclosingScrollView();
    auto document = scroll ? scroll->documentView() : nullptr;
    auto window = scroll ? scroll->window() : nullptr;
    if (!document || !window)
        return false;
    const CGPoint at = scroll->convertPointFromView(window->convertPointFromScreen(pointerPosition()), nullptr);
    const CGRect bounds = scroll->bounds();
    if (!CGRectContainsPoint(bounds, at))
        return false;
    // The distance from the visible top, whichever way the y axis runs: unflipped and 300 high
    // from 0, a pointer at y 290 gives 10, inside the top band.
    const CGFloat fromTop = scroll->isFlipped() ? at.y - CGRectGetMinY(bounds) : CGRectGetMaxY(bounds) - at.y;
    const CGFloat height = bounds.size.height;
    const bool towardStart = fromTop <= kAutoScrollBand;
    // At a height of 300 the bottom band starts at 272: 271 does not scroll, 272 does.
    if (!towardStart && fromTop < height - kAutoScrollBand)
        return false;
    const auto& clip = scroll->contentView();
    const CGPoint origin = clip->bounds().origin;
    // The largest origin: a document of 1000 in a clip of 300 gives 700, and one shorter than the
    // clip gives 0, so it cannot scroll.
    const CGFloat limit = std::max<CGFloat>(0, document->frame().size.height - clip->bounds().size.height);
    // The document's start is its top: the clip's smallest y when flipped, its largest otherwise.
    const bool startIsLow = clip->isFlipped();
    CGFloat y = origin.y;
    // y falls when moving toward the start of a flipped clip or toward the end of an unflipped
    // one, and rises otherwise. Flipped, near the bottom edge with the origin at 695, the step
    // gives min(700, 705) = 700.
    if (towardStart == startIsLow)
        y = std::max<CGFloat>(0, origin.y - kAutoScrollStep);
    else
        y = std::min(limit, origin.y + kAutoScrollStep);
    // At the limit nothing is set, so no bounds change is posted, yet the answer is still true and
    // steps keep the faster rate.
    if (y != origin.y) {
        clip->setBoundsOrigin(CGPointMake(origin.x, y));
        // Brings the scrollers in line with the clip view's new origin.
        scroll->reflectScrolledClipView();
    }
    return true;
}

void QXListReorderDragger::finishAtPointer()
{
    if (m_isReordering) {
        (void)session().updateLocalDrag(pointerPosition());
        // Commits against the target just refreshed, and before endReordering(), which ends the
        // session's drag.
        session().commitLocalDrop();
        endReordering();
        setStartObject(nullptr);
        cancelSteps();
    } else {
        QXReorderDragOverlay::shared().tearDown();
    }
    // No release event leads here, only a step that found the button up or the overlay's callback,
    // so the drag's own state is closed by hand.
    setDragging(false);
    setFinished(true);
}

void QXListReorderDragger::endReordering()
{
    if (m_scrollObservation)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_scrollObservation);
    m_scrollObservation.reset();
    m_observedClip.reset();
    session().endLocalDrag();
    // Cleared before the overlay is torn down, so a finishAtPointer() arriving from here on finds
    // no reorder and commits nothing.
    m_isReordering = false;
    m_movingObjects.clear();
    m_sourceListView.reset();
    QXReorderDragOverlay::shared().tearDown();
}

void QXListReorderDragger::dragEnded(const Event* event)
{
    QXReorderDragOverlay::shared().dropLiftGhost();
    if (m_isReordering) {
        clearPendingClickTarget();
        // A null event ends the reorder without committing it.
        if (event) {
            (void)session().updateLocalDrag(pointerPosition());
            session().commitLocalDrop();
        }
        endReordering();
        setStartObject(nullptr);
        cancelSteps();
        return;
    }
    if (event && !dragging()) {
        const bool clicked = performPendingClick(event);
        // After a click the base gets a null event, so the same release does not also collapse the
        // selection.
        TNQXListDragger::dragEnded(clicked ? nullptr : event);
        return;
    }
    clearPendingClickTarget();
    TNQXListDragger::dragEnded(event);
}

bool QXListReorderDragger::performPendingClick(const Event* event)
{
    auto button = m_pendingClickTarget.lock();
    if (!button)
        return false;
    if (event && button->isEnabled() && !button->vlHelper().locked()) {
        // Read before clearPendingClickTarget(), which resets the pressed state.
        const bool wasPressed = button->vlHelper().pressed();
        clearPendingClickTarget();
        // The pointer had left the handle by the release, so there is no click, and false lets the
        // release count as an ordinary one for the row.
        if (!wasPressed)
            return false;
        // The local shared_ptr keeps the button alive through its own action, the member having
        // been cleared.
        button->performClick(button);
        return true;
    }
    clearPendingClickTarget();
    return false;
}

bool QXListReorderDragger::dragCancelled()
{
    clearPendingClickTarget();
    QXReorderDragOverlay::shared().dropLiftGhost();
    if (!m_isReordering)
        return TNQXListDragger::dragCancelled();
    // Ends the session's drag without a commit, so the order stays as it was.
    endReordering();
    setStartObject(nullptr);
    cancelSteps();
    return true;
}

void QXListReorderDragger::schedule(double seconds)
{
    // The request's block holds the dragger weakly and does nothing once it is gone.
    std::weak_ptr<QXListReorderDragger> weak = sharedDragger();
    platform::appkit::DelayedPerform::perform(std::shared_ptr<const QXListDragger>(shared_from_this()), kStepSelector,
        seconds, [weak] {
            if (auto dragger = weak.lock())
                dragger->reorderDragAndScroll();
        });
}

void QXListReorderDragger::cancelSteps()
{
    // The pointer is cast to the base type so that it matches the target schedule() registered.
    platform::appkit::DelayedPerform::cancelPrevious(static_cast<const QXListDragger*>(this), kStepSelector);
}

// --- QXListReorderRowView.

std::shared_ptr<View> QXListReorderRowView::hitTest(CGPoint point)
{
    auto hit = QXListAccessibilityRowView::hitTest(point);
    if (!hit)
        return nullptr;
    // Plain content answers with the row itself, so the press reaches its dragger; dragStarted()
    // then looks for a handle beneath the point on its own.
    return hitViewIsInControl(hit, *this, true) ? hit : shared_from_this();
}

void QXListReorderRowView::viewDidMoveToWindow()
{
    QXListAccessibilityRowView::viewDidMoveToWindow();
    // This is also called when the row leaves its window; there is then no window to install on.
    if (window())
        QXReorderRowHoldRecognizer::installOn(*this);
}

void QXRegisterReorderClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Runs before the lookups below, which bind a maker only where QXClass() finds the name
        // and otherwise do nothing.
        QXRegisterListDragger();
        QXRegisterInfoClass("QXListReorderRowView", [] { return std::make_shared<QXListReorderRowView>(); });
        if (auto cls = QXClass("TNQXListDragger"))
            cls->setMaker([] { return std::make_shared<TNQXListDragger>(); });
        if (auto cls = QXClass("QXListReorderDragger"))
            cls->setMaker([] { return std::make_shared<QXListReorderDragger>(); });
    });
}
