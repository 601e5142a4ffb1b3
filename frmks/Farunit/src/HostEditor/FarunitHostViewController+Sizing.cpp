// FarunitHostViewController: the editor's, the host window's and the application's sizes kept in agreement, the
// application's window updates coalesced, and the application's corner drag replayed as mouse events.
#include "FarunitHostViewController.h"

#include "FarunitHostWindow.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/MouseLocationHook.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"

#include <chrono>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::xpc::Connection;

namespace {

// Sizes travel both ways here. A change in the editor goes through updateEditorSize to the window
// and the clients, and a window resize goes through windowDidResize to the editor; m_lastSize,
// m_isSettingWindowSize and m_isUserResizing keep one direction from setting off the other. Window
// updates and corner steps may arrive off the main thread, so they are stored under a lock and
// taken up by a single queued main-thread pass. A corner drag presses on its first step, moves on
// later ones and is released by endResizeCornerDrag or cancelResizeCornerDrag.
constexpr double kMinimumEditorSide = 40;
// One frame at 60 Hz, about 16.7 ms, in seconds to match uptime(). An editor that needs longer
// makes resizeEditorToContentSize turn on setRemoteViewFollowsHostSizeWhenFree.
constexpr double kSlowResize = 1.0 / 60;
constexpr auto kFirstStepFollowUp = std::chrono::milliseconds(50);
constexpr auto kDragEndFollowUp = std::chrono::milliseconds(100);

// The override of the pointer's location while the host drives a drag; main thread.
struct MouseLocationOverride {
    CGPoint point {};
    bool active = false;
    bool installed = false;
};
MouseLocationOverride s_override;

// The hook goes in at the first drag and is left there. Between drags it returns previous(), so
// s_override.active alone decides whose location is reported.
void installMouseLocationOverride()
{
    if (s_override.installed)
        return;
    s_override.installed = true;
    platform::appkit::mouseLocationHook().install("FarunitHostViewController", [](const std::function<CGPoint()>& previous) {
        return s_override.active ? s_override.point : previous();
    });
}

double uptime()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

// One short side is enough: 300 x 39 is small, 40 x 40 is not. Small sizes are not passed on in
// either direction.
bool small(CGSize size)
{
    return size.width < kMinimumEditorSide || size.height < kMinimumEditorSide;
}

platform::foundation::Value sizeValue(CGSize size)
{
    return platform::foundation::Value(
        platform::foundation::Array {platform::foundation::Value(size.width), platform::foundation::Value(size.height)});
}

} // namespace

std::optional<CGPoint> FarunitHostViewController::mouseLocationOverride()
{
    return s_override.active ? std::optional<CGPoint>(s_override.point) : std::nullopt;
}

// The loop runs over the copy that hostConnections() returns, so the connection lock is not held
// while body runs.
void FarunitHostViewController::forEachClient(const std::function<void(const Connection::Proxy&)>& body)
{
    for (const auto& connection : hostConnections()) {
        // Every accepted connection was given the client controller's interface.
        body(VLAURemoteProxy(*connection));
    }
}

// force overrides just the comparison with the last size. A small size, a resize in progress in
// the hosting view or one driven by the window still blocks the update, but the view-loaded
// callback is tried in any case.
void FarunitHostViewController::updateEditorSize(bool force)
{
    auto hosting = auHostingView();
    const CGSize size = VLAUEditorSizeRoundedUp(hosting->intrinsicContentSize());
    const bool unchanged = size.width == m_lastSize.width && size.height == m_lastSize.height;
    if ((force || !unchanged) && !small(size) && !hosting->isResizing() && !m_isUserResizing) {
        // Recorded before the window is touched, so that an unforced call set off by the steps
        // below finds the size unchanged and stops.
        m_lastSize = size;
        setPreferredContentSize(size);
        setWindowContentSize(size);
        // During a corner drag the clients learn the size from the corner replies instead.
        if (!hostConnections().empty() && !VLAudioUnitHostingView::guestHoldsCursor()) {
            std::weak_ptr<FarunitHostViewController> weak = self();
            const VLAUViewSizingPolicy policy = hosting->sizingPolicy();
            const int64_t step = m_clientLiveResizeStep;
            forEachClient([&](const Connection::Proxy& proxy) {
                proxy.call("requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
                    {sizeValue(m_lastSize), VLAUCodedObject(policy.encodeWithCoder()), platform::foundation::Value(step)},
                    [weak](platform::xpc::Arguments reply) {
                        // The controller may be gone when the reply comes, hence the weak pointer.
                        // The state is decoded here but applied on the main queue; an empty or
                        // undecodable reply is dropped.
                        auto archive = reply.empty() ? std::nullopt : VLAUArchiveOf(reply[0]);
                        auto state = archive ? VLAUClientWindowState::initWithCoder(*archive) : nullptr;
                        if (!state)
                            return;
                        Queue::main()->async([weak, state] {
                            if (auto strong = weak.lock())
                                strong->setClientState(*state);
                        });
                    });
            });
        }
    }
    fireViewLoadedCallbackIfReady();
}

void FarunitHostViewController::setClientState(const VLAUClientWindowState& state)
{
    m_clientState = state;
    auto hosting = auHostingView();
    // The hosting view takes the state before its intrinsic size is read, so the preferred size
    // reflects whatever the state changed.
    hosting->setClientState(state);
    setPreferredContentSize(hosting->intrinsicContentSize());
    if (auto guest = dynamic_cast<VLAURemoteGuestWindow*>(window().get()))
        guest->setRemoteViewInputLocked(state.isLocked);
}

void FarunitHostViewController::setWindowContentSize(CGSize size)
{
    auto host = window();
    if (!host)
        return;
    // Screen coordinates grow upwards, so keeping the top edge means moving the origin. A frame at
    // y 100 with height 300 has its top at 400; a wanted height of 350 puts y at 50.
    const CGRect frame = host->frame();
    const CGSize wanted = host->frameRectForContentRect(CGRect {{0, 0}, size}).size;
    // The left and top edges stay: the window grows or shrinks at its right and bottom.
    const CGRect next = CGRectMake(CGRectGetMinX(frame), CGRectGetMaxY(frame) - wanted.height, wanted.width, wanted.height);
    // setFrame may report the resize before it returns. With the flag set, windowDidResize still
    // updates the preferred size but does not push the size back into the editor.
    m_isSettingWindowSize = true;
    host->setFrame(next, true);
    m_isSettingWindowSize = false;
}

void FarunitHostViewController::windowDidResize()
{
    auto host = window();
    if (!host)
        return;
    const CGSize content = host->contentRectForFrameRect(host->frame()).size;
    if (preferredContentSize().width != content.width || preferredContentSize().height != content.height)
        setPreferredContentSize(content);
    if (!m_isSettingWindowSize && !VLAudioUnitHostingView::guestHoldsCursor())
        resizeEditorToContentSize(content);
}

void FarunitHostViewController::resizeEditorToContentSize(CGSize size)
{
    if (small(size))
        return;
    auto hosting = auHostingView();
    const VLAUViewSizingPolicy policy = hosting->sizingPolicy();
    if (!policy.canResizeHorizontally && !policy.canResizeVertically)
        return;
    const CGSize current = hosting->intrinsicContentSize();
    // An axis that the policy fixes keeps the editor's size. With an editor of 400 x 300 that
    // resizes horizontally only and content of 500 x 350, the target is 500 x 300.
    CGSize target = size;
    if (!policy.canResizeHorizontally)
        target.width = current.width;
    if (!policy.canResizeVertically)
        target.height = current.height;
    if (target.width == current.width && target.height == current.height)
        return;
    const double started = uptime();
    // While this is set even a forced updateEditorSize leaves the window alone, so the editor's
    // own notifications cannot fight the user's resize. m_lastSize then takes the size the editor
    // settled on, which may differ from the target.
    m_isUserResizing = true;
    hosting->resizeAUView(target);
    m_lastSize = VLAUEditorSizeRoundedUp(hosting->intrinsicContentSize());
    m_isUserResizing = false;
    if (uptime() - started > kSlowResize) {
        if (auto guest = dynamic_cast<VLAURemoteGuestWindow*>(window().get()))
            guest->setRemoteViewFollowsHostSizeWhenFree(true);
    }
}

void FarunitHostViewController::clientWindowUpdated(const VLAUClientWindowState& state, bool isLiveResize,
    int64_t liveResizeStep)
{
    size_t pending = 0;
    {
        std::lock_guard lock(m_clientWindowUpdateLock);
        // Counted before the pop, so it tells whether a pass is already queued. A live step that
        // replaces the one waiting sees 1 and queues nothing more. A final update is not popped,
        // so live, final, live stays three entries.
        pending = m_pendingClientWindowUpdates.size();
        // Only the latest of consecutive live-resize steps matters: their states are not applied anyway.
        if (isLiveResize && pending > 0 && m_pendingClientWindowUpdates.back().isLiveResize)
            m_pendingClientWindowUpdates.pop_back();
        m_pendingClientWindowUpdates.push_back({state, isLiveResize, liveResizeStep});
    }
    if (pending == 0) {
        auto strong = self();
        Queue::main()->async([strong] { strong->drainClientWindowUpdates(); });
    }
}

void FarunitHostViewController::drainClientWindowUpdates()
{
    std::vector<ClientWindowUpdate> updates;
    {
        std::lock_guard lock(m_clientWindowUpdateLock);
        // The swap leaves the queue empty before the states are applied outside the lock, so an
        // update arriving during the loop queues a pass of its own.
        updates.swap(m_pendingClientWindowUpdates);
    }
    for (const auto& update : updates) {
        // Live steps leave their number behind too; updateEditorSize sends the latest one with its
        // next request.
        m_clientLiveResizeStep = update.liveResizeStep;
        VLAUPerformWithoutActions([&] {
            if (!update.isLiveResize)
                setClientState(update.state);
        });
    }
}

void FarunitHostViewController::setHandsBackScrollWheel(bool hands)
{
    std::weak_ptr<FarunitHostViewController> weak = self();
    Queue::main()->async([weak, hands] {
        auto strong = weak.lock();
        if (!strong)
            return;
        if (auto host = dynamic_cast<FarunitHostWindow*>(strong->window().get()))
            host->setHandsBackScrollWheel(hands);
    });
}

void FarunitHostViewController::dragResizeCornerBy(CGSize change, CornerReply reply)
{
    bool wasAbsent = false;
    {
        std::lock_guard lock(m_resizeCornerStepLock);
        m_pendingResizeCornerReplies.push_back(std::move(reply));
        // An engaged change means that a pass is already queued. If widths of 5, 12 and 20 arrive
        // before it runs, it applies 20 once and answers three replies.
        wasAbsent = !m_pendingResizeCornerChange;
        // Each step carries the drag's whole displacement: the latest wins.
        m_pendingResizeCornerChange = change;
    }
    if (wasAbsent) {
        auto strong = self();
        Queue::main()->async([strong] { strong->applyResizeCornerStep(); });
    }
}

void FarunitHostViewController::answerCornerReplies(const std::vector<CornerReply>& replies)
{
    auto hosting = auHostingView();
    const CGSize size = VLAUEditorSizeRoundedUp(hosting->intrinsicContentSize());
    const VLAUViewSizingPolicy policy = hosting->sizingPolicy();
    for (const auto& reply : replies) {
        if (reply)
            reply(size, policy);
    }
}

// The first step starts the drag and later ones move it. The replies are answered on each way out,
// even without a window, so that no caller is left waiting.
void FarunitHostViewController::applyResizeCornerStep()
{
    CGSize change {};
    std::vector<CornerReply> replies;
    {
        std::lock_guard lock(m_resizeCornerStepLock);
        change = m_pendingResizeCornerChange.value_or(CGSize {});
        m_pendingResizeCornerChange.reset();
        replies.swap(m_pendingResizeCornerReplies);
    }
    auto host = window();
    if (!host) {
        answerCornerReplies(replies);
        return;
    }
    if (m_resizeCornerDrag) {
        m_resizeCornerDrag->change = change;
        postDragEvent(EventType::LeftMouseDragged);
        // The event may have been handled already or may still be queued, so the replies carry the
        // editor's size as it stands now.
        answerCornerReplies(replies);
        return;
    }
    installMouseLocationOverride();
    auto plugin = auHostingView()->auView();
    const CGRect bounds = plugin->bounds();
    // Three points inside the lower right corner, whichever way the view's y axis runs. For bounds
    // of 400 x 300 at the origin this is (397, 297) when flipped and (397, 3) when not.
    const CGPoint grab = CGPointMake(CGRectGetMaxX(bounds) - 3,
        plugin->isFlipped() ? CGRectGetMaxY(bounds) - 3 : CGRectGetMinY(bounds) + 3);
    const CGPoint inWindow = plugin->convertPointToView(grab, nullptr);
    m_resizeCornerDrag = CornerDrag {inWindow.x, host->frame().size.height - inWindow.y, host->convertPointToScreen(inWindow),
        CGSize {}};
    // Set before the events go out: while it holds, window resizes are not fed to the editor and
    // the start of a resize drag is not reported to the clients.
    VLAudioUnitHostingView::setGuestHoldsCursor(true);
    postDragEvent(EventType::MouseMoved);
    postDragEvent(EventType::LeftMouseDown);
    postDragEvent(EventType::LeftMouseDragged);
    // The press and first drag go out with no displacement, so the plug-in can take hold of the
    // corner first. The real displacement follows 50 ms later, unless the drag has ended or a
    // newer step has already moved it.
    if (change.width != 0 || change.height != 0) {
        auto strong = self();
        Queue::main()->after(kFirstStepFollowUp, [strong, change] {
            if (!strong->m_resizeCornerDrag || strong->m_resizeCornerDrag->change.width != 0
                || strong->m_resizeCornerDrag->change.height != 0 || !strong->window())
                return;
            strong->m_resizeCornerDrag->change = change;
            strong->postDragEvent(EventType::LeftMouseDragged);
        });
    }
    answerCornerReplies(replies);
}

void FarunitHostViewController::postDragEvent(EventType type)
{
    auto host = window();
    if (!m_resizeCornerDrag || !host)
        return;
    const CornerDrag& drag = *m_resizeCornerDrag;
    // The distance from the top is kept because the window grows downwards. With a height of 400
    // and fromTop 397, a change of 20 gives y -17 before the window grows and 3 once it is 420
    // high.
    const CGPoint location
        = CGPointMake(drag.x + drag.change.width, host->frame().size.height - drag.fromTop - drag.change.height);
    // Updated before the event is delivered, so a plug-in that asks for the pointer's location
    // while handling it gets the matching point. Screen y grows upwards, hence the subtraction.
    s_override.point = CGPointMake(drag.screenStart.x + drag.change.width, drag.screenStart.y - drag.change.height);
    s_override.active = true;
    const bool pressing = type == EventType::LeftMouseDown || type == EventType::LeftMouseDragged;
    Event event = Event::mouseEvent(type, location, 0, uptime(), host->windowNumber(),
        type == EventType::MouseMoved ? 0 : 1, pressing ? 1.0f : 0.0f);
    auto& application = Application::shared();
    if (type == EventType::LeftMouseUp || type == EventType::LeftMouseDragged) {
        // Inside a tracking loop the event must go through the queue that the loop reads.
        // Otherwise a drag or release is sent directly, provided no button event is waiting.
        const std::string mode = platform::dispatch::RunLoop::current().currentMode();
        const bool tracking = mode == platform::dispatch::RunLoop::kEventTrackingMode;
        constexpr platform::appkit::EventMask buttonEvents = 0x46;   // Left down, left up, left dragged.
        // A queued button event must come first: the plug-in's tracking loop reads the queue in order.
        if (!tracking && !application.nextEventMatchingMask(buttonEvents, platform::dispatch::Duration::zero(), false)) {
            application.sendEvent(event);
            return;
        }
    }
    application.postEvent(event, false);
}

void FarunitHostViewController::endResizeCornerDrag(CornerReply reply)
{
    auto strong = self();
    Queue::main()->async([strong, reply] {
        // The release needs m_resizeCornerDrag for its location, so it is posted before the reset.
        if (strong->window())
            strong->postDragEvent(EventType::LeftMouseUp);
        strong->m_resizeCornerDrag.reset();
        VLAudioUnitHostingView::setGuestHoldsCursor(false);
        if (reply)
            strong->answerCornerReplies({reply});
        // The release may still be queued, so the pointer override lasts another 100 ms. A drag
        // begun meanwhile keeps it; otherwise the forced update brings the window and clients to
        // the final size.
        Queue::main()->after(kDragEndFollowUp, [strong] {
            if (strong->m_resizeCornerDrag)
                return;
            s_override.active = false;
            strong->updateEditorSize(true);
        });
    });
}

// Ends the drag at once, for a view that disappears or a last connection that is lost. Unlike
// endResizeCornerDrag it sends no reply and makes no closing size update.
void FarunitHostViewController::cancelResizeCornerDrag()
{
    if (!m_resizeCornerDrag)
        return;
    if (window())
        postDragEvent(EventType::LeftMouseUp);
    m_resizeCornerDrag.reset();
    VLAudioUnitHostingView::setGuestHoldsCursor(false);
    s_override.active = false;
}
