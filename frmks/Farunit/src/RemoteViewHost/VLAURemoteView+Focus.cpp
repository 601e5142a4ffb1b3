// VLAURemoteView: keyboard focus mirrored to the guest and handed back and forth along the key-view loop, keys
// routed to the guest, clicks told to it, the events and scrolls it did not use replayed here, its cursor, its
// hover relay, its menu actions, and the resize region of a rendezvous window's frame.
#include "VLAURemoteView.h"

#include "VLAURemoteViewActionTarget.h"
#include "VLAURemoteViewKeyboardDeferral.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/FrontmostApplication.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/EventTap.h"

#include <unistd.h>

using platform::appkit::Application;
using platform::appkit::Window;

namespace {

// The line is built by the caller before the switch is looked at, so callers pay for it even with
// tracing off. updateKeyboardRouting therefore tests the switch itself before building its long
// line.
void trace(const std::string& line)
{
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog(line);
}

// Re-entry guard of the resize-region test.
int s_checkingResizeRegion = 0;

// The event fields the window server reads to address a re-posted event.
constexpr int kEventFieldWindowNumber = 51;
constexpr int kEventFieldConnection = 52;
constexpr int kEventFieldOwner = 141;

// Bit 5 of a window's event mask: it wants mouse moves.
constexpr uint32_t kMouseMovedMaskBit = 1u << 5;

// Works only on a view a shared_ptr already owns, so not from the constructor or destructor.
// Blocks and observers hold this weak pointer so that a queued call neither keeps the view alive
// nor reaches a dead one.
std::weak_ptr<VLAURemoteView> weakView(VLAURemoteView& view)
{
    return std::static_pointer_cast<VLAURemoteView>(view.shared_from_this());
}

} // namespace

// Decides from the snapshot alone. A key test window that is key settles it; in Defer mode nothing
// else counts. Otherwise an earlier yes is kept while no other window of ours is key and the
// frontmost process is unknown, ours or the guest's. With own process 400 and guest 500, frontmost
// 500 keeps a yes and frontmost 600 ends it.
bool VLAURemoteViewHostFocusIsHere(const VLAURemoteViewFocusState& state)
{
    if (state.keyTestWindowIsKey)
        return true;
    if (state.mode == VLAURemoteViewKeyboardMode::Defer)
        return false;
    const bool frontmostIsOurs = state.frontmostProcess < 1 || state.frontmostProcess == state.ownProcess
        || (state.serviceProcess > 0 && state.frontmostProcess == state.serviceProcess);
    // This line can keep the focus but not gain it: once the answer is no, it stays no until the
    // key test window is key again.
    return !state.anotherWindowIsKey && frontmostIsOurs && state.focusWasHere;
}

// Climbs from the containing window to its owner, and on to that one's owner, until it meets a
// window without the traits, one whose keyness is 1, or one with no owner other than itself. Null
// if the view has no window.
std::shared_ptr<Window> VLAURemoteView::keyTestWindow() const
{
    auto window = this->window();
    // The self-owner test below stops a window that owns itself, but not two windows that own each
    // other. The bound ends such a loop, and the window reached by then is the answer.
    constexpr int kMaxSteps = 8;
    for (int step = 0; step < kMaxSteps && window; ++step) {
        auto* traits = dynamic_cast<VLAURemoteViewHostWindowTraits*>(window.get());
        if (!traits || traits->keyness() == 1)
            break;
        auto owner = traits->vlauOwner();
        if (!owner || owner == window)
            break;
        window = owner;
    }
    return window;
}

// Not a plain query: the answer is stored in m_focusWasHere and fed into the next call. An extra
// call at a moment when the focus is elsewhere can therefore change what later calls return.
bool VLAURemoteView::hostFocusIsHere()
{
    auto keyTest = keyTestWindow();
    auto key = platform::appkit::keyWindow();
    auto frontmost = platform::appkit::frontmostApplication();
    VLAURemoteViewFocusState state;
    state.mode = m_keyboardMode;
    state.keyTestWindowIsKey = keyTest && keyTest->isKeyWindow();
    // True only when this application has a key window and it is a different one. With no key
    // window at all it stays false, which is what lets an earlier yes survive while the guest's
    // process has the keys.
    state.anotherWindowIsKey = key && key != keyTest;
    state.frontmostProcess = frontmost ? int32_t(frontmost->pid) : 0;
    state.ownProcess = int32_t(::getpid());
    state.serviceProcess = m_transport ? m_transport->serviceProcessIdentifier() : 0;
    state.focusWasHere = m_focusWasHere;
    m_focusWasHere = VLAURemoteViewHostFocusIsHere(state);
    return m_focusWasHere;
}

// The containing window is already watched by observeWindow, so a second set of observers is
// needed only when the keyness is judged on another window, its owner. Where both are the same,
// the target is null.
void VLAURemoteView::updateKeyTestObservation()
{
    auto window = this->window();
    auto keyTest = window ? keyTestWindow() : nullptr;
    auto target = keyTest == window ? nullptr : keyTest;
    // A watched window that has died locks to null and so equals a null target. The second half of
    // the test sees the observers left over from it and lets them be cleared.
    if (target == m_observedKeyTestWindow.lock() && (target || m_keyTestObservers.empty()))
        return;
    m_keyTestObservers.clear();
    m_observedKeyTestWindow = target;
    if (!target)
        return;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    for (const char* name : {platform::appkit::kWindowDidBecomeKeyNotification,
             platform::appkit::kWindowDidResignKeyNotification})
        m_keyTestObservers.push_back(center.addObserver(name, target.get(), nullptr,
            [weak = weakView(*this)](const platform::observation::Notification& notification) {
                // The containing window is passed on, not the one that sent the notification,
                // because the routing and first responder tests concern the window this view is
                // in.
                if (auto self = weak.lock())
                    self->hostWindowDidChangeKeyness(notification.name, self->window());
            }));
}

// Brings the guest and the routing up to date after a change of key or main window, or of the
// active application. Calls without a window are ignored, which covers notifications that arrive
// while the view is between windows.
void VLAURemoteView::hostWindowDidChangeKeyness(const std::string& notification, const std::shared_ptr<Window>& window)
{
    if (!window)
        return;
    if (m_transport)
        m_transport->sendHostWindowKeynessChanged(hostFocusIsHere(), Application::shared().isActive());
    reportHostWindowState();
    reportGeometry();
    updateKeyboardRouting();
    if (auto* windows = rendezvousWindows())
        windows->keepAtLevels();
    // A window that regains key keeps its first responder, so becomeFirstResponder does not run
    // again and the guest has to be told here. The application-wide observer adds \".any\" to the
    // name, which fails this comparison and keeps the guest from being told twice.
    if (m_keyboardMode == VLAURemoteViewKeyboardMode::Focus
        && notification == platform::appkit::kWindowDidBecomeKeyNotification && window->isKeyWindow()
        && window->firstResponder().get() == static_cast<platform::appkit::Responder*>(this) && m_transport)
        m_transport->sendHostViewBecameFirstResponderInDirection(0);
}

bool VLAURemoteView::becomeFirstResponder()
{
    if (!View::becomeFirstResponder())
        return false;
    auto window = this->window();
    // In a window that cannot become key the view still accepts the focus, but the guest is not
    // told and the routing is left alone.
    if (window && window->canBecomeKeyWindow()) {
        const uint64_t direction = window->keyViewSelectionDirection();
        trace("host remote view became first responder, direction " + std::to_string(direction));
        if (m_transport)
            m_transport->sendHostViewBecameFirstResponderInDirection(direction);
        // wantsKeyboardDeferral compares the window's first responder with this view, and the
        // window is still in the middle of that change. The routing is therefore worked out on a
        // later turn of the main queue.
        platform::dispatch::Queue::main()->async([weak = weakView(*this)] {
            if (auto self = weak.lock())
                self->updateKeyboardRouting();
        });
    }
    return true;
}

bool VLAURemoteView::resignFirstResponder()
{
    if (!View::resignFirstResponder())
        return false;
    if (m_transport)
        m_transport->sendHostViewResignedFirstResponder();
    // Queued for the same reason as in becomeFirstResponder: by then the window has its new first
    // responder, and a deferral still running is ended.
    platform::dispatch::Queue::main()->async([weak = weakView(*this)] {
        if (auto self = weak.lock())
            self->updateKeyboardRouting();
    });
    return true;
}

bool VLAURemoteView::canBecomeKeyView() const
{
    return isValid() && window() && !isHiddenOrHasHiddenAncestor();
}

void VLAURemoteView::transportServiceRequestsKeyViewHandoffInDirection(uint64_t direction)
{
    auto window = this->window();
    const auto responder = window ? window->firstResponder() : nullptr;
    const auto* responderView = dynamic_cast<const View*>(responder.get());
    trace("host handoff in direction " + std::to_string(direction) + " (first responder "
        + (responderView ? responderView->className() : std::string(window ? "NSWindow" : "(null)")) + ")");
    if (!window || m_invalidated)
        return;
    auto self = shared_from_this();
    // Direction 2 goes backwards; every other value, 0 included, goes forwards.
    if (direction == 2)
        window->selectKeyViewPrecedingView(self);
    else
        window->selectKeyViewFollowingView(self);
    if (window->firstResponder().get() == static_cast<platform::appkit::Responder*>(this)) {
        // The loop came back here: the guest takes the focus at its other end.
        if (m_transport)
            m_transport->sendHostViewBecameFirstResponderInDirection(direction);
        return;
    }
    if (!window->isKeyWindow()) {
        // The keys were with the guest's process: take them back.
        platform::appkit::KeyFocus::stealKeyFocusWithOptions(0);
        window->makeKeyWindow();
    }
}

// Every condition must hold for keys to be sent on to the guest. The order matters: m_transport is
// dereferenced on the strength of the isValid() test before it. A window number or process of 0
// means there is no target yet.
bool VLAURemoteView::wantsKeyboardDeferral() const
{
    auto window = this->window();
    return m_keyboardMode == VLAURemoteViewKeyboardMode::Defer && !m_invalidated && isValid() && window
        && window->isKeyWindow() && window->firstResponder().get() == static_cast<const platform::appkit::Responder*>(this)
        && m_transport->serviceWindowNumber() >= 1 && m_transport->serviceProcessIdentifier() > 0;
}

void VLAURemoteView::invalidateKeyboardDeferral()
{
    // The member is emptied before the object is told to end, so code that comes back here
    // meanwhile finds nothing left to end.
    if (auto deferral = std::exchange(m_keyboardDeferral, nullptr))
        deferral->invalidate();
}

// Brings the deferral in line with the present state and can be called at any time: a repeated
// call with nothing changed does nothing. It ends, replaces, creates or activates the deferral as
// needed.
void VLAURemoteView::updateKeyboardRouting()
{
    const bool wants = wantsKeyboardDeferral();
    if (VLAURemoteViewTraceEnabled()) {
        auto window = this->window();
        auto responder = window ? window->firstResponder() : nullptr;
        const auto* responderView = dynamic_cast<const View*>(responder.get());
        VLAURemoteViewLog("keyboard routing: wants " + std::to_string(wants) + " active "
            + std::to_string(m_keyboardDeferral && m_keyboardDeferral->isActive()) + " key "
            + std::to_string(window && window->isKeyWindow()) + " firstResponder "
            + (responderView ? responderView->className() : std::string("(null)")) + " guestWindow "
            + std::to_string(m_transport ? m_transport->serviceWindowNumber() : 0));
    }
    if (!wants) {
        invalidateKeyboardDeferral();
        return;
    }
    const auto windowNumber = uint32_t(m_transport->serviceWindowNumber());
    const int32_t pid = m_transport->serviceProcessIdentifier();
    // A deferral is tied to one window and process. If the guest's window goes from 88 to 91, the
    // old deferral is ended and a new one is made for 91 below.
    if (m_keyboardDeferral
        && (m_keyboardDeferral->serviceWindowID() != windowNumber || m_keyboardDeferral->serviceProcessIdentifier() != pid))
        invalidateKeyboardDeferral();
    if (!m_keyboardDeferral)
        m_keyboardDeferral = std::make_unique<VLAURemoteViewKeyboardDeferral>(windowNumber, pid);
    // After a failed activation the object is kept but stays inactive, so the next call tries
    // again.
    if (!m_keyboardDeferral->isActive() && !m_keyboardDeferral->activate())
        VLAURemoteViewLog("could not defer keyboard events to the guest window " + std::to_string(windowNumber));
}

void VLAURemoteView::transportServiceViewReceivedLeftMouseDown()
{
    auto window = this->window();
    if (!window || m_invalidated)
        return;
    auto& application = Application::shared();
    trace("host click notice for window " + std::to_string(window->windowNumber()) + " (key "
        + std::to_string(window->isKeyWindow()) + ", active " + std::to_string(application.isActive()) + ")");
    if (hostWindowIsBlocked()) {
        if (!application.isActive())
            application.activateIgnoringOtherApps(true);
        // With a sheet attached, this window is brought forward together with it; otherwise the
        // modal window that blocks this one is. The click changes neither first responder nor
        // routing.
        auto front = window->attachedSheet() ? window : application.modalWindow();
        if (front)
            front->makeKeyAndOrderFront();
        return;
    }
    if (auto* panel = dynamic_cast<platform::appkit::Panel*>(window.get()); panel && panel->becomesKeyOnlyIfNeeded()) {
        window->orderFront();
        if (auto* windows = rendezvousWindows())
            windows->keepAtLevels();
        return;
    }
    // Deferral needs this window to be key, so in Defer mode the click makes it so. In the other
    // mode it is only ordered front, which leaves the key state where it is.
    if (m_keyboardMode == VLAURemoteViewKeyboardMode::Defer) {
        if (!application.isActive())
            application.activateIgnoringOtherApps(true);
        window->makeKeyAndOrderFront();
    } else {
        window->orderFront();
    }
    // Has to come before the routing update, which wants this view to be the first responder.
    if (window->firstResponder().get() != static_cast<platform::appkit::Responder*>(this))
        window->makeFirstResponder(shared_from_this());
    updateKeyboardRouting();
    if (auto* windows = rendezvousWindows())
        windows->keepAtLevels();
}

// Does nothing if a monitor is already in place. The monitor hands every event back unchanged, so
// the host's own handling goes on as usual and the guest only hears the type of clicks in this
// window.
void VLAURemoteView::installMouseRelayMonitor()
{
    if (m_mouseRelayMonitor || !window())
        return;
    using namespace platform::appkit;
    const EventMask mask = kEventMaskLeftMouseDown | kEventMaskLeftMouseUp | kEventMaskRightMouseDown
        | eventMaskFromType(EventType::RightMouseUp) | eventMaskFromType(EventType::OtherMouseDown)
        | eventMaskFromType(EventType::OtherMouseUp);
    m_mouseRelayMonitor = Event::addLocalMonitorForEventsMatchingMask(mask,
        [weak = weakView(*this)](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self)
                return event;
            auto window = self->window();
            if (window && event.windowNumber == window->windowNumber() && self->isValid() && !self->m_invalidated)
                self->m_transport->sendHostWindowReceivedMouseEventOfType(int64_t(event.type));
            return event;
        });
}

void VLAURemoteView::removeMouseRelayMonitor()
{
    if (auto monitor = std::exchange(m_mouseRelayMonitor, nullptr))
        platform::appkit::Event::removeMonitor(monitor);
}

void VLAURemoteView::transportServiceWindowReceivedScrollWheel(const platform::foundation::Data& data, uint32_t owner)
{
    auto window = this->window();
    if (data.empty() || !window || m_invalidated)
        return;
    auto event = platform::system::Event::fromData(data.bytes());
    if (!event)
        return;
    // Addressed to the host window, owned by the guest's context, at its
    // screen location turned into the window's: as if the wheel had turned here.
    event = event->withIntegerValueField(kEventFieldWindowNumber, window->windowNumber());
    event = event->withIntegerValueField(kEventFieldOwner, owner);
    event = event->withIntegerValueField(kEventFieldConnection, ::getpid());
    auto posted = platform::appkit::HostedInput::eventFromPlatformEvent(*event, window->windowNumber());
    // Bytes that turn out to hold another kind of event, such as a click, are dropped here and not
    // posted.
    if (posted && posted->type == platform::appkit::EventType::ScrollWheel)
        Application::shared().postEvent(*posted);
}

void VLAURemoteView::transportServiceDidNotHandleEvent(const VLAURemoteEvent& remoteEvent)
{
    if (hostWindowIsBlocked())
        return;
    // The delegate is asked first. Only an explicit true ends the matter; false and no answer both
    // lead to the replay below.
    if (auto delegate = lockedDelegate(); delegate && delegate->remoteViewDidReceiveUnhandledEvent(*this, remoteEvent) == true)
        return;
    auto window = this->window();
    if (!window)
        return;
    auto event = remoteEvent.eventWithWindowNumber(window->windowNumber());
    if (!event)
        return;
    // Replayed on a later turn with its own copy of the event. The window is held weakly, so one
    // closed in the meantime is not kept alive for it.
    platform::dispatch::Queue::main()->async([weakWindow = std::weak_ptr(window), event = *event] {
        auto window = weakWindow.lock();
        if (!window)
            return;
        using platform::appkit::EventType;
        // Command keys are offered to the content view's key equivalents, then to the main menu,
        // and are dropped if neither takes them. They do not go through sendEvent.
        if (event.type == EventType::KeyDown && (event.modifierFlags & platform::appkit::kEventModifierFlagCommand)) {
            auto content = window->contentView();
            if (!(content && content->performKeyEquivalent(event)))
                Application::shared().mainMenuPerformKeyEquivalent(event);
            return;
        }
        window->sendEvent(event);
    });
}

void VLAURemoteView::transportServiceSetsCursor(const std::string& cursor)
{
    if (!m_invalidated && window())
        platform::appkit::Cursor(cursor).set();
}

void VLAURemoteView::transportServiceWindowEventMaskDidChange(uint32_t mask)
{
    const char* relay = ::getenv("RV_HOVER_RELAY");
    // A mask of 0x20 asks for moves, 0x1f does not. The variable turns the relay off only when it
    // is exactly \"off\"; unset or with another value it leaves it on.
    const bool wantsMoves = (mask & kMouseMovedMaskBit) && !(relay && std::string_view(relay) == "off");
    if (m_invalidated || !wantsMoves) {
        removeMouseMovedTrackingArea();
        return;
    }
    // An area already in place is kept: with kTrackingInVisibleRect it follows the visible
    // rectangle by itself and need not be remade when the view changes size.
    if (m_mouseMovedTrackingArea)
        return;
    using namespace platform::appkit;
    TrackingArea area {visibleRect(), kTrackingMouseMoved | kTrackingCursorUpdate | kTrackingActiveInActiveApp
            | kTrackingInVisibleRect, weak_from_this(), {}};
    addTrackingArea(area);
    m_mouseMovedTrackingArea = area;
}

void VLAURemoteView::removeMouseMovedTrackingArea()
{
    if (auto area = std::exchange(m_mouseMovedTrackingArea, std::nullopt))
        removeTrackingArea(*area);
}

void VLAURemoteView::transportServiceShakesWindow()
{
    auto window = this->window();
    if (auto* traits = dynamic_cast<VLAURemoteViewHostWindowTraits*>(window.get()))
        traits->shake();
}

std::shared_ptr<platform::appkit::Responder> VLAURemoteView::supplementalTargetForAction(const std::string& action,
    const VLAURemoteViewActionSender& sender)
{
    // Only selectors with one trailing argument colon qualify: \"copy:\" is put to the guest,
    // \"copy\" is not. The empty test must precede back(), which is undefined on an empty string.
    if (!isValid() || hostWindowIsBlocked() || action.empty() || action.back() != ':')
        return nullptr;
    bool enabled = false;
    if (!m_transport->guestTakesAction(action, sender, &enabled, 0.25))
        return nullptr;
    return std::make_shared<VLAURemoteViewActionTarget>(weakView(*this), action, enabled);
}

// Steps aside in the window's resize region so the frame gets the drag. That applies only where
// this view itself was hit, the window is resizable and has the traits, and the view sits directly
// in the content view.
std::shared_ptr<platform::appkit::View> VLAURemoteView::hitTest(CGPoint point)
{
    auto window = this->window();
    auto* traits = dynamic_cast<VLAURemoteViewHostWindowTraits*>(window.get());
    // While a frame is working out its region below, hit tests that come back here answer null, so
    // the view does not count as covering the frame and the test does not recurse.
    if (s_checkingResizeRegion > 0 && traits)
        return nullptr;
    auto hit = View::hitTest(point);
    if (hit.get() != this || !traits || !(window->styleMask() & platform::appkit::kWindowStyleMaskResizable))
        return hit;
    // A view that fills the window's frame would take the frame's resize
    // drags: the frame answers for its resize region.
    auto content = window->contentView();
    if (superview() != content)
        return hit;
    ++s_checkingResizeRegion;
    const std::optional<bool> inRegion = traits->isInResizeRegion(superview()->convertPointToView(point, nullptr));
    --s_checkingResizeRegion;
    // Only a definite yes gives the point to the frame; no answer leaves the hit with this view.
    return inRegion == true ? nullptr : hit;
}

void VLAURemoteView::transportAddRendezvousWindow(const VLAURendezvousParameters& parameters,
    const platform::xpc::Endpoint& endpoint, const VLAURemoteViewMarshalDelegate::RendezvousReply& reply)
{
    // With no maker installed there is nobody to take the window, and the reply is still given, as
    // false.
    if (auto* windows = rendezvousWindows())
        windows->add(parameters, endpoint, reply);
    else
        reply(false);
}
