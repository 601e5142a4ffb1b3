// QXListDropSession: local drags and their evaluation, drags from outside, the commit to the owner model, and the
// target's line, cursor, haptic and notice.
#include "QXListDropSession.h"

#include <cstdio>

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/ContentType.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"

#include "AlignmentHaptic.h"
#include "QXElement.h"
#include "QXListDropImport.h"
#include "QXListDropRegistration.h"
#include "QXListReorder.h"
#include "QXModelBase.h"
#include "QXReorderInsertionIndicator.h"
#include "QXView.h"
#include "TNQXListView.h"

namespace ContentType = platform::appkit::ContentType;
using platform::appkit::Cursor;
using platform::appkit::DraggingInfo;
using platform::appkit::DragOperation;
using platform::appkit::Event;
using platform::appkit::View;
using platform::appkit::kDragOperationCopy;
using platform::appkit::kDragOperationMove;
using platform::appkit::kDragOperationNone;

namespace {

// Runs drags over list views, both of the app's own rows and from outside, and commits drops to
// the target list's owner model. A local drag goes through beginLocalDrag, repeated
// updateLocalDrag calls, commitLocalDrop and endLocalDrag; an outside one arrives through
// draggingUpdated and performDrop. Both keep their place in m_currentTarget, so a drop lands where
// the last evaluation pointed. While m_localSourceList is set, the outside entry points turn to
// the local path. A local destination view can take the rows instead of a list;
// m_currentDestination then stands in for the target.
bool optionHeld()
{
    return (Event::modifierFlagsNow() & platform::appkit::kEventModifierFlagOption) != 0;
}

// The screen point in the list's coordinates: through its window, or as if window coordinates without one.
CGPoint pointInList(const TNQXListView& list, CGPoint screenPoint)
{
    // A null view stands for window coordinates, so the point goes from screen to window to list.
    if (auto window = list.window())
        return list.convertPointFromView(window->convertPointFromScreen(screenPoint), nullptr);
    return list.convertPointFromView(screenPoint, nullptr);
}

std::string describe(const std::shared_ptr<QXModelBase>& model)
{
    if (!model)
        return "nil";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(model.get()));
    return "<" + model->className() + ": " + address + ">";
}

// The notice carries the newly targeted list, or null when the target was cleared.
void postTargetChanged(const std::shared_ptr<TNQXListView>& list)
{
    platform::observation::NotificationCenter::defaultCenter().post(kQXListDropTargetChangedNotification, list);
}

} // namespace

QXListDropSession& QXListDropSession::shared()
{
    // Never released: queued blocks and the flags monitor may still look for it at exit.
    static auto* session = new QXListDropSession;
    return *session;
}

QXListDropSession::QXListDropSession()
    : m_insertionIndicator(std::make_shared<QXReorderInsertionIndicator>())
{
    // This runs on the first call of shared(), so the session is not the current QXLocalListDrag
    // before then.
    QXLocalListDrag::setCurrent(this);
}

// --- Local drags.

void QXListDropSession::beginLocalDrag(const std::shared_ptr<TNQXListView>& list, Models objects, std::shared_ptr<QXModelBase> owner)
{
    m_localSourceList = list;
    m_localMovingObjects = std::move(objects);
    m_localSourceOwner = std::move(owner);
    auto registration = list ? QXListDropRegistration::registration(*list) : nullptr;
    // The rows are offered under the source list's own content types. Without a registration the
    // offer is empty, and a list that names types then refuses them.
    m_localOfferedTypes = registration ? registration->contentTypes() : std::vector<std::string>{};
    // A target left over from an earlier drag is forgotten without a notice: the dragger evaluates at once.
    m_currentTarget.reset();
    // A new number makes a not-allowed cursor queued by an earlier evaluation out of date.
    ++m_cursorEvaluationID;
    installFlagsMonitor();
}

// Evaluates one pointer position: first a destination view, then the list under the point, then
// whether that list offers the wanted operation, and last whether the drop would change anything.
// A target comes back just where a list drop would land, so nullopt can also mean that a
// destination view has taken the drag.
std::optional<QXListDropTarget> QXListDropSession::updateLocalDrag(CGPoint screenPoint)
{
    // Paths that accept the drag copy this number to m_acceptedCursorEvaluationID, and
    // deferNotAllowedCursor compares the two.
    ++m_cursorEvaluationID;
    const bool copying = optionHeld();
    m_localIntent = copying ? QXListDropIntent::copy : QXListDropIntent::move;
    const DragOperation wanted = copying ? kDragOperationCopy : kDragOperationMove;
    const Cursor acceptedCursor = copying ? Cursor::dragCopyCursor() : Cursor::arrowCursor();

    if (auto view = localDropDestination(screenPoint)) {
        auto* destination = dynamic_cast<QXLocalDropDestination*>(view.get());
        // The destination is asked only when no list inside it takes the drag.
        if (destination && !listInsideWins(*view, screenPoint, m_localIntent, m_localOfferedTypes)
            && destination->localDropUpdated(m_localOfferedTypes)) {
            // The list's line goes before the destination is noted, so a target and a destination
            // are not set together.
            if (m_currentTarget)
                clearTarget();
            // Compared by address, so repeated updates over one view do not end and restart its
            // targeting. Moving to another view ends the old one first.
            if (m_currentDestination.identity != view.get()) {
                endDestinationTargeting();
                m_currentDestination = {view, view.get(), destination};
            }
            m_acceptedCursorEvaluationID = m_cursorEvaluationID;
            acceptedCursor.set();
            return std::nullopt;
        }
    }
    // Also reached when the destination declined or a list inside it won; one that was current
    // until now is told that targeting ended.
    endDestinationTargeting();

    auto list = QXListDropTarget::targetList(m_localOfferedTypes, m_localSourceList.get(), screenPoint);
    if (!list) {
        clearTarget();
        deferNotAllowedCursor();
        return std::nullopt;
    }
    const CGFloat y = pointInList(*list, screenPoint).y;
    const long gap = QXListDropTarget::gapIndexIn(*list, y);
    const CGFloat marker = QXListDropTarget::markerYIn(*list, gap);

    auto registration = QXListDropRegistration::registration(*list);
    const DragOperation offered = registration && registration->accepts(m_localOfferedTypes, m_localSourceList.get())
        ? registration->offeredOperations(m_localSourceList.get())
        : kDragOperationNone;
    // Nothing is substituted here, unlike for outside drags. With Option held the wanted operation
    // is Copy; a list that does not allow copying offers Move alone, the intersection is 0, and
    // the drop is refused rather than turned into a move.
    if (!(offered & wanted)) {
        clearTarget();
        deferNotAllowedCursor();
        return std::nullopt;
    }

    if (list == m_localSourceList && list->items() && !m_localMovingObjects.empty()) {
        const TNQXListView::Items& items = *list->items();
        // A dry run of the move: dropping B of A, B, C right beside itself gives A, B, C again,
        // which counts as unchanged.
        const TNQXListView::Items reordered = reorderedMovingObjects(items, m_localMovingObjects, gap);
        // The sizes are compared first so that the loop cannot index past the end of reordered.
        bool unchanged = reordered.size() == items.size();
        for (size_t i = 0; unchanged && i < items.size(); ++i)
            unchanged = reordered[i] == items[i];
        if (unchanged) {
            // Only a copy lands anywhere from the rows' own place.
            m_acceptedCursorEvaluationID = m_cursorEvaluationID;
            if (copying) {
                showTarget(list, gap, marker);
                Cursor::dragCopyCursor().set();
                return QXListDropTarget{list, gap, marker};
            }
            // Moving rows onto their own place does nothing but is no refusal: the line goes, the
            // arrow stays, and since this evaluation counts as accepted, no not-allowed cursor
            // follows.
            clearTarget();
            Cursor::arrowCursor().set();
            return std::nullopt;
        }
    }
    showTarget(list, gap, marker);
    m_acceptedCursorEvaluationID = m_cursorEvaluationID;
    acceptedCursor.set();
    return QXListDropTarget{list, gap, marker};
}

void QXListDropSession::commitLocalDrop()
{
    // A current destination takes the drop even when its view has died; then nothing is performed,
    // and no list receives the rows instead.
    if (m_currentDestination.identity) {
        if (m_currentDestination.view.lock())
            m_currentDestination.destination->performLocalDrop();
        // Cleared directly rather than through endDestinationTargeting, so a destination that
        // performed the drop is not also sent localDropEnded when the drag ends.
        m_currentDestination = {};
        return;
    }
    if (!m_currentTarget || !m_localSourceOwner || m_localMovingObjects.empty())
        return;
    // A copy, because the commit runs model code that may lead back here and reset the member. It
    // also keeps the list alive meanwhile.
    const QXListDropTarget target = *m_currentTarget;
    if (m_localIntent == QXListDropIntent::move) {
        commit(m_localMovingObjects, m_localSourceOwner, false, *target.listView, target.gapIndex, true);
        return;
    }
    // An object that is no QXListDropCopyingModel, or that returns no copy, adds nothing, and the
    // counts reveal it. With three rows and one of them not copyable, 2 differs from 3 and the
    // commit is skipped.
    Models copies;
    for (const auto& object : m_localMovingObjects) {
        if (const auto* copying = dynamic_cast<const QXListDropCopyingModel*>(object.get())) {
            if (auto copy = copying->qxCopyForDrop())
                copies.push_back(std::move(copy));
        }
    }
    // One object that cannot be copied spoils the drop: nothing lands rather than part of it.
    if (copies.size() == m_localMovingObjects.size())
        commit(copies, nullptr, true, *target.listView, target.gapIndex, true);
}

void QXListDropSession::endLocalDrag()
{
    endDestinationTargeting();
    // The source list is let go before clearTarget posts its notice, so observers already find no
    // local drag running.
    m_localSourceList.reset();
    m_localMovingObjects.clear();
    m_localSourceOwner.reset();
    m_localOfferedTypes.clear();
    m_localIntent = QXListDropIntent::move;
    removeFlagsMonitor();
    clearTarget();
    Cursor::arrowCursor().set();
}

void QXListDropSession::endDestinationTargeting()
{
    if (!m_currentDestination.identity)
        return;
    // Taken out before the call, so a destination that calls back into the session finds none
    // current and is not ended twice.
    const Destination ending = m_currentDestination;
    m_currentDestination = {};
    // The destination pointer is raw and points into the view, so it may be used here only if the
    // view can still be locked.
    if (ending.view.lock())
        ending.destination->localDropEnded();
}

// --- Drags from outside.

DragOperation QXListDropSession::draggingUpdated(const DraggingInfo& sender, TNQXListView& list, const QXListDropRegistration& registration)
{
    if (m_localSourceList) {
        // Our own rows' drag passes over us as well: its dragger's evaluation answers.
        const bool copying = optionHeld();
        const bool targeted = updateLocalDrag(Event::mouseLocation()).has_value();
        // No target gives None, which includes the case of a local destination view having taken
        // the rows.
        return targeted ? (copying ? kDragOperationCopy : kDragOperationMove) : kDragOperationNone;
    }
    const std::vector<std::string> offered = offeredTypes(sender);
    DragOperation operations = registration.accepts(offered, nullptr) ? registration.offeredOperations(nullptr) : kDragOperationNone;
    // The source's mask can only take operations away from what the list offers.
    operations &= sender.draggingSourceOperationMask;
    // The wanted operation wins if it is left, then Copy, then Move. For example, a list with an
    // importer offers Copy to an outside drag; with no modifier and a source allowing both, the
    // intent is move, Copy & Move is 0, and the answer falls back to Copy.
    const DragOperation wanted = externalIntent(sender) == QXListDropIntent::move ? kDragOperationMove : kDragOperationCopy;
    DragOperation answer = kDragOperationNone;
    if (operations & wanted)
        answer = wanted;
    else if (operations & kDragOperationCopy)
        answer = kDragOperationCopy;
    else if (operations == kDragOperationMove)
        answer = kDragOperationMove;
    if (answer == kDragOperationNone) {
        clearTarget();
        return kDragOperationNone;
    }

    CGPoint screenPoint = Event::mouseLocation();
    // draggingLocation is in window coordinates and belongs to this message, so it replaces the
    // mouse's present place when there is a window. The rectangle of zero size serves as a point.
    if (auto window = list.window())
        screenPoint = window->convertRectToScreen(CGRectMake(sender.draggingLocation.x, sender.draggingLocation.y, 0, 0)).origin;
    std::shared_ptr<TNQXListView> target;
    // The list that heard the message comes first while the point is in its shown part; otherwise
    // the search may settle on another list.
    if (QXListDropTarget::listShowsScreenPoint(list, screenPoint) && registration.accepts(offered, nullptr))
        target = std::static_pointer_cast<TNQXListView>(list.shared_from_this());
    else
        target = QXListDropTarget::targetList(offered, nullptr, screenPoint);
    if (!target) {
        clearTarget();
        return kDragOperationNone;
    }
    const long gap = QXListDropTarget::gapIndexIn(*target, pointInList(*target, screenPoint).y);
    showTarget(target, gap, QXListDropTarget::markerYIn(*target, gap));
    return answer;
}

bool QXListDropSession::performDrop(const DraggingInfo& sender, TNQXListView& list, const QXListDropRegistration& registration)
{
    // Rows of our own are committed as the objects they are, without the pasteboard or an
    // importer.
    if (m_localSourceList) {
        commitLocalDrop();
        return m_currentTarget.has_value();
    }
    // The target has to be this very list, because its gap index counts that list's rows. The
    // importer is checked here too, since calling an empty function would throw.
    if (!m_currentTarget || m_currentTarget->listView.get() != &list || !registration.importItems() || !sender.draggingPasteboard) {
        clearTarget();
        return false;
    }
    const auto providers = QXListDropImport::itemProviders(*sender.draggingPasteboard);
    // These providers were just made with payloads, so an importer reading them through
    // QXListDropImport gets their data without waiting.
    const Models objects = registration.importItems()(providers);
    platform::foundation::systemLog("DBGDROP providers=" + std::to_string(providers.size()) + " objects="
        + std::to_string(objects.size()) + " local=" + (m_localSourceList ? "1" : "0"));
    if (objects.empty()) {
        clearTarget();
        return false;
    }
    const long gap = m_currentTarget->gapIndex;
    // Imported objects come from no owner in the app, hence the null source and the insert instead
    // of a move.
    commit(objects, nullptr, true, list, gap, true);
    clearTarget();
    return true;
}

std::vector<std::string> QXListDropSession::offeredTypes(const DraggingInfo& sender)
{
    std::vector<std::string> types;
    if (!sender.draggingPasteboard)
        return types;
    for (const std::string& type : sender.draggingPasteboard->types()) {
        // Identifiers without a declared type are dropped and cannot match a list. No pasteboard
        // gives an empty offer, which accepts() refuses for an outside drag.
        if (auto declared = ContentType::declaredType(type))
            types.push_back(std::move(*declared));
    }
    return types;
}

// Option goes before Command, and both go before the source's mask. Without a modifier, a mask of
// Copy alone means copy, while Copy with Move, Move alone and 0 mean move.
QXListDropIntent QXListDropSession::externalIntent(const DraggingInfo& sender)
{
    const auto flags = Event::modifierFlagsNow();
    if (flags & platform::appkit::kEventModifierFlagOption)
        return QXListDropIntent::copy;
    if (flags & platform::appkit::kEventModifierFlagCommand)
        return QXListDropIntent::move;
    const DragOperation mask = sender.draggingSourceOperationMask;
    if ((mask & kDragOperationCopy) && !(mask & kDragOperationMove))
        return QXListDropIntent::copy;
    return QXListDropIntent::move;
}

// --- Shared.

void QXListDropSession::commit(const Models& objects, const std::shared_ptr<QXModelBase>& from, bool insert,
    TNQXListView& list, long index, bool marksLanding)
{
    // Both lists show the change through their items: no row should glide meanwhile.
    QXElement* sourceHelper = m_localSourceList ? &m_localSourceList->vlHelper() : nullptr;
    QXElement& listHelper = list.vlHelper();
    // Both old values are read before either is changed. When a list reorders its own rows the two
    // helpers are one object, and reading the second value after setting the first would save true
    // and leave animation off for good.
    const bool sourceWas = sourceHelper ? sourceHelper->animDisabled() : false;
    const bool listWas = listHelper.animDisabled();
    if (sourceHelper)
        sourceHelper->setAnimDisabled(true);
    listHelper.setAnimDisabled(true);

    auto registration = QXListDropRegistration::registration(list);
    const std::optional<std::string> context = registration ? registration->context() : std::nullopt;
    const std::shared_ptr<QXModelBase> owner = listHelper.baseModel();
    platform::foundation::systemLog("DBGDROP commit owner=" + describe(owner) + " context=" + context.value_or("nil"));
    // A null owner, or one that is no QXListDropOwner, gets nothing inserted or moved, but the
    // animation flags are still put back below.
    if (auto* dropOwner = dynamic_cast<QXListDropOwner*>(owner.get())) {
        // Told before the owner changes anything, so the list already knows the landing objects
        // when the change reaches it.
        if (marksLanding)
            list.markLanding(objects);
        // The index goes on as the target's gap gave it; no correction is made here for moving
        // rows that leave from above it.
        if (insert)
            dropOwner->qxInsertForDrop(objects, index, context);
        else
            dropOwner->qxMoveForDrop(objects, from, index, context);
    }

    // Put back to the earlier value rather than to false, so animation that was already disabled
    // stays so.
    if (sourceHelper)
        sourceHelper->setAnimDisabled(sourceWas);
    listHelper.setAnimDisabled(listWas);
}

void QXListDropSession::showTarget(const std::shared_ptr<TNQXListView>& list, long gapIndex, CGFloat markerY)
{
    const bool sameList = m_currentTarget && m_currentTarget->listView == list;
    const bool sameSpot = sameList && m_currentTarget->gapIndex == gapIndex;
    // Compared with the old target before it is overwritten. Moving from gap 2 to gap 3 of one
    // list gives a haptic but no notice; moving to another list gives both.
    if (!sameSpot)
        performAlignmentHaptic();
    // Stored before the notice goes out, so an observer asking the session sees the new target.
    m_currentTarget = QXListDropTarget{list, gapIndex, markerY};
    m_insertionIndicator->show(*list, markerY);
    if (!sameList)
        postTargetChanged(list);
}

void QXListDropSession::clearTarget()
{
    // Remembered before the reset, so clearing twice posts one notice. The line is removed either
    // way.
    const bool had = m_currentTarget.has_value();
    m_currentTarget.reset();
    m_insertionIndicator->remove();
    if (had)
        postTargetChanged(nullptr);
}

void QXListDropSession::installFlagsMonitor()
{
    if (m_flagsMonitor)
        return;
    // Pressing or releasing Option moves no pointer, so without this monitor a resting drag would
    // keep its old intent, line and cursor until the next move.
    m_flagsMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskFlagsChanged,
        [alive = std::weak_ptr<bool>(m_alive)](const Event& event) -> std::optional<Event> {
            // The monitor holds the flag weakly: once resetForTesting has replaced it, an older
            // monitor no longer evaluates.
            if (alive.lock() && shared().m_localSourceList)
                (void)shared().updateLocalDrag(Event::mouseLocation());
            // Returning the event passes it on; nullopt would swallow it.
            return event;
        });
}

void QXListDropSession::removeFlagsMonitor()
{
    if (!m_flagsMonitor)
        return;
    Event::removeMonitor(m_flagsMonitor);
    m_flagsMonitor.reset();
}

void QXListDropSession::deferNotAllowedCursor()
{
    // The number is captured so that the queued block can tell whether its evaluation is still the
    // latest. If evaluation 7 refuses and evaluation 8 runs before the block does, 8 differs from
    // 7 and the cursor is left alone.
    const int remembered = m_cursorEvaluationID;
    platform::dispatch::Queue::main()->async([alive = std::weak_ptr<bool>(m_alive), remembered] {
        if (!alive.lock())
            return;
        const QXListDropSession& session = shared();
        if (session.m_cursorEvaluationID == remembered && session.m_acceptedCursorEvaluationID != remembered)
            Cursor::operationNotAllowedCursor().set();
    });
}

void QXListDropSession::addLocalDropDestination(const std::shared_ptr<View>& view)
{
    auto* destination = dynamic_cast<QXLocalDropDestination*>(view.get());
    if (!destination)
        return;
    // A view added twice keeps its one entry.
    for (const Destination& each : m_localDropDestinations) {
        if (each.identity == view.get())
            return;
    }
    // The view is held weakly and the two raw pointers refer to the same object, so destination is
    // valid only as long as that object is.
    m_localDropDestinations.push_back({view, view.get(), destination});
}

void QXListDropSession::removeLocalDropDestination(const View* view)
{
    if (m_currentDestination.identity == view) {
        const Destination ending = m_currentDestination;
        m_currentDestination = {};
        // Told even from its own destructor: it stops showing itself as targeted.
        ending.destination->localDropEnded();
    }
    // Matched by address because the weak pointer has already expired when a view removes itself
    // from its destructor. Entries of other views that have gone are swept out too.
    std::erase_if(m_localDropDestinations, [&](const Destination& each) { return each.identity == view || each.view.expired(); });
}

std::shared_ptr<View> QXListDropSession::localDropDestination(CGPoint screenPoint) const
{
    std::shared_ptr<View> chosen;
    CGFloat smallest = 0;
    for (const Destination& each : m_localDropDestinations) {
        auto view = each.view.lock();
        if (!view)
            continue;
        auto window = view->window();
        if (!window || view->isHidden() || view->alphaValue() <= 0)
            continue;
        // The bounds go from the view to its window, through the null view, and then to the
        // screen, where the pointer's position is given.
        const CGRect onScreen = window->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
        if (!CGRectContainsPoint(onScreen, screenPoint))
            continue;
        const CGFloat area = onScreen.size.width * onScreen.size.height;
        // The smallest area wins, so a 100 by 50 destination inside a 400 by 300 one is chosen
        // over its container. With equal areas the one added earlier stays.
        if (!chosen || area < smallest) {
            chosen = view;
            smallest = area;
        }
    }
    return chosen;
}

bool QXListDropSession::listInsideWins(const View& destination, CGPoint screenPoint, QXListDropIntent intent,
    const std::vector<std::string>& offeredTypes) const
{
    const DragOperation wanted = intent == QXListDropIntent::move ? kDragOperationMove : kDragOperationCopy;
    for (const auto& registration : QXListDropRegistration::liveRegistrations()) {
        auto list = registration->listView();
        if (!list || !list->window() || list->isHiddenOrHasHiddenAncestor() || !list->isDescendantOf(destination))
            continue;
        if (!QXListDropTarget::listShowsScreenPoint(*list, screenPoint))
            continue;
        // The same two conditions updateLocalDrag sets for a list. A list that does not allow
        // copying therefore leaves an Option drag to the destination around it.
        if (registration->accepts(offeredTypes, m_localSourceList.get())
            && (registration->offeredOperations(m_localSourceList.get()) & wanted))
            return true;
    }
    return false;
}

void QXListDropSession::resetForTesting()
{
    endDestinationTargeting();
    m_localSourceList.reset();
    m_localMovingObjects.clear();
    m_localSourceOwner.reset();
    m_localOfferedTypes.clear();
    m_localIntent = QXListDropIntent::move;
    removeFlagsMonitor();
    // Dropped without a notice, unlike in clearTarget, so observers are not told of a reset.
    m_currentTarget.reset();
    m_insertionIndicator->remove();
    m_localDropDestinations.clear();
    m_cursorEvaluationID = 0;
    // Differs from the evaluation number 0 set above, so the fresh state does not count as an
    // accepted evaluation.
    m_acceptedCursorEvaluationID = -1;
    // Blocks queued by the last test find the session no longer theirs.
    m_alive = std::make_shared<bool>(true);
}
