// VLAURemoteViewMarshal: connecting, bootstrapping, relaying the service's messages, sending, querying and ending.
#include "VLAURemoteViewMarshal.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <chrono>
#include <mutex>

using platform::dispatch::durationFromSeconds;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::ErrorValue;
using platform::foundation::Value;
using platform::xpc::Arguments;

// Shares its code with the terminated error below, so only the text tells the two endings apart.
platform::foundation::ErrorValue VLAURemoteViewInterruptedError()
{
    return VLAURemoteViewError(VLAURemoteViewErrorInterrupted, "The remote view service was interrupted.");
}

platform::foundation::ErrorValue VLAURemoteViewTerminatedError()
{
    return VLAURemoteViewError(VLAURemoteViewErrorInterrupted, "The remote view service terminated.");
}

// Makes the bridge but no connection: the handlers need weak_from_this, which is empty until a
// shared_ptr owns the object.
VLAURemoteViewMarshal::VLAURemoteViewMarshal(PassKey, std::weak_ptr<VLAURemoteViewMarshalDelegate> delegate)
    : m_delegate(std::move(delegate)), m_bridge(std::make_unique<VLAURemoteViewBridge>(0, std::nullopt))
{
}

// Works in two steps, since connect needs an object that a shared_ptr already owns. The result is
// never null; a marshal that got no usable address is recognised by isValid returning false.
std::shared_ptr<VLAURemoteViewMarshal> VLAURemoteViewMarshal::create(std::optional<platform::xpc::Endpoint> endpoint,
    std::optional<std::string> serviceName, std::string, std::weak_ptr<VLAURemoteViewMarshalDelegate> delegate)
{
    auto marshal = std::make_shared<VLAURemoteViewMarshal>(PassKey {}, std::move(delegate));
    marshal->connect(std::move(endpoint), std::move(serviceName));
    return marshal;
}

// A valid endpoint wins over a name; the name is used when the endpoint is absent or invalid.
// Nothing is exported here, so the service's messages have no receiver until setExportedObject is
// called.
void VLAURemoteViewMarshal::connect(std::optional<platform::xpc::Endpoint> endpoint,
    std::optional<std::string> serviceName)
{
    if (endpoint && endpoint->isValid()) {
        m_connection = platform::xpc::Connection::withListenerEndpoint(std::move(*endpoint));
    } else if (serviceName && !serviceName->empty()) {
        m_connection = platform::xpc::Connection::withMachServiceName(*serviceName);
    } else {
        VLAURemoteViewLog("marshal needs either a listener endpoint or a service name");
        // The flag is cleared directly, not through invalidateWithError, so the delegate gets no
        // marshalDidInvalidate for a marshal that never had a connection.
        m_valid = false;
        return;
    }
    m_connection->setRemoteObjectInterface(VLAURemoteViewInterface::serviceInterface());
    // Builds a connection handler from a function that makes the error, so one body serves both
    // endings. The weak pointer keeps the connection, which the marshal owns, from holding the
    // marshal in turn. The hop to the main thread is needed because invalidateWithError changes
    // main-thread state.
    auto ended = [weak = weak_from_this()](ErrorValue (*error)()) {
        return [weak, error] {
            VLAURemoteViewPerformOnMainThread([weak, error] {
                if (auto self = weak.lock())
                    self->invalidateWithError(error());
            });
        };
    };
    // Both handlers are in place before resume, so an ending right after the start is still heard.
    m_connection->setInterruptionHandler(ended(&VLAURemoteViewInterruptedError));
    m_connection->setInvalidationHandler(ended(&VLAURemoteViewTerminatedError));
    m_connection->resume();
    // Unlike the proxies from freshProxy, an error on this one ends the whole marshal. If a
    // connection handler reports the same ending, whichever comes second finds m_valid false and
    // does nothing.
    m_proxy = m_connection->remoteObjectProxyWithErrorHandler([weak = weak_from_this()](const ErrorValue& error) {
        VLAURemoteViewLog("remote proxy error: " + error.description());
        // A call that failed because the service went races the connection's
        // own handlers: the end is the same either way, and so is its error.
        ErrorValue ending = error;
        // Only these two Cocoa codes are translated; another error reaches the delegate as it
        // came.
        if (error.domain() == platform::foundation::kCocoaErrorDomain && error.code() == platform::xpc::kXPCConnectionInterrupted)
            ending = VLAURemoteViewInterruptedError();
        else if (error.domain() == platform::foundation::kCocoaErrorDomain && error.code() == platform::xpc::kXPCConnectionInvalid)
            ending = VLAURemoteViewTerminatedError();
        VLAURemoteViewPerformOnMainThread([weak, ending] {
            if (auto self = weak.lock())
                self->invalidateWithError(ending);
        });
    });
    m_hasProxy = true;
    // Carries bridge changes to the service. The marshal owns the bridge, so a strong capture here
    // would be a cycle that keeps both alive.
    m_bridge->setChangeHandler([weak = weak_from_this()](const VLAURemoteViewBridgeChange& change) {
        if (auto self = weak.lock())
            self->sendBridgeChange(change);
    });
}

// Dropping the last reference closes the connection quietly: no invalidateWithReason: is sent and
// the delegate is not told. Call invalidate first when either is wanted. The handlers are cleared
// before the connection is invalidated, so this ending calls none of them.
VLAURemoteViewMarshal::~VLAURemoteViewMarshal()
{
    m_bridge->setChangeHandler({});
    if (m_connection) {
        m_connection->setInterruptionHandler({});
        m_connection->setInvalidationHandler({});
        m_connection->invalidate();
    }
}

// Chooses who receives the service's messages. An object gets them through a Direct forwarder on
// the thread where they arrive; null brings them to this marshal's performInvocation on the main
// thread. Without a connection only the weak reference is stored.
void VLAURemoteViewMarshal::setExportedObject(std::shared_ptr<VLAURemoteViewMainThreadProxyTarget> object)
{
    m_exportedObject = object;
    if (!m_connection)
        return;
    m_connection->setExportedInterface(VLAURemoteViewInterface::hostInterface());
    if (object) {
        // A custom object takes the messages where they arrive, each checked against the protocol first.
        m_exportedProxy.reset();
        // Stands between the proxy and the custom object. It declines the main-thread hop and
        // holds the object weakly, so messages are dropped once the object is gone and the
        // connection does not prolong its life.
        struct Direct : VLAURemoteViewMainThreadProxyTarget {
            std::weak_ptr<VLAURemoteViewMainThreadProxyTarget> target;
            bool remoteViewProxyShouldRunSelectorOnMainThread(std::string_view) override { return false; }
            void performInvocation(VLAURemoteViewInvocation invocation) override
            {
                if (auto object = target.lock())
                    object->performInvocation(std::move(invocation));
            }
        };
        auto direct = std::make_shared<Direct>();
        direct->target = object;
        auto proxy = VLAURemoteViewMainThreadProxy::proxyWithTarget(direct);
        auto methods = proxy->exportedMethods(VLAURemoteViewInterface::hostProtocol());
        // The methods hold the proxy, which holds its target weakly: keep the target with them.
        for (auto& [selector, method] : methods)
            method = [direct, method = std::move(method)](Arguments arguments, platform::xpc::ReplyHandler reply) {
                method(std::move(arguments), std::move(reply));
            };
        m_connection->setExportedObject(std::move(methods));
        return;
    }
    // The marshal is its own target here, so its remoteViewProxyShouldRunSelectorOnMainThread,
    // which returns true, decides the thread.
    m_exportedProxy = VLAURemoteViewMainThreadProxy::proxyWithTarget(shared_from_this());
    m_connection->setExportedObject(m_exportedProxy->exportedMethods(VLAURemoteViewInterface::hostProtocol()));
}

void VLAURemoteViewMarshal::setRemoteObjectInterface(const platform::xpc::Interface& interface)
{
    if (m_connection)
        m_connection->setRemoteObjectInterface(interface);
}

// For calls whose failure should not end the marshal through the proxy's handler: the error is
// logged and m_valid stays as it is.
platform::xpc::Connection::Proxy VLAURemoteViewMarshal::freshProxy()
{
    return proxyWithErrorHandler(
        [](const ErrorValue& error) { VLAURemoteViewLog("proxy call failed: " + error.description()); });
}

// Returns an empty proxy when connect found no address. It does not test m_valid, so callers do
// that themselves.
platform::xpc::Connection::Proxy VLAURemoteViewMarshal::proxyWithErrorHandler(platform::xpc::ErrorHandler handler)
{
    if (!m_connection)
        return {};
    return m_connection->remoteObjectProxyWithErrorHandler(std::move(handler));
}

// The common path of the one-way messages. They go through the stored proxy, so a failed send ends
// the marshal through the handler set in connect; once invalid they are dropped without a log.
void VLAURemoteViewMarshal::send(const std::string& selector, Arguments arguments)
{
    if (!m_valid || !m_hasProxy)
        return;
    m_proxy.call(selector, std::move(arguments));
}

// Asks the service to start and stores what it reports about itself. Slot 0 of the answer is the
// result dictionary, slot 1 an error; an error in slot 1 wins over any result.
void VLAURemoteViewMarshal::bootstrapWithParameters(const Dictionary& parameters, BootstrapReply reply)
{
    if (!m_valid || !m_connection) {
        reply(std::nullopt, VLAURemoteViewError(VLAURemoteViewErrorUnavailable, "The remote view service is not available."));
        return;
    }
    // The callback is shared so that both nested closures refer to one object instead of copying
    // it.
    auto shared = std::make_shared<BootstrapReply>(std::move(reply));
    freshProxy().call("bootstrapWithParameters:reply:", {Value(parameters)},
        [weak = weak_from_this(), shared](Arguments answer) {
            // The hop comes before any member is touched, because the bridge, the process
            // identifier and the name are main-thread state.
            VLAURemoteViewPerformOnMainThread([weak, shared, answer = std::move(answer)] {
                const Value error = platform::xpc::valueAt(answer, 1);
                auto self = weak.lock();
                // The caller is still answered when the marshal has gone in the meantime: with the
                // service's own error if it sent one, otherwise as unavailable.
                if (!self) {
                    (*shared)(std::nullopt, error.error()
                            ? *error.error()
                            : VLAURemoteViewError(VLAURemoteViewErrorUnavailable,
                                "The remote view service is not available."));
                    return;
                }
                if (const ErrorValue* failure = error.error()) {
                    // Invalidating first means the delegate has heard marshalDidInvalidate, and
                    // isValid is already false, when the caller's reply runs.
                    self->invalidateWithError(*failure);
                    (*shared)(std::nullopt, *failure);
                    return;
                }
                const Value result = platform::xpc::valueAt(answer, 0);
                // An answer with neither an error nor a dictionary counts as success with an empty
                // dictionary.
                Dictionary dictionary = result.dictionary() ? *result.dictionary() : Dictionary {};
                // The snapshot, process identifier and name are stored before the delegate and the
                // caller are told, so both can read them from the marshal.
                if (const Value* snapshot = dictionary.find(VLAURemoteViewBridgeSnapshotKey);
                    snapshot && snapshot->dictionary())
                    self->m_bridge->applySnapshot(*snapshot->dictionary());
                // A value that is not an integer stores 0. askGuestAccessibility compares the
                // process in each token with this number.
                if (const Value* pid = dictionary.find(VLAURemoteViewServiceProcessIdentifierKey))
                    self->m_serviceProcessIdentifier = int32_t(pid->integerValue().value_or(0));
                if (const Value* name = dictionary.find(VLAURemoteViewServiceNameKey); name && name->string())
                    self->m_serviceName = *name->string();
                if (auto delegate = self->delegate())
                    delegate->marshalConnectionDidConnect(*self);
                (*shared)(std::move(dictionary), std::nullopt);
            });
        });
}

// Tells the service where its view sits and takes back the context and window number it uses.
// m_associated is set before the call and not cleared in this class, so a second call does
// nothing, even if the first gets no reply.
void VLAURemoteViewMarshal::associateWithHostWindow(const std::shared_ptr<platform::appkit::Window>& window,
    CGRect viewFrame, bool isKey, bool isFirstResponder, int64_t level)
{
    if (!m_valid || m_associated || !m_hasProxy)
        return;
    m_associated = true;
    double scale = 0;
    // The main screen stands in only for a null window. A window that is on no screen leaves the
    // scale at 0, which becomes 1.0 below; a window on a screen with factor 2 sends 2.
    if (auto screen = window ? window->screen() : platform::appkit::Screen::mainScreen())
        scale = screen->backingScaleFactor();
    if (scale <= 0)
        scale = 1.0;
    const int64_t windowNumber = window ? int64_t(window->windowNumber()) : 0;
    m_proxy.call("associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:",
        {VLAURemoteViewEncodeRect(viewFrame), Value(windowNumber), Value(scale), Value(isKey), Value(isFirstResponder),
            Value(level)},
        [weak = weak_from_this()](Arguments reply) {
            // Slot 1 holds the context and slot 2 the window number; slot 0 is not read. Missing
            // or non-integer values are stored as 0, and the delegate is told of the context even
            // then.
            auto self = weak.lock();
            if (!self)
                return;
            const auto contextID = uint32_t(platform::xpc::valueAt(reply, 1).integerValue().value_or(0));
            self->m_contextID = contextID;
            self->m_serviceWindowNumber = platform::xpc::valueAt(reply, 2).integerValue().value_or(0);
            if (auto delegate = self->delegate())
                delegate->marshalDidPublishContextID(*self, contextID);
        });
}

// Sends nothing itself: the change handler installed in connect passes on what the bridge reports
// as changed.
void VLAURemoteViewMarshal::setBridgeObject(const Value& value, const std::string& key)
{
    m_bridge->setObject(value, key);
}

// Goes through a fresh proxy, so a failed bridge update is logged by that proxy and does not end
// the marshal there. A change without a key is dropped.
void VLAURemoteViewMarshal::sendBridgeChange(const VLAURemoteViewBridgeChange& change)
{
    if (!m_valid || change.key.empty() || !m_connection)
        return;
    freshProxy().call("hostBridgeDidChange:", {change.encode()});
}

// Shares its four-argument message with sendHostWindowLevelChanged; the level slot is 0 here.
void VLAURemoteViewMarshal::sendHostWindowFrameChanged(CGRect frame, int64_t windowNumber, double scaleFactor)
{
    send("hostWindowDidChangeFrame:windowNumber:scaleFactor:level:",
        {VLAURemoteViewEncodeRect(frame), Value(windowNumber), Value(scaleFactor), Value(int64_t(0))});
}

// Only the last argument carries information. Level 3, for example, goes out as an empty
// rectangle, window number 0, scale 0.0 and level 3.
void VLAURemoteViewMarshal::sendHostWindowLevelChanged(int64_t level)
{
    send("hostWindowDidChangeFrame:windowNumber:scaleFactor:level:",
        {VLAURemoteViewEncodeRect(CGRectZero), Value(int64_t(0)), Value(0.0), Value(level)});
}

void VLAURemoteViewMarshal::sendHostWindowKeynessChanged(bool isKey, bool isActiveApp)
{
    send("hostWindowDidChangeKeyness:isActiveApp:", {Value(isKey), Value(isActiveApp)});
}

// No colour is still sent, as an empty value, so the service hears of it;
// sendEffectiveAppearanceData, in contrast, stays silent without data.
void VLAURemoteViewMarshal::sendHostWindowBackgroundColor(const std::optional<platform::graphics::Color>& color)
{
    send("hostWindowBackgroundColorDidChange:", {color ? VLAURemoteViewEncodeColor(*color) : Value()});
}

// Only the name crosses the connection, not the archive. Unarchiving admits NSString alone, so an
// archive of another class, or a damaged one, ends here with nothing sent.
void VLAURemoteViewMarshal::sendEffectiveAppearanceData(const std::optional<Data>& data)
{
    if (!data)
        return;
    auto name = platform::foundation::KeyedUnarchiver::unarchivedValue(*data, {"NSString"});
    if (!name || !name->string())
        return;
    send("hostAppearanceDidChange:", {Value(*name->string())});
}

void VLAURemoteViewMarshal::sendSafeAreaInsets(VLAUEdgeInsets insets)
{
    send("hostSafeAreaInsetsDidChange:", {VLAURemoteViewEncodeInsets(insets)});
}

// Fills the parts the caller does not know with an empty window frame and scale 0, then uses the
// same message as the full form.
void VLAURemoteViewMarshal::sendHostViewGeometry(CGRect viewFrame, int64_t windowNumber)
{
    sendHostViewGeometry(viewFrame, CGRectZero, windowNumber, 0);
}

void VLAURemoteViewMarshal::sendHostViewGeometry(CGRect viewFrame, CGRect hostWindowFrame, int64_t windowNumber,
    double scaleFactor)
{
    send("hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:",
        {VLAURemoteViewEncodeRect(viewFrame), VLAURemoteViewEncodeRect(hostWindowFrame), Value(windowNumber),
            Value(scaleFactor)});
}

// A null fence sends nothing, since the message has no other content.
void VLAURemoteViewMarshal::sendHostWillChangeGeometryUnderFence(const std::shared_ptr<VLAURemoteViewFence>& fence)
{
    if (fence)
        send("hostWillChangeGeometryUnderFence:", {fence->argument()});
}

void VLAURemoteViewMarshal::sendHostViewBecameFirstResponderInDirection(uint64_t direction)
{
    send("hostViewBecameFirstResponderInDirection:", {Value(direction)});
}

void VLAURemoteViewMarshal::sendHostViewResignedFirstResponder()
{
    send("hostViewResignedFirstResponder", {});
}

void VLAURemoteViewMarshal::sendHostRequestsRendezvousWindowClose()
{
    send("hostRequestsRendezvousWindowClose", {});
}

void VLAURemoteViewMarshal::sendHostWindowReceivedMouseEventOfType(int64_t type)
{
    send("hostWindowReceivedMouseEventOfType:", {Value(type)});
}

void VLAURemoteViewMarshal::sendHostWindowModalState(bool blocked)
{
    send("hostWindowModalStateDidChange:", {Value(blocked)});
}

void VLAURemoteViewMarshal::sendHostWindowOcclusionState(bool visible)
{
    send("hostWindowOcclusionStateDidChange:", {Value(visible)});
}

void VLAURemoteViewMarshal::sendHostWindowMoving(bool moving)
{
    send("hostWindowMoveDidChange:", {Value(moving)});
}

void VLAURemoteViewMarshal::sendHostViewLiveResize(bool live)
{
    send("hostViewLiveResizeDidChange:", {Value(live)});
}

// The selector takes a reply, which send cannot pass, so the stored proxy is called directly,
// under the same checks. The empty handler ignores the answer.
void VLAURemoteViewMarshal::sendServiceRequestedResize(CGSize size, bool animate)
{
    if (!m_valid || !m_hasProxy)
        return;
    m_proxy.call("requestResizeToSize:animate:reply:", {VLAURemoteViewEncodeSize(size), Value(animate)},
        [](Arguments) { });
}

namespace {

std::string senderTitle(const VLAURemoteViewActionSender& sender)
{
    return sender.menuItem ? sender.menuItem->title : std::string();
}

// A menu item's tag wins over the separate one: with an item tagged 5 and a tag of 7 the result is
// 5. With neither it is 0, which looks the same as a real tag of 0.
int64_t senderTag(const VLAURemoteViewActionSender& sender)
{
    if (sender.menuItem)
        return sender.menuItem->tag;
    return sender.tag.value_or(0);
}

} // namespace

// Builds title and tag with the same helpers as guestTakesAction, so the guest is asked about and
// told to perform an action with equal arguments.
void VLAURemoteViewMarshal::sendGuestAction(const std::string& action, const VLAURemoteViewActionSender& sender)
{
    if (action.empty())
        return;
    send("performGuestAction:title:tag:", {Value(action), Value(senderTitle(sender)), Value(senderTag(sender))});
}

void VLAURemoteViewMarshal::sendHostRequest(const Dictionary& request, std::function<void(Dictionary)> reply)
{
    if (!m_valid || !m_connection) {
        reply(Dictionary {});
        return;
    }
    // The reply runs right here on the connection's queue, with no hop to the main thread; a
    // caller that touches main-thread state must make the hop itself.
    freshProxy().call("handleHostRequest:reply:", {Value(request)}, [reply = std::move(reply)](Arguments answer) {
        const Value value = platform::xpc::valueAt(answer, 0);
        reply(value.dictionary() ? *value.dictionary() : Dictionary {});
    });
}

// The element token is required, the window token optional: a missing one is sent as an empty
// value to keep the argument positions.
void VLAURemoteViewMarshal::exchangeAccessibilityToken(const std::optional<Data>& elementToken,
    const std::optional<Data>& windowToken, bool enhancedUserInterface,
    std::function<void(std::vector<Value>)> reply)
{
    if (!m_valid || !elementToken || !m_hasProxy) {
        reply({});
        return;
    }
    m_proxy.call("exchangeAccessibilityToken:windowToken:enhancedUserInterface:reply:",
        {Value(*elementToken), windowToken ? Value(*windowToken) : Value(), Value(enhancedUserInterface)},
        [reply = std::move(reply)](Arguments answer) {
            const Value value = platform::xpc::valueAt(answer, 0);
            // The tokens are copied into their own vector because the array belongs to the local
            // value, which is gone by the time the main queue runs the block.
            std::vector<Value> tokens;
            if (const auto* array = value.array())
                tokens.assign(array->begin(), array->end());
            platform::dispatch::Queue::main()->async([reply, tokens = std::move(tokens)] { reply(tokens); });
        });
}

// Turns a call with a reply into a blocking one. The callback runs on the thread that delivers the
// reply, while this thread waits on a semaphore; waiting on the connection's own queue would block
// the very reply it waits for. With an invalid marshal the callback is not run.
bool VLAURemoteViewMarshal::waitForReply(const std::string& selector, Arguments arguments, double timeout,
    const std::function<void(const Arguments&)>& answer)
{
    if (!m_valid || !m_connection)
        return false;
    // Shared by the waiting caller, the error handler and the reply handler. Any of them may
    // finish last, so the state lives on the heap under shared ownership and not on the caller's
    // stack.
    struct Wait {
        std::mutex lock;
        bool done = false;     // Guarded by lock.
        bool answered = false; // Guarded by lock.
        std::function<void(const Arguments&)> answer;
        platform::dispatch::Semaphore signal {0};
    };
    auto wait = std::make_shared<Wait>();
    wait->answer = answer;
    // An error wakes the caller early but leaves answered false, so the result is the same as for
    // a time-out, only sooner.
    auto proxy = proxyWithErrorHandler([wait](const ErrorValue&) { wait->signal.signal(); });
    proxy.call(selector, std::move(arguments), [wait](Arguments reply) {
        {
            // The callback runs with the lock held. The caller takes the same lock before it
            // returns, so it cannot leave while its locals are being written, and it sees the
            // finished values.
            std::lock_guard guard(wait->lock);
            if (!wait->done) {
                wait->answer(reply);
                wait->answered = true;
            }
        }
        wait->signal.signal();
    });
    const auto limit = durationFromSeconds(timeout);
    // Whether the wait timed out is not looked at; answered decides. A reply that slips in between
    // the time-out and the lock below therefore still counts.
    wait->signal.wait(limit);
    std::lock_guard guard(wait->lock);
    // From here on a reply skips the callback, whose captured references to the caller's locals
    // are about to become invalid.
    wait->done = true;
    // The reply holder outlives this call: a late reply finds the wait over and changes nothing.
    wait->answer = [](const Arguments&) { };
    return wait->answered;
}

// The result of the wait can be ignored: without a reply, or with one that holds no data, the
// token stays empty.
std::optional<Data> VLAURemoteViewMarshal::focusedAccessibilityTokenWithTimeout(double timeout)
{
    std::optional<Data> token;
    waitForReply("accessibilityTokenForFocusedElementWithReply:", {}, timeout, [&token](const Arguments& reply) {
        if (const Data* data = platform::xpc::valueAt(reply, 0).data())
            token = *data;
    });
    return token;
}

// Starts from the proposal and replaces it only with a size positive in both dimensions. For a
// proposal of 400 by 300, an answer of 500 by 350 is returned, while 500 by 0 or no answer leaves
// 400 by 300.
CGSize VLAURemoteViewMarshal::guestWindowSizeForProposedSize(CGSize proposed, double timeout)
{
    CGSize size = proposed;
    waitForReply("guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize(proposed)}, timeout,
        [&size](const Arguments& reply) {
            auto answered = VLAURemoteViewDecodeSize(platform::xpc::valueAt(reply, 0));
            if (answered && answered->width > 0 && answered->height > 0)
                size = *answered;
        });
    return size;
}

// Asks whether the guest knows the action (the result) and whether it is enabled now (the out
// parameter). Without a reply both are false.
bool VLAURemoteViewMarshal::guestTakesAction(const std::string& action, const VLAURemoteViewActionSender& sender,
    bool* enabled, double timeout)
{
    // Cleared before the early return, so the caller never reads an unset flag after an empty
    // action.
    if (enabled)
        *enabled = false;
    if (action.empty())
        return false;
    bool found = false;
    bool isEnabled = false;
    waitForReply("validateGuestAction:title:tag:reply:",
        {Value(action), Value(senderTitle(sender)), Value(senderTag(sender))}, timeout,
        [&](const Arguments& reply) {
            found = platform::xpc::valueAt(reply, 0).boolValue().value_or(false);
            isEnabled = platform::xpc::valueAt(reply, 1).boolValue().value_or(false);
        });
    if (enabled)
        *enabled = found && isEnabled;
    return found;
}

// The one ending for local calls, connection failures and errors the service reports. Order
// matters: state first, then the last message, then the connection, then the delegate.
void VLAURemoteViewMarshal::invalidateWithError(const std::optional<ErrorValue>& error)
{
    if (!m_valid)
        return;
    // Cleared first, so that a second ending, or a call back into the marshal from the steps
    // below, returns at once.
    m_valid = false;
    m_phase = int64_t(VLAURemoteViewPhase::Invalidated);
    // The service may have detached the cursor from the mouse, which would outlast the connection;
    // it is reattached here because the service can no longer ask for it.
    if (m_mouseDisassociated) {
        platform::appkit::associateMouseAndMouseCursorPosition(true);
        m_mouseDisassociated = false;
    }
    // Uses the proxy directly because send refuses once m_valid is false, and does so before the
    // connection is invalidated, while a message can still go out. Ending without an error sends
    // reason 0.
    if (m_hasProxy)
        m_proxy.call("invalidateWithReason:", {Value(error ? error->code() : int64_t(0))});
    if (m_connection) {
        // Without this the marshal's own invalidation would come back as a terminated service.
        m_connection->setInvalidationHandler({});
        m_connection->setInterruptionHandler({});
        // Invalidated first: a message of the service's that is already on the connection's queue then reaches
        // nothing, instead of finding no method and being reported as refused.
        m_connection->invalidate();
        m_connection->setExportedObject({});
    }
    // m_connection itself stays set, so a non-null connection does not mean a usable one; other
    // methods test m_valid or m_hasProxy too.
    m_proxy = {};
    m_hasProxy = false;
    m_exportedProxy.reset();
    // Told last, when validity, phase and proxies already have their final values.
    if (auto delegate = this->delegate())
        delegate->marshalDidInvalidate(*this, error);
}

// Translates each message of the service into a delegate call. Values of the wrong kind mostly
// become defaults such as 0, false or an empty rectangle, and an unknown selector is ignored.
// State kept by the marshal is updated even when there is no delegate.
void VLAURemoteViewMarshal::performInvocation(VLAURemoteViewInvocation invocation)
{
    const std::string& selector = invocation.selector;
    const Arguments& arguments = invocation.arguments;
    auto value = [&](size_t index) { return platform::xpc::valueAt(arguments, index); };
    auto string = [&](size_t index) {
        const Value text = value(index);
        return text.string() ? *text.string() : std::string();
    };
    // An absent argument gives a null fence, which is passed on, so delegates must expect null.
    auto fence = [&](size_t index) {
        return index < arguments.size() ? VLAURemoteViewFence::fromArgument(arguments[index]) : nullptr;
    };
    auto self = shared_from_this(); // A delegate may drop the marshal while it hears of a message.
    auto delegate = this->delegate();

    if (selector == "serviceDidPublishContextID:") {
        // Stored before the delegate call, so contextID() already agrees with the argument.
        m_contextID = uint32_t(value(0).integerValue().value_or(0));
        if (delegate)
            delegate->marshalDidPublishContextID(*this, m_contextID);
    } else if (selector == "serviceWindowDidChangeFrame:") {
        if (delegate)
            delegate->marshalServiceWindowFrameDidChange(*this, VLAURemoteViewDecodeRect(value(0)).value_or(CGRectZero));
    } else if (selector == "serviceWindowWillChangeFrameUnderFence:") {
        if (delegate)
            delegate->marshalServiceWindowWillChangeFrameUnderFence(*this, fence(0));
    } else if (selector == "serviceWindowDidChangeKeyness:") {
        if (delegate)
            delegate->marshalServiceWindowKeynessDidChange(*this, value(0).boolValue().value_or(false));
    } else if (selector == "serviceRequestsRendezvousWindow:listenerEndpoint:reply:") {
        auto reply = invocation.reply;
        // Holds its own copy of the reply, so a delegate can keep it and answer after this call
        // has returned.
        VLAURemoteViewMarshalDelegate::RendezvousReply answer = [reply](bool accepted) {
            if (reply)
                reply({Value(accepted)});
        };
        auto parameters = VLAURendezvousParameters::decode(value(0));
        // An endpoint is a separate alternative of the argument, not a value, so it is read from
        // the raw list after a check of the length.
        const auto* endpoint = arguments.size() > 1 ? std::get_if<platform::xpc::Endpoint>(&arguments[1]) : nullptr;
        // The tests run left to right, so the delegate is asked only with decoded parameters and
        // an endpoint. If it returns true, answering is its task; in the other cases the marshal
        // answers false here, so a delegate that returns false must not answer too.
        if (!parameters || !endpoint || !delegate
            || !delegate->marshalAddRendezvousWindow(*this, *parameters, *endpoint, answer))
            answer(false);
    } else if (selector == "serviceEndsRendezvousWindow:") {
        if (delegate)
            delegate->marshalEndRendezvousWindow(*this, string(0));
    } else if (selector == "serviceRendezvousWindow:didChangeFrame:fence:") {
        if (delegate)
            delegate->marshalRendezvousWindowDidChangeFrame(*this, string(0),
                VLAURemoteViewDecodeRect(value(1)).value_or(CGRectZero), fence(2));
    } else if (selector == "serviceRendezvousWindow:wantsDragFromScreenPoint:") {
        if (delegate)
            delegate->marshalRendezvousWindowWantsDragFromScreenPoint(*this, string(0),
                VLAURemoteViewDecodePoint(value(1)).value_or(CGPointZero));
    } else if (selector == "serviceRendezvousWindowWantsKey:") {
        if (delegate)
            delegate->marshalRendezvousWindowWantsKey(*this, string(0));
    } else if (selector == "serviceRendezvousWindow:didChangeModalSession:") {
        if (delegate)
            delegate->marshalRendezvousWindowDidChangeModalSession(*this, string(0), value(1).boolValue().value_or(false));
    } else if (selector == "serviceRendezvousWindow:didChangeProperties:") {
        if (delegate)
            delegate->marshalRendezvousWindowDidChangeProperties(*this, string(0), value(1));
    } else if (selector == "serviceDidNotHandleEvent:") {
        // An event that does not decode is dropped, because there is no sensible default for it.
        auto event = VLAURemoteEvent::decode(value(0));
        if (event && delegate)
            delegate->marshalServiceDidNotHandleEvent(*this, *event);
    } else if (selector == "serviceAssociatesMouseAndMouseCursorPosition:") {
        // Ignored once invalid: invalidateWithError has already restored the mouse, and nothing
        // would undo a later detachment. A value that is not a boolean counts as true, which
        // leaves the mouse attached.
        if (m_valid) {
            const bool associated = value(0).boolValue().value_or(true);
            m_mouseDisassociated = !associated;
            platform::appkit::associateMouseAndMouseCursorPosition(associated);
        }
    } else if (selector == "serviceSetsCursor:") {
        auto name = VLAURemoteViewDecodeCursor(value(0));
        if (name && delegate)
            delegate->marshalServiceSetsCursor(*this, *name);
    } else if (selector == "serviceWindowReceivedScrollWheel:eventOwner:") {
        const Value data = value(0);
        // Content that is not data still reaches the delegate, as empty data.
        if (delegate)
            delegate->marshalServiceWindowReceivedScrollWheel(*this, data.data() ? *data.data() : Data {},
                uint32_t(value(1).integerValue().value_or(0)));
    } else if (selector == "serviceShakesWindow") {
        if (delegate)
            delegate->marshalServiceShakesWindow(*this);
    } else if (selector == "serviceTouchContextsDidChange:") {
        std::vector<uint32_t> contexts;
        if (const auto* array = value(0).array())
            for (const Value& number : *array)
                if (auto context = number.integerValue(); context && *context > 0 && *context <= UINT32_MAX)
                    contexts.push_back(uint32_t(*context));
        if (delegate)
            delegate->marshalServiceTouchContextsDidChange(*this, contexts);
    } else if (selector == "serviceViewReceivedLeftMouseDown") {
        if (delegate)
            delegate->marshalServiceViewReceivedLeftMouseDown(*this);
    } else if (selector == "serviceWindowEventMaskDidChange:") {
        if (delegate)
            delegate->marshalServiceWindowEventMaskDidChange(*this, uint32_t(value(0).integerValue().value_or(0)));
    } else if (selector == "serviceRequestsKeyViewHandoffInDirection:") {
        const auto direction = uint64_t(value(0).integerValue().value_or(0));
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("host marshal received key view handoff " + std::to_string(direction));
        if (delegate)
            delegate->marshalServiceRequestsKeyViewHandoffInDirection(*this, direction);
    } else if (selector == "serviceContentSizeDidChange:") {
        if (delegate)
            delegate->marshalContentSizeDidChange(*this, VLAURemoteViewDecodeSize(value(0)).value_or(CGSizeZero));
    } else if (selector == "serviceDidAdvanceToPhase:") {
        // Stored as received, without a check against the known phases or against going backwards.
        m_phase = value(0).integerValue().value_or(0);
        if (delegate)
            delegate->marshalAdvanceToPhase(*this, m_phase);
    } else if (selector == "serviceDidEncounterError:") {
        const Value error = value(0);
        // Takes the same path as a local ending, so the service also gets invalidateWithReason:
        // with its own error's code. Without a usable error the marshal still ends, with none
        // given to the delegate.
        invalidateWithError(error.error() ? std::optional(*error.error()) : std::nullopt);
    }
}
