// VLAURemoteViewServiceMarshal: host focus, key focus of this process, the key-event monitor, click notices, events
// handed back and actions from the host's menus.
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURemoteEvent.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/System/EventTap.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Context.h"

#include <mutex>
#include <set>

#include <cstdio>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Value;

namespace {

// Main thread only.
std::weak_ptr<VLAURemoteViewServiceMarshal> s_lastClicked;
// Counts menu tracking sessions begun and not yet ended, so nested menus add up. While it is above
// zero, click notices are held back and the key-event monitor passes keys on untouched.
int s_menuTrackingDepth = 0;
// The list holds weak pointers, so it keeps no marshal from being destroyed. It is allocated once
// and never freed, so it stays usable while the process shuts down.
std::vector<std::weak_ptr<VLAURemoteViewServiceMarshal>>& liveMarshals()
{
    static auto* marshals = new std::vector<std::weak_ptr<VLAURemoteViewServiceMarshal>>;
    return *marshals;
}

std::string address(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Bounds the walk in guestTargetForAction, so a responder chain that loops back on itself ends
// after 256 steps with no target.
constexpr int kMaxResponderWalk = 256;

} // namespace

// An invalidated marshal may still be alive because someone holds it; it counts as none here, the
// same as one already destroyed.
std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewServiceMarshal::lastClickedMarshal()
{
    auto marshal = s_lastClicked.lock();
    return marshal && !marshal->m_invalidated ? marshal : nullptr;
}

void VLAURemoteViewServiceMarshal::menuDidBeginTracking()
{
    ++s_menuTrackingDepth;
}

// Only the end that brings the depth to zero reaches the marshals. From 2 the depth goes to 1 and
// the method returns; from 1 it goes to 0 and they are told. An end without a begin leaves the
// depth at 0 and tells them too, which does nothing unless a click notice is pending.
void VLAURemoteViewServiceMarshal::menuDidEndTracking()
{
    const int before = s_menuTrackingDepth;
    s_menuTrackingDepth = before < 2 ? 0 : before - 1;
    if (before > 1)
        return;
    auto& marshals = liveMarshals();
    std::erase_if(marshals, [](const auto& weak) { return weak.expired(); });
    // The loop runs over a copy, because a call into a marshal may lead to code that changes the
    // live list, which would invalidate the iterators. Each lock keeps its marshal alive for the
    // length of its call.
    for (const auto& weak : std::vector(marshals))
        if (auto marshal = weak.lock())
            marshal->guestMenuTrackingDidEnd();
}

namespace {

// Main thread only: the touch contexts last sent; none sent yet reads as the empty set.
std::set<uint32_t>& sentTouchContexts()
{
    static auto* sent = new std::set<uint32_t>;
    return *sent;
}

} // namespace

// Each create() calls this, but the observers are process-wide and are added once; a second set
// would count every menu twice.
void VLAURemoteViewServiceMarshal::startMenuTrackingObservation()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& centre = platform::observation::NotificationCenter::defaultCenter();
        // Held for the life of the process, as the observation lasts.
        static auto* tokens = new std::vector<std::shared_ptr<void>>;
        tokens->push_back(centre.addObserver(kMenuDidBeginTrackingNotification, nullptr, nullptr,
            [](const platform::observation::Notification&) {
                // The depth rises at once, so a click notice already waiting sees the menu. The
                // context comparison is passed to VLAURemoteViewPerformOnMainThread instead of
                // being made inside the notification.
                menuDidBeginTracking();
                VLAURemoteViewPerformOnMainThread([] { sendTouchContextsIfChanged(); });
            }));
        tokens->push_back(centre.addObserver(platform::appkit::kWindowDidChangeOcclusionStateNotification, nullptr,
            nullptr, [](const platform::observation::Notification& notice) {
                // Occlusion notices come from any window of the process, since no object is given
                // as a filter. Only a window that is now visible leads to a comparison.
                auto* window = static_cast<platform::appkit::Window*>(notice.object.get());
                if (window && (window->occlusionState() & platform::appkit::kWindowOcclusionStateVisible))
                    sendTouchContextsIfChanged();
            }));
        tokens->push_back(centre.addObserver(kMenuDidEndTrackingNotification, nullptr, nullptr,
            [](const platform::observation::Notification&) { menuDidEndTracking(); }));
    });
}

// Compares the contexts of this process with the set last sent and, on a difference, sends the
// whole new list rather than the change. With {3, 5} sent and {3, 5, 9} present, each live marshal
// gets 3, 5 and 9. Sets make order and duplicates irrelevant.
void VLAURemoteViewServiceMarshal::sendTouchContextsIfChanged()
{
    std::set<uint32_t> contexts;
    for (const auto& context : platform::quartz::Context::allContexts())
        contexts.insert(context->contextId());
    if (contexts == sentTouchContexts())
        return;
    // Recorded before the marshals are called, so a nested call during the sending finds no
    // difference and stops.
    sentTouchContexts() = contexts;
    std::vector<uint32_t> list(contexts.begin(), contexts.end());
    auto& marshals = liveMarshals();
    std::erase_if(marshals, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : std::vector(marshals))
        if (auto marshal = weak.lock())
            marshal->guestTouchContextsDidChange(list);
}

void VLAURemoteViewServiceMarshal::guestTouchContextsDidChange(const std::vector<uint32_t>& contexts)
{
    if (m_invalidated)
        return;
    platform::foundation::Array ids;
    for (uint32_t id : contexts)
        ids.append(Value(id));
    sendToHost("serviceTouchContextsDidChange:", {Value(std::move(ids))});
}

// Needs a marshal already owned by a shared pointer, as weak_from_this gives an empty pointer
// otherwise; the constructor is therefore too early. If the process has no contexts at all, the
// cleared set equals the present one and nothing is sent.
void VLAURemoteViewServiceMarshal::noteLive()
{
    // An expired entry holds its marshal's memory (made together with its count), so every connection a long-lived
    // service ever accepted would stay until a touch-context change or a menu's end swept them.
    auto& marshals = liveMarshals();
    std::erase_if(marshals, [](const auto& weak) { return weak.expired(); });
    marshals.push_back(weak_from_this());
    // The next change reaches every live marshal, this one included.
    sentTouchContexts().clear();
}

// Counts entries as they stand, expired ones included, because nothing is swept here.
size_t VLAURemoteViewServiceMarshal::liveMarshalEntriesForTesting()
{
    return liveMarshals().size();
}

int VLAURemoteViewServiceMarshal::menuTrackingDepth()
{
    return s_menuTrackingDepth;
}

// Host focus needs both halves: the host view is first responder and its window is key. If the
// view is first responder but the window loses key state, focus becomes false. In Focus mode key
// focus is then given up before the guest window learns of the change, while it is still this
// process's key window.
void VLAURemoteViewServiceMarshal::updateGuestHostFocus()
{
    if (m_invalidated || !ownsGuestWindow())
        return;
    const bool focus = m_hostViewIsFirstResponder && m_hostWindowIsKey;
    if (VLAURemoteViewCurrentKeyboardMode() == VLAURemoteViewKeyboardMode::Focus && !focus)
        releaseGuestKeyFocus();
    m_guestWindow->setRemoteViewHostWindowIsKey(m_hostWindowIsKey);
    m_guestWindow->setRemoteViewHasHostFocus(focus);
}

// Stands in for the key-focus steal, with the earlier implementation passed as previous. It
// refuses in Defer mode, and while a fake event is being dispatched, so that a mouse event posted
// on the host's behalf does not pull key focus into this process. Otherwise the caller gets the
// earlier implementation's result.
int VLAURemoteViewRefuseKeyFocus(const std::function<int(uint32_t)>& previous, uint32_t options)
{
    if (VLAURemoteViewCurrentKeyboardMode() == VLAURemoteViewKeyboardMode::Defer || VLAURemoteViewDispatchingFakeEvent())
        return kVLAURemoteViewKeyFocusRefused;
    return previous(options);
}

// The hook is process-wide, so one installation serves all marshals. A failed installation is
// logged and the marshal works on without the refusal.
void VLAURemoteViewServiceMarshal::installKeyFocusPolicy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!platform::appkit::KeyFocus::stealHook().install("VLAURemoteViewRefuseKeyFocus", VLAURemoteViewRefuseKeyFocus))
            VLAURemoteViewLog("-[NSApplication _stealKeyFocusWithOptions:] is missing; the guest will take key focus");
    });
}

// Works in two steps: in Focus mode the process first takes key focus, then the guest window is
// made key within the process unless it is already. Outside Focus mode only the second step runs.
// The steal's result is traced but decides nothing, so the window request follows even a refused
// steal.
void VLAURemoteViewServiceMarshal::makeGuestWindowKey()
{
    if (!m_guestWindow)
        return;
    if (VLAURemoteViewCurrentKeyboardMode() == VLAURemoteViewKeyboardMode::Focus
        && !platform::appkit::KeyFocus::stealHook().isMissing()) {
        // Key focus moves to this process without activating it.
        const int stolen = platform::appkit::KeyFocus::stealKeyFocusWithOptions(kVLAURemoteViewStealKeyFocusOptions);
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("guest stole key focus: " + std::to_string(stolen));
    }
    if (platform::appkit::keyWindow() != m_guestWindow)
        m_guestWindow->makeKeyWindow();
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog(std::string("guest window key after request: ")
            + (platform::appkit::keyWindow() == m_guestWindow ? "1" : "0"));
}

// Gives key focus up only while the guest window itself is key. If another window of this process
// is key, the focus stays where it is.
void VLAURemoteViewServiceMarshal::releaseGuestKeyFocus()
{
    if (VLAURemoteViewCurrentKeyboardMode() != VLAURemoteViewKeyboardMode::Focus || !m_guestWindow
        || platform::appkit::keyWindow() != m_guestWindow || platform::appkit::KeyFocus::releaseHook().isMissing())
        return;
    const int released = platform::appkit::KeyFocus::releaseKeyFocus();
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest released key focus: " + std::to_string(released));
}

// Delivers keys by hand for the case where the host has focus but this process has no key window,
// so normal dispatch has no window to send them to. Calling it again does nothing while a monitor
// is installed, which lets associate() run more than once.
void VLAURemoteViewServiceMarshal::installKeyEventMonitor()
{
    if (m_keyEventMonitor)
        return;
    // The monitor holds a weak pointer; a strong one would keep the marshal alive for as long as
    // the monitor is installed, and the marshal is what removes it.
    m_keyEventMonitor = Event::addLocalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskKeyDown | platform::appkit::kEventMaskKeyUp | platform::appkit::kEventMaskFlagsChanged,
        [weak = weak_from_this()](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self || !self->m_guestWindow)
                return event;
            auto& window = *self->m_guestWindow;
            auto key = platform::appkit::keyWindow();
            if (VLAURemoteViewTraceEnabled())
                VLAURemoteViewLog("guest key event type=" + std::to_string(int(event.type)) + " window="
                    + std::to_string(event.windowNumber) + " appKey=" + std::to_string(key ? key->windowNumber() : 0)
                    + " hostFocus=" + (window.remoteViewHasHostFocus() ? "1" : "0"));
            // With host focus, no menu tracking and no key window, the event is taken here. If
            // some window of this process is key, the event goes on unchanged and AppKit delivers
            // it as usual, so the guest does not get the same key twice.
            if (window.remoteViewHasHostFocus() && key.get() != &window && s_menuTrackingDepth <= 0 && !key) {
                // When input is locked or the window is blocked, the key is dropped: it skips the
                // delivery but still reaches the nullopt below.
                if (!window.remoteViewInputLocked() && !VLAURemoteViewGuestWindowIsBlocked(&window)) {
                    // The window answers when nothing in it is first responder.
                    std::shared_ptr<platform::appkit::Responder> responder = window.firstResponder();
                    if (!responder)
                        responder = std::static_pointer_cast<platform::appkit::Responder>(self->m_guestWindow);
                    if (event.type == EventType::KeyDown)
                        responder->keyDown(event);
                    else if (event.type == EventType::KeyUp)
                        responder->keyUp(event);
                    else if (event.type == EventType::FlagsChanged)
                        responder->flagsChanged(event);
                }
                // An empty result ends the event's dispatch. Returning it after the hand delivery
                // would let it be processed a second time.
                return std::nullopt;
            }
            return event;
        });
}

// Resetting the token lets installKeyEventMonitor install a new monitor later, and makes a second
// removal harmless.
void VLAURemoteViewServiceMarshal::removeKeyEventMonitor()
{
    if (m_keyEventMonitor)
        Event::removeMonitor(m_keyEventMonitor);
    m_keyEventMonitor.reset();
}

// Reacts to left mouse downs only. It remembers this marshal as the last clicked one, records
// where the click fell, and arranges one notice to the host. The notice leaves by one of three
// ways: the queued block, the end of a menu, or sendUnsentMouseDownNotice ahead of a rendezvous
// request.
void VLAURemoteViewServiceMarshal::guestWindowWillSendEvent(const Event& event)
{
    if (event.type != EventType::LeftMouseDown)
        return;
    // Set before the event reaches the guest's views, so code that the click runs already finds
    // this marshal through lastClickedMarshal().
    s_lastClicked = weak_from_this();
    auto root = guestRootView();
    if (root) {
        m_lastEventLocation = root->convertPointFromView(event.locationInWindow, nullptr);
        auto hit = root->hitTest(m_lastEventLocation);
        m_lastEventTargetDescription = hit ? hit->className() : "(none)";
    }
    m_lastEventSequence += std::to_string(int(event.type)) + " ";
    // The flag, not the block, stands for the unsent notice. If two clicks come before the first
    // block runs, that block sends and clears the flag, and the second finds nothing to do: one
    // notice for both. sendUnsentMouseDownNotice overtakes a waiting block the same way.
    m_mouseDownNoticeQueued = true;
    VLAURemoteViewPerformOnMainThread([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->m_mouseDownNoticeQueued)
            return;
        self->m_mouseDownNoticeQueued = false;
        // The click opened a menu, or one is still tracking. The notice moves from queued to
        // pending and guestMenuTrackingDidEnd sends it once the outermost menu is done.
        if (s_menuTrackingDepth > 0) {
            self->m_mouseDownNoticePending = true;
            return;
        }
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("guest sends click notice (queued) " + address(self.get()));
        self->sendToHost("serviceViewReceivedLeftMouseDown", {});
    });
}

// Called on each live marshal when the outermost menu ends. Only one with a parked notice sends,
// and clearing the flag first keeps a repeated end from sending it again.
void VLAURemoteViewServiceMarshal::guestMenuTrackingDidEnd()
{
    if (!m_mouseDownNoticePending || m_invalidated)
        return;
    m_mouseDownNoticePending = false;
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest sends click notice (menu ended) " + address(this));
    sendToHost("serviceViewReceivedLeftMouseDown", {});
}

// Sends a waiting notice now instead of later. Both flags are cleared, so neither the queued block
// nor a menu's end sends it a second time. During menu tracking it leaves the flags alone and the
// notice goes on waiting.
void VLAURemoteViewServiceMarshal::sendUnsentMouseDownNotice()
{
    if (!hasUnsentMouseDownNotice() || s_menuTrackingDepth > 0 || m_invalidated)
        return;
    m_mouseDownNoticeQueued = false;
    m_mouseDownNoticePending = false;
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest sends click notice (before rendezvous) " + address(this));
    sendToHost("serviceViewReceivedLeftMouseDown", {});
}

void VLAURemoteViewServiceMarshal::handBackUnhandledEvent(const Event& event)
{
    // Sent even after invalidation: the connection drops what it cannot carry.
    if (VLAURemoteViewGuestWindowIsBlocked(m_guestWindow.get()))
        return;
    // Capturing can fail; such an event is dropped and the host hears nothing of it.
    auto captured = VLAURemoteEvent::eventFromEvent(event, 0);
    if (captured)
        sendToHost("serviceDidNotHandleEvent:", {captured->encode()});
}

// Sends the scroll as serialized platform event data together with the published context's number,
// which tells the host whose event it is. An event with no platform form is dropped.
void VLAURemoteViewServiceMarshal::handBackUnhandledScrollWheel(const Event& event)
{
    if (m_invalidated)
        return;
    // An event with window number 0 belongs to no window, so its location is taken as screen
    // coordinates already. Otherwise it is converted through the window, if that window can still
    // be found.
    CGPoint screen = event.locationInWindow;
    if (auto window = event.windowNumber ? platform::appkit::Window::windowWithWindowNumber(event.windowNumber) : nullptr)
        screen = window->convertPointToScreen(event.locationInWindow);
    auto platformEvent = platform::appkit::HostedInput::platformEvent(event, screen);
    if (!platformEvent)
        return;
    const auto bytes = platformEvent->createData();
    sendToHost("serviceWindowReceivedScrollWheel:eventOwner:",
        {Value(platform::foundation::Data(bytes)), Value(m_publishedContextID)});
}

void VLAURemoteViewServiceMarshal::guestSetsCursor(const platform::appkit::Cursor& cursor)
{
    if (m_invalidated)
        return;
    sendToHost("serviceSetsCursor:", {VLAURemoteViewEncodeCursor(cursor.name())});
}

void VLAURemoteViewServiceMarshal::plugInAssociatesMouseAndMouseCursorPosition(bool associated)
{
    if (!m_invalidated)
        sendToHost("serviceAssociatesMouseAndMouseCursorPosition:", {Value(associated)});
}

void VLAURemoteViewServiceMarshal::requestKeyViewHandoffInDirection(uint64_t direction)
{
    sendToHost("serviceRequestsKeyViewHandoffInDirection:", {Value(direction)});
}

// The reply is called at once with false when the marshal is invalidated; otherwise it runs on the
// main thread after the host has answered, so callers must cope with both timings.
void VLAURemoteViewServiceMarshal::requestRendezvousWindow(const VLAURendezvousParameters& parameters,
    const platform::xpc::Endpoint& endpoint, std::function<void(bool accepted)> reply)
{
    if (m_invalidated) {
        reply(false);
        return;
    }
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest requests rendezvous " + parameters.identifier.value_or("(null)") + " kind "
            + std::to_string(parameters.kind) + " via " + address(this) + ", unsent notice "
            + std::to_string(hasUnsentMouseDownNotice()));
    // Sent ahead of the request so the host learns of the click before it is asked for the window
    // that the click may have opened.
    sendUnsentMouseDownNotice();
    m_hostProxy.call("serviceRequestsRendezvousWindow:listenerEndpoint:reply:", {parameters.encode(), endpoint},
        [reply = std::move(reply)](platform::xpc::Arguments answer) {
            // An answer that is not a boolean counts as a refusal.
            bool accepted = platform::xpc::valueAt(answer, 0).boolValue().value_or(false);
            VLAURemoteViewPerformOnMainThread([reply, accepted] { reply(accepted); });
        });
}

void VLAURemoteViewServiceMarshal::shakeHostWindow()
{
    if (!m_invalidated)
        sendToHost("serviceShakesWindow", {});
}

// Finds the responder for a host menu action by walking up from the first responder. If there is
// none, or it is the window itself, the walk starts at the root view instead. At each step the
// responder's own answer comes before its supplemental target. Null means that nothing in the
// guest takes the action.
std::shared_ptr<platform::appkit::Responder> VLAURemoteViewServiceMarshal::guestTargetForAction(
    const std::string& action, const platform::appkit::MenuItem& sender) const
{
    if (m_invalidated || !m_guestWindow || action.empty())
        return nullptr;
    std::shared_ptr<platform::appkit::Responder> responder = m_guestWindow->firstResponder();
    if (!responder || responder.get() == static_cast<platform::appkit::Responder*>(m_guestWindow.get()))
        responder = guestRootView();
    // The window, the application and their delegates are never targets: the walk stops at the window.
    for (int walked = 0; responder && walked < kMaxResponderWalk; ++walked) {
        if (dynamic_cast<platform::appkit::Window*>(responder.get()))
            return nullptr;
        if (auto* answering = dynamic_cast<platform::appkit::ActionResponder*>(responder.get())) {
            if (answering->respondsToAction(action))
                return responder;
            if (auto supplemental = answering->supplementalTargetForAction(action, sender))
                return supplemental;
        }
        responder = responder->nextResponder();
    }
    return nullptr;
}

// Asks the target through the more specific menu item validation first and the general one second.
// A target with neither counts as enabled, as AppKit treats such items.
bool VLAURemoteViewServiceMarshal::guestTargetEnables(platform::appkit::Responder& target,
    const platform::appkit::MenuItem& item)
{
    if (auto* validating = dynamic_cast<platform::appkit::MenuItemValidation*>(&target))
        return validating->validateMenuItem(item);
    if (auto* validating = dynamic_cast<platform::appkit::UserInterfaceValidations*>(&target))
        return validating->validateUserInterfaceItem(item);
    return true;
}

platform::appkit::MenuItem VLAURemoteViewServiceMarshal::guestStandInMenuItem(const std::string& action,
    const std::optional<std::string>& title, int64_t tag)
{
    // The host's item, made again here: its title ("" for none), action and tag, no key equivalent.
    return platform::appkit::MenuItem{title.value_or(""), action, "", long(tag)};
}

// The first value says whether a target exists, the second whether it enables the item. A target
// that declines gives {true, false}; no target gives {false, false}.
std::pair<bool, bool> VLAURemoteViewServiceMarshal::validateGuestAction(const std::string& action,
    const std::optional<std::string>& title, int64_t tag) const
{
    const auto item = guestStandInMenuItem(action, title, tag);
    auto target = guestTargetForAction(action, item);
    return {target != nullptr, target && guestTargetEnables(*target, item)};
}

// Looks up and validates the target afresh instead of relying on an earlier validateGuestAction,
// since first responder and state may have changed between the host's two messages. Without an
// enabled target nothing happens and the host is not told.
void VLAURemoteViewServiceMarshal::performGuestAction(const std::string& action, const std::optional<std::string>& title,
    int64_t tag)
{
    const auto item = guestStandInMenuItem(action, title, tag);
    auto target = guestTargetForAction(action, item);
    if (!target || !guestTargetEnables(*target, item))
        return;
    if (auto* answering = dynamic_cast<platform::appkit::ActionResponder*>(target.get()))
        answering->performAction(action, item);
}
