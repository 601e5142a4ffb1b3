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

class QXListReorderDragger;
class QXListReorderRowView;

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
    const std::shared_ptr<QXListReorderRowView>& heldRow() const { return m_heldRow; }
    const std::shared_ptr<QXListReorderDragger>& dragger() const { return m_dragger; }
    bool caughtScroll() const { return m_caughtScroll; }

    // The reorderable row under a window location; a touch on a control inside a row finds none.
    std::shared_ptr<QXListReorderRowView> rowAt(CGPoint windowLocation) const;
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
    std::shared_ptr<QXListReorderDragger> startDrag();
    void forward(QXListReorderDragger& dragger, platform::appkit::EventType type, float pressure);
    std::optional<platform::appkit::Event> synthesizedMouseEvent(platform::appkit::EventType type, CGPoint location, float pressure) const;
    static std::optional<platform::appkit::Touch> matchingTouch(
        const platform::appkit::TouchEvent& event, uint32_t phases, uint32_t identity);

    std::optional<uint32_t> m_trackedTouch;
    CGPoint m_location = CGPointZero;
    CGPoint m_pressLocation = CGPointZero;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_timer;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_menuFollowUp;
    std::shared_ptr<QXListReorderRowView> m_heldRow;
    std::shared_ptr<QXListReorderDragger> m_dragger;
    bool m_caughtScroll = false;
};
