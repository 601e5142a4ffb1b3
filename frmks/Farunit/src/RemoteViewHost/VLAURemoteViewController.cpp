// VLAURemoteViewController: making the view and the connection, the bootstrap's outcome, and passing the service's
// messages on.
#include "VLAURemoteViewController.h"

#include "VLAURemoteViewMainThread.h"

#include "platform/Foundation/Check.h"

using platform::foundation::ErrorValue;

// Builds a remote view and its connection, then relays between the marshal, the view and the
// client's delegate. Each request method fills the controller's fields and then calls
// establishConnection, which loads the view, makes the marshal, ties the two together and starts
// the bootstrap. The reply ends in finishConnectionWithError, which calls the client's handler on
// the main thread. The marshal's messages go to the view, while unhandled events and guest resizes
// come back from the view and go to the client's delegate. The fields must be filled first,
// because loading the view already reads them.
std::shared_ptr<VLAURemoteViewController> VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(
    const platform::xpc::Endpoint& endpoint, ConnectionHandler handler)
{
    platform::check(endpoint.isValid(), "Invalid parameter not satisfying: endpoint");
    // Shared ownership has to exist before establishConnection runs, since self() relies on
    // shared_from_this.
    auto controller = std::make_shared<VLAURemoteViewController>();
    controller->m_connectionHandler = std::move(handler);
    controller->m_serviceListenerEndpoint = endpoint;
    // No service name is passed and the bundle identifier stays empty, so the endpoint alone says
    // where to connect.
    controller->establishConnection(endpoint, std::nullopt);
    return controller;
}

// Passes an empty class name, which establishConnection leaves out of the bootstrap parameters.
std::shared_ptr<VLAURemoteViewController> VLAURemoteViewController::requestViewControllerFromServiceWithBundleIdentifier(
    const std::string& serviceBundleIdentifier, ConnectionHandler handler)
{
    return requestViewControllerWithServiceViewControllerClassName({}, serviceBundleIdentifier, std::move(handler));
}

std::shared_ptr<VLAURemoteViewController>
VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(const std::string& className,
    const std::string& serviceBundleIdentifier, ConnectionHandler handler)
{
    // Only the bundle identifier is checked; an empty class name is a valid request.
    platform::check(!serviceBundleIdentifier.empty(), "Invalid parameter not satisfying: serviceBundleIdentifier");
    auto controller = std::make_shared<VLAURemoteViewController>();
    controller->m_serviceBundleIdentifier = serviceBundleIdentifier;
    controller->m_serviceViewControllerClassName = className;
    controller->m_connectionHandler = std::move(handler);
    // The view loads inside this call and takes the identifier and class name from the fields set
    // above.
    controller->establishConnection(std::nullopt, serviceBundleIdentifier);
    return controller;
}

VLAURemoteViewController::VLAURemoteViewController() = default;

// The base hands out a pointer to its own type, so it is cast back down. This works only on a
// controller that a shared_ptr already owns, and so not from the constructor.
std::shared_ptr<VLAURemoteViewController> VLAURemoteViewController::self()
{
    return std::static_pointer_cast<VLAURemoteViewController>(shared_from_this());
}

// Runs when view() is first asked for, which establishConnection does on purpose. It needs the
// service fields in place but no marshal; the transport is set on the view afterwards.
void VLAURemoteViewController::loadView()
{
    auto view = VLAURemoteView::create(CGRectMake(0, 0, 320, 240));
    // Weak, because the controller owns the view and a strong pointer back would keep both alive.
    view->setDelegate(std::weak_ptr<VLAURemoteViewDelegate>(self()));
    view->setServiceName(m_serviceBundleIdentifier);
    view->setServiceViewControllerClassName(m_serviceViewControllerClassName);
    view->setServiceListenerEndpoint(m_serviceListenerEndpoint);
    // Kept under its own type as well, since the marshal's messages are passed on through methods
    // that a plain view does not have.
    m_remoteView = view;
    setView(view);
}

// Runs once for each controller, from a request method. The order matters: view, marshal, the
// links between them, and the bootstrap last, so that whatever the bootstrap sets off finds both
// ends joined.
void VLAURemoteViewController::establishConnection(std::optional<platform::xpc::Endpoint> endpoint,
    std::optional<std::string> serviceName)
{
    (void)view();
    // The endpoint and the name are moved from here and must not be read below; the parameters use
    // the member fields instead.
    m_marshal = VLAURemoteViewMarshal::create(std::move(endpoint), std::move(serviceName), m_serviceBundleIdentifier,
        std::weak_ptr<VLAURemoteViewMarshalDelegate>(self()));
    m_marshal->setExportedObject(m_exportedObject);
    m_remoteView->setTransport(m_marshal);
    // From here the view holds on to its controller until the connection ends, so a client that
    // drops its own pointer does not end the controller. marshalDidInvalidate depends on this.
    m_remoteView->setOwningController(self());
    // Only what is known goes in. A request by endpoint sends an empty dictionary, one by bundle
    // identifier sends one entry, and one that also names a class sends two.
    platform::foundation::Dictionary parameters;
    if (!m_serviceViewControllerClassName.empty())
        parameters.set(platform::foundation::Value(VLAURemoteViewServiceViewControllerClassNameKey),
            platform::foundation::Value(m_serviceViewControllerClassName));
    if (!m_serviceBundleIdentifier.empty())
        parameters.set(platform::foundation::Value(VLAURemoteViewServiceBundleIdentifierKey),
            platform::foundation::Value(m_serviceBundleIdentifier));
    // The reply holds the controller weakly, so a pending bootstrap does not keep it alive. If the
    // controller has gone by then, the client's handler is not called.
    m_marshal->bootstrapWithParameters(parameters,
        [weak = std::weak_ptr(self())](std::optional<platform::foundation::Dictionary> reply,
            std::optional<ErrorValue> error) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!error && reply) {
                // The name is taken only if the key is there and holds a string; otherwise the
                // actual class name stays empty and the bootstrap still counts as a success.
                if (const auto* name = reply->find(VLAURemoteViewServiceViewControllerClassNameKey);
                    name && name->string())
                    self->m_actualServiceViewControllerClassName = *name->string();
            }
            // The name is stored before this call, so the client's handler can already read it.
            self->finishConnectionWithError(std::move(error));
        });
}

// Takes the bootstrap's outcome, where no error means success, and gives it to the client once, on
// the main thread. The first outcome wins and later ones are dropped.
void VLAURemoteViewController::finishConnectionWithError(std::optional<ErrorValue> error)
{
    // The reply may come on another queue. The call is then repeated on the main thread, so the
    // flag and the handler below are touched only there.
    if (!platform::dispatch::Queue::main()->isCurrent()) {
        // Weak again, because the controller may go while the block waits its turn.
        VLAURemoteViewPerformOnMainThread([weak = std::weak_ptr(self()), error = std::move(error)] {
            if (auto self = weak.lock())
                self->finishConnectionWithError(error);
        });
        return;
    }
    if (m_connectionEstablished)
        return;
    // Set for a failure too, and before the handler runs, so a second outcome arriving from inside
    // the handler stops at the check above.
    m_connectionEstablished = true;
    // Taken out of the member before the call, so that whatever the handler captured is released
    // when this method returns, even if the controller lives on.
    auto handler = std::exchange(m_connectionHandler, {});
    if (!handler)
        return;
    // The client gets either null and the error, or the controller and no error.
    if (error)
        handler(nullptr, std::move(error));
    else
        handler(self(), std::nullopt);
}

// The marshal exists by the time a request method returns, so a client's call takes effect on the
// connection at once.
void VLAURemoteViewController::setServiceViewControllerInterface(const platform::xpc::Interface& interface)
{
    m_serviceViewControllerInterface = interface;
    if (m_marshal)
        m_marshal->setRemoteObjectInterface(interface);
}

void VLAURemoteViewController::setExportedObject(std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> object)
{
    // Copied rather than moved, because the marshal needs the pointer just below. The member keeps
    // the object alive as long as the controller.
    m_exportedObject = object;
    if (m_marshal)
        m_marshal->setExportedObject(std::move(object));
}

// Ends the connection from the client's side. The view and the marshal stay in their fields, so
// the accessors still return them afterwards.
void VLAURemoteViewController::disconnect()
{
    if (m_disconnected)
        return;
    // Set before invalidating, so a delegate that calls disconnect again while the connection ends
    // returns at the check.
    m_disconnected = true;
    if (m_marshal)
        m_marshal->invalidate();
}

// Without a marshal the value is dropped, not kept for later.
void VLAURemoteViewController::setBridgeObject(const platform::foundation::Value& value, const std::string& key)
{
    if (m_marshal)
        m_marshal->setBridgeObject(value, key);
}

// The view gets a definite answer: with no delegate, or one that does not implement the method,
// the event counts as not handled.
std::optional<bool> VLAURemoteViewController::remoteViewDidReceiveUnhandledEvent(VLAURemoteView&,
    const VLAURemoteEvent& event)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return false;
    return delegate->remoteViewControllerDidReceiveUnhandledEvent(*this, event).value_or(false);
}

// Same rule as for unhandled events: no delegate or no answer becomes false.
std::optional<bool> VLAURemoteViewController::remoteViewGuestDidResizeItselfToSize(VLAURemoteView&, CGSize size)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return false;
    return delegate->remoteViewControllerGuestDidResizeItselfToSize(*this, size).value_or(false);
}

void VLAURemoteViewController::marshalConnectionDidConnect(VLAURemoteViewMarshal&)
{
    if (m_remoteView)
        m_remoteView->transportDidConnect();
}

void VLAURemoteViewController::marshalAdvanceToPhase(VLAURemoteViewMarshal&, int64_t phase)
{
    if (m_remoteView)
        m_remoteView->transportDidAdvanceToPhase(phase);
}

void VLAURemoteViewController::marshalDidPublishContextID(VLAURemoteViewMarshal&, uint32_t contextID)
{
    // The association's reply arrives on the connection's queue.
    VLAURunOnMainThread([weak = std::weak_ptr(self()), contextID] {
        // Looked up when the block runs, not when it is queued, since the controller may have gone
        // in between.
        auto self = weak.lock();
        if (self && self->m_remoteView)
            self->m_remoteView->transportDidPublishContextID(contextID);
    });
}

void VLAURemoteViewController::marshalServiceWindowFrameDidChange(VLAURemoteViewMarshal&, CGRect frame)
{
    if (m_remoteView)
        m_remoteView->transportServiceWindowFrameDidChange(frame);
}

void VLAURemoteViewController::marshalServiceWindowWillChangeFrameUnderFence(VLAURemoteViewMarshal&,
    std::shared_ptr<VLAURemoteViewFence> fence)
{
    if (m_remoteView)
        m_remoteView->transportServiceWindowWillChangeFrameUnderFence(std::move(fence));
}

void VLAURemoteViewController::marshalServiceWindowKeynessDidChange(VLAURemoteViewMarshal&, bool key)
{
    if (m_remoteView)
        m_remoteView->transportServiceWindowKeynessDidChange(key);
}

// The result says whether the request was handed to the view, not whether a window came of it. On
// false the reply has not been called here, so answering is left to the marshal.
bool VLAURemoteViewController::marshalAddRendezvousWindow(VLAURemoteViewMarshal&,
    const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint, const RendezvousReply& reply)
{
    if (!m_remoteView)
        return false;
    m_remoteView->transportAddRendezvousWindow(parameters, endpoint, reply);
    return true;
}

// Rendezvous messages go to the view's window collection, which picks the window by identifier.
// There may be no view or no collection, and the message is then dropped; the methods below do the
// same.
void VLAURemoteViewController::marshalEndRendezvousWindow(VLAURemoteViewMarshal&, const std::string& identifier)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->end(identifier);
}

void VLAURemoteViewController::marshalRendezvousWindowDidChangeFrame(VLAURemoteViewMarshal&,
    const std::string& identifier, CGRect frame, std::shared_ptr<VLAURemoteViewFence> fence)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->didChangeFrame(identifier, frame, std::move(fence));
}

void VLAURemoteViewController::marshalRendezvousWindowWantsKey(VLAURemoteViewMarshal&, const std::string& identifier)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->wantsKey(identifier);
}

void VLAURemoteViewController::marshalRendezvousWindowDidChangeModalSession(VLAURemoteViewMarshal&,
    const std::string& identifier, bool modal)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->didChangeModalSession(identifier, modal);
}

void VLAURemoteViewController::marshalRendezvousWindowWantsDragFromScreenPoint(VLAURemoteViewMarshal&,
    const std::string& identifier, CGPoint point)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->wantsDragFromScreenPoint(identifier, point);
}

void VLAURemoteViewController::marshalRendezvousWindowDidChangeProperties(VLAURemoteViewMarshal&,
    const std::string& identifier, const platform::foundation::Value& properties)
{
    if (auto* windows = m_remoteView ? m_remoteView->rendezvousWindows() : nullptr)
        windows->didChangeProperties(identifier, properties);
}

void VLAURemoteViewController::marshalServiceDidNotHandleEvent(VLAURemoteViewMarshal&, const VLAURemoteEvent& event)
{
    if (m_remoteView)
        m_remoteView->transportServiceDidNotHandleEvent(event);
}

void VLAURemoteViewController::marshalServiceViewReceivedLeftMouseDown(VLAURemoteViewMarshal&)
{
    if (m_remoteView)
        m_remoteView->transportServiceViewReceivedLeftMouseDown();
}

void VLAURemoteViewController::marshalServiceWindowEventMaskDidChange(VLAURemoteViewMarshal&, uint32_t mask)
{
    if (m_remoteView)
        m_remoteView->transportServiceWindowEventMaskDidChange(mask);
}

void VLAURemoteViewController::marshalServiceRequestsKeyViewHandoffInDirection(VLAURemoteViewMarshal&,
    uint64_t direction)
{
    if (m_remoteView)
        m_remoteView->transportServiceRequestsKeyViewHandoffInDirection(direction);
}

void VLAURemoteViewController::marshalContentSizeDidChange(VLAURemoteViewMarshal&, CGSize size)
{
    if (m_remoteView)
        m_remoteView->transportServiceRequestedResize(size, false);
}

void VLAURemoteViewController::marshalServiceSetsCursor(VLAURemoteViewMarshal&, const std::string& cursor)
{
    if (m_remoteView)
        m_remoteView->transportServiceSetsCursor(cursor);
}

void VLAURemoteViewController::marshalServiceWindowReceivedScrollWheel(VLAURemoteViewMarshal&,
    const platform::foundation::Data& data, uint32_t owner)
{
    if (m_remoteView)
        m_remoteView->transportServiceWindowReceivedScrollWheel(data, owner);
}

void VLAURemoteViewController::marshalServiceShakesWindow(VLAURemoteViewMarshal&)
{
    if (m_remoteView)
        m_remoteView->transportServiceShakesWindow();
}

void VLAURemoteViewController::marshalServiceTouchContextsDidChange(VLAURemoteViewMarshal&,
    const std::vector<uint32_t>& contexts)
{
    if (m_remoteView)
        m_remoteView->transportServiceTouchContextsDidChange(contexts);
}

// The end of the connection, whichever side caused it. The view is told first, so by the time the
// client's delegate hears of it the view has already dealt with the loss.
void VLAURemoteViewController::marshalDidInvalidate(VLAURemoteViewMarshal&, const std::optional<ErrorValue>& error)
{
    auto keep = self(); // The view lets its owning controller go when it ends.
    if (m_remoteView)
        m_remoteView->transportDidInvalidateWithError(error);
    // The lock holds the delegate through both calls, even if the first one makes the client drop
    // it.
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // With an error the delegate gets two calls, the error and then the invalidation; without one
    // it gets only the second.
    if (error)
        delegate->remoteViewControllerDidEncounterError(*this, *error);
    delegate->remoteViewControllerDidInvalidate(*this);
}
