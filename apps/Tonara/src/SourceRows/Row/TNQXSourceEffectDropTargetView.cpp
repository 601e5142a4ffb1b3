// TNQXSourceEffectDropTargetView: copy or move, the effects of a drag, tracking, the pulse and the hover's expansion.
#include "TNQXSourceEffectDropTargetView.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/Array.h"

#include "AlignmentHaptic.h"
#include "QXElement.h"
#include "QXListDropImport.h"
#include "SourceList.h"
#include "SourceRowFaces.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource.h"
#include "TNQXSourceDropDestination.h"

using platform::appkit::DraggingInfo;
using platform::appkit::DragOperation;
using platform::appkit::kDragOperationCopy;
using platform::appkit::kDragOperationMove;
using platform::appkit::kDragOperationNone;

namespace {

// Takes effect drags over a source row by two routes: the dragging methods, which get a
// DraggingInfo, and the local-drop methods, which read the application's own list session. Both
// gather the effects, ask the bound source whether it takes them, and then begin or end tracking.
// Tracking owns the pulse timer, the pending expansion and the targeted flag, and endDropTracking
// clears them together. A drop finishes through finishDrop, which ends tracking before it tells
// the source of a taken drop. vlSetInfo has to run first, as it joins the session and stores the
// action, binding and types.
bool optionHeld()
{
    return (platform::appkit::Event::modifierFlagsNow() & platform::appkit::kEventModifierFlagOption) != 0;
}

// Copying for a drag from outside the application's lists: whenever its source allows it.
bool outsideDragCopies(DragOperation sourceMask)
{
    // The mask is a set of bits: one that allows both copy and move gives a copy, and only one
    // without the copy bit gives a move.
    return (sourceMask & kDragOperationCopy) != 0;
}

} // namespace

TNQXSourceEffectDropTargetView::~TNQXSourceEffectDropTargetView()
{
    // The work item and the timer hold the view weakly, so a late firing would find nothing to act
    // on. Stopping them here keeps them from lingering in the queue and the run loop.
    if (m_expandWorkItem)
        m_expandWorkItem->cancel();
    if (m_blinkTimer)
        m_blinkTimer->invalidate();
    // The session tells a destination that goes while targeted that its drag ended; it only clears state here.
    QXListDropSession::shared().removeLocalDropDestination(this);
}

// Needs a living shared owner, so it cannot be used from the constructor or the destructor.
// setDropTargeted, which may run while the view is going, locks a weak reference instead.
std::shared_ptr<TNQXSourceEffectDropTargetView> TNQXSourceEffectDropTargetView::self()
{
    return std::static_pointer_cast<TNQXSourceEffectDropTargetView>(shared_from_this());
}

platform::Result<void> TNQXSourceEffectDropTargetView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // Kept and returned at the end, so this view's own set-up is done even when the base reports a
    // failure.
    auto base = QXDrawView::vlSetInfo(info);
    QXListDropSession::shared().addLocalDropDestination(self());
    const auto objectOf = [&](const char* key) { return info ? info->objectForKey(key) : nullptr; };
    const auto* action = objectOf(kQXDropDestinationActionKey);
    // A missing key resets the field to null, so nothing from an earlier info stays behind when
    // the view is given a new one.
    m_dropAction = action ? action->objectAs<TNQXSourceDropDestinationAction>() : nullptr;
    const auto* binding = objectOf(kQXDropDestinationTargetedBindingKey);
    m_targetedBinding = binding ? binding->objectAs<TNQXSourceDropDestinationBinding>() : nullptr;
    m_types.clear();
    // The default below applies only when no array is given. An array that is empty or holds no
    // strings leaves the view with no types.
    if (const auto* types = objectOf(kQXDropDestinationTypeIdentifiersKey); types && types->array()) {
        for (const auto& type : *types->array())
            if (const std::string* identifier = type.string())
                m_types.push_back(*identifier);
    } else {
        m_types = {kEffectContentType};
    }
    registerForDraggedTypes(m_types);
    return base;
}

// Looked up on each call and not cached, because the element's model can change. It is null
// without an element or when the model is not a source, and then drags are refused. The cast is
// there because the helper lookup takes a non-const view.
std::shared_ptr<TNModelSource> TNQXSourceEffectDropTargetView::boundSource() const
{
    QXElement* element = vlHelperMaybe(const_cast<TNQXSourceEffectDropTargetView&>(*this));
    return element ? std::dynamic_pointer_cast<TNModelSource>(element->model()) : nullptr;
}

// The session is asked first, so during a list drag the sender's mask plays no part. With neither
// a list drag nor a sender, the answer is a copy.
bool TNQXSourceEffectDropTargetView::dropCopies(const DraggingInfo* sender)
{
    if (QXListDropSession::shared().hasLocalSourceList())
        return optionHeld();
    return sender ? outsideDragCopies(sender->draggingSourceOperationMask) : true;
}

// The stored drag is set only while performDragOperation runs an action. At other times this
// answers from Option during a list drag, and otherwise says copy.
bool TNQXSourceEffectDropTargetView::dropCopies() const
{
    return dropCopies(m_deliveredDrag);
}

// Moving objects that are not effects are left out, so the result can be shorter than the
// session's list, or empty when something else is being dragged.
TNEffectList TNQXSourceEffectDropTargetView::localMovingEffects()
{
    TNEffectList effects;
    for (const auto& object : QXListDropSession::shared().movingObjects())
        if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(object))
            effects.push_back(std::move(effect));
    return effects;
}

TNEffectList TNQXSourceEffectDropTargetView::effectsFromPasteboard(const platform::appkit::Pasteboard& pasteboard)
{
    TNEffectList effects;
    for (const platform::appkit::PasteboardItem& item : pasteboard.items()) {
        std::optional<platform::foundation::Data> data = item.dataForType(kEffectContentType);
        if (!data)
            continue;
        // Data from another program: what does not decode as an effect is left out, the rest still lands.
        if (auto decoded = TNEffectModel::decodeForDrop(*data); decoded.ok() && decoded.value())
            effects.push_back(decoded.value());
    }
    return effects;
}

// A list drag yields the very objects being moved, whereas pasteboard data is decoded anew on each
// call. The effects tested during a hover are therefore not the instances that the drop finally
// hands over.
TNEffectList TNQXSourceEffectDropTargetView::effectsFromDrag(const DraggingInfo& sender) const
{
    if (QXListDropSession::shared().hasLocalSourceList())
        return localMovingEffects();
    return sender.draggingPasteboard ? effectsFromPasteboard(*sender.draggingPasteboard) : TNEffectList{};
}

bool TNQXSourceEffectDropTargetView::canAcceptEffects(const TNEffectList& effects, bool copying) const
{
    std::shared_ptr<TNModelSource> source = boundSource();
    return source && canAcceptEffectDrop(*source, effects, copying);
}

// Enter and update both come here, so the drag is judged again each time. Pressing Option during a
// list drag changes the operation returned, and a source that no longer accepts ends the tracking.
DragOperation TNQXSourceEffectDropTargetView::dragUpdate(const DraggingInfo& sender)
{
    const bool copying = dropCopies(&sender);
    if (!canAcceptEffects(effectsFromDrag(sender), copying)) {
        endDropTracking();
        return kDragOperationNone;
    }
    beginTracking();
    return copying ? kDragOperationCopy : kDragOperationMove;
}

DragOperation TNQXSourceEffectDropTargetView::draggingEntered(const DraggingInfo& sender)
{
    return dragUpdate(sender);
}

DragOperation TNQXSourceEffectDropTargetView::draggingUpdated(const DraggingInfo& sender)
{
    return dragUpdate(sender);
}

void TNQXSourceEffectDropTargetView::draggingExited(const DraggingInfo*)
{
    endDropTracking();
}

// Asks afresh instead of relying on the last update, since the modifier keys or the source may
// have changed since then. It leaves the tracking state alone.
bool TNQXSourceEffectDropTargetView::prepareForDragOperation(const DraggingInfo& sender)
{
    return canAcceptEffects(effectsFromDrag(sender), dropCopies(&sender));
}

bool TNQXSourceEffectDropTargetView::localDropUpdated(const std::vector<std::string>& offeredTypes)
{
    const bool offersEffects = std::find(offeredTypes.begin(), offeredTypes.end(), kEffectContentType) != offeredTypes.end();
    const TNEffectList effects = localMovingEffects();
    // The offered type and the moving objects are checked separately: the type may be offered
    // while none of the objects is an effect, and that drag is refused without asking the source.
    if (!offersEffects || effects.empty() || !canAcceptEffects(effects, optionHeld())) {
        endDropTracking();
        return false;
    }
    beginTracking();
    return true;
}

void TNQXSourceEffectDropTargetView::beginTracking()
{
    // Runs on every accepted update, so this guard limits the haptic, the pulse's start and the
    // targeted flag to once per hover. The expansion is asked for each time and has its own guard.
    if (!m_trackingDrop) {
        m_trackingDrop = true;
        performAlignmentHaptic();
        startBlink();
        setDropTargeted(true);
    }
    scheduleExpandOnHover();
    setNeedsDisplay(true);
}

bool TNQXSourceEffectDropTargetView::finishDrop(bool taken)
{
    // Comes before the result is looked at, so a refused drop clears the wash, the timer and the
    // targeted flag too.
    endDropTracking();
    if (!taken)
        return false;
    if (std::shared_ptr<TNModelSource> source = boundSource())
        source->modelChanged();
    return true;
}

bool TNQXSourceEffectDropTargetView::performDragOperation(const DraggingInfo& sender)
{
    if (m_dropAction) {
        // Lets the action ask dropCopies() about this very drag. The pointer is borrowed for the
        // length of the call, and the previous one is put back so that a nested delivery does not
        // lose its outer drag.
        const DraggingInfo* outer = std::exchange(m_deliveredDrag, &sender);
        const bool taken = m_dropAction->performOn(self(),
            sender.draggingPasteboard ? QXListDropImport::itemProviders(*sender.draggingPasteboard)
                                      : TNQXSourceDropDestinationAction::Providers{});
        m_deliveredDrag = outer;
        return finishDrop(taken);
    }
    std::shared_ptr<TNModelSource> source = boundSource();
    // Without a source, the test stops before any pasteboard data is decoded.
    const bool taken = source && acceptEffectDrop(*source, effectsFromDrag(sender), dropCopies(&sender));
    return finishDrop(taken);
}

void TNQXSourceEffectDropTargetView::performLocalDrop()
{
    const TNEffectList effects = localMovingEffects();
    const bool copying = optionHeld();
    if (m_dropAction) {
        // A list drag has no pasteboard at this point, so the action gets no providers. It can
        // read localMovingEffects() and dropCopies() instead, which answer from the session and
        // the Option key.
        finishDrop(m_dropAction->performOn(self(), {}));
        return;
    }
    std::shared_ptr<TNModelSource> source = boundSource();
    finishDrop(source && acceptEffectDrop(*source, effects, copying));
}

// Also runs when nothing is tracked, for instance on each refused update, so every step must
// tolerate being done already.
void TNQXSourceEffectDropTargetView::endDropTracking()
{
    if (m_expandWorkItem) {
        m_expandWorkItem->cancel();
        m_expandWorkItem.reset();
    }
    m_trackingDrop = false;
    if (m_blinkTimer) {
        m_blinkTimer->invalidate();
        m_blinkTimer.reset();
    }
    m_blinkAmount = 0;
    setDropTargeted(false);
    setNeedsDisplay(true);
}

void TNQXSourceEffectDropTargetView::setDropTargeted(bool flag)
{
    std::shared_ptr<TNModelSource> source = boundSource();
    if (!source)
        return;
    bool changed = false;
    if (m_targetedBinding) {
        // A view that is going has no owner to act for; its row is told through the face as usual.
        std::shared_ptr<platform::appkit::View> me = weak_from_this().lock();
        changed = me && m_targetedBinding->set(flag, me);
    } else if (const std::shared_ptr<TNQXSourceRowFace>& face = source->rowFace(); face && face->effectDropActive != flag) {
        face->effectDropActive = flag;
        changed = true;
    }
    // Refused updates call this with false over and over; without the check, each would announce a
    // model change that never happened.
    if (changed)
        source->modelChanged();
}

void TNQXSourceEffectDropTargetView::startBlink()
{
    using namespace platform::dispatch;
    if (m_blinkTimer)
        m_blinkTimer->invalidate();
    m_blinkAmount = 0;
    // The pulse's phase comes from the time elapsed since this point, not from a count of ticks,
    // so late or skipped ticks do not slow it down.
    const TimePoint start = MonotonicClock::now();
    // 60 ticks a second make an interval of about 16.7 ms.
    const auto interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / kPulseTicksPerSecond));
    // The view owns the timer and the timer owns the closure, so a strong capture would form a
    // cycle and keep the view alive.
    std::weak_ptr<TNQXSourceEffectDropTargetView> weak = self();
    m_blinkTimer = RunLoopTimer::create(start + interval, interval, [weak, start](RunLoopTimer&) {
        auto view = weak.lock();
        // Keeps a tick that arrives after tracking has ended from overwriting the zero strength
        // set by endDropTracking.
        if (!view || !view->m_trackingDrop)
            return;
        // The strength computed from this is 0 at 0 s, 0.5 at 0.25 s, 1 at 0.5 s, and 0 again at 1
        // s.
        const double seconds = std::chrono::duration<double>(MonotonicClock::now() - start).count();
        // One pulse a second, from nothing to full strength and back.
        view->m_blinkAmount = (1 - std::cos(2 * std::numbers::pi * seconds)) * 0.5;
        view->setNeedsDisplay(true);
    });
    RunLoop::main().addTimer(m_blinkTimer, RunLoop::kCommonModes);
}

bool TNQXSourceEffectDropTargetView::expansionPending() const
{
    return m_expandWorkItem && !m_expandWorkItem->isCancelled();
}

void TNQXSourceEffectDropTargetView::scheduleExpandOnHover()
{
    std::shared_ptr<TNModelSource> source = boundSource();
    // The pending check keeps the first deadline. Updates keep arriving during a hover, and
    // rescheduling on each would put off the opening for as long as they came.
    if (!source || source->isExpanded() || source->expandedWhileDragging || expansionPending())
        return;
    std::weak_ptr<TNQXSourceEffectDropTargetView> weak = self();
    m_expandWorkItem = platform::dispatch::WorkItem::create([weak] {
        // The drag may have left during the delay, so tracking is checked again when the item
        // runs.
        if (auto view = weak.lock(); view && view->m_trackingDrop)
            view->expandForDrop();
    });
    platform::dispatch::Queue::main()->after(
        std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(kExpandAfterSeconds)),
        m_expandWorkItem);
}

void TNQXSourceEffectDropTargetView::expandForDrop()
{
    std::shared_ptr<TNModelSource> target = boundSource();
    // Cleared before the source is checked, so that a later hover can schedule again even if this
    // run finds no source.
    m_expandWorkItem.reset();
    if (!target)
        return;
    // Only one row stays open for a drag at a time; rows the person opened stay open.
    if (auto list = std::dynamic_pointer_cast<SourceList>(target->superModel()))
        for (const std::shared_ptr<TNModelSource>& other : list->sources())
            if (other != target && other->expandedWhileDragging) {
                // Each setter tells of a real change only.
                other->setIsExpanded(false);
                // Without clearing this, scheduleExpandOnHover would keep skipping that row, and
                // hovering over it again would not open it.
                other->expandedWhileDragging = false;
            }
    // Marks the row as opened by the drag, which is what allows the next row's expandForDrop to
    // close it.
    target->expandedWhileDragging = true;
    target->setIsExpanded(true);
    target->modelChanged();
}

// For bounds of 200 × 40, strength 0 insets by 2 and gives 196 × 36; strength 1 insets by 1.5 and
// gives 197 × 37. The wash thus swells slightly as it brightens.
CGRect TNQXSourceEffectDropTargetView::washRect(CGRect bounds, double blinkAmount)
{
    const double inset = 2 - 0.5 * blinkAmount;
    return CGRectInset(bounds, inset, inset);
}

std::shared_ptr<platform::appkit::View> TNQXSourceEffectDropTargetView::hitTest(CGPoint point)
{
    // While tracking, the view answers for whatever point it is asked about, so no subview is
    // returned in its place.
    if (m_trackingDrop)
        return shared_from_this();
    return QXDrawView::hitTest(point);
}

bool TNQXSourceEffectDropTargetView::wantsUpdateLayer() const
{
    // The wash is drawn, not a layer property: drawRect must run while tracking.
    return !m_trackingDrop && QXDrawView::wantsUpdateLayer();
}

void TNQXSourceEffectDropTargetView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    // The base draws first, so that the wash lies over its content.
    QXDrawView::drawRect(context, dirty);
    if (!m_trackingDrop)
        return;
    platform::graphics::Color wash = platform::appkit::SystemAccent::effectiveAccentColor();
    // The pulse scales the alpha: half strength gives 0.22 × 0.5 = 0.11, and strength 0 leaves the
    // wash invisible.
    wash.alpha = kWashAlpha * m_blinkAmount;
    // Saving and restoring keeps the wash's fill colour from carrying over into later drawing.
    context.save();
    context.setFillColor(wash);
    context.beginPath();
    context.addRect(washRect(bounds(), m_blinkAmount));
    context.fillPath();
    context.restore();
}
