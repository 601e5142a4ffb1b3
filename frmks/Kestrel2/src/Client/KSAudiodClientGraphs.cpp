// KSAudiodClient: the graphs the application registers with the daemon, and their runner and registrar ports.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodServer.h"

#include "HDXError.h"
#include "HDXGraphConfig.h"

#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Sends {"config": the configuration's archive}; nothing is sent without one.
platform::Result<void> sendConfig(KSAudiodClient& client, KSAudiodDataStub stub, const HDXGraphConfig* config)
{
    if (!config)
        return hdx_errorWithString("config not valid");
    return KSAudiodSucceeded(KSAudiodSendArchive(client, stub, Dictionary {{"config", Value(config->archive())}}));
}

platform::Result<void> logged(platform::Result<void> result, std::string_view format)
{
    if (!result)
        KSAudiodLogFailure(format, result.error());
    return result;
}

// Sends a request with the body and a make-send right to `notifierPort`; the reply's port is the result.
platform::Result<platform::mach::PortName> connectPort(KSAudiodClient& client,
    int32_t (*stub)(uint32_t, const void*, uint32_t, uint32_t, uint32_t*, void**, uint32_t*), const Dictionary& body,
    platform::mach::PortName notifierPort)
{
    auto archived = KSAudiodArchiveBody(body);
    if (!archived)
        return archived.error();
    platform::mach::PortName received = platform::mach::MACH_PORT_NULL;
    auto reply = client._performDataRPC([&](uint32_t port, void** data, uint32_t* count) {
        return stub(port, archived.value().data(), uint32_t(archived.value().size()), notifierPort, &received, data, count);
    });
    if (!reply) {
        if (platform::mach::isValidName(received))
            (void)platform::mach::deallocate(received);
        return reply.error();
    }
    return received;
}

} // namespace

std::vector<std::string> KSAudiodClient::graphUIDs()
{
    auto reply = KSAudiodSendHeader(*this, KSAudiodServerGraphUIDs);
    auto uids = reply ? KSAudiodReplyStrings(reply.value(), "uids") : platform::Result<std::vector<std::string>>(reply.error());
    if (!uids) {
        KSAudiodLogFailure("graphUIDs: %@\n", uids.error());
        return {};
    }
    return uids.value();
}

platform::Result<void> KSAudiodClient::createGraph(const HDXGraphConfig* config)
{
    return logged(sendConfig(*this, KSAudiodServerCreateGraph, config), "createGraph: %@\n");
}

platform::Result<void> KSAudiodClient::updateGraph(const HDXGraphConfig* config)
{
    return logged(sendConfig(*this, KSAudiodServerUpdateGraph, config), "updateGraph: %@\n");
}

platform::Result<void> KSAudiodClient::deleteGraph(const std::string* uid)
{
    if (!uid)
        return logged(hdx_errorWithString("UID not valid"), "deleteGraph: %@\n");
    return logged(KSAudiodSucceeded(KSAudiodSendArchive(*this, KSAudiodServerDeleteGraph, Dictionary {{"uid", *uid}})),
        "deleteGraph: %@\n");
}

platform::Result<std::shared_ptr<HDXGraphConfig>> KSAudiodClient::graphForUID(const std::string* uid)
{
    auto decoded = [&]() -> platform::Result<std::shared_ptr<HDXGraphConfig>> {
        if (!uid)
            return hdx_errorWithString("UID not valid");
        auto reply = KSAudiodSendArchive(*this, KSAudiodServerGraphForUID, Dictionary {{"uid", *uid}});
        if (!reply)
            return reply.error();
        const Value* archive = reply.value().find("config");
        if (!archive)
            return hdx_errorWithString("reply not valid");
        auto config = HDXGraphConfig::allocFromArchive(archive);
        if (!config)
            return hdx_errorWithString("class not available");
        if (auto read = config->initWithArchive(archive); !read)
            return read.error();
        return config;
    }();
    // An unknown graph is an answer, not a failure.
    if (!decoded && decoded.error().message != "graph not found")
        KSAudiodLogFailure("graphForUID: %@\n", decoded.error());
    return decoded;
}

platform::Result<platform::mach::PortName> KSAudiodClient::connectGraphRunner(
    const std::string* uid, platform::mach::PortName notifierPort)
{
    if (!uid)
        return hdx_errorWithString("UID not valid");
    return connectPort(*this, KSAudiodServerConnectGraphRunner, Dictionary {{"uid", *uid}}, notifierPort);
}

platform::Result<platform::mach::PortName> KSAudiodClient::connectGraphRegistrar(platform::mach::PortName notifierPort)
{
    return connectPort(*this, KSAudiodServerConnectGraphRegistrar, Dictionary {}, notifierPort);
}

platform::Result<Dictionary> KSAudiodClient::graphRunnerState(platform::mach::PortName runner)
{
    // Asked of the runner port rather than the client's server port, with the same reply rule.
    return _performDataRPC([runner](uint32_t, void** data, uint32_t* count) { return KSAudiodGraphRunnerCopyState(runner, data, count); });
}
