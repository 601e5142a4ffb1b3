// VLAURemoteViewMarshal: the application's side of one remote-view connection: the service's proxy, the host-side
// bridge, the phase and the identifiers the service reports, the one-way sends, the requests with replies and the
// synchronous queries with their fallbacks.
#pragma once

#include "VLAURemoteAccessibilityRequest.h"
#include "VLAURemoteEvent.h"
#include "VLAURemoteViewBridge.h"
#include "VLAURemoteViewFence.h"
#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewTypes.h"
#include "VLAURendezvousParameters.h"

#include "platform/AppKit/Actions.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/Geometry.h"
#include "platform/XPC/XPCConnection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLAURemoteViewMarshal;

namespace platform::appkit {
class Window;
}

// What the service tells the application, relayed by the marshal on the main
// thread. Every method is optional: the defaults do nothing.
class VLAURemoteViewMarshalDelegate {
public:
    virtual ~VLAURemoteViewMarshalDelegate() = default;
    using RendezvousReply = std::function<void(bool accepted)>;

    virtual void marshalConnectionDidConnect(VLAURemoteViewMarshal&) { }
    virtual void marshalAdvanceToPhase(VLAURemoteViewMarshal&, int64_t) { }
    virtual void marshalDidPublishContextID(VLAURemoteViewMarshal&, uint32_t) { }
    virtual void marshalServiceWindowFrameDidChange(VLAURemoteViewMarshal&, CGRect) { }
    virtual void marshalServiceWindowWillChangeFrameUnderFence(VLAURemoteViewMarshal&,
        std::shared_ptr<VLAURemoteViewFence>)
    {
    }
    virtual void marshalServiceWindowKeynessDidChange(VLAURemoteViewMarshal&, bool) { }
    // False: the delegate does not take rendezvous windows, and the marshal answers NO itself.
    virtual bool marshalAddRendezvousWindow(VLAURemoteViewMarshal&, const VLAURendezvousParameters&,
        const platform::xpc::Endpoint&, const RendezvousReply&)
    {
        return false;
    }
    virtual void marshalEndRendezvousWindow(VLAURemoteViewMarshal&, const std::string&) { }
    virtual void marshalRendezvousWindowDidChangeFrame(VLAURemoteViewMarshal&, const std::string&, CGRect,
        std::shared_ptr<VLAURemoteViewFence>)
    {
    }
    virtual void marshalRendezvousWindowWantsKey(VLAURemoteViewMarshal&, const std::string&) { }
    virtual void marshalRendezvousWindowDidChangeModalSession(VLAURemoteViewMarshal&, const std::string&, bool) { }
    virtual void marshalRendezvousWindowWantsDragFromScreenPoint(VLAURemoteViewMarshal&, const std::string&, CGPoint)
    {
    }
    virtual void marshalRendezvousWindowDidChangeProperties(VLAURemoteViewMarshal&, const std::string&,
        const platform::foundation::Value&)
    {
    }
    virtual void marshalServiceDidNotHandleEvent(VLAURemoteViewMarshal&, const VLAURemoteEvent&) { }
    virtual void marshalServiceViewReceivedLeftMouseDown(VLAURemoteViewMarshal&) { }
    virtual void marshalServiceWindowEventMaskDidChange(VLAURemoteViewMarshal&, uint32_t) { }
    virtual void marshalServiceRequestsKeyViewHandoffInDirection(VLAURemoteViewMarshal&, uint64_t) { }
    virtual void marshalContentSizeDidChange(VLAURemoteViewMarshal&, CGSize) { }
    // The cursor by its platform name.
    virtual void marshalServiceSetsCursor(VLAURemoteViewMarshal&, const std::string&) { }
    virtual void marshalServiceWindowReceivedScrollWheel(VLAURemoteViewMarshal&, const platform::foundation::Data&,
        uint32_t)
    {
    }
    virtual void marshalServiceShakesWindow(VLAURemoteViewMarshal&) { }
    virtual void marshalServiceTouchContextsDidChange(VLAURemoteViewMarshal&, const std::vector<uint32_t>&) { }
    virtual void marshalDidInvalidate(VLAURemoteViewMarshal&, const std::optional<platform::foundation::ErrorValue>&)
    {
    }
};

// Who sends a guest action: a menu item, or another control that may answer a tag.
struct VLAURemoteViewActionSender {
    const platform::appkit::MenuItem* menuItem = nullptr;
    std::optional<long> tag;
};

// Main thread, but for the synchronous queries (any thread but the
// connection's queue) and the requests whose replies say where they arrive.
// The service's messages reach the marshal through a main-thread proxy that
// holds it weakly and checks each call's classes first; they are dropped
// once the marshal is gone.
class VLAURemoteViewMarshal : public VLAURemoteViewMainThreadProxyTarget,
                              public std::enable_shared_from_this<VLAURemoteViewMarshal> {
public:
    // With neither an endpoint nor a name the marshal is invalid from the
    // start and has no connection. `serviceIdentifier` is not used.
    static std::shared_ptr<VLAURemoteViewMarshal> create(std::optional<platform::xpc::Endpoint> endpoint,
        std::optional<std::string> serviceName, std::string serviceIdentifier,
        std::weak_ptr<VLAURemoteViewMarshalDelegate> delegate);
    ~VLAURemoteViewMarshal() override;

    // The exported object: null exports the marshal itself, through a main-thread proxy.
    void setExportedObject(std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> object);
    void setRemoteObjectInterface(const platform::xpc::Interface& interface);

    bool isValid() const { return m_valid; }
    int64_t phase() const { return m_phase; }
    bool associated() const { return m_associated; }
    bool mouseDisassociated() const { return m_mouseDisassociated; }
    uint32_t contextID() const { return m_contextID.load(); }
    int64_t serviceWindowNumber() const { return m_serviceWindowNumber.load(); }
    int32_t serviceProcessIdentifier() const { return m_serviceProcessIdentifier; }
    const std::string& serviceName() const { return m_serviceName; }
    VLAURemoteViewBridge& bridge() { return *m_bridge; }
    const std::shared_ptr<platform::xpc::Connection>& connection() const { return m_connection; }

    // The stored proxy, made once; its errors invalidate the marshal.
    const platform::xpc::Connection::Proxy& proxy() const { return m_proxy; }
    // A fresh proxy whose errors are only logged, and one with the caller's handler.
    platform::xpc::Connection::Proxy freshProxy();
    platform::xpc::Connection::Proxy proxyWithErrorHandler(platform::xpc::ErrorHandler handler);

    using BootstrapReply = std::function<void(std::optional<platform::foundation::Dictionary>,
        std::optional<platform::foundation::ErrorValue>)>;
    // The reply comes on the main thread, or at once when the marshal is not valid.
    void bootstrapWithParameters(const platform::foundation::Dictionary& parameters, BootstrapReply reply);

    // At most once, and only while valid. A host window of null sends the main screen's scale.
    void associateWithHostWindow(const std::shared_ptr<platform::appkit::Window>& window, CGRect viewFrame, bool isKey,
        bool isFirstResponder, int64_t level);

    void setBridgeObject(const platform::foundation::Value& value, const std::string& key);

    // One-way sends: nothing once invalid.
    void sendHostWindowFrameChanged(CGRect frame, int64_t windowNumber, double scaleFactor);
    void sendHostWindowLevelChanged(int64_t level);
    void sendHostWindowKeynessChanged(bool isKey, bool isActiveApp);
    void sendHostWindowBackgroundColor(const std::optional<platform::graphics::Color>& color);
    // A keyed archive of one string, the appearance's name; anything else sends nothing.
    void sendEffectiveAppearanceData(const std::optional<platform::foundation::Data>& data);
    void sendSafeAreaInsets(VLAUEdgeInsets insets);
    void sendHostViewGeometry(CGRect viewFrame, int64_t windowNumber);
    void sendHostViewGeometry(CGRect viewFrame, CGRect hostWindowFrame, int64_t windowNumber, double scaleFactor);
    void sendHostWillChangeGeometryUnderFence(const std::shared_ptr<VLAURemoteViewFence>& fence);
    void sendHostViewBecameFirstResponderInDirection(uint64_t direction);
    void sendHostViewResignedFirstResponder();
    void sendHostRequestsRendezvousWindowClose();
    void sendHostWindowReceivedMouseEventOfType(int64_t type);
    void sendHostWindowModalState(bool blocked);
    void sendHostWindowOcclusionState(bool visible);
    void sendHostWindowMoving(bool moving);
    void sendHostViewLiveResize(bool live);
    void sendServiceRequestedResize(CGSize size, bool animate);
    void sendGuestAction(const std::string& action, const VLAURemoteViewActionSender& sender);

    // The answer on the connection's queue; an empty dictionary for none, at once when invalid.
    void sendHostRequest(const platform::foundation::Dictionary& request,
        std::function<void(platform::foundation::Dictionary)> reply);
    // The answer on the main queue; an empty list for none, at once when invalid or without a token.
    void exchangeAccessibilityToken(const std::optional<platform::foundation::Data>& elementToken,
        const std::optional<platform::foundation::Data>& windowToken, bool enhancedUserInterface,
        std::function<void(std::vector<platform::foundation::Value>)> reply);

    // Each waits on the calling thread for at most `timeout` seconds. A reply
    // after that is ignored; an invalid marshal, an error or a time-out give the fallback.
    std::optional<platform::foundation::Data> focusedAccessibilityTokenWithTimeout(double timeout);
    CGSize guestWindowSizeForProposedSize(CGSize proposed, double timeout);
    bool guestTakesAction(const std::string& action, const VLAURemoteViewActionSender& sender, bool* enabled,
        double timeout);

    // The guest's answers to questions about its elements, one per query in
    // order, waited for as above; an error when none came, with the reason
    // (invalid, a token of another process than the service, no reply in time,
    // the guest's refusal, a malformed reply). VLAURemoteViewMarshal+Accessibility.
    platform::Result<std::vector<VLAURemoteAccessibilityAnswer>> askGuestAccessibility(
        const std::vector<VLAURemoteAccessibilityQuery>& queries, double timeout);

    void invalidate() { invalidateWithError(std::nullopt); }
    void invalidateWithError(const std::optional<platform::foundation::ErrorValue>& error);

    bool remoteViewProxyShouldRunSelectorOnMainThread(std::string_view) override { return true; }
    void performInvocation(VLAURemoteViewInvocation invocation) override;

    struct PassKey { };
    VLAURemoteViewMarshal(PassKey, std::weak_ptr<VLAURemoteViewMarshalDelegate> delegate);

private:
    void connect(std::optional<platform::xpc::Endpoint> endpoint, std::optional<std::string> serviceName);
    void send(const std::string& selector, platform::xpc::Arguments arguments);
    void sendBridgeChange(const VLAURemoteViewBridgeChange& change);
    std::shared_ptr<VLAURemoteViewMarshalDelegate> delegate() const { return m_delegate.lock(); }
    // Runs `query` with a proxy whose error ends the wait; `answer` keeps the
    // reply's values unless the wait is over. False: no reply in time.
    bool waitForReply(const std::string& selector, platform::xpc::Arguments arguments, double timeout,
        const std::function<void(const platform::xpc::Arguments&)>& answer);

    const std::weak_ptr<VLAURemoteViewMarshalDelegate> m_delegate;
    std::shared_ptr<platform::xpc::Connection> m_connection;
    platform::xpc::Connection::Proxy m_proxy;
    bool m_hasProxy = false;
    std::unique_ptr<VLAURemoteViewBridge> m_bridge;
    std::shared_ptr<VLAURemoteViewMainThreadProxy> m_exportedProxy;
    std::weak_ptr<VLAURemoteViewMainThreadProxyTarget> m_exportedObject;
    std::atomic<bool> m_valid = true; // Read by the queries on any thread.
    int64_t m_phase = 0;
    bool m_associated = false;
    bool m_mouseDisassociated = false;
    std::atomic<uint32_t> m_contextID = 0;            // Set by the association's reply, on the connection's queue.
    std::atomic<int64_t> m_serviceWindowNumber = 0;   // Likewise.
    int32_t m_serviceProcessIdentifier = 0;
    std::string m_serviceName;
};

// The error of a connection that ended: code 2 with the texts the platform's two endings give.
platform::foundation::ErrorValue VLAURemoteViewInterruptedError();
platform::foundation::ErrorValue VLAURemoteViewTerminatedError();
