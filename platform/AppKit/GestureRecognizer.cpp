// GestureRecognizer: states, waiting for other recognisers to fail, and the delivery of synthetic touches.
#include "platform/AppKit/GestureRecognizer.h"

#include <algorithm>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

namespace {

// Deliveries under way (a recogniser's callback may deliver again); resets wait until the outermost ends.
int g_deliveryDepth = 0;

// States that setState() can't move on from: they hold until finishAndReset() puts possible back.
bool isTerminal(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled
        || state == GestureRecognizerState::Failed;
}

// Ended counts here as well as in isTerminal(): within a delivery a finished recogniser keeps that
// state until the reset, so those that wait for it can still see that it won.
bool hasRecognised(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed
        || state == GestureRecognizerState::Ended;
}

} // namespace

std::vector<Touch> TouchEvent::touchesMatchingPhase(uint32_t phases) const
{
    std::vector<Touch> matching;
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(matching),
        [phases](const Touch& touch) { return (touch.phase & phases) != 0; });
    return matching;
}

void GestureRecognizer::setEnabled(bool enabled)
{
    // Only the change from enabled to disabled ends a gesture; a repeated call does nothing. The
    // state moves before m_enabled does, so an action run for the cancel still finds the
    // recogniser enabled. One that is possible, holds no touch and awaits nobody has nothing to
    // fail.
    if (!enabled && m_enabled) {
        if (m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed)
            enterState(GestureRecognizerState::Cancelled);
        else if (m_state == GestureRecognizerState::Possible && (m_pendingState || !m_takenTouches.empty()))
            enterState(GestureRecognizerState::Failed);
    }
    m_enabled = enabled;
}

bool GestureRecognizer::setValueForKey(long value, std::string_view key)
{
    (void)value;
    (void)key;
    return false;
}

std::optional<long> GestureRecognizer::valueForKey(std::string_view key) const
{
    (void)key;
    return std::nullopt;
}

CGPoint GestureRecognizer::locationInWindow() const
{
    // Lifted fingers count only when no finger is left down: with one touch ended and one moved,
    // the moved one alone gives the location; once both have ended, both do.
    auto touches = m_lastEvent.touchesMatchingPhase(kTouchPhaseTouching);
    if (touches.empty())
        touches = m_lastEvent.touches;
    // No touches at all, as before the first delivery: returning here also keeps the division
    // below from dividing by zero.
    if (touches.empty())
        return CGPointZero;
    CGPoint sum = CGPointZero;
    for (const auto& touch : touches) {
        sum.x += touch.locationInWindow.x;
        sum.y += touch.locationInWindow.y;
    }
    // The plain mean: touches at (10, 20) and (30, 40) give (20, 30).
    const auto count = static_cast<CGFloat>(touches.size());
    return CGPointMake(sum.x / count, sum.y / count);
}

CGPoint GestureRecognizer::locationInView(const View* view) const
{
    const CGPoint inWindow = locationInWindow();
    return view ? view->convertPointFromView(inWindow, nullptr) : inWindow;
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    using S = GestureRecognizerState;
    // Possible can't be asked for, since only finishAndReset() returns there, and a finished
    // gesture ignores further changes until then.
    if (state == S::Possible || isTerminal(m_state))
        return;
    if (m_state == S::Possible) {
        // Already recognised but held back by a peer. Began and Changed leave the held state
        // alone; Ended replaces it, so a gesture that began and ended while waiting goes straight
        // to ended when released, and its action runs once.
        if (m_pendingState) {
            if (state == S::Ended)
                m_pendingState = S::Ended;
            if (state == S::Began || state == S::Changed || state == S::Ended)
                return;
            // Cancelled or failed while waiting: the held state is dropped and the action never
            // runs.
            m_pendingState.reset();
            enterState(S::Failed);
            return;
        }
        // Nothing has begun yet, so Changed is ignored and Cancelled turns into failed, which runs
        // no action.
        if (state == S::Began || state == S::Ended)
            leavePossible(state);
        else if (state != S::Changed)
            enterState(S::Failed);
        return;
    }
    // The state is began or changed here. A second Began is only a change, and a failure becomes a
    // cancel, so the action that heard the start also hears the end.
    if (state == S::Began)
        state = S::Changed;
    else if (state == S::Failed)
        state = S::Cancelled;
    enterState(state);
}

// Both delegates have a say, and one yes is enough. They are asked afresh at each recognition,
// failure and release, so an answer that changes during a wait changes its outcome.
bool GestureRecognizer::mustWaitFor(GestureRecognizer& other)
{
    return (m_delegate && m_delegate->gestureRecognizerShouldRequireFailureOfGestureRecognizer(*this, other))
        || (other.m_delegate && other.m_delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(other, *this));
}

// Peers are looked at first, then the delegate, and only then is the state taken. A peer that
// failed, or is possible without being engaged, blocks nothing.
void GestureRecognizer::leavePossible(GestureRecognizerState state)
{
    for (const auto& peer : livePeers()) {
        if (peer.get() == this || !mustWaitFor(*peer))
            continue;
        // A recogniser that holds no touch any more has nothing left to recognise.
        const bool engaged = peer->m_pendingState || !peer->m_takenTouches.empty();
        // Holds the state instead of taking it. When the peer fails, peerFailed() comes back here
        // and looks at all peers again, so with two peers to wait for, the second can hold it once
        // more.
        if (peer->m_state == GestureRecognizerState::Possible && engaged) {
            m_pendingState = state;
            return;
        }
        if (hasRecognised(peer->m_state)) {
            enterState(GestureRecognizerState::Failed);
            return;
        }
    }
    // Asked only once no peer stands in the way. A refusal is an ordinary failure, so it also
    // releases the recognisers waiting for this one.
    if (m_delegate && !m_delegate->gestureRecognizerShouldBegin(*this)) {
        enterState(GestureRecognizerState::Failed);
        return;
    }
    // Counted before the action runs, so the action already sees this recognition in the count.
    ++m_recognitions;
    enterState(state);
    for (const auto& peer : livePeers())
        if (peer.get() != this)
            peer->peerRecognized(*this);
}

// The order matters: the state is set first for the callbacks to read, then the action runs, then
// waiting peers hear of a failure, and the reset comes last.
void GestureRecognizer::enterState(GestureRecognizerState state)
{
    m_state = state;
    if (state != GestureRecognizerState::Failed && m_action) {
        // A copy, because the action may call setAction() and would otherwise destroy the function
        // while it runs.
        const Action action = m_action;
        action(*this);
    }
    if (state == GestureRecognizerState::Failed)
        for (const auto& peer : livePeers())
            if (peer.get() != this)
                peer->peerFailed(*this);
    // Reads the member, not the argument, because the action may have moved the state on, for
    // instance by disabling the recogniser.
    if (!isTerminal(m_state))
        return;
    // During a delivery the final state has to stay visible to the recognisers called later, so
    // the reset is only noted.
    if (g_deliveryDepth > 0)
        m_resetAfterDelivery = true;
    else
        finishAndReset();
}

void GestureRecognizer::peerFailed(GestureRecognizer& failed)
{
    if (!m_pendingState || m_state != GestureRecognizerState::Possible || !mustWaitFor(failed))
        return;
    // Cleared before the new attempt, which may hold the state again for another peer.
    const auto state = *m_pendingState;
    m_pendingState.reset();
    leavePossible(state);
}

void GestureRecognizer::peerRecognized(GestureRecognizer& recognized)
{
    if (!m_pendingState || m_state != GestureRecognizerState::Possible || !mustWaitFor(recognized))
        return;
    m_pendingState.reset();
    enterState(GestureRecognizerState::Failed);
}

// Possible is back before reset() runs, so the subclass sees a fresh recogniser. A finger still
// down is forgotten: its later phases are ignored, since only a began touch can be taken. The last
// event stays readable.
void GestureRecognizer::finishAndReset()
{
    m_resetAfterDelivery = false;
    m_state = GestureRecognizerState::Possible;
    m_pendingState.reset();
    m_takenTouches.clear();
    reset();
}

// Strong references keep the peers alive while callbacks run. The list includes this recogniser
// itself, which is why callers compare with `this`.
std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::livePeers() const
{
    std::vector<std::shared_ptr<GestureRecognizer>> peers;
    for (const auto& weak : m_peers)
        if (auto peer = weak.lock())
            peers.push_back(std::move(peer));
    return peers;
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::chain(View& view)
{
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // shared_from_this() needs a view that a shared_ptr already owns.
    for (std::shared_ptr<View> current = view.shared_from_this(); current; current = current->superview())
        for (const auto& recognizer : current->gestureRecognizers())
            recognizers.push_back(recognizer);
    return recognizers;
}

void GestureRecognizer::deliverTouches(View& view, const TouchEvent& event)
{
    struct Taking {
        std::shared_ptr<GestureRecognizer> recognizer;
        TouchEvent taken;
    };
    std::vector<Taking> takers;
    for (auto& recognizer : chain(view)) {
        if (!recognizer->isEnabled())
            continue;
        TouchEvent taken {{}, event.timestamp};
        for (const auto& touch : event.touches) {
            auto& held = recognizer->m_takenTouches;
            // A touch already held is taken in whatever phase it arrives, without asking the
            // delegate again; a new one must be in its began phase.
            bool takes = std::find(held.begin(), held.end(), touch.identity) != held.end();
            if (!takes && touch.phase == kTouchPhaseBegan) {
                const uint32_t type = touch.direct ? kTouchTypeMaskDirect : kTouchTypeMaskIndirect;
                takes = (recognizer->m_allowedTouchTypes & type)
                    && (!recognizer->m_delegate || recognizer->m_delegate->gestureRecognizerShouldReceiveTouch(*recognizer, touch));
                if (takes)
                    held.push_back(touch.identity);
            }
            if (takes)
                taken.touches.push_back(touch);
        }
        if (!taken.touches.empty())
            takers.push_back({std::move(recognizer), std::move(taken)});
    }
    // Touches, peers and last events are settled for all takers before the first callback, so an
    // inner recogniser that recognises at once already finds the outer ones engaged.
    std::vector<std::weak_ptr<GestureRecognizer>> peers;
    for (const auto& taker : takers)
        peers.push_back(taker.recognizer);
    for (auto& taker : takers) {
        taker.recognizer->m_peers = peers;
        taker.recognizer->m_lastEvent = taker.taken;
    }

    ++g_deliveryDepth;
    for (auto& taker : takers) {
        auto& recognizer = taker.recognizer;
        const auto& taken = taker.taken;
        // Checked before each call: a recogniser that finished or was disabled in an earlier
        // callback gets no further phases from this event.
        auto stillIn = [&recognizer] { return !recognizer->m_resetAfterDelivery && recognizer->m_enabled; };
        if (stillIn() && !taken.touchesMatchingPhase(kTouchPhaseBegan).empty())
            recognizer->touchesBegan(taken);
        if (stillIn() && !taken.touchesMatchingPhase(kTouchPhaseMoved | kTouchPhaseStationary).empty())
            recognizer->touchesMoved(taken);
        if (stillIn() && !taken.touchesMatchingPhase(kTouchPhaseEnded).empty())
            recognizer->touchesEnded(taken);
        if (stillIn() && !taken.touchesMatchingPhase(kTouchPhaseCancelled).empty())
            recognizer->touchesCancelled(taken);
        // Let go only after the callbacks, so the recogniser still counts as engaged during
        // touchesEnded(). For the takers after it, it no longer does, unless it holds another
        // touch or a pending state.
        for (const auto& touch : taken.touchesMatchingPhase(kTouchPhaseEnded | kTouchPhaseCancelled))
            std::erase(recognizer->m_takenTouches, touch.identity);
    }
    --g_deliveryDepth;
    // A delivery made from inside a callback skips this, so final states stay in view while the
    // outer one is still calling recognisers.
    if (g_deliveryDepth == 0)
        for (auto& taker : takers)
            if (taker.recognizer->m_resetAfterDelivery)
                taker.recognizer->finishAndReset();
}

// No touch is taken and the last event stays as it was. Enabled is checked just before each call,
// so a recogniser disabled by an earlier one is skipped. The button mask is not consulted here.
void GestureRecognizer::deliverMouseDown(View& view, const Event& event)
{
    auto recognizers = chain(view);
    ++g_deliveryDepth;
    for (auto& recognizer : recognizers) {
        if (!recognizer->isEnabled())
            continue;
        if (event.type == EventType::RightMouseDown)
            recognizer->rightMouseDown(event);
        else
            recognizer->mouseDown(event);
    }
    --g_deliveryDepth;
    if (g_deliveryDepth == 0)
        for (auto& recognizer : recognizers)
            if (recognizer->m_resetAfterDelivery)
                recognizer->finishAndReset();
}

} // namespace platform::appkit
