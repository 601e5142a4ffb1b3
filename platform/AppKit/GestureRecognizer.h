// platform::appkit::GestureRecognizer: a recogniser a view is given, which takes the view's pointer and touch gestures;
// its states and action, the touches tests make and their delivery, the recognisers one must wait for, and the
// delegate that may refuse them.
#pragma once

// Linux has no touch screens: touches are synthetic, made by tests and handed
// to deliverTouches() with the view under them; the recognisers of that view
// and of its superviews take them, innermost first. A recogniser takes a
// touch when it is enabled, allows the touch's type and its delegate lets it
// receive the touch; from then on it sees that touch's every phase. A
// subclass recognises in the touches and mouse members and moves its state
// with setState(); the base runs the action for began, changed, ended and
// cancelled, and, once the state is ended, cancelled or failed, resets the
// recogniser to possible: after the delivery that got it there, or at once
// when the state was set outside a delivery (a timer, say).
//
// Leaving possible (began, or ended for a gesture of one step) asks the
// delegate whether to begin, and waits while a recogniser it must wait for
// (either delegate says so) is still possible: the state is taken when that
// one fails, and becomes failed when that one recognises. Recognisers wait
// only for those that took part in the same delivery. Main thread.
//
//     auto pan = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& r) { ... });   // PanGestureRecognizer.h
//     pan->setAllowedTouchTypes(kTouchTypeMaskDirect);
//     view->addGestureRecognizer(pan);
//     GestureRecognizer::deliverTouches(*row, {{{1, {40, 40}, true, kTouchPhaseBegan}}});

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

struct Event;
class View;
class GestureRecognizer;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

// The kinds of touch a recogniser takes, as a mask of bits.
enum TouchTypeMask : uint32_t { kTouchTypeMaskDirect = 1, kTouchTypeMaskIndirect = 2 };

// A touch's phase is one of these bits; masks of them select touches.
enum TouchPhaseMask : uint32_t {
    kTouchPhaseBegan = 1u << 0,
    kTouchPhaseMoved = 1u << 1,
    kTouchPhaseStationary = 1u << 2,
    kTouchPhaseEnded = 1u << 3,
    kTouchPhaseCancelled = 1u << 4,
    kTouchPhaseTouching = kTouchPhaseBegan | kTouchPhaseMoved | kTouchPhaseStationary,
    kTouchPhaseAny = 0x1f,
};

// A synthetic touch: tests make them; nothing on this system produces real ones.
struct Touch {
    uint32_t identity = 0;      // the same for every phase of one finger's touch
    CGPoint locationInWindow {};
    bool direct = true;
    uint32_t phase = kTouchPhaseBegan;
};

// What one delivery hands over: the touches of the fingers down (and of
// those just lifted), each in its phase now.
struct TouchEvent {
    std::vector<Touch> touches;
    double timestamp = 0;

    std::vector<Touch> touchesMatchingPhase(uint32_t phases) const;
};

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // False: the recogniser ignores the touch.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // False: the recogniser fails instead of leaving possible.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // True: the recogniser waits for `other` to fail before it may recognise.
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
    // True: `other` waits for this recogniser to fail before it may recognise.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) : m_action(std::move(action)) { }
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    GestureRecognizerState state() const { return m_state; }
    // Borrowed: the delegate outlives the recogniser or clears itself first.
    GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }
    void setAction(Action action) { m_action = std::move(action); }

    // The view it was added to; none before, or after it was removed.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    // Disabling cancels a gesture under way (fails one not yet recognised) and resets the recogniser.
    void setEnabled(bool enabled);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // Bit 0 the left button, bit 1 the right one; 0: no button starts it (touches only).
    uint32_t buttonMask() const { return m_buttonMask; }
    void setButtonMask(uint32_t mask) { m_buttonMask = mask; }
    uint32_t allowedTouchTypes() const { return m_allowedTouchTypes; }
    void setAllowedTouchTypes(uint32_t types) { m_allowedTouchTypes = types; }
    bool delaysPrimaryMouseButtonEvents() const { return m_delaysPrimaryMouseButtonEvents; }
    void setDelaysPrimaryMouseButtonEvents(bool delays) { m_delaysPrimaryMouseButtonEvents = delays; }
    bool delaysSecondaryMouseButtonEvents() const { return m_delaysSecondaryMouseButtonEvents; }
    void setDelaysSecondaryMouseButtonEvents(bool delays) { m_delaysSecondaryMouseButtonEvents = delays; }

    // Settings a subclass keeps out of its interface, set and read by key:
    // false (none) for a key it does not know.
    virtual bool setValueForKey(long value, std::string_view key);
    virtual std::optional<long> valueForKey(std::string_view key) const;

    // Where the gesture is, in window coordinates: by default the centre of
    // the touches of the last delivery still touching (of all of them when
    // none is).
    virtual CGPoint locationInWindow() const;
    // The same in `view`'s coordinates; none: the window's.
    CGPoint locationInView(const View* view) const;

    // What deliveries call; the base does nothing. The event holds only the
    // touches this recogniser took.
    virtual void touchesBegan(const TouchEvent& event) { (void)event; }
    virtual void touchesMoved(const TouchEvent& event) { (void)event; }
    virtual void touchesEnded(const TouchEvent& event) { (void)event; }
    virtual void touchesCancelled(const TouchEvent& event) { (void)event; }
    virtual void mouseDown(const Event& event) { (void)event; }
    virtual void rightMouseDown(const Event& event) { (void)event; }
    // Once back in possible after an end, a cancel or a failure.
    virtual void reset() { }

    // Synthetic input: `event`'s touches to the recognisers of `view` and its
    // superviews (each sees the touches it takes: began, moved and
    // stationary, ended, cancelled, in that order of calls), then the resets
    // of those that finished.
    static void deliverTouches(View& view, const TouchEvent& event);
    // A left (or right) mouse-down to the same recognisers.
    static void deliverMouseDown(View& view, const Event& event);

protected:
    void setState(GestureRecognizerState state);
    // The last delivery's touches that this recogniser took.
    const TouchEvent& lastTouchEvent() const { return m_lastEvent; }
    // How many times the state became began or ended from possible.
    uint64_t recognitions() const { return m_recognitions; }

private:
    friend class View;
    bool mustWaitFor(GestureRecognizer& other);
    // Leaving possible for `state`, as the recognisers it waits for allow.
    void leavePossible(GestureRecognizerState state);
    void enterState(GestureRecognizerState state);
    void peerFailed(GestureRecognizer& failed);
    void peerRecognized(GestureRecognizer& recognized);
    void finishAndReset();
    std::vector<std::shared_ptr<GestureRecognizer>> livePeers() const;
    static std::vector<std::shared_ptr<GestureRecognizer>> chain(View& view);

    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    std::optional<GestureRecognizerState> m_pendingState;
    GestureRecognizerDelegate* m_delegate = nullptr;
    Action m_action;
    std::weak_ptr<View> m_view;
    std::vector<std::weak_ptr<GestureRecognizer>> m_peers;
    std::vector<uint32_t> m_takenTouches;
    TouchEvent m_lastEvent;
    std::string m_name;
    uint32_t m_buttonMask = 1;
    uint32_t m_allowedTouchTypes = kTouchTypeMaskDirect | kTouchTypeMaskIndirect;
    bool m_enabled = true;
    bool m_delaysPrimaryMouseButtonEvents = true;
    bool m_delaysSecondaryMouseButtonEvents = true;
    bool m_resetAfterDelivery = false;
    uint64_t m_recognitions = 0;
};

} // namespace platform::appkit
