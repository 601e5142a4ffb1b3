// QXListReorderDragger and TNQXListDragger: the draggers of list rows: an ordinary row's (a press on one of several
// selected rows collapses the selection only when no drag follows; only even click counts double-click) and a
// reorderable row's, which moves the selected rows to another place of its list or of another one; the row view of
// reorderable rows, which keeps presses on plain content for the row.
#pragma once

// Main thread. The markup names these draggers for a list's rows; a row's
// press registers one as the event hook (QXListDragger). A reorder begins
// when the pointer has moved more than 2.5 points from the press (never
// with Shift held at the start): the moving rows are decided, the drop
// session takes a local drag of them, a ghost of the built ones follows the
// pointer (QXReorderDragOverlay), and a step runs 15 times a second (60 in
// the 28-point band at a scroll view's top or bottom edge, which scrolls it
// 10 points a step). The release commits through the drop session; Escape
// or Command-period cancels without a change; a release the hook never sees
// commits at the next step. A button inside a reorderable row whose info
// makes it a drag surface is a handle: pressed, it still clicks when no
// drag follows.
//
// A touch hold drives the same dragger with synthesized mouse events: it
// sets touchPointerScreen() (the pointer the drag follows then) and, around
// each dispatchEvent(), touchEvent() (the one event real mouse events are
// told apart from).

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXListAccessibilityRowView.h"
#include "QXListDragger.h"

namespace platform::appkit {
class ClipView;
class View;
}
class QXButtonView;
class QXModelBase;
class TNQXListView;

// Escape (key code 53), or Command with "." ignoring modifiers, on a key-down.
bool isReorderCancelKey(const platform::appkit::Event& event);
// The button's info makes it a drag handle of its row: "tnReorderDragSurface"
// YES while it acts on mouse-up ("qxOperateOnMouseUp", YES unless told) and
// not on mouse-down ("qxOperateOnMouseDown", NO unless told).
bool isReorderDragSurface(const QXButtonView& button);
// The frontmost subview of `view` whose hit test finds a view at `point`
// (the view's own coordinates), that view; none when none does.
std::shared_ptr<platform::appkit::View> topmostSubviewAt(platform::appkit::View& view, CGPoint point);

class TNQXListDragger : public QXListDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragEnded(const platform::appkit::Event* event) override;
    bool dragCancelled() override;
    // No for a missing event or an odd click count (a triple click is no double click).
    bool handleDoubleClick(const platform::appkit::Event* event, platform::appkit::View& view) override;

    // The pressed row's model when a press without a drag would collapse a
    // multiple selection to it: none without an event, with Command or Shift
    // held, or on a row without "qxSelectable" 2; else the model when it is
    // selected among more than one.
    static std::shared_ptr<QXModelBase> collapseCandidate(const platform::appkit::Event* event, platform::appkit::View& view);
    void collapsePendingSelection();
    const std::shared_ptr<QXModelBase>& pendingCollapseModel() const { return m_pendingCollapseModel; }

private:
    std::shared_ptr<QXModelBase> m_pendingCollapseModel;
};

class QXListReorderDragger : public TNQXListDragger {
public:
    using Models = std::vector<std::shared_ptr<QXModelBase>>;

    static constexpr CGFloat kStartThreshold = 2.5;
    static constexpr double kStepInterval = 1.0 / 15;
    static constexpr double kScrollStepInterval = 1.0 / 60;
    static constexpr CGFloat kAutoScrollBand = 28;
    static constexpr CGFloat kAutoScrollStep = 10;
    static constexpr CGFloat kStackOffset = 8;
    static constexpr const char* kStepSelector = "reorderDragAndScroll";

    ~QXListReorderDragger() override;

    bool hookEvent(const platform::appkit::Event& event) override;
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragCommenced() override { beginReordering(); }
    void dragMoved(const platform::appkit::Event& event) override;
    void dragEnded(const platform::appkit::Event* event) override;
    bool dragCancelled() override;
    // One reorder step; what the delayed request sends.
    void reorderDragAndScroll() { reorderStep(); }

    // --- Steps.

    void beginReordering();
    void reorderStep();
    // Scrolls the list's scroll view when the pointer lies in a band at its
    // top (tested first) or bottom; true in a band, also at the limit.
    bool autoScroll(TNQXListView& list);
    void observeScrolling(TNQXListView& list);
    void liftMovingRows(const Models& objects, TNQXListView& list);
    void finishAtPointer();
    void endReordering();
    bool performPendingClick(const platform::appkit::Event* event);
    // The moving objects of a drag from `pressed` in a list of `models` with `selected` ones, by identity.
    static Models movingObjects(const Models& models, const Models& selected, const std::shared_ptr<QXModelBase>& pressed);

    // --- State.

    bool isReordering() const { return m_isReordering; }
    const Models& movingObjectsNow() const { return m_movingObjects; }
    const std::shared_ptr<TNQXListView>& sourceListView() const { return m_sourceListView; }
    std::shared_ptr<platform::appkit::ClipView> observedClip() const { return m_observedClip.lock(); }
    std::shared_ptr<QXButtonView> pendingClickTarget() const { return m_pendingClickTarget.lock(); }
    std::optional<CGPoint> grabScreen() const { return m_grabScreen; }
    std::optional<CGPoint> touchPointerScreen() const { return m_touchPointerScreen; }
    void setTouchPointerScreen(std::optional<CGPoint> point) { m_touchPointerScreen = point; }
    const std::optional<platform::appkit::Event>& touchEvent() const { return m_touchEvent; }
    void setTouchEvent(std::optional<platform::appkit::Event> event) { m_touchEvent = std::move(event); }
    // The touch's position while one drives the drag, else the mouse's (screen coordinates).
    CGPoint pointerPosition() const;

private:
    void schedule(double seconds);
    void cancelSteps();
    void clearPendingClickTarget();
    std::shared_ptr<QXListReorderDragger> sharedDragger();

    bool m_isReordering = false;
    Models m_movingObjects;
    std::shared_ptr<TNQXListView> m_sourceListView;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_scrollObservation;
    std::weak_ptr<platform::appkit::ClipView> m_observedClip;
    std::weak_ptr<QXButtonView> m_pendingClickTarget;
    std::optional<CGPoint> m_grabScreen;
    std::optional<CGPoint> m_touchPointerScreen;
    std::optional<platform::appkit::Event> m_touchEvent;
};

// The row of a reorderable list: a press anywhere but on a control reaches the row, and so its dragger.
class QXListReorderRowView : public QXListAccessibilityRowView {
public:
    explicit QXListReorderRowView(CGRect frame = CGRectZero) : QXListAccessibilityRowView(frame) { }
    std::string className() const override { return "QXListReorderRowView"; }
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    // The base's part, then the touch hold's recogniser on the window that shows the row.
    void viewDidMoveToWindow() override;
};

// Binds the makers of these classes and the framework's list dragger. Once.
void QXRegisterReorderClasses();
