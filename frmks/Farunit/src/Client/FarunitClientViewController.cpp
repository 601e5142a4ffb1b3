// FarunitClientViewController: the control connection to the host's editor controller, the embedded remote view,
// window-state reports, the host's size requests, sizing constraints, corner drags, events and the health check.
#include "FarunitClientViewController.h"

#include "FarunitClientViewControllerCalls.h"
#include "VLAUDebugLog.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUViewMemory.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/Check.h"

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::dispatch::Queue;
using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;

namespace {

// Both sides have to reach the minimum, and a side exactly at it passes. One short side is enough
// to turn a size down, however long the other is.
bool atLeastMinimum(CGSize size)
{
    return size.width >= VLAUEditorMinimumSide && size.height >= VLAUEditorMinimumSide;
}

// A missing state still fills its place in the reply as an empty value, so the reply carries one
// argument in both cases.
platform::xpc::Argument stateArgument(const std::optional<VLAUClientWindowState>& state)
{
    if (!state)
        return Value();
    return VLAUCodedObject(state->encodeWithCoder());
}

// The host's calls, checked, then run on the main thread while the controller lives.
std::map<std::string, platform::xpc::MethodHandler> exportedMethods(
    const std::shared_ptr<VLAUWeakProxy<FarunitClientViewController>>& proxy)
{
    std::map<std::string, platform::xpc::MethodHandler> methods;
    for (const char* selector : {"requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:",
             "resizeDragDidChangeWithIsDragging:", "pingWithResponse:"}) {
        // The handler outlives this loop and this function, so it owns its copy of the selector
        // and shares ownership of the proxy.
        methods[selector] = [proxy, name = std::string(selector)](Arguments arguments, ReplyHandler reply) {
            // Arguments are decoded before anything reaches the controller. A call that doesn't
            // decode is dropped here and gets no reply.
            auto call = FarunitClientViewControllerDecodeHostCall(name, arguments);
            if (!call)
                return;
            // The body borrows `call` and `reply` by reference from this handler's frame, so it
            // relies on `forward` having finished it before returning.
            proxy->forward(name, [&](FarunitClientViewController& controller) {
                switch (call->kind) {
                case FarunitClientViewControllerHostCall::Kind::SizeChange:
                    // `requestSizeChange` may answer from a later main-queue block, after this
                    // handler has returned. The inner lambda therefore holds its own copy of
                    // `reply`.
                    controller.requestSizeChange(call->size, call->policy, call->step,
                        [reply](std::optional<VLAUClientWindowState> state) {
                            if (reply)
                                reply({stateArgument(state)});
                        });
                    break;
                case FarunitClientViewControllerHostCall::Kind::ResizeDrag:
                    controller.resizeDragDidChange(call->dragging);
                    break;
                case FarunitClientViewControllerHostCall::Kind::Ping:
                    controller.pingWithResponse([reply] {
                        if (reply)
                            reply({});
                    });
                    break;
                }
            });
        };
    }
    return methods;
}

} // namespace

// The view.

void FarunitClientView::viewFrameDidChange(CGRect oldFrame)
{
    View::viewFrameDidChange(oldFrame);
    // Only subviews that are out of step get a new frame. When the view grows from 300 by 200 to
    // 400 by 250, a subview still at 300 by 200 is stretched, and one already at the new bounds is
    // left alone.
    for (const auto& subview : subviews())
        if (subview->frame() != bounds())
            subview->setFrame(bounds());
}

// The view knows its controller weakly, because the controller owns the view. During teardown the
// lock fails and the move goes unreported.
void FarunitClientView::viewDidMoveToWindow()
{
    if (auto owner = controller.lock())
        owner->viewDidMoveToWindow();
}

// Making the controller.

std::shared_ptr<FarunitClientViewController> FarunitClientViewController::create(
    const VLAUServiceWindowInitialState& windowInfo, std::shared_ptr<VLAURegistration> registration)
{
    // Later code dereferences the registration without testing it, in the log lines and when a
    // size is remembered, so null is stopped here.
    platform::check(bool(registration), "registration != nil");
    auto controller = std::make_shared<FarunitClientViewController>(PassKey(), std::move(registration));
    // Loading calls `shared_from_this`, which works only once a shared pointer owns the object.
    // That is why it can't move into the constructor, and why the private `PassKey` leads outside
    // callers through `create`.
    controller->loadWindowInfo(windowInfo);
    return controller;
}

FarunitClientViewController::FarunitClientViewController(PassKey, std::shared_ptr<VLAURegistration> registration)
    : m_registration(std::move(registration))
{
}

// The order goes from what can call in to what is called: observers and undo steps first, then the
// remote view, and the connection last.
FarunitClientViewController::~FarunitClientViewController()
{
    for (const auto& observer : m_viewObservers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    if (m_windowCloseObserver)
        NotificationCenter::defaultCenter().removeObserver(m_windowCloseObserver);
    // An undo step left behind would call into this controller once it is gone.
    if (isViewLoaded()) {
        if (auto window = view()->window())
            window->undoManager().removeAllActionsWithTarget(this);
    }
    if (m_remoteViewController)
        m_remoteViewController->disconnect();
    m_remoteViewController.reset();
    if (m_connection) {
        // Both handlers are cleared before the invalidation, so ending the connection here runs
        // neither of them on a half-destroyed controller.
        m_connection->setInterruptionHandler(nullptr);
        m_connection->setInvalidationHandler(nullptr);
        m_connection->invalidate();
        m_connection->setExportedObject({});
        m_connection.reset();
    }
}

// The three selectors repeat those registered by `exportedMethods`, so the two lists have to
// change together.
VLAUProxyClass FarunitClientViewController::proxyClass() const
{
    return VLAUProxyClass {"FarunitClientViewController",
        {"requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:", "resizeDragDidChangeWithIsDragging:",
            "pingWithResponse:"},
        {"FarunitClientViewControllerXPCInterace", "VLAUHealthCheckProtocol", "VLAURemoteViewControllerDelegate"},
        {"NSViewController"}};
}

void FarunitClientViewController::loadView()
{
    auto view = std::make_shared<FarunitClientView>(CGRectZero);
    // The back reference is set before the view is installed, so a window move finds its
    // controller from the start. The zero frame lasts only until `loadWindowInfo` sets the real
    // size.
    view->controller = std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
    setView(view);
    view->setPostsFrameChangedNotifications(true);
    view->setPostsBoundsChangedNotifications(true);
    std::weak_ptr<FarunitClientViewController> weak = view->controller;
    // A single resize can post both notifications. Both end in `updateRemoteWindowState`, which
    // drops a state equal to the last one, so the host isn't told twice.
    for (const char* name : {platform::appkit::kViewFrameDidChangeNotification, platform::appkit::kViewBoundsDidChangeNotification})
        m_viewObservers.push_back(NotificationCenter::defaultCenter().addObserver(name, view.get(), nullptr,
            [weak](const Notification&) {
                if (auto self = weak.lock())
                    self->viewFrameOrBoundsChanged();
            }));
}

void FarunitClientViewController::loadWindowInfo(const VLAUServiceWindowInitialState& windowInfo)
{
    VLAUDebugLog(m_registration->description() + " loadedWindowInfo");
    m_windowInfo = windowInfo;
    // An earlier connection is detached from its exported object and its handlers before it is
    // invalidated, so it ends without calling back while the new one is being set up.
    if (m_connection) {
        m_connection->setExportedObject({});
        m_connection->setInvalidationHandler(nullptr);
        m_connection->setInterruptionHandler(nullptr);
        m_connection->invalidate();
    }
    auto self = std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
    m_connection = Connection::withListenerEndpoint(windowInfo.endpoint);
    m_connection->setExportedInterface(FarunitClientViewControllerXPCInterace());
    // The connection belongs to the controller, so the exported methods reach back through a weak
    // proxy. A strong reference would form a cycle and the destructor would not run.
    m_connection->setExportedObject(exportedMethods(VLAUWeakProxy<FarunitClientViewController>::proxyWithTarget(self, true)));
    m_connection->setRemoteObjectInterface(FarunitHostViewControllerXPCInterface());
    // The connection owns this handler, so the handler may hold it only weakly; otherwise the
    // connection would keep itself alive.
    std::weak_ptr<Connection> weakConnection = m_connection;
    m_connection->setInvalidationHandler([weakConnection] {
        if (auto connection = weakConnection.lock())
            connection->setInterruptionHandler(nullptr);
    });
    // Interfaces, exported object and invalidation handler are in place before messages start to
    // flow. The first calls to the host follow below.
    m_connection->resume();
    // The setter sends changes only, so a new connection has to be told a value that was set
    // earlier. False is the starting value and isn't sent.
    if (m_handsBackScrollWheel)
        if (auto proxy = asyncProxy())
            proxy->call("setHandsBackScrollWheel:", {Value(true)});
    // This comes after the connection is up because the new size can trigger a state report. A
    // report made without a connection would be recorded as sent and not repeated until the state
    // changed again.
    view()->setFrameSize(windowInfo.frame.size);
    m_lastSizingPolicy = windowInfo.sizingPolicy;
    applySizingConstraints(windowInfo.sizingPolicy, windowInfo.frame.size);
    // The remote view takes its frame from the view's bounds, so it is attached after the size has
    // been set.
    connectRemoteView(windowInfo.remoteViewEndpoint);
    updateRemoteWindowState();
}

void FarunitClientViewController::connectRemoteView(const platform::xpc::Endpoint& endpoint)
{
    if (m_remoteViewController) {
        // The old remote view leaves the hierarchy before a new one is requested, so the two are
        // not stacked on each other.
        m_remoteViewController->disconnect();
        m_remoteViewController->view()->removeFromSuperview();
        m_remoteViewController.reset();
    }
    std::weak_ptr<FarunitClientViewController> weak = std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
    // The completion handler only logs a failure. The rest of this method uses the returned
    // controller at once, without waiting for the handler.
    auto remote = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(endpoint,
        [weak](std::shared_ptr<VLAURemoteViewController>, std::optional<platform::foundation::ErrorValue> error) {
            auto self = weak.lock();
            if (self && error)
                VLAUDebugLog(self->m_registration->description() + " remote view failed: " + error->description());
        });
    remote->setDelegate(std::static_pointer_cast<VLAURemoteViewControllerDelegate>(weak.lock()));
    remote->setServiceViewControllerCanResizeView(false);
    if (const auto& remoteView = remote->remoteView())
        remoteView->setAssociatesWithoutWindow(true);
    m_remoteViewController = remote;
    const auto& remoteView = remote->view();
    // The autoresizing mask stretches a view from the frame it has, so the frame must fill the
    // bounds before the mask takes effect.
    remoteView->setFrame(view()->bounds());
    remoteView->setAutoresizingMask(platform::appkit::kViewWidthSizable | platform::appkit::kViewHeightSizable);
    view()->addSubview(remoteView);
}

void FarunitClientViewController::performWhenContentArrives(std::function<void()> callback)
{
    const auto remoteView = m_remoteViewController ? m_remoteViewController->remoteView() : nullptr;
    // With nothing to wait for, the callback runs before this method returns, so callers must be
    // ready for it to run inside their own call.
    if (!remoteView) {
        callback();
        return;
    }
    // Whoever still holds the wrapper after it ran holds nothing of the callback's captures.
    auto slot = std::make_shared<std::function<void()>>(std::move(callback));
    // Two triggers share this wrapper and the first one wins. If content arrives after 0.3
    // seconds, the callback runs then, and the timer at 2 seconds finds an empty slot. The slot is
    // emptied before the call, so a nested trigger does nothing either. It has no lock, so both
    // triggers must come on the same thread.
    auto once = [slot] {
        if (auto run = std::exchange(*slot, nullptr))
            run();
    };
    remoteView->performWhenContentArrivesOrInvalidates(once);
    Queue::main()->after(kContentWait, once);
}

// Window and view tracking.

VLAUEditorContainer* FarunitClientViewController::container() const
{
    // Asking for the view would load it, so a mere query checks `isViewLoaded` first. The result
    // is null without a superview or when the superview is of another class. It is a plain pointer
    // that owns nothing, so use it at once and don't store it.
    const auto& shown = isViewLoaded() ? const_cast<FarunitClientViewController*>(this)->view() : nullptr;
    auto superview = shown ? shown->superview() : nullptr;
    return dynamic_cast<VLAUEditorContainer*>(superview.get());
}

// False when the view isn't loaded, has no window, or its window is hidden. The size requests from
// the host and from the guest are both turned down then.
bool FarunitClientViewController::windowIsUsable() const
{
    auto window = isViewLoaded() ? const_cast<FarunitClientViewController*>(this)->view()->window() : nullptr;
    return window && window->isVisible();
}

void FarunitClientViewController::viewDidMoveToWindow()
{
    // The old window's observer goes first, so at most one window is watched and a close of the
    // previous one no longer matters.
    if (m_windowCloseObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_windowCloseObserver);
        m_windowCloseObserver.reset();
    }
    auto window = view()->window();
    // Leaving the window asks the host to prepare for cleanup but keeps the connection, so a later
    // move into a window can report its state again.
    if (!window) {
        prepareForCleanup();
        return;
    }
    std::weak_ptr<FarunitClientViewController> weak = std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
    m_windowCloseObserver = NotificationCenter::defaultCenter().addObserver(platform::appkit::kWindowWillCloseNotification,
        window.get(), nullptr, [weak](const Notification& notice) {
            if (auto self = weak.lock())
                self->windowWillClose(notice);
        });
    updateRemoteWindowState();
}

void FarunitClientViewController::windowWillClose(const Notification& notice)
{
    auto window = view()->window();
    // Only a notice about the window the view is in now counts; one that names another window is
    // ignored.
    if (window && notice.object.get() == static_cast<const void*>(window.get()))
        prepareForCleanup();
}

void FarunitClientViewController::setIsLocked(bool locked)
{
    m_isLocked = locked;
    // The lock is part of the window state, so setting the value it already has yields an equal
    // state and sends nothing.
    updateRemoteWindowState();
}

void FarunitClientViewController::setHandsBackScrollWheel(bool handsBack)
{
    // The comparison has to come before the store. Without a connection the value is still kept,
    // and `loadWindowInfo` passes it on later.
    const bool changed = handsBack != m_handsBackScrollWheel;
    m_handsBackScrollWheel = handsBack;
    if (changed)
        if (auto proxy = asyncProxy())
            proxy->call("setHandsBackScrollWheel:", {Value(handsBack)});
}

std::optional<Connection::Proxy> FarunitClientViewController::asyncProxy() const
{
    if (!m_connection)
        return std::nullopt;
    return VLAURemoteProxy(*m_connection);
}

// Calls through this proxy hold up the calling thread until the host has answered.
// `updateRemoteWindowState` uses it for live resizes that are not corner drags.
std::optional<Connection::Proxy> FarunitClientViewController::syncProxy() const
{
    if (!m_connection)
        return std::nullopt;
    return VLAUSynchronousRemoteProxy(*m_connection);
}

// Window states.

VLAUClientWindowState FarunitClientViewController::currentWindowState() const
{
    auto* self = const_cast<FarunitClientViewController*>(this);
    // The frame stays zero when there is no loaded view or no window; the lock is reported either
    // way.
    CGRect frame = CGRectZero;
    if (self->isViewLoaded()) {
        const auto& shown = self->view();
        // The bounds go to window coordinates first, which is what the null view means, and then
        // to the screen. A view whose lower left corner is at 20, 10 in a window at 100, 200 is
        // reported at 120, 210.
        if (auto window = shown->window())
            frame = window->convertRectToScreen(shown->convertRectToView(shown->bounds(), nullptr));
    }
    return VLAUClientWindowState(frame, m_isLocked);
}

void FarunitClientViewController::updateRemoteWindowState()
{
    const VLAUClientWindowState state = currentWindowState();
    if (state == m_lastState)
        return;
    // The state is recorded before it is sent, so a nested call with the same state stops at the
    // comparison above.
    m_lastState = state;
    auto* holder = container();
    if (holder && holder->isLiveResizing()) {
        // The step counts changed states during live resizes. If it goes from 4 to 5 here, a host
        // request still carrying 4 is recognised as outdated in `requestSizeChange`.
        ++m_liveResizeStep;
        // While a window edge is dragged the main thread waits for the host at each step. During a
        // corner drag the report goes out without waiting.
        auto proxy = holder->isDraggingAudioUnitViewCorner() ? asyncProxy() : syncProxy();
        if (proxy)
            proxy->call("clientWindowUpdatedWithState:isLiveResize:liveResizeStep:",
                {VLAUCodedObject(state.encodeWithCoder()), Value(true), Value(m_liveResizeStep)});
        return;
    }
    // Outside a live resize the step is sent unchanged, so the host has the current number for its
    // next size request.
    if (auto proxy = asyncProxy())
        proxy->call("clientWindowUpdatedWithState:isLiveResize:liveResizeStep:",
            {VLAUCodedObject(state.encodeWithCoder()), Value(false), Value(m_liveResizeStep)});
}

void FarunitClientViewController::prepareForCleanup()
{
    if (!m_connection)
        return;
    // From here on an interruption of the connection runs no handler. The connection itself stays
    // open, since the message below still has to travel over it.
    m_connection->setInterruptionHandler(nullptr);
    if (auto proxy = asyncProxy())
        proxy->call("prepareForCleanup", {});
}

// Sizes.

bool FarunitClientViewController::audioUnitViewResizesFromCorner() const
{
    // Until a policy is known, this and the two limits below restrict nothing: the corner resizes,
    // the minimum is zero and the maximum is unlimited.
    return m_lastSizingPolicy ? m_lastSizingPolicy->resizesFromCorner : true;
}

CGSize FarunitClientViewController::audioUnitViewMinimumSize() const
{
    return m_lastSizingPolicy ? m_lastSizingPolicy->minimumSize : CGSizeZero;
}

CGSize FarunitClientViewController::audioUnitViewMaximumSize() const
{
    return m_lastSizingPolicy ? m_lastSizingPolicy->maximumSize : VLAUViewSizingPolicy::unlimitedSize();
}

void FarunitClientViewController::requestSizeChange(
    CGSize size, const VLAUViewSizingPolicy& policy, int64_t step, SizeChangeReply reply)
{
    // The policy is kept even if the size is turned down below, because the container's questions
    // about limits are answered from it.
    m_lastSizingPolicy = policy;
    if (!windowIsUsable()) {
        reply(std::nullopt);
        return;
    }
    auto* holder = container();
    // During a live resize the user's size wins. A differing step means the host chose its size
    // for an older state: a request with step 4 while this side is at 5 changes nothing and is
    // answered with the present state.
    if ((holder && holder->isLiveResizing()) || step != m_liveResizeStep) {
        reply(currentWindowState());
        return;
    }
    applySize(size, policy);
    std::weak_ptr<FarunitClientViewController> weak = std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
    // The answer waits for a later turn of the main queue, so it describes the frame after work
    // already queued there has run. If the controller is gone by then, the reply carries no state.
    Queue::main()->async([weak, reply] {
        auto self = weak.lock();
        reply(self ? std::optional(self->currentWindowState()) : std::nullopt);
    });
}

// Sizes are not checked against the policy's limits here. The new frame size, the constraints and
// the remembered size belong together, so a size change from the host or guest goes through this
// method.
void FarunitClientViewController::applySize(CGSize size, const VLAUViewSizingPolicy& policy)
{
    m_lastSizingPolicy = policy;
    view()->setFrameSize(size);
    applySizingConstraints(policy, size);
    // The size is stored under this instance's identifier. `loadWindowInfo` sets the frame without
    // this method, so the initial size isn't written back.
    VLAUViewMemory(m_registration->descriptor()).setSizeForInstanceUID(size, m_registration->uuid());
}

void FarunitClientViewController::applySizingConstraints(const VLAUViewSizingPolicy& policy, CGSize size)
{
    // Old constraints are switched off before new ones are made. Two required widths, say 400 and
    // 500, active together could not both be met.
    for (const auto& constraint : m_sizingConstraints)
        constraint->setActive(false);
    m_sizingConstraints.clear();
    auto fix = [&](LayoutAttribute attribute, CGFloat constant) {
        auto constraint = LayoutConstraint::make(view(), attribute, LayoutRelation::Equal, nullptr,
            LayoutAttribute::NotAnAttribute, 1, constant);
        constraint->setPriority(platform::appkit::kLayoutPriorityRequired);
        constraint->setActive(true);
        m_sizingConstraints.push_back(constraint);
    };
    // Only an axis that can't be resized is pinned. For 400 by 300 with a free width and a fixed
    // height, the one constraint made is height equal to 300.
    if (!policy.canResizeHorizontally)
        fix(LayoutAttribute::Width, size.width);
    if (!policy.canResizeVertically)
        fix(LayoutAttribute::Height, size.height);
    // The container hears about changes to the axes only, not about new limits or a new constant.
    // The first policy always counts as a change, because nothing has been applied before it.
    const std::pair<bool, bool> axes {policy.canResizeHorizontally, policy.canResizeVertically};
    if (m_appliedResizableAxes == axes)
        return;
    // Stored before the container is told, since `audioUnitViewHasSizingPolicy` reads this field
    // and the container may ask from within its callback.
    m_appliedResizableAxes = axes;
    if (auto* holder = container())
        holder->audioUnitViewSizingPolicyDidChange();
}

// Corner drags.

CGSize FarunitClientViewController::dragResizeCornerBy(CGSize delta)
{
    if (auto proxy = asyncProxy()) {
        std::weak_ptr<FarunitClientViewController> weak =
            std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
        // The size in this reply is ignored and only the policy is taken. The reply arrives on the
        // connection's queue, while `m_lastSizingPolicy` belongs to the main thread, hence the
        // hop.
        proxy->call("dragResizeCornerBy:reply:", {VLAURemoteViewEncodeSize(delta)}, [weak](Arguments reply) {
            auto decoded = FarunitClientViewControllerDecodeCornerReply(reply);
            if (!decoded || !decoded->second)
                return;
            auto policy = *decoded->second;
            Queue::main()->async([weak, policy] {
                if (auto self = weak.lock())
                    self->m_lastSizingPolicy = policy;
            });
        });
    }
    // This is the size at the moment of the call, and the host hasn't answered this delta yet.
    // Sizes taken during the drag come in through
    // `remoteViewControllerGuestDidResizeItselfToSize`.
    return view()->frame().size;
}

void FarunitClientViewController::endResizeCornerDrag()
{
    if (auto proxy = asyncProxy()) {
        // The semaphore is shared with the reply handler because a reply can still come after the
        // wait has timed out and this method has returned.
        auto done = std::make_shared<platform::dispatch::Semaphore>(0);
        std::weak_ptr<FarunitClientViewController> weak =
            std::static_pointer_cast<FarunitClientViewController>(shared_from_this());
        proxy->call("endResizeCornerDragWithReply:", {}, [weak, done](Arguments reply) {
            auto decoded = FarunitClientViewControllerDecodeCornerReply(reply);
            // The main thread is blocked in the wait below, so the handler must not hop there: it
            // would not run before the timeout. It leaves the result in a locked field instead.
            if (auto self = weak.lock(); self && decoded) {
                std::lock_guard lock(self->m_resizeCornerReplyLock);
                self->m_resizeCornerReply = *decoded;
            }
            // Signalled even when the reply didn't decode, so a bad reply doesn't cost the full
            // wait.
            done->signal();
        });
        done->wait(platform::dispatch::MonotonicClock::now() + kCornerDragEndWait);
    }
    std::pair<CGSize, std::optional<VLAUViewSizingPolicy>> last;
    {
        // The result is copied under the lock and applied after it is released, so the
        // notifications set off by `applySize` don't run with the lock held.
        std::lock_guard lock(m_resizeCornerReplyLock);
        last = m_resizeCornerReply;
    }
    // Nothing is applied without a policy, below the minimum side, or when the frame already has
    // this size.
    if (last.second && atLeastMinimum(last.first) && last.first != view()->frame().size)
        applySize(last.first, *last.second);
}

void FarunitClientViewController::endResizeCornerDragWithoutWaiting()
{
    // The empty handler discards the host's last size and policy, so ending the drag this way
    // applies nothing from the reply.
    if (auto proxy = asyncProxy())
        proxy->call("endResizeCornerDragWithReply:", {}, [](Arguments) { });
}

void FarunitClientViewController::resizeDragDidChange(bool dragging)
{
    auto superview = isViewLoaded() ? view()->superview() : nullptr;
    // The notification is posted with the superview as its object, so it makes sense only while
    // that superview is an editor container.
    if (!dynamic_cast<VLAUEditorContainer*>(superview.get()))
        return;
    platform::foundation::Dictionary info;
    info.set(VLAUViewEditorResizeDraggingKey, Value(dragging));
    NotificationCenter::defaultCenter().post(VLAUViewEditorResizeDragDidChangeNotification, superview, Value(std::move(info)));
}

// The remote view's messages.

std::optional<bool> FarunitClientViewController::remoteViewControllerGuestDidResizeItselfToSize(
    VLAURemoteViewController&, CGSize size)
{
    // False means the size was not taken. A policy must be known because `applySize` needs one,
    // and an equal size is refused, which also stops a resize from echoing back and forth.
    if (!windowIsUsable() || !m_lastSizingPolicy || !atLeastMinimum(size) || size == view()->frame().size)
        return false;
    auto* holder = container();
    // While a window edge is dragged the container decides the size, so the guest's is refused. A
    // corner drag is the live resize in which the guest's size is accepted.
    if (holder && holder->isLiveResizing() && !holder->isDraggingAudioUnitViewCorner())
        return false;
    applySize(size, *m_lastSizingPolicy);
    // The container is told after the size is applied, so it finds the new frame in place.
    if (holder)
        holder->audioUnitViewCornerDragDidTakeSize();
    return true;
}

std::optional<bool> FarunitClientViewController::remoteViewControllerDidReceiveUnhandledEvent(
    VLAURemoteViewController&, const VLAURemoteEvent& remoteEvent)
{
    auto window = view()->window();
    // True reports the event as dealt with. Without a window there is nowhere to send it, so it
    // ends here.
    if (!window)
        return true;
    // An attached sheet takes the input of its window, so the event goes to the sheet, and
    // Command-W then closes the sheet rather than the window beneath.
    auto target = window->attachedSheet() ? window->attachedSheet() : window;
    auto event = remoteEvent.eventWithWindowNumber(target->windowNumber());
    if (!event)
        return true;
    // The key test comes first because `charactersIgnoringModifiers` is meaningful only for key
    // events.
    const bool key = event->type == platform::appkit::EventType::KeyDown || event->type == platform::appkit::EventType::KeyUp;
    if (key && (event->modifierFlags & platform::appkit::kEventModifierFlagCommand) && event->charactersIgnoringModifiers == "w") {
        // The window closes on key down. The matching key up is swallowed as well, so it isn't
        // posted to a window that has just closed.
        if (event->type == platform::appkit::EventType::KeyDown) {
            // Giving up the first responder ends any text editing in progress before the window
            // goes away.
            target->makeFirstResponder(nullptr);
            target->close();
        }
        return true;
    }
    // False puts the event at the end of the queue, behind those already waiting, which keeps
    // input in order.
    platform::appkit::Application::shared().postEvent(*event, false);
    return true;
}

void FarunitClientViewController::remoteViewControllerDidEncounterError(
    VLAURemoteViewController&, const platform::foundation::ErrorValue& error)
{
    VLAUDebugLog(m_registration->description() + " remote view error: " + error.description());
}

void FarunitClientViewController::pingWithResponse(const std::function<void()>& response)
{
    // A hidden window or an attached sheet leaves the ping unanswered, so silence doesn't by
    // itself mean that the controller is gone.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (window && window->isVisible() && !window->attachedSheet())
        response();
}

const std::shared_ptr<CALayerAnimationsDisablingDelegate>& CALayerAnimationsDisablingDelegate::shared()
{
    // Never destroyed: layers hold it weakly, and may outlive the statics.
    static const auto& instance = *new std::shared_ptr<CALayerAnimationsDisablingDelegate>(
        std::make_shared<CALayerAnimationsDisablingDelegate>());
    return instance;
}

bool VLAULayerAnimationsEnabled(const platform::quartz::Layer& layer)
{
    // Any delegate makes this false, not just the shared disabling one.
    return layer.delegate() == nullptr;
}

void VLAUSetLayerAnimationsEnabled(platform::quartz::Layer& layer, bool enabled)
{
    // Either way the layer's current delegate is replaced and not remembered, so this suits only
    // layers that don't need a delegate of their own.
    if (enabled)
        layer.setDelegate({});
    else
        layer.setDelegate(CALayerAnimationsDisablingDelegate::shared());
}
