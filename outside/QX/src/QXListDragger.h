// QXListDragger: the dragger a list's row is pressed, clicked and dragged through, and the press machinery that runs it
// from the row's mouse events.
#pragma once

// Main thread. A mouse-down on a row whose info names a dragger
// ("qxDragger": {"nsClass": …}, a subclass of this one) makes one, registers
// it as the event hook of the press (QXEventHook::registeredHook()) and sends
// it dragStarted(); from then on every event of the press passes hookEvent()
// first. The row's drags reach dragMoved(); the first one that carries the
// pointer more than kDragThreshold from startPoint() makes the press a drag
// and sends dragCommenced(). The mouse-up sends dragEnded() with the event;
// cancelHook() (a key, a lost press) sends dragCancelled() instead; either
// ends the press and unregisters the hook. A subclass adds its part to the
// callbacks around the base's, or takes a callback over entirely.
//
// The base's click, a press that never became a drag: an even click count
// goes to handleDoubleClick(); otherwise, on a selectable row
// ("qxSelectable" above 0), Command adds or removes the row's model, Shift
// extends the selection to it, and a plain click selects it alone unless it
// is selected already (a press on a selected row may start a drag of the
// whole selection).
//
//     // In a row's mouseDown():
//     m_press = QXListDragger::press(event, *this);

#include <memory>
#include <optional>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXEventHook.h"

namespace platform::appkit {
class View;
class Window;
}
class QXModelBase;

class QXListDragger : public QXEventHook,
                      public platform::runtime::RuntimeInstance,
                      public std::enable_shared_from_this<QXListDragger> {
public:
    // How far the pointer moves before the base counts a press as a drag.
    static constexpr CGFloat kDragThreshold = 3;

    // --- The press machinery.

    // The dragger `view`'s info names, registered and started with `event`;
    // none when the info names none (the row handles the press itself). A
    // dragger that finished at its start has ended the press already.
    static std::shared_ptr<QXListDragger> press(const platform::appkit::Event& event, platform::appkit::View& view);
    // The dragger class the view's info names, made; none when it names none or not a list dragger.
    static std::shared_ptr<QXListDragger> makeForView(platform::appkit::View& view);
    // A drag of the press: dragMoved() while the press lasts.
    void pressMoved(const platform::appkit::Event& event);
    // The end of the press: dragEnded() (with the release, or without an event), then the press ends.
    void pressEnded(const platform::appkit::Event* event);
    // Whether the press has not ended yet.
    bool pressActive() const { return m_pressActive; }

    // --- The event hook.

    // The base consumes nothing.
    bool hookEvent(const platform::appkit::Event& event) override;
    // dragCancelled(), then the press ends.
    void cancelHook() override;
    // Through hookEvent(), then as the row would take it: a drag to
    // pressMoved(), a mouse-up to pressEnded(). Events after the press are dropped.
    bool dispatchEvent(const platform::appkit::Event& event) override;

    // --- The callbacks.

    virtual void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view);
    // The press became a drag.
    virtual void dragCommenced() { }
    virtual void dragMoved(const platform::appkit::Event& event);
    // With the release, or none when the press ends without one.
    virtual void dragEnded(const platform::appkit::Event* event);
    // True when the abandoned press was handled.
    virtual bool dragCancelled();
    // A double click on `view`: the row's "qxDoubleClickKey" binding set to
    // YES. True when it was handled.
    virtual bool handleDoubleClick(const platform::appkit::Event* event, platform::appkit::View& view);

    // --- What subclasses read and set.

    // The pressed row; none before a press or once it is gone.
    std::shared_ptr<platform::appkit::View> view() const { return m_view.lock(); }
    std::shared_ptr<platform::appkit::Window> window() const { return m_window.lock(); }
    // The press's location in the coordinates of the row's superview.
    CGPoint startPoint() const { return m_startPoint; }
    // The pressed row's model; none when it shows none.
    const std::shared_ptr<QXModelBase>& startObject() const { return m_startObject; }
    void setStartObject(std::shared_ptr<QXModelBase> object) { m_startObject = std::move(object); }
    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging) { m_dragging = dragging; }
    bool finished() const { return m_finished; }
    // A dragger that finishes during its press ends the press: it hears none of its events after.
    void setFinished(bool finished);

protected:
    // The base's click on the pressed row (see above).
    virtual void click(const platform::appkit::Event& event);

private:
    void endPress();

    std::weak_ptr<platform::appkit::View> m_view;
    std::weak_ptr<platform::appkit::Window> m_window;
    CGPoint m_startPoint{0, 0};
    std::shared_ptr<QXModelBase> m_startObject;
    bool m_dragging = false;
    bool m_finished = false;
    bool m_pressActive = false;
};

// Registers the framework's list dragger class's maker ("QXListDragger"). Once; any thread.
void QXRegisterListDragger();
