// KSAudiodClient+Services: service control over 4880, and look-up and check-in through the daemon's XPC service.
#include "KSAudiodClient+Services.h"

#include "KSAudiodClientRequest.h"
#include "KSAudiodServer.h"

#include "HDXError.h"
#include "ZLDebug.h"

#include <cstdlib>
#include <optional>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::Endpoint;
using platform::xpc::ErrorValue;
using platform::xpc::Interface;

namespace {

// A synchronous proxy to the daemon's XPC service: what the reply or the error handler left.
struct BootstrapCall {
    std::shared_ptr<Connection> connection = Connection::withMachServiceName(KSAudiodXPCServiceName, 0);
    std::optional<ErrorValue> error;

    BootstrapCall()
    {
        // The interface is set before activation, so the connection never runs without it.
        connection->setRemoteObjectInterface(KSAudiodBootstrapServerInterface());
        connection->activate();
    }
    // Ties the connection to the scope of the call, so early returns close it too.
    ~BootstrapCall() { connection->invalidate(); }

    Connection::Proxy proxy()
    {
        // The handler writes through `this`, so the object must stay in place until the call has
        // ended.
        return connection->synchronousRemoteObjectProxyWithErrorHandler(
            [this](const ErrorValue& failure) { error = failure; });
    }
    // The reply's error at `index`, when it gave one.
    void keepError(const Arguments& arguments, size_t index)
    {
        Value given = platform::xpc::valueAt(arguments, index);
        // A reply without an error leaves `error` as it was, so a failure recorded earlier is not
        // erased.
        if (given.error())
            error = *given.error();
    }
};

platform::Result<void> sendAction(KSAudiodClient& client, Dictionary request)
{
    // Drops the reply's contents: load and unload need only success or the error.
    return KSAudiodSucceeded(KSAudiodServiceRPC(client, request));
}

} // namespace

Interface KSAudiodBootstrapServerInterface()
{
    using Classes = std::vector<Interface::ClassList>;
    Interface interface("KSAudiodBootstrapServerInterface");
    interface.addMethod("checkin:endpoint:reply:", {{"NSString"}, {platform::xpc::kEndpointClass}}, Classes {{"NSError"}});
    // The order of the reply classes fixes the indices used by the callers below: a look-up has
    // its endpoint at 0 and its error at 1, while a check-in has its error at 0.
    interface.addMethod("lookup:reply:", {{"NSString"}}, Classes {{platform::xpc::kEndpointClass}, {"NSError"}});
    return interface;
}

platform::Result<Dictionary> KSAudiodServiceRPC(KSAudiodClient& client, const Dictionary& request)
{
    return KSAudiodSendArchive(client, KSAudiodServerServiceControl, request);
}

platform::Result<void> KSAudiodLoadService(KSAudiodClient& client, const KSAudiodServiceConfig* config)
{
    if (!config)
        return hdx_errorWithString("config not valid");
    return sendAction(client, Dictionary {{"action", "load"}, {"config", Value(config->archive())}});
}

platform::Result<void> KSAudiodUnloadService(KSAudiodClient& client, const std::string* label)
{
    if (!label)
        return hdx_errorWithString("label not valid");
    return sendAction(client, Dictionary {{"action", "unload"}, {"label", Value(*label)}});
}

platform::Result<KSAudiodServiceConfig> KSAudiodServiceForLabel(KSAudiodClient& client, const std::string* label)
{
    if (!label)
        return hdx_errorWithString("label not valid");
    auto reply = KSAudiodServiceRPC(client, Dictionary {{"action", "get-service"}, {"label", Value(*label)}});
    if (!reply)
        return reply.error();
    // find gives a pointer into the reply, which therefore has to outlive this call.
    return KSAudiodServiceConfig::initWithArchive(reply.value().find("config"));
}

platform::Result<std::vector<std::string>> KSAudiodFetchServiceLabels(KSAudiodClient& client)
{
    auto reply = KSAudiodServiceRPC(client, Dictionary {{"action", "get-labels"}});
    if (!reply)
        return reply.error();
    return KSAudiodReplyStrings(reply.value(), "labels");
}

std::vector<std::string> KSAudiodServiceLabels(KSAudiodClient& client)
{
    auto labels = KSAudiodFetchServiceLabels(client);
    // The empty list also stands for a failure here; a caller that must tell that from no services
    // uses KSAudiodFetchServiceLabels.
    if (!labels) {
        KSAudiodLogFailure("serviceLabels: %@\n", labels.error());
        return {};
    }
    return labels.value();
}

platform::Result<std::shared_ptr<Connection>> KSAudiodConnectionForService(KSAudiodClient& client, const Value* label)
{
    // Every failure below returns through this helper, so none goes unlogged.
    auto failed = [](const platform::Error& error) -> platform::Result<std::shared_ptr<Connection>> {
        KSAudiodLogFailure("connectionForService: %@\n", error);
        return error;
    };
    // Comes first because `label` is dereferenced for the look-up; a bad label is also reported as
    // such when the daemon is not connected.
    if (!KSAudiodServiceConfig::isLabelValid(label))
        return failed(hdx_errorWithString("label not valid"));
    if (!client.isConnected())
        return failed(hdx_errorWithString("ORB not available"));
    // Declared outside the block because it is still needed after the look-up's own connection has
    // been invalidated at the closing brace.
    Endpoint endpoint;
    {
        BootstrapCall call;
        call.proxy().call("lookup:reply:", {*label}, [&](Arguments arguments) {
            call.keepError(arguments, 1);
            // The endpoint is read only when neither the error handler nor the reply has left an
            // error.
            if (!call.error)
                endpoint = platform::xpc::endpointAt(arguments, 0);
        });
        // Covers a failed call, an error from the daemon and a reply with neither endpoint nor
        // error; only the last gives "reply not valid".
        if (!endpoint.isValid())
            return failed(call.error ? call.error->toError() : hdx_errorWithString("reply not valid"));
    }
    return Connection::withListenerEndpoint(endpoint);
}

std::shared_ptr<platform::xpc::Listener> KSAudiodServiceListener(KSAudiodClient& client)
{
    const char* label = std::getenv(KSAudiodServiceLabelVariable);
    // Both checks come before the listener is made, so there is nothing to invalidate on this
    // return.
    if (!label || !client.isConnected())
        return nullptr;
    // Has to exist before the check-in, which sends its endpoint to the daemon.
    auto listener = platform::xpc::Listener::anonymous();
    BootstrapCall call;
    call.proxy().call("checkin:endpoint:reply:", {Value(std::string(label)), listener->endpoint()},
        [&](Arguments arguments) { call.keepError(arguments, 0); });
    // Set either by the error handler or by the reply. The listener is invalidated because the
    // caller gets null and could not close it.
    if (call.error) {
        ZLLogf(ZLLogLevelError, "checkin: %@\n", call.error->description());
        listener->invalidate();
        return nullptr;
    }
    return listener;
}
