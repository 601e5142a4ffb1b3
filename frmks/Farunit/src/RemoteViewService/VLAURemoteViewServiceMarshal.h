// VLAURemoteViewServiceMarshal: the service side of one remote-view connection: the guest window it owns or adopts,
// its placement where the host's view is, the published layer context, the host's window state, focus, input and
// invalidation.
#pragma once

#include "VLAURemoteGuestWindow.h"

#include "VLAURemoteViewBridge.h"
#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewTypes.h"
#include "VLAURendezvousParameters.h"

#include "platform/AppKit/Event.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VLAURemoteViewFence;

// Main thread, but for the two geometry messages, which arrive on the
// connection's queue and number themselves there (latestGeometryStep).
// Every service message reaches the marshal through a main-thread proxy that
// holds it weakly and checks each call's classes first.
//
// Owned by its listener or service (their list of marshals), and by a
// VLAURemoteGuestViewController it shows until teardown. The guest window
// refers back to it weakly.
namespace platform::appkit {
class Cursor;
struct MenuItem;
}

class VLAURemoteViewServiceMarshal : public VLAURemoteViewMainThreadProxyTarget,
                                     public std::enable_shared_from_this<VLAURemoteViewServiceMarshal> {
public:
    // No window and no view controller yet: the bootstrap makes them.
    static std::shared_ptr<VLAURemoteViewServiceMarshal> create(std::shared_ptr<platform::xpc::Connection> connection);
    static std::shared_ptr<VLAURemoteViewServiceMarshal> create(std::shared_ptr<platform::xpc::Connection> connection,
        std::shared_ptr<platform::appkit::ViewController> viewController);
    // Adopts a window its creator keeps: owned once bootstrapped, never closed here.
    static std::shared_ptr<VLAURemoteViewServiceMarshal> create(std::shared_ptr<platform::xpc::Connection> connection,
        std::shared_ptr<VLAURemoteGuestWindow> guestWindow);
    ~VLAURemoteViewServiceMarshal() override;

    // The peer's audit token: 32 bytes, its user at word 1 and its pid at word 5.
    static std::optional<platform::foundation::Data> auditTokenForConnection(const platform::xpc::Connection& connection);
    // The marshal whose guest window last had a left mouse-down, while it lives and is valid.
    static std::shared_ptr<VLAURemoteViewServiceMarshal> lastClickedMarshal();
    // The host's accessibility parent and window, as the tokens it sent; null when none resolved.
    const platform::foundation::Value& hostAccessibilityParent() const { return m_hostAccessibilityParent; }
    const platform::foundation::Value& hostAccessibilityWindow() const { return m_hostAccessibilityWindow; }

    // A view-controller class the bootstrap may make by name.
    using ViewControllerFactory = std::function<std::shared_ptr<platform::appkit::ViewController>()>;
    using GuestWindowFactory = std::function<std::shared_ptr<VLAURemoteGuestWindow>(CGRect contentRect)>;
    static void registerViewControllerClass(std::string name, ViewControllerFactory factory,
        GuestWindowFactory windowClass = {});

    bool associated() const { return m_associated; }
    bool rendezvousSurface() const { return m_rendezvousSurface; }
    void setRendezvousSurface(bool surface) { m_rendezvousSurface = surface; }
    bool viewControllerSupplied() const { return m_viewControllerSupplied; }
    bool guestWindowAdopted() const { return m_guestWindowAdopted; }
    bool invalidated() const { return m_invalidated; }
    int64_t phase() const { return m_phase; }
    bool hasNotifiedPhase() const { return m_hasNotifiedPhase; }
    bool hostViewIsFirstResponder() const { return m_hostViewIsFirstResponder; }
    bool hostWindowIsKey() const { return m_hostWindowIsKey; }
    uint32_t publishedContextID() const { return m_publishedContextID; }
    uint32_t eventMaskSentToHost() const { return m_eventMaskSentToHost; }
    double hostScaleFactor() const { return m_hostScaleFactor; }
    // Any thread. The number of the newest host geometry step received.
    uint64_t latestGeometryStep() const { return m_latestGeometryStep.load(); }
    CGRect hostViewFrame() const { return m_hostViewFrame; }
    const std::string& requestedViewControllerClassName() const { return m_requestedViewControllerClassName; }
    void setRequestedViewControllerClassName(std::string name) { m_requestedViewControllerClassName = std::move(name); }
    const std::shared_ptr<platform::appkit::ViewController>& viewController() const { return m_viewController; }
    const std::shared_ptr<VLAURemoteGuestWindow>& guestWindow() const { return m_guestWindow; }
    VLAURemoteViewBridge& bridge() { return *m_bridge; }
    const std::shared_ptr<platform::xpc::Connection>& connection() const { return m_connection; }
    int32_t hostProcessIdentifier() const { return m_connection->processIdentifier(); }
    const std::string& lastEventSequence() const { return m_lastEventSequence; }
    CGPoint lastEventLocation() const { return m_lastEventLocation; }
    const std::string& lastEventTargetDescription() const { return m_lastEventTargetDescription; }

    std::shared_ptr<platform::appkit::View> guestRootView() const;
    // Not adopted, or adopted and still named by the window as its marshal.
    bool ownsGuestWindow() const;
    void reportContentSize(CGSize size);
    void advanceToPhase(VLAURemoteViewPhase phase);
    void invalidateWithReason(int64_t reason);
    // Another marshal took the adopted window over.
    void releaseAdoptedGuestWindow();

    // From the guest window.
    void guestWindowEventMaskDidChange();
    void guestWindowWillSendEvent(const platform::appkit::Event& event);
    void handBackUnhandledEvent(const platform::appkit::Event& event);
    // The window server's form of a scroll the guest did not use, with the published context as its owner.
    void handBackUnhandledScrollWheel(const platform::appkit::Event& event);
    void guestSetsCursor(const platform::appkit::Cursor& cursor);
    void plugInAssociatesMouseAndMouseCursorPosition(bool associated);
    void requestKeyViewHandoffInDirection(uint64_t direction);
    void shakeHostWindow();
    // A window the guest opens beside its main one: the host mirrors it and
    // answers whether it took it. A click that opened it reaches the host first.
    void requestRendezvousWindow(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint,
        std::function<void(bool accepted)> reply);
    // The life of such a window, by the identifier it was requested with.
    void endRendezvousWindow(const std::string& identifier);
    void rendezvousWindowDidChangeFrame(const std::string& identifier, CGRect frame);
    void rendezvousWindowDidChangeProperties(const std::string& identifier,
        const platform::foundation::Dictionary& properties);
    void rendezvousWindowWantsKey(const std::string& identifier);
    void rendezvousWindowWantsDrag(const std::string& identifier, CGPoint screenPoint);
    void rendezvousWindowDidChangeModalSession(const std::string& identifier, bool runs);
    bool hasUnsentMouseDownNotice() const { return m_mouseDownNoticeQueued || m_mouseDownNoticePending; }
    void sendUnsentMouseDownNotice();
    void guestMenuTrackingDidEnd();
    void updateGuestHostFocus();
    void makeGuestWindowKey();
    void releaseGuestKeyFocus();

    // Guest actions from the host's menus: a target in the guest's responder
    // chain (a responder answering the action, or its supplemental target),
    // whether it enables the item, and the action sent to it.
    std::shared_ptr<platform::appkit::Responder> guestTargetForAction(const std::string& action,
        const platform::appkit::MenuItem& sender) const;
    static bool guestTargetEnables(platform::appkit::Responder& target, const platform::appkit::MenuItem& item);
    static platform::appkit::MenuItem guestStandInMenuItem(const std::string& action,
        const std::optional<std::string>& title, int64_t tag);
    // Found, and found and enabled.
    std::pair<bool, bool> validateGuestAction(const std::string& action, const std::optional<std::string>& title,
        int64_t tag) const;
    void performGuestAction(const std::string& action, const std::optional<std::string>& title, int64_t tag);

    // Placement at the host view, anchored at its top edge.
    void placeGuestWindow();
    void setGuestWindowContentSize(CGSize size, bool animate);
    void noteGuestResized();
    // The guest left `size`: it differs now by half a point or more, and took
    // it by itself within the last half second.
    bool guestLeftSize(CGSize size) const;

    // The menu notices the marshals follow, posted on the default centre.
    static constexpr const char* kMenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
    static constexpr const char* kMenuDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";
    // Once per process: follows menu tracking and occlusion, sending the
    // process's touch contexts to every live marshal when they changed.
    static void startMenuTrackingObservation();
    // Once per process: the application's key-focus steal is refused in defer mode and during a synthetic click.
    static void installKeyFocusPolicy();
    // Sends the ids of the process's contexts to every live marshal, when they differ from the last ones sent.
    static void sendTouchContextsIfChanged();
    void guestTouchContextsDidChange(const std::vector<uint32_t>& contexts);

    // The menu-tracking depth of the process, never below 0. Main thread.
    static void menuDidBeginTracking();
    static void menuDidEndTracking();
    static int menuTrackingDepth();
    // Entries of the process's list of live marshals, expired ones included. Main thread.
    static size_t liveMarshalEntriesForTesting();

    bool remoteViewProxyShouldRunSelectorOnMainThread(std::string_view selector) override;
    void performInvocation(VLAURemoteViewInvocation invocation) override;

    struct PassKey { };
    VLAURemoteViewServiceMarshal(PassKey, std::shared_ptr<platform::xpc::Connection> connection);

private:
    void configureConnection();
    void noteLive();
    void sendToHost(const std::string& selector, platform::xpc::Arguments arguments);
    void bootstrap(const platform::foundation::Value& request, platform::xpc::ReplyHandler reply);
    void replyToBootstrap(const platform::xpc::ReplyHandler& reply);
    void createGuestWindow();
    void configureGuestWindow();
    void associate(CGRect viewFrame, double scale, bool key, bool firstResponder, int64_t level,
        const platform::xpc::ReplyHandler& reply);
    uint32_t publishLayerHostingContext();
    bool synchronizeEventMask(platform::quartz::Context& context);
    void installKeyEventMonitor();
    void removeKeyEventMonitor();
    void tearDownGuest();
    void queueHostSize();
    void fitGuestContentViewToFrameSize(CGSize size);
    void hostGeometryStep(uint64_t step, CGRect viewFrame, double scale);
    void recordGuestSize(CGSize size);
    void exchangeAccessibilityToken(const platform::foundation::Value& elementToken,
        const platform::foundation::Value& windowToken, bool enhanced, const platform::xpc::ReplyHandler& reply);
    // The roles, values and presses the host asks of the guest's elements; VLAURemoteViewServiceMarshal+Accessibility.
    void answerAccessibilityRequest(const platform::foundation::Value& request, const platform::xpc::ReplyHandler& reply);
    void handleOnMainThread(const VLAURemoteViewInvocation& invocation);

    const std::shared_ptr<platform::xpc::Connection> m_connection;
    std::unique_ptr<VLAURemoteViewBridge> m_bridge;
    std::shared_ptr<VLAURemoteViewMainThreadProxy> m_exportedProxy;
    platform::xpc::Connection::Proxy m_hostProxy;

    bool m_associated = false;
    bool m_rendezvousSurface = false;
    bool m_viewControllerSupplied = false;
    bool m_guestWindowAdopted = false;
    bool m_invalidated = false;
    bool m_hasNotifiedPhase = false;
    bool m_placingGuestWindow = false;
    bool m_placingUnfenced = false;
    bool m_hostSizeQueued = false;
    bool m_placingQueuedHostSize = false;
    bool m_mouseDownNoticePending = false;
    bool m_mouseDownNoticeQueued = false;
    bool m_hostViewIsFirstResponder = false;
    bool m_hostWindowIsKey = false;
    bool m_guestWindowInLiveResize = false;
    uint32_t m_publishedContextID = 0;
    uint32_t m_eventMaskSentToHost = 0;
    std::string m_requestedViewControllerClassName;
    std::shared_ptr<platform::appkit::ViewController> m_viewController;
    std::shared_ptr<VLAURemoteGuestWindow> m_guestWindow;
    CGPoint m_lastEventLocation {};
    std::string m_lastEventTargetDescription;
    std::string m_lastEventSequence;
    int64_t m_phase = 0;
    bool m_resizeObserved = false;
    std::shared_ptr<void> m_guestResizeObserver;
    // Sizes the guest window took by itself, with the uptime they were taken at.
    std::deque<std::pair<CGSize, double>> m_recentGuestSizes;
    std::shared_ptr<VLAURemoteViewFence> m_pendingGeometryFence;
    std::atomic<uint64_t> m_latestGeometryStep = 0; // Written on the connection's queue, read on the main thread.
    double m_hostScaleFactor = 1.0;
    std::shared_ptr<platform::appkit::EventMonitor> m_keyEventMonitor;
    platform::foundation::Value m_hostAccessibilityParent;
    platform::foundation::Value m_hostAccessibilityWindow;
    CGSize m_requestedContentSize {};
    CGSize m_reportedGuestSize {};
    CGRect m_hostViewFrame {};
};

// The steal's options when the guest takes key focus, and the code a refused steal answers.
inline constexpr uint32_t kVLAURemoteViewStealKeyFocusOptions = 128;
inline constexpr int kVLAURemoteViewKeyFocusRefused = 1000;
// The key focus policy: refuses in defer mode or while a synthetic click is dispatched, else asks `previous`.
int VLAURemoteViewRefuseKeyFocus(const std::function<int(uint32_t)>& previous, uint32_t options);
