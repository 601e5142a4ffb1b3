// QXReorderRowHoldRecognizer: a finger held on a reorderable row lifts it; moved on, it drags the row through the
// reorder dragger a synthesized press registers; held longer, it opens the row's context menu; released in place,
// it clicks the row.
#pragma once

// One recogniser sits on the content view of every QX window that shows a
// reorderable row (installOn(), from the row's viewDidMoveToWindow, from
// system 27 on). It follows one direct touch: held still 0.33 s the row is
// lifted; a move of more than 5 points after that presses the row with a
// synthesized mouse-down and feeds the dragger that press registered
// synthesized drags and a final mouse-up, so the reorder runs as for the
// mouse; still held 1.2 s after the touch began, the row's context menu
// opens. A move of more than 5 points before the hold leaves the touch to
// the other recognisers (scrolling), which all wait for this one to fail;
// a touch landing less than 0.15 s after a list scrolled is taken and
// dropped, so it never clicks or lifts a row. It acts through its state and
// direct calls: it has no action. Main thread; its timers run on the main
// run loop in the common modes and hold it weakly.
//
//     QXReorderRowHoldRecognizer::installOn(*row);   // once the row is in its window

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/GestureRecognizer.h"

namespace platform::appkit {
class View;
class Window;
}
namespace platform::dispatch {
class RunLoopTimer;
}

// What the hold drives of the reorder dragger a press registered.
class QXReorderHoldDragger {
public:
    virtual ~QXReorderHoldDragger() = default;
    // The drop was committed or cancelled.
    virtual bool finished() const = 0;
    // Ends the press as cancelled and unregisters it.
    virtual void cancelHook() = 0;
    // The event through the dragger's event hook, then to the pressed row as the window would send it.
    virtual void dispatchEvent(const platform::appkit::Event& event) = 0;
    // Where the press grabbed the row, in screen coordinates.
    virtual std::optional<CGPoint> grabScreen() const = 0;
    // The finger in screen coordinates while a touch drives the drag.
    virtual void setTouchPointerScreen(std::optional<CGPoint> point) = 0;
    // The synthesized event being dispatched now, told apart from real mouse events.
    virtual void setTouchEvent(std::optional<platform::appkit::Event> event) = 0;
};

// What the hold asks of the reorder machinery around it: the row class, the
// dragger a press registered, the lift ghost. Each member starts with the
// plain behaviour (no row is reorderable, no dragger, nothing lifted) and is
// replaced by the reorder dragging, or by a test. Main thread.
struct QXReorderHoldServices {
    static QXReorderHoldServices& shared();
    void reset();

    // Whether the view is a reorderable row.
    std::function<bool(const platform::appkit::View&)> isReorderRow;
    // The reorder dragger registered as the event hook now, when it is one.
    std::function<std::shared_ptr<QXReorderHoldDragger>()> registeredDragger;
    // Cancels whatever other hook is registered, so that no press stays half begun.
    std::function<void()> cancelRegisteredHook;
    // Shows the row's ghost lifted in place with its shadow fading in; false when the row yields no snapshot.
    std::function<bool(platform::appkit::View& row, platform::appkit::Window& window)> liftRow;
    // Drops the lift ghost, if any.
    std::function<void()> dropLiftGhost;
};

class QXReorderRowHoldRecognizer : public platform::appkit::GestureRecognizer,
                                   public platform::appkit::GestureRecognizerDelegate,
                                   public std::enable_shared_from_this<QXReorderRowHoldRecognizer> {
public:
    static constexpr std::string_view kName = "QXListReorderRowView.holdGestureRecognizer";
    static constexpr double kHoldTime = 0.33;
    // After the hold: 1.2 s after the touch began.
    static constexpr double kLongPressTime = 0.87;
    static constexpr CGFloat kMovementSlop = 5;
    static constexpr double kScrollCatchWindow = 0.15;

    QXReorderRowHoldRecognizer();

    // Puts one recogniser on the content view of `row`'s window, when that is a QX window without one, from system 27 on.
    static void installOn(platform::appkit::View& row);

    const std::optional<uint32_t>& trackedTouch() const { return m_trackedTouch; }
    CGPoint location() const { return m_location; }
    CGPoint pressLocation() const { return m_pressLocation; }
    bool timerPending() const { return m_timer != nullptr; }
    const std::shared_ptr<platform::appkit::View>& heldRow() const { return m_heldRow; }
    const std::shared_ptr<QXReorderHoldDragger>& dragger() const { return m_dragger; }
    bool caughtScroll() const { return m_caughtScroll; }

    // The reorderable row under a window location; a touch on a control inside a row finds none.
    std::shared_ptr<platform::appkit::View> rowAt(CGPoint windowLocation) const;
    // Whether an enclosing scroll view of the row scrolled less than 0.15 s ago.
    static bool isCatchingScroll(const platform::appkit::View& row);

    void touchesBegan(const platform::appkit::TouchEvent& event) override;
    void touchesMoved(const platform::appkit::TouchEvent& event) override;
    void touchesEnded(const platform::appkit::TouchEvent& event) override;
    void touchesCancelled(const platform::appkit::TouchEvent& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void rightMouseDown(const platform::appkit::Event& event) override;
    void reset() override;

    // Every other recogniser waits for this one to fail.
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        platform::appkit::GestureRecognizer& recognizer, platform::appkit::GestureRecognizer& other) override;

private:
    void fail();
    void startTimer(double seconds, void (QXReorderRowHoldRecognizer::*action)());
    void invalidateTimer();
    void holdRecognized();
    void longPressMenu();
    std::shared_ptr<QXReorderHoldDragger> startDrag();
    void forward(QXReorderHoldDragger& dragger, platform::appkit::EventType type, float pressure);
    std::optional<platform::appkit::Event> synthesizedMouseEvent(platform::appkit::EventType type, CGPoint location, float pressure) const;
    static std::optional<platform::appkit::Touch> matchingTouch(
        const platform::appkit::TouchEvent& event, uint32_t phases, uint32_t identity);

    std::optional<uint32_t> m_trackedTouch;
    CGPoint m_location = CGPointZero;
    CGPoint m_pressLocation = CGPointZero;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_timer;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_menuFollowUp;
    std::shared_ptr<platform::appkit::View> m_heldRow;
    std::shared_ptr<QXReorderHoldDragger> m_dragger;
    bool m_caughtScroll = false;
};
