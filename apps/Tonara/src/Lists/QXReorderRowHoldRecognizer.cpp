// QXReorderRowHoldRecognizer: the hold, the drag it starts through a synthesized press, the long press's menu and
// the click of a hold released in place.
#include "QXReorderRowHoldRecognizer.h"

#include <chrono>
#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWOperatingSystem.h"
#include "QXEventHook.h"
#include "QXListReorderDragger.h"
#include "QXReorderDragOverlay.h"
#include "QXWindow.h"
#include "TNScrollView.h"
#include "TNWindowExchanges.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::GestureRecognizerState;
using platform::appkit::TouchEvent;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Straight-line distance, so the slop is a circle: 3 points across and 4 down give exactly 5,
// which the callers' strict comparison still counts as held still.
CGFloat distance(CGPoint a, CGPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A press made of a touch reaches the window as a click would: the window's popovers go, the window becomes key
// unless the view under the press opts out, and the row takes the focus when it accepts it.
void prepareClick(Window& window, View& row, const Event& event)
{
    if (auto* qxWindow = dynamic_cast<QXWindow*>(&window))
        qxWindow->hideAttachedPopovers();
    if (!TNWindowExchanges::clickHitsNoKeyView(window, event))
        window.makeKeyWindow();
    if (row.acceptsFirstResponder())
        (void)window.makeFirstResponder(row.shared_from_this());
}

} // namespace

// The recogniser is its own delegate, so the wait-for-failure answer below applies to it. Mouse
// buttons are not delayed, so a mouse press is not held back while a touch is still undecided.
QXReorderRowHoldRecognizer::QXReorderRowHoldRecognizer()
{
    setName(std::string(kName));
    setAllowedTouchTypes(platform::appkit::kTouchTypeMaskDirect);
    setDelaysPrimaryMouseButtonEvents(false);
    setDelaysSecondaryMouseButtonEvents(false);
    setDelegate(this);
}

void QXReorderRowHoldRecognizer::installOn(View& row)
{
    if (!MWOperatingSystemSupports2700())
        return;
    auto window = std::dynamic_pointer_cast<QXWindow>(row.window());
    const auto content = window ? window->contentView() : nullptr;
    if (!content)
        return;
    // Safe to repeat: rows sharing a window find the recogniser already installed and leave it
    // alone. The content view then owns it.
    for (const auto& each : content->gestureRecognizers())
        if (dynamic_cast<QXReorderRowHoldRecognizer*>(each.get()))
            return;
    content->addGestureRecognizer(std::make_shared<QXReorderRowHoldRecognizer>());
}

bool QXReorderRowHoldRecognizer::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
    platform::appkit::GestureRecognizer&, platform::appkit::GestureRecognizer&)
{
    // Since the others wait, each undecided path must end in a state change. A touch left in
    // Possible would hold up scrolling and clicks across the window.
    return true;
}

std::shared_ptr<QXListReorderRowView> QXReorderRowHoldRecognizer::rowAt(CGPoint windowLocation) const
{
    auto host = view();
    if (!host)
        return nullptr;
    auto superview = host->superview();
    // Hit testing expects a point in the superview's coordinates; a null source view means the
    // window's. The cast looks at the deepest view hit, not at its ancestors.
    const CGPoint point = superview ? superview->convertPointFromView(windowLocation, nullptr) : windowLocation;
    return std::dynamic_pointer_cast<QXListReorderRowView>(host->hitTest(point));
}

bool QXReorderRowHoldRecognizer::isCatchingScroll(const View& row)
{
    const double now = CACurrentMediaTime();
    // Climbs through nested scroll views, as an outer one may still be moving around a resting
    // inner list. A scroll 0.10 s ago catches the touch; one exactly 0.15 s ago does not.
    for (auto scroll = row.enclosingScrollView(); scroll; scroll = scroll->enclosingScrollView()) {
        auto* scrolling = dynamic_cast<TNQXScrollView*>(scroll.get());
        // 0: the scroll view never scrolled.
        if (scrolling && scrolling->lastScrollTime() > 0 && now - scrolling->lastScrollTime() < kScrollCatchWindow)
            return true;
    }
    return false;
}

// Events can carry several fingers; the identity picks the one being followed, so another finger
// moving or lifting gives none here.
std::optional<platform::appkit::Touch> QXReorderRowHoldRecognizer::matchingTouch(
    const TouchEvent& event, uint32_t phases, uint32_t identity)
{
    for (const auto& touch : event.touchesMatchingPhase(phases))
        if (touch.identity == identity)
            return touch;
    return std::nullopt;
}

// Stops the timer first, so that no hold fires after the touch has been given up to the waiting
// recognisers.
void QXReorderRowHoldRecognizer::fail()
{
    invalidateTimer();
    setState(GestureRecognizerState::Failed);
}

void QXReorderRowHoldRecognizer::touchesBegan(const TouchEvent& event)
{
    if (state() != GestureRecognizerState::Possible)
        return;
    const auto touching = event.touchesMatchingPhase(platform::appkit::kTouchPhaseTouching);
    // Two fingers at once, or a second one before the hold, are no hold. Once the hold has begun,
    // the state check above ignores further fingers.
    if (touching.size() != 1 || m_trackedTouch) {
        fail();
        return;
    }
    m_location = touching.front().locationInWindow;
    auto row = rowAt(m_location);
    if (!row) {
        fail();
        return;
    }
    m_trackedTouch = touching.front().identity;
    m_pressLocation = m_location;
    // Measured at touch-down, because the scroll time would be too old to tell by the time the
    // hold fires.
    m_caughtScroll = isCatchingScroll(*row);
    startTimer(kHoldTime, &QXReorderRowHoldRecognizer::holdRecognized);
}

void QXReorderRowHoldRecognizer::holdRecognized()
{
    if (state() != GestureRecognizerState::Possible)
        return;
    // Beginning without a held row swallows the touch: the waiting recognisers never see a
    // failure, and later moves find no row to drag.
    if (m_caughtScroll) {
        setState(GestureRecognizerState::Began);
        return;
    }
    // Looked up again, since the finger may have drifted within the slop or the rows changed
    // during the wait.
    auto row = rowAt(m_location);
    if (!row) {
        fail();
        return;
    }
    setState(GestureRecognizerState::Began);
    m_heldRow = row;
    // The slop starts afresh from here: a finger that went down at x 100 and drifted to 104 starts
    // a drag only beyond 109, with y unchanged.
    m_pressLocation = m_location;
    if (auto window = row->window()) {
        // The ghost is only decoration: without a snapshot the hold still goes on to a drag, menu
        // or click.
        if (auto snapshot = reorderSnapshot(*row)) {
            const CGRect inScreen = window->convertRectToScreen(row->convertRectToView(snapshot->localRect, nullptr));
            QXReorderDragOverlay::shared().lift({snapshot->image, inScreen}, *window);
        }
    }
    // Counts from the hold, not from the touch: 0.33 + 0.87 = 1.2 s.
    startTimer(kLongPressTime, &QXReorderRowHoldRecognizer::longPressMenu);
}

void QXReorderRowHoldRecognizer::touchesMoved(const TouchEvent& event)
{
    if (!m_trackedTouch)
        return;
    auto touch = matchingTouch(event, platform::appkit::kTouchPhaseTouching, *m_trackedTouch);
    if (!touch)
        return;
    m_location = touch->locationInWindow;
    const CGFloat moved = distance(m_location, m_pressLocation);
    if (state() == GestureRecognizerState::Possible) {
        if (moved > kMovementSlop)
            fail();
        return;
    }
    // The slop matters only until a dragger exists; after that even the smallest move is
    // forwarded, including one back towards the press.
    if (!m_heldRow || (!m_dragger && moved <= kMovementSlop))
        return;
    // A drag rules out the long press's menu.
    invalidateTimer();
    auto dragger = m_dragger ? m_dragger : startDrag();
    // No dragger came of the press, or the drag ended by other means, so the gesture ends too.
    if (!dragger || dragger->finished()) {
        setState(GestureRecognizerState::Cancelled);
        return;
    }
    forward(*dragger, EventType::LeftMouseDragged, 1);
    setState(GestureRecognizerState::Changed);
}

void QXReorderRowHoldRecognizer::forward(QXListReorderDragger& dragger, EventType type, float pressure)
{
    auto host = view();
    auto window = host ? host->window() : nullptr;
    auto event = synthesizedMouseEvent(type, m_location, pressure);
    if (!window || !event)
        return;
    // The dragger gets the screen position and the touch event before the dispatch, and the event
    // is cleared afterwards, so it is set only while this event is handled.
    dragger.setTouchPointerScreen(window->convertPointToScreen(event->locationInWindow));
    dragger.setTouchEvent(*event);
    (void)dragger.dispatchEvent(*event);
    dragger.setTouchEvent(std::nullopt);
}

std::shared_ptr<QXListReorderDragger> QXReorderRowHoldRecognizer::startDrag()
{
    auto row = m_heldRow;
    auto window = row ? row->window() : nullptr;
    if (!window)
        return nullptr;
    // Pressed where the finger was held, not where it is now; the caller's forward() then delivers
    // the distance covered since as the first drag or release.
    auto press = synthesizedMouseEvent(EventType::LeftMouseDown, m_pressLocation, 1);
    if (!press)
        return nullptr;
    prepareClick(*window, *row, *press);
    row->mouseDown(*press);
    // The row's mouseDown registers its dragger as the event hook, so the hook can be read only
    // after the press.
    auto hook = QXEventHook::registeredHook();
    if (auto reorder = std::dynamic_pointer_cast<QXListReorderDragger>(hook); reorder && !reorder->finished()) {
        m_dragger = reorder;
        reorder->setTouchPointerScreen(reorder->grabScreen());
        return reorder;
    }
    // No press stays half begun: another dragger the row's markup named goes.
    if (hook)
        hook->cancelHook();
    return nullptr;
}

void QXReorderRowHoldRecognizer::touchesEnded(const TouchEvent& event)
{
    if (!m_trackedTouch)
        return;
    auto touch = matchingTouch(event, platform::appkit::kTouchPhaseEnded, *m_trackedTouch);
    if (!touch)
        return;
    m_location = touch->locationInWindow;
    invalidateTimer();
    // A release before any drag goes through startDrag() for the press, then sends the mouse-up at
    // the last location. After a drag only the mouse-up is sent.
    if (m_heldRow) {
        // Released in place the hold presses and releases the row: a click.
        auto dragger = m_dragger ? m_dragger : startDrag();
        if (dragger && !dragger->finished())
            forward(*dragger, EventType::LeftMouseUp, 0);
        setState(GestureRecognizerState::Ended);
        return;
    }
    // A caught touch ends as recognised even if lifted before the hold time, so the waiting
    // recognisers do not click with it. Any other early release fails and leaves the tap to them.
    if (m_caughtScroll)
        setState(GestureRecognizerState::Ended);
    else
        fail();
}

// Cancelled is meant for a gesture that has begun; an undecided one fails instead.
void QXReorderRowHoldRecognizer::touchesCancelled(const TouchEvent&)
{
    if (state() == GestureRecognizerState::Possible)
        fail();
    else
        setState(GestureRecognizerState::Cancelled);
}

void QXReorderRowHoldRecognizer::longPressMenu()
{
    auto row = m_heldRow;
    auto window = row ? row->window() : nullptr;
    // Without a menu the state stays as it is, so the held row can still be dragged or clicked.
    if (!window || !row->contextMenuAtCentre())
        return;
    auto press = synthesizedMouseEvent(EventType::RightMouseDown, m_location, 1);
    if (!press)
        return;
    // The gesture ends first and the right press follows from the run loop, outside this timer's
    // call. The block holds row and window itself, because reset() may clear the held row before
    // it runs.
    setState(GestureRecognizerState::Ended);
    std::weak_ptr<QXReorderRowHoldRecognizer> weak = weak_from_this();
    // The loop does not keep its timers: this one lives until it has fired.
    m_menuFollowUp = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now(),
        platform::dispatch::Duration::zero(), [weak, row, window, event = *press](platform::dispatch::RunLoopTimer&) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_menuFollowUp.reset();
            prepareClick(*window, *row, event);
            row->rightMouseDown(event);
        });
    platform::dispatch::RunLoop::main().addTimer(m_menuFollowUp, platform::dispatch::RunLoop::kCommonModes);
}

// A real mouse press settles an undecided touch as failed. The synthesized press goes straight to
// the row, and only after the state has left Possible.
void QXReorderRowHoldRecognizer::mouseDown(const Event&)
{
    if (state() == GestureRecognizerState::Possible)
        fail();
}

void QXReorderRowHoldRecognizer::rightMouseDown(const Event&)
{
    if (state() == GestureRecognizerState::Possible)
        fail();
}

void QXReorderRowHoldRecognizer::reset()
{
    invalidateTimer();
    m_trackedTouch.reset();
    m_heldRow.reset();
    m_caughtScroll = false;
    // The member is emptied before the cancel, so a call back into here finds no dragger. One that
    // already got its release is finished and is not cancelled.
    if (auto dragger = std::exchange(m_dragger, nullptr); dragger && !dragger->finished())
        dragger->cancelHook();
    QXReorderDragOverlay::shared().dropLiftGhost();
}

// Hold and long press share one timer, so starting either replaces whatever was pending. The
// recogniser must be owned by a shared pointer, or the weak reference is empty and the action
// never runs.
void QXReorderRowHoldRecognizer::startTimer(double seconds, void (QXReorderRowHoldRecognizer::*action)())
{
    invalidateTimer();
    std::weak_ptr<QXReorderRowHoldRecognizer> weak = weak_from_this();
    const auto fireDate = platform::dispatch::MonotonicClock::now()
        + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
    m_timer = platform::dispatch::RunLoopTimer::create(fireDate, platform::dispatch::Duration::zero(),
        [weak, action](platform::dispatch::RunLoopTimer&) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the action, because holdRecognized() starts the next timer in this
            // same member; clearing afterwards would drop it.
            self->m_timer.reset();
            ((*self).*action)();
        });
    platform::dispatch::RunLoop::main().addTimer(m_timer, platform::dispatch::RunLoop::kCommonModes);
}

void QXReorderRowHoldRecognizer::invalidateTimer()
{
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
}

// Carries the modifier keys held at this moment and a click count of 1. None once the recogniser's
// view has left its window, which callers treat as nothing to send.
std::optional<Event> QXReorderRowHoldRecognizer::synthesizedMouseEvent(EventType type, CGPoint location, float pressure) const
{
    auto host = view();
    auto window = host ? host->window() : nullptr;
    if (!window)
        return std::nullopt;
    return Event::mouseEvent(type, location, Event::modifierFlagsNow(), platform::dispatch::systemUptime(),
        window->windowNumber(), 1, pressure);
}
