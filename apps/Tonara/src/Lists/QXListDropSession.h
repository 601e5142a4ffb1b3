// QXListDropSession: the one drop session of the process: it follows a drag of list rows inside the application and
// drags from outside over registered lists, shows where they would land, and hands the drop to the list's owner model.
#pragma once

// A local drag is run by a list's reorder dragger: begin, an update at each
// pointer position, commit at the release, end. A drag from outside reaches
// the session through the dragging hooks of QXListDropRegistration. Either
// way the session picks the target (a list with a gap, or for a local drag a
// local drop destination), shows the insertion line, sets the cursor (arrow,
// drag-copy; not-allowed one main-queue turn later, only when no newer
// evaluation came), plays the alignment haptic at each new spot, posts
// kQXListDropTargetChangedNotification with the list (null when cleared) at
// each new list, and commits through QXListDropOwner. Option held copies;
// pressing or releasing it during a local drag evaluates again at once. The
// commit and the importer's drop each write a "DBGDROP" line to the system
// log. Main thread only.
//
//     auto& session = QXListDropSession::shared();
//     session.beginLocalDrag(list, {row}, row->superModel());
//     session.updateLocalDrag(screenPoint);
//     session.commitLocalDrop();
//     session.endLocalDrag();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/DraggingInfo.h"

#include "QXListDropProtocols.h"
#include "QXListDropTarget.h"

namespace platform::appkit {
class EventMonitor;
class View;
}
class QXListDropRegistration;
class QXModelBase;
class QXReorderInsertionIndicator;
class TNQXListView;

inline constexpr const char* kQXListDropTargetChangedNotification = "QXListDropTargetChanged";

// A view outside the lists that takes local drags (a source row's effect drop target).
class QXLocalDropDestination {
public:
    virtual ~QXLocalDropDestination() = default;
    // Whether it takes the current local drag; when it does, it shows itself targeted.
    virtual bool localDropUpdated(const std::vector<std::string>& offeredTypes) = 0;
    virtual void localDropEnded() = 0;
    // Takes the drag: it reads the session's moving objects and the modifier keys itself.
    virtual void performLocalDrop() = 0;
};

class QXListDropSession : public QXLocalListDrag {
public:
    using Models = std::vector<std::shared_ptr<QXModelBase>>;

    static QXListDropSession& shared();

    // --- Local drags (the reorder dragger).

    void beginLocalDrag(const std::shared_ptr<TNQXListView>& list, Models objects, std::shared_ptr<QXModelBase> owner);
    // The list, gap and marker the drag targets at the point, or none.
    std::optional<QXListDropTarget> updateLocalDrag(CGPoint screenPoint);
    void commitLocalDrop();
    void endLocalDrag();

    // --- Drags from outside (the dragging hooks).

    platform::appkit::DragOperation draggingUpdated(
        const platform::appkit::DraggingInfo& sender, TNQXListView& list, const QXListDropRegistration& registration);
    bool performDrop(const platform::appkit::DraggingInfo& sender, TNQXListView& list, const QXListDropRegistration& registration);

    // --- Shared.

    // Hands `objects` to the list's owner model, its animations and the source list's held off meanwhile.
    void commit(const Models& objects, const std::shared_ptr<QXModelBase>& from, bool insert, TNQXListView& list,
        long index, bool marksLanding);
    void showTarget(const std::shared_ptr<TNQXListView>& list, long gapIndex, CGFloat markerY);
    void clearTarget();
    void installFlagsMonitor();
    void removeFlagsMonitor();
    // Views that take local drops add themselves when they take their info and remove themselves when they go.
    void addLocalDropDestination(const std::shared_ptr<platform::appkit::View>& destination);
    void removeLocalDropDestination(const platform::appkit::View* destination);

    // Steps of the above.
    std::shared_ptr<platform::appkit::View> localDropDestination(CGPoint screenPoint) const;
    bool listInsideWins(const platform::appkit::View& destination, CGPoint screenPoint, QXListDropIntent intent,
        const std::vector<std::string>& offeredTypes) const;
    void deferNotAllowedCursor();
    // The declared types of the pasteboard's type strings, in order; unknown ones left out.
    static std::vector<std::string> offeredTypes(const platform::appkit::DraggingInfo& sender);
    static QXListDropIntent externalIntent(const platform::appkit::DraggingInfo& sender);

    // --- State.

    const std::shared_ptr<QXReorderInsertionIndicator>& insertionIndicator() const { return m_insertionIndicator; }
    const std::shared_ptr<TNQXListView>& localSourceList() const { return m_localSourceList; }
    const Models& movingObjects() const { return m_localMovingObjects; }
    const std::vector<std::string>& localOfferedTypes() const { return m_localOfferedTypes; }
    const std::shared_ptr<QXModelBase>& localSourceOwner() const { return m_localSourceOwner; }
    const std::optional<QXListDropTarget>& currentTarget() const { return m_currentTarget; }
    std::shared_ptr<platform::appkit::View> currentLocalDropDestination() const { return m_currentDestination.view.lock(); }
    int cursorEvaluationID() const { return m_cursorEvaluationID; }
    int acceptedCursorEvaluationID() const { return m_acceptedCursorEvaluationID; }
    bool hasFlagsMonitor() const { return m_flagsMonitor != nullptr; }

    // What models read of a local drag.
    bool hasLocalSourceList() const override { return m_localSourceList != nullptr; }
    Models localMovingObjects() const override { return m_localMovingObjects; }
    QXListDropIntent localIntent() const override { return m_localIntent; }

    // Back to idle with no destinations, for tests.
    void resetForTesting();

private:
    QXListDropSession();
    void endDestinationTargeting();

    std::shared_ptr<QXReorderInsertionIndicator> m_insertionIndicator;
    std::shared_ptr<TNQXListView> m_localSourceList;
    Models m_localMovingObjects;
    std::vector<std::string> m_localOfferedTypes;
    std::shared_ptr<QXModelBase> m_localSourceOwner;
    std::optional<QXListDropTarget> m_currentTarget;
    // Held weakly; the identity and the interface stay known to the destination's own destructor, which removes it.
    struct Destination {
        std::weak_ptr<platform::appkit::View> view;
        const platform::appkit::View* identity = nullptr;
        QXLocalDropDestination* destination = nullptr;
    };
    Destination m_currentDestination;
    std::vector<Destination> m_localDropDestinations;
    QXListDropIntent m_localIntent = QXListDropIntent::move;
    std::shared_ptr<platform::appkit::EventMonitor> m_flagsMonitor;
    int m_cursorEvaluationID = 0;
    int m_acceptedCursorEvaluationID = -1;
    // The session is never released; queued blocks check this still holds it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
