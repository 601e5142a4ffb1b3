// FarunitHostViewController: loading, readiness, connections and clean-up.
#include "FarunitHostViewController.h"

#include "FarunitHostWindow.h"
#include "VLAUDebugLog.h"
#include "VLAUHelpers.h"
#include "VLAURemoteSurface.h"
#include "VLAUViewMemory.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"

#include <chrono>

using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::observation::NotificationCenter;
using platform::xpc::Connection;

namespace {

// loadView wires up the observers, opens the endpoint to clients and asks for the editor's view.
// The loaded view, its window and a usable size can come in varying order, so
// fireViewLoadedCallbackIfReady is tried again whenever one of them may have arrived. Connections
// are kept under m_hostConnectionsLock because they can come and go off the main thread, while the
// clean-up timer, the drag and the windows are handled on it. Losing the last connection closes
// the window after a delay, and a closing window closes the connections that remain.
constexpr auto kNoConnectionCleanupDelay = std::chrono::milliseconds(350);

} // namespace

// The controller has to be owned by a shared_ptr, since self() relies on shared_from_this(). For
// the same reason loadView, which calls self(), cannot run from the constructor.
std::shared_ptr<FarunitHostViewController> FarunitHostViewController::create(std::shared_ptr<VLAURegistration> registration,
    std::shared_ptr<FarunitHostProcessor> processor, ViewLoadedCallback viewLoadedCallback, VLAUEdgeInsets viewInsets,
    HostWindowQuery hasHostWindow, ViewRequest viewRequest)
{
    return std::make_shared<FarunitHostViewController>(PassKey(), std::move(registration), std::move(processor),
        std::move(viewLoadedCallback), viewInsets, std::move(hasHostWindow), std::move(viewRequest));
}

// The registration is required, while the processor may be null and is tested before it is called.
// An empty view-loaded callback becomes one that does nothing, so it can later be called without a
// test.
FarunitHostViewController::FarunitHostViewController(PassKey, std::shared_ptr<VLAURegistration> registration,
    std::shared_ptr<FarunitHostProcessor> processor, ViewLoadedCallback viewLoadedCallback, VLAUEdgeInsets viewInsets,
    HostWindowQuery hasHostWindow, ViewRequest viewRequest)
    : m_processor(std::move(processor))
    , m_registration(std::move(registration))
    , m_endpoint(platform::xpc::Listener::anonymous())
    , m_viewInsets(viewInsets)
    , m_viewLoadedCallback(viewLoadedCallback ? std::move(viewLoadedCallback) : [](const auto&) { })
    , m_hasHostWindow(std::move(hasHostWindow))
    , m_viewRequest(std::move(viewRequest))
{
    platform::check(bool(m_registration), "registration != nil");
}

FarunitHostViewController::~FarunitHostViewController()
{
    // The cursor flag is static and shared by the hosting views, so a drag cut short by
    // destruction has to clear it or later window resizes would stay cut off from their editors.
    if (m_resizeCornerDrag)
        VLAudioUnitHostingView::setGuestHoldsCursor(false);
    closeHostConnections();
    m_endpoint->invalidate();
    if (m_remoteViewListener)
        m_remoteViewListener->invalidate();
    m_observers.clear();
}

std::shared_ptr<FarunitHostViewController> FarunitHostViewController::self()
{
    return std::static_pointer_cast<FarunitHostViewController>(shared_from_this());
}

std::string FarunitHostViewController::description() const
{
    return platform::foundation::format("<FarunitHostViewController: %p>", static_cast<const void*>(this));
}

// The selectors are the keys of exportedMethods(). A method added there needs its selector here,
// and a decision in weakProxyShouldRunSelectorOnMainThread.
VLAUProxyClass FarunitHostViewController::proxyClass() const
{
    return VLAUProxyClass {"FarunitHostViewController",
        {"clientWindowUpdatedWithState:isLiveResize:liveResizeStep:", "prepareForCleanup", "dragResizeCornerBy:reply:",
            "endResizeCornerDragWithReply:", "setHandsBackScrollWheel:"},
        {"FarunitHostViewControllerXPCInterface"}, {"NSViewController", "NSResponder", "NSObject"}};
}

bool FarunitHostViewController::weakProxyShouldRunSelectorOnMainThread(std::string_view selector) const
{
    // These two only queue their work under their own locks; waiting for the main thread would stall a live resize.
    return selector != "clientWindowUpdatedWithState:isLiveResize:liveResizeStep:"
        && selector != "dragResizeCornerBy:reply:";
}

// Built on first use and then kept. window() reads the member directly instead, so asking for the
// window does not create a view.
const std::shared_ptr<VLAudioUnitHostingView>& FarunitHostViewController::auHostingView()
{
    if (!m_auHostingView)
        m_auHostingView = VLAudioUnitHostingView::create(m_registration, m_processor ? m_processor->instance() : nullptr,
            m_viewInsets, m_viewRequest);
    return m_auHostingView;
}

std::shared_ptr<Window> FarunitHostViewController::window() const
{
    return m_auHostingView ? m_auHostingView->window() : nullptr;
}

// The copy lets callers message the connections, or cause one to be removed, without holding the
// lock or disturbing their loop.
std::vector<std::shared_ptr<Connection>> FarunitHostViewController::hostConnections() const
{
    std::lock_guard lock(m_hostConnectionsLock);
    return m_hostConnections;
}

void FarunitHostViewController::loadView()
{
    auto hosting = auHostingView();
    // The handlers below are kept by objects that the controller itself owns, so a strong pointer
    // in them would keep it alive for good.
    std::weak_ptr<FarunitHostViewController> weak = self();
    auto& center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(kVLAudioUnitHostingViewViewLoadedNotification, hosting.get(), nullptr,
        [weak](const auto&) {
            if (auto strong = weak.lock())
                strong->auViewLoaded();
        }));
    hosting->setPostsFrameChangedNotifications(true);
    hosting->setTranslatesAutoresizingMaskIntoConstraints(false);
    setView(hosting);
    hosting->setWantsLayer(true);

    hosting->setWindowDidChange([weak] {
        if (auto strong = weak.lock())
            strong->hostWindowDidChange(strong->window());
    });
    // A size change can show up here, in the clip view's frame or in the hosting view's frame. The
    // three may report the same change; the calls are unforced, so repeats end at the comparison
    // with m_lastSize.
    m_observers.push_back(hosting->observeSettingSize([weak](CGSize) {
        if (auto strong = weak.lock())
            strong->updateEditorSize(false);
    }));
    hosting->clipView()->setPostsFrameChangedNotifications(true);
    m_observers.push_back(center.addObserver(platform::appkit::kViewFrameDidChangeNotification, hosting->clipView().get(),
        nullptr, [weak](const auto&) {
            if (auto strong = weak.lock())
                strong->updateEditorSize(false);
        }));
    // A drag that a client drives through dragResizeCornerBy is not announced back to the clients;
    // guestHoldsCursor tells it from a drag made in the host.
    hosting->setResizeDragDidBegin([weak] {
        auto strong = weak.lock();
        if (!strong || VLAudioUnitHostingView::guestHoldsCursor())
            return;
        strong->forEachClient([](const Connection::Proxy& proxy) {
            proxy.call("resizeDragDidChangeWithIsDragging:", {platform::foundation::Value(true)});
        });
    });
    hosting->setResizeDragDidEnd([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        strong->forEachClient([](const Connection::Proxy& proxy) {
            proxy.call("resizeDragDidChangeWithIsDragging:", {platform::foundation::Value(false)});
        });
        // Size updates are refused while the hosting view is resizing, so the final size is forced
        // through once the drag ends.
        strong->updateEditorSize(true);
    });
    m_observers.push_back(center.addObserver(platform::appkit::kViewFrameDidChangeNotification, hosting.get(), nullptr,
        [weak](const auto&) {
            if (auto strong = weak.lock())
                strong->updateEditorSize(false);
        }));

    // The delegate has to be set before resume(), after which clients can connect.
    m_endpoint->setDelegate([weak](const std::shared_ptr<Connection>& connection) {
        auto strong = weak.lock();
        return strong && strong->shouldAcceptNewConnection(connection);
    });
    m_endpoint->resume();
    // Requested after the load observer and the endpoint are in place, so a view that loads at
    // once still reaches auViewLoaded.
    hosting->requestAUView();
    m_observers.push_back(center.addObserver(platform::appkit::kWindowDidOrderOffScreenNotification, nullptr, nullptr,
        [weak](const platform::observation::Notification& note) {
            if (auto strong = weak.lock())
                strong->windowDidOrderOffScreen(std::static_pointer_cast<Window>(note.object));
        }));
    // A generic editor counts as loaded straight away, without waiting for the load notification.
    if (hosting->isGeneric())
        auViewLoaded();
}

void FarunitHostViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    if (m_processor)
        m_processor->setVisibleUI(true);
}

void FarunitHostViewController::viewDidDisappear()
{
    ViewController::viewDidDisappear();
    if (m_processor)
        m_processor->setVisibleUI(false);
    // Without this, a view that goes away in mid-drag would leave the plug-in with the button held
    // down and the pointer override active.
    cancelResizeCornerDrag();
}

void FarunitHostViewController::auViewLoaded()
{
    VLAUDebugLog(m_registration->description() + " view loaded");
    // The flag stays set until a window and a usable size are there too; hostWindowDidChange and
    // updateEditorSize then try the callback again.
    m_pendingViewLoadedCallback = true;
    fireViewLoadedCallbackIfReady();
}

// Without a descriptor or a custom view there is no size to wait for. A custom view must reach 40
// on both sides, so one of 0 x 0 or 600 x 39 holds the callback back.
bool FarunitHostViewController::isReadyForViewLoadedCallback()
{
    if (!m_registration->descriptor() || !m_registration->descriptor()->hasCustomView())
        return true;
    auto hosting = auHostingView();
    if (hosting->isGeneric())
        return true;
    const CGSize size = hosting->intrinsicContentSize();
    return size.width >= 40 && size.height >= 40;
}

void FarunitHostViewController::fireViewLoadedCallbackIfReady()
{
    if (!m_pendingViewLoadedCallback || !window() || !isReadyForViewLoadedCallback())
        return;
    // Both the flag and the callback are cleared before the call, because the callback may resize
    // the editor and lead back here. The caller's function thus runs once; a later load finds the
    // empty one.
    m_pendingViewLoadedCallback = false;
    auto callback = std::move(m_viewLoadedCallback);
    m_viewLoadedCallback = [](const auto&) { };
    callback(auHostingView());
}

void FarunitHostViewController::hostWindowDidChange(const std::shared_ptr<Window>& window)
{
    if (!window)
        return;
    // The window tells its delegate of its closing and resizing.
    if (window != m_observedWindow) {
        // Recorded so that a repeated report of the same window adds no second pair of observers
        // and goes straight on to the sizes.
        m_observedWindow = window;
        std::weak_ptr<FarunitHostViewController> weak = self();
        auto& center = NotificationCenter::defaultCenter();
        m_observers.push_back(center.addObserver(platform::appkit::kWindowWillCloseNotification, window.get(), nullptr,
            [weak](const auto&) {
                if (auto strong = weak.lock())
                    strong->windowWillClose();
            }));
        m_observers.push_back(center.addObserver(platform::appkit::kWindowDidResizeNotification, window.get(), nullptr,
            [weak](const auto&) {
                if (auto strong = weak.lock())
                    strong->windowDidResize();
            }));
    }
    // A remembered size of 0 x 0 means that none is stored, and the editor's own size is used. A
    // single zero side, as in 0 x 300, counts as remembered but fails the test for 40 below.
    const CGSize remembered = VLAUViewMemory(m_registration->descriptor()).sizeForInstanceUID(m_registration->uuid());
    const CGSize candidate = remembered.width == 0 && remembered.height == 0
        ? VLAUEditorSizeRoundedUp(auHostingView()->intrinsicContentSize())
        : remembered;
    if (candidate.width >= 40 && candidate.height >= 40) {
        // The resize observer is already in place and m_isSettingWindowSize is not set, so a real
        // change of the window runs through windowDidResize into the editor. That is how a
        // remembered size reaches it.
        window->setContentSize(candidate);
        setPreferredContentSize(candidate);
    }
    // Forced because m_lastSize may already equal the editor's size although this window has not
    // been given it.
    updateEditorSize(true);
    fireViewLoadedCallbackIfReady();
}

bool FarunitHostViewController::shouldAcceptNewConnection(const std::shared_ptr<Connection>& connection)
{
    VLAUDebugLogObject(description(), "listener(_:shouldAcceptNewConnection:)",
        [&] { return platform::foundation::format("%p", static_cast<const void*>(connection.get())); });
    bool hasWindow = false;
    // The query runs on the main queue while this thread waits for the answer. With no query set,
    // or a negative answer, the connection is refused before anything is stored.
    VLAUSyncOnMainQueue([&] { hasWindow = m_hasHostWindow && m_hasHostWindow(m_registration); });
    if (!hasWindow)
        return false;
    // A clean-up left waiting by the previous last connection would close the window under the new
    // client, so it is cancelled before the connection is listed.
    VLAUSyncOnMainQueue([&] {
        if (m_pendingNoConnectionCleanup)
            m_pendingNoConnectionCleanup->cancel();
        m_pendingNoConnectionCleanup.reset();
    });
    {
        std::lock_guard lock(m_hostConnectionsLock);
        m_hostConnections.push_back(connection);
        VLAUDebugLog(description() + " hostConnections=" + std::to_string(m_hostConnections.size()));
    }
    // The interfaces, the exported object and the handlers must be in place before resume(), since
    // messages can arrive from then on.
    connection->setExportedInterface(FarunitHostViewControllerXPCInterface());
    connection->setExportedObject(exportedMethods());
    connection->setRemoteObjectInterface(FarunitClientViewControllerXPCInterace());
    std::weak_ptr<FarunitHostViewController> weak = self();
    // The handler is stored in the connection, so a strong pointer to the connection there would
    // keep it alive.
    std::weak_ptr<Connection> weakConnection = connection;
    connection->setInvalidationHandler([weak, weakConnection] {
        auto strong = weak.lock();
        auto invalidated = weakConnection.lock();
        if (strong && invalidated)
            strong->hostConnectionDidInvalidate(invalidated);
    });
    connection->setInterruptionHandler([] { VLAUDebugLog("XPC connection interrupted"); });
    connection->resume();
    // The new client has not been told the size yet, so the update is forced even if the editor
    // has not changed.
    Queue::main()->async([weak] {
        if (auto strong = weak.lock())
            strong->updateEditorSize(true);
    });
    return true;
}

void FarunitHostViewController::hostConnectionDidInvalidate(const std::shared_ptr<Connection>& connection)
{
    connection->setExportedObject({});
    connection->setInvalidationHandler({});
    connection->setInterruptionHandler({});
    bool empty = false;
    {
        std::lock_guard lock(m_hostConnectionsLock);
        // The handler may run off the main thread, so just the list is changed here; the timer and
        // the drag are left to the main queue.
        std::erase(m_hostConnections, connection);
        VLAUDebugLog(description() + " hostConnections=" + std::to_string(m_hostConnections.size()));
        empty = m_hostConnections.empty();
    }
    std::weak_ptr<FarunitHostViewController> weak = self();
    Queue::main()->async([weak, empty] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // empty was read before this block was queued, and a new client may have connected since.
        // The clean-up looks at the list again before it acts, and the drag is judged by the
        // current list.
        if (empty)
            strong->scheduleNoConnectionCleanup();
        if (strong->hostConnections().empty() && strong->m_resizeCornerDrag)
            strong->cancelResizeCornerDrag();
    });
}

// Each call restarts the wait, so a client has 350 ms from the latest loss to reconnect before the
// window closes. Runs on the main thread, where shouldAcceptNewConnection also cancels the item.
void FarunitHostViewController::scheduleNoConnectionCleanup()
{
    if (m_pendingNoConnectionCleanup)
        m_pendingNoConnectionCleanup->cancel();
    std::weak_ptr<FarunitHostViewController> weak = self();
    // The member holds the item, so the item holds the controller weakly; a controller destroyed
    // meanwhile turns it into a no-op.
    m_pendingNoConnectionCleanup = platform::dispatch::WorkItem::create([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        strong->m_pendingNoConnectionCleanup.reset();
        if (!strong->hostConnections().empty())
            return;
        // Comes before close() because it needs the window to release the first responder and the
        // child windows.
        strong->prepareForCleanup();
        if (auto window = strong->window())
            window->close();
    });
    Queue::main()->after(kNoConnectionCleanupDelay, m_pendingNoConnectionCleanup);
}

void FarunitHostViewController::closeHostConnections()
{
    if (m_pendingNoConnectionCleanup)
        m_pendingNoConnectionCleanup->cancel();
    m_pendingNoConnectionCleanup.reset();
    std::vector<std::shared_ptr<Connection>> taken;
    {
        std::lock_guard lock(m_hostConnectionsLock);
        // The list is emptied under the lock but the connections are closed outside it, so code
        // that calls back into hostConnections() cannot deadlock.
        taken.swap(m_hostConnections);
        VLAUDebugLog(description() + " hostConnections=" + std::to_string(m_hostConnections.size()));
    }
    for (const auto& connection : taken) {
        connection->setExportedObject({});
        // Removed before invalidate(), so a deliberate close does not reach
        // hostConnectionDidInvalidate and schedule a clean-up.
        connection->setInvalidationHandler({});
        connection->setInterruptionHandler({});
        connection->invalidate();
    }
}

// The endpoint stays open, so a client may connect again later, provided m_hasHostWindow still
// approves.
void FarunitHostViewController::windowWillClose()
{
    closeHostConnections();
}

void FarunitHostViewController::windowDidOrderOffScreen(const std::shared_ptr<Window>& window)
{
    if (window != this->window() && m_processor)
        m_processor->notify(false);
}

// The controller's own window gives up its first responder and child windows but is not closed
// here; the clean-up timer does that itself after this call.
void FarunitHostViewController::prepareForCleanup()
{
    auto host = window();
    if (host) {
        host->makeFirstResponder(nullptr);
        for (const auto& child : host->childWindows())
            host->removeChildWindow(child);
    }
    // Windows of a different processor and those running a modal session stay on screen. The
    // others are ordered out, not closed.
    for (const auto& other : platform::appkit::applicationWindows()) {
        if (other == host || VLAURemoteViewWindowRunsModalSession(other.get()))
            continue;
        auto processor = FarunitHostWindowProcessor(*other);
        if (!processor || processor == m_processor)
            other->orderOut();
    }
}

// Each handler decodes its arguments before it forwards the call, so malformed input is dropped or
// replaced by a default without involving the controller.
std::map<std::string, platform::xpc::MethodHandler> FarunitHostViewController::exportedMethods()
{
    using platform::xpc::Arguments;
    using platform::xpc::ReplyHandler;
    using platform::xpc::valueAt;
    auto proxy = VLAUWeakProxy<FarunitHostViewController>::proxyWithTarget(self(), true);
    // Expects an array of exactly two numbers. Another shape gives 0 x 0 and a side that is not a
    // number gives 0, so a malformed step counts as no displacement.
    auto sizeOf = [](const platform::foundation::Value& value) {
        CGSize size {};
        if (const auto* array = value.array(); array && array->size() == 2) {
            size.width = (*array)[0].doubleValue().value_or(0);
            size.height = (*array)[1].doubleValue().value_or(0);
        }
        return size;
    };
    // Answers with a width and height pair followed by the archived policy, the same forms that
    // updateEditorSize sends as its first two arguments.
    auto cornerReply = [](ReplyHandler reply) -> CornerReply {
        return [reply](CGSize size, const VLAUViewSizingPolicy& policy) {
            if (reply)
                reply({platform::foundation::Value(platform::foundation::Array {
                           platform::foundation::Value(size.width), platform::foundation::Value(size.height)}),
                    VLAUCodedObject(policy.encodeWithCoder())});
        };
    };
    return {
        {"clientWindowUpdatedWithState:isLiveResize:liveResizeStep:",
            [proxy](Arguments arguments, ReplyHandler) {
                auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
                auto state = archive ? VLAUClientWindowState::initWithCoder(*archive) : nullptr;
                // A state that cannot be decoded drops the whole update, its step number included.
                if (!state)
                    return;
                const bool live = valueAt(arguments, 1).boolValue().value_or(false);
                const int64_t step = valueAt(arguments, 2).integerValue().value_or(0);
                // The lambda captures the decoded locals by reference, so it relies on forward
                // running it before this handler returns. clientWindowUpdated then copies the
                // state into its queue.
                proxy->forward("clientWindowUpdatedWithState:isLiveResize:liveResizeStep:",
                    [&](FarunitHostViewController& target) { target.clientWindowUpdated(*state, live, step); });
            }},
        {"prepareForCleanup",
            [proxy](Arguments, ReplyHandler) {
                proxy->forward("prepareForCleanup", [](FarunitHostViewController& target) { target.prepareForCleanup(); });
            }},
        {"dragResizeCornerBy:reply:",
            [proxy, sizeOf, cornerReply](Arguments arguments, ReplyHandler reply) {
                // Read as a displacement from the start of the drag, not from the previous step,
                // which is why dragResizeCornerBy may discard older ones.
                const CGSize change = sizeOf(valueAt(arguments, 0));
                proxy->forward("dragResizeCornerBy:reply:", [&](FarunitHostViewController& target) {
                    target.dragResizeCornerBy(change, cornerReply(reply));
                });
            }},
        {"endResizeCornerDragWithReply:",
            [proxy, cornerReply](Arguments, ReplyHandler reply) {
                proxy->forward("endResizeCornerDragWithReply:",
                    [&](FarunitHostViewController& target) { target.endResizeCornerDrag(cornerReply(reply)); });
            }},
        {"setHandsBackScrollWheel:",
            [proxy](Arguments arguments, ReplyHandler) {
                // A missing or non-boolean argument reads as false.
                const bool hands = valueAt(arguments, 0).boolValue().value_or(false);
                proxy->forward("setHandsBackScrollWheel:",
                    [&](FarunitHostViewController& target) { target.setHandsBackScrollWheel(hands); });
            }},
    };
}
