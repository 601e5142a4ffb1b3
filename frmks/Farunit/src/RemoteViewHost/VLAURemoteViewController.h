// VLAURemoteViewController: what client code asks for a remote view: it makes the view and the connection,
// bootstraps the service, reports the outcome once, and passes the service's messages on to the view.
#pragma once

#include "VLAURemoteView.h"
#include "VLAURemoteViewMarshal.h"

#include "platform/AppKit/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Gives client code a single object to hold for a view whose content lives in a service. A static
// request method returns the controller at once, with its view loaded and its marshal made, and
// the connection handler reports the bootstrap's outcome later. The controller is the delegate of
// both the view and the marshal: it passes the marshal's messages to the view and puts some of the
// view's questions to the client's own delegate. It owns both objects and is known to them as
// delegate only weakly, while the view also holds it as owning controller until the connection
// ends.
class VLAURemoteViewController;

// Every method is optional.
class VLAURemoteViewControllerDelegate {
public:
    virtual ~VLAURemoteViewControllerDelegate() = default;
    // Called only when the connection ends with an error, just before
    // remoteViewControllerDidInvalidate.
    virtual void remoteViewControllerDidEncounterError(VLAURemoteViewController&,
        const platform::foundation::ErrorValue&)
    {
    }
    // The last call for a connection, made with or without an error. The controller stays alive
    // until it returns, so the client may drop its pointer here.
    virtual void remoteViewControllerDidInvalidate(VLAURemoteViewController&) { }
    // True means the client took the event. No value is passed to the view as false.
    virtual std::optional<bool> remoteViewControllerDidReceiveUnhandledEvent(VLAURemoteViewController&,
        const VLAURemoteEvent&)
    {
        return std::nullopt;
    }
    // Told of a size the guest chose for itself; no value again counts as false.
    virtual std::optional<bool> remoteViewControllerGuestDidResizeItselfToSize(VLAURemoteViewController&, CGSize)
    {
        return std::nullopt;
    }
};

// Main thread.
class VLAURemoteViewController : public platform::appkit::ViewController,
                                 public VLAURemoteViewDelegate,
                                 public VLAURemoteViewMarshalDelegate {
public:
    // The controller, or null with an error: the bootstrap's outcome, once. A
    // connection that fails before the bootstrap replies never calls it.
    using ConnectionHandler = std::function<void(std::shared_ptr<VLAURemoteViewController>,
        std::optional<platform::foundation::ErrorValue>)>;

    // Each returns the controller at once; the outcome comes later. An
    // invalid endpoint or an empty identifier is a programming error.
    static std::shared_ptr<VLAURemoteViewController> requestViewControllerFromServiceListenerEndpoint(
        const platform::xpc::Endpoint& endpoint, ConnectionHandler handler);
    // Leaves the choice of view controller class to the service, as no class name is sent.
    static std::shared_ptr<VLAURemoteViewController> requestViewControllerFromServiceWithBundleIdentifier(
        const std::string& serviceBundleIdentifier, ConnectionHandler handler);
    // An empty class name is allowed and is left out of the bootstrap; the bundle identifier is
    // required.
    static std::shared_ptr<VLAURemoteViewController> requestViewControllerWithServiceViewControllerClassName(
        const std::string& className, const std::string& serviceBundleIdentifier, ConnectionHandler handler);
    // The default endpoint: none here; a subclass may serve one.
    static std::optional<platform::xpc::Endpoint> defaultServiceListenerEndpoint() { return std::nullopt; }

    // Public so that make_shared can reach it. It connects nothing: a controller made directly has
    // no marshal, and no remote view until its view is loaded.
    VLAURemoteViewController();
    std::string className() const override { return "VLAURemoteViewController"; }
    void loadView() override;

    std::weak_ptr<VLAURemoteViewControllerDelegate> delegate() const { return m_delegate; }
    // Held weakly, so the client must keep its delegate alive. The request methods return before a
    // delegate can be set, and calls made until then find none.
    void setDelegate(std::weak_ptr<VLAURemoteViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& serviceBundleIdentifier() const { return m_serviceBundleIdentifier; }
    const std::string& serviceViewControllerClassName() const { return m_serviceViewControllerClassName; }
    // The class the service reported in its reply, which may differ from the one asked for. Empty
    // until a successful reply names one.
    const std::string& actualServiceViewControllerClassName() const { return m_actualServiceViewControllerClassName; }
    const std::shared_ptr<VLAURemoteView>& remoteView() const { return m_remoteView; }
    const std::shared_ptr<VLAURemoteViewMarshal>& marshal() const { return m_marshal; }
    // True once the bootstrap has given its outcome, a failure included, so it does not by itself
    // mean the service is reachable.
    bool connectionEstablished() const { return m_connectionEstablished; }
    // True only after disconnect was called here; a connection that ended from the other side
    // leaves it false.
    bool disconnected() const { return m_disconnected; }
    bool serviceViewControllerCanResizeView() const { return m_serviceViewControllerCanResizeView; }
    // Takes effect the next time the view asks, since the flag is read on each question.
    void setServiceViewControllerCanResizeView(bool can) { m_serviceViewControllerCanResizeView = can; }
    // Replaces the service's interface on the connection.
    void setServiceViewControllerInterface(const platform::xpc::Interface& interface);
    // The object offered to the service over the connection. Shared with the marshal, and may be
    // replaced later.
    void setExportedObject(std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> object);

    // Calls after the first do nothing.
    void disconnect();
    // Points into the marshal, so it must not be kept longer than the controller. Null when there
    // is no marshal.
    VLAURemoteViewBridge* bridge() { return m_marshal ? &m_marshal->bridge() : nullptr; }
    void setBridgeObject(const platform::foundation::Value& value, const std::string& key);
    // Zero stands for no marshal.
    int32_t serviceProcessIdentifier() const { return m_marshal ? m_marshal->serviceProcessIdentifier() : 0; }

    // As the remote view's delegate.
    std::optional<bool> remoteViewShouldResizeToSize(VLAURemoteView&, CGSize) override
    {
        // One answer for every size: the flag allows all resizes or none.
        return m_serviceViewControllerCanResizeView;
    }
    std::optional<bool> remoteViewDidReceiveUnhandledEvent(VLAURemoteView&, const VLAURemoteEvent& event) override;
    std::optional<bool> remoteViewGuestDidResizeItselfToSize(VLAURemoteView&, CGSize size) override;

    // As the marshal's delegate: everything goes on to the remote view.
    void marshalConnectionDidConnect(VLAURemoteViewMarshal&) override;
    void marshalAdvanceToPhase(VLAURemoteViewMarshal&, int64_t phase) override;
    // The one message here that is moved to the main thread on its way to the view; the others are
    // passed on directly, on the thread they come in on.
    void marshalDidPublishContextID(VLAURemoteViewMarshal&, uint32_t contextID) override;
    void marshalServiceWindowFrameDidChange(VLAURemoteViewMarshal&, CGRect frame) override;
    void marshalServiceWindowWillChangeFrameUnderFence(VLAURemoteViewMarshal&,
        std::shared_ptr<VLAURemoteViewFence> fence) override;
    void marshalServiceWindowKeynessDidChange(VLAURemoteViewMarshal&, bool key) override;
    // Returns false when there is no view to take the window, and the reply is then not called.
    bool marshalAddRendezvousWindow(VLAURemoteViewMarshal&, const VLAURendezvousParameters& parameters,
        const platform::xpc::Endpoint& endpoint, const RendezvousReply& reply) override;
    void marshalEndRendezvousWindow(VLAURemoteViewMarshal&, const std::string& identifier) override;
    void marshalRendezvousWindowDidChangeFrame(VLAURemoteViewMarshal&, const std::string& identifier, CGRect frame,
        std::shared_ptr<VLAURemoteViewFence> fence) override;
    void marshalRendezvousWindowWantsKey(VLAURemoteViewMarshal&, const std::string& identifier) override;
    void marshalRendezvousWindowDidChangeModalSession(VLAURemoteViewMarshal&, const std::string& identifier,
        bool modal) override;
    void marshalRendezvousWindowWantsDragFromScreenPoint(VLAURemoteViewMarshal&, const std::string& identifier,
        CGPoint point) override;
    void marshalRendezvousWindowDidChangeProperties(VLAURemoteViewMarshal&, const std::string& identifier,
        const platform::foundation::Value& properties) override;
    void marshalServiceDidNotHandleEvent(VLAURemoteViewMarshal&, const VLAURemoteEvent& event) override;
    void marshalServiceViewReceivedLeftMouseDown(VLAURemoteViewMarshal&) override;
    void marshalServiceWindowEventMaskDidChange(VLAURemoteViewMarshal&, uint32_t mask) override;
    void marshalServiceRequestsKeyViewHandoffInDirection(VLAURemoteViewMarshal&, uint64_t direction) override;
    void marshalContentSizeDidChange(VLAURemoteViewMarshal&, CGSize size) override;
    void marshalServiceSetsCursor(VLAURemoteViewMarshal&, const std::string& cursor) override;
    void marshalServiceWindowReceivedScrollWheel(VLAURemoteViewMarshal&, const platform::foundation::Data& data,
        uint32_t owner) override;
    void marshalServiceShakesWindow(VLAURemoteViewMarshal&) override;
    void marshalServiceTouchContextsDidChange(VLAURemoteViewMarshal&, const std::vector<uint32_t>& contexts) override;
    // Tells the view first and the client's delegate second.
    void marshalDidInvalidate(VLAURemoteViewMarshal&,
        const std::optional<platform::foundation::ErrorValue>& error) override;

private:
    // A request passes either the endpoint or the service name, with nullopt for the other.
    void establishConnection(std::optional<platform::xpc::Endpoint> endpoint, std::optional<std::string> serviceName);
    // May be called on any queue; it moves itself to the main thread.
    void finishConnectionWithError(std::optional<platform::foundation::ErrorValue> error);
    std::shared_ptr<VLAURemoteViewController> self();

    std::weak_ptr<VLAURemoteViewControllerDelegate> m_delegate;
    // Empty when the request was made by endpoint.
    std::string m_serviceBundleIdentifier;
    std::string m_serviceViewControllerClassName;
    // Set only for a request made by endpoint.
    std::optional<platform::xpc::Endpoint> m_serviceListenerEndpoint;
    std::string m_actualServiceViewControllerClassName;
    std::optional<platform::xpc::Interface> m_serviceViewControllerInterface;
    std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> m_exportedObject;
    // The same object as the base's view, set in loadView.
    std::shared_ptr<VLAURemoteView> m_remoteView;
    // Made once and kept after the connection ends, so a pointer from bridge() stays good while
    // the controller lives.
    std::shared_ptr<VLAURemoteViewMarshal> m_marshal;
    // Emptied when the outcome is delivered. If the bootstrap never replies, it stays here until
    // the controller goes.
    ConnectionHandler m_connectionHandler;
    // Guards the single delivery of the outcome.
    bool m_connectionEstablished = false;
    bool m_disconnected = false;
    // Resizing by the service is allowed unless the client turns it off.
    bool m_serviceViewControllerCanResizeView = true;
};
