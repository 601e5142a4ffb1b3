// KSAudiodClient: the process states the daemon watches, its change port, and processes it should leave alone.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodServer.h"

#include "HDXError.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"

#include "platform/Mach/Mach.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

platform::Result<HDXProcessStates> KSAudiodClient::processStates()
{
    auto reply = KSAudiodSendHeader(*this, KSAudiodServerProcessStates);
    if (!reply)
        return reply.error();
    auto archives = KSAudiodReplyArray(reply.value(), "states");
    if (!archives)
        return archives.error();
    HDXProcessStates states;
    for (const Value& archive : *archives.value()) {
        // One state that does not read says nothing about the others.
        if (auto state = HDXProcessState::initWithArchive(&archive))
            states.push_back(std::move(state).value());
    }
    return states;
}

HDXProcessStates KSAudiodClient::currentProcessStates()
{
    auto states = processStates();
    if (!states) {
        KSAudiodLogFailure("processStates: %@\n", states.error());
        return {};
    }
    return states.value();
}

platform::Result<void> KSAudiodClient::registerProcessNotifier(platform::mach::PortName port)
{
    if (!platform::mach::isValidName(port))
        return hdx_errorWithString("notifier port not valid");
    auto archived = KSAudiodArchiveBody(Dictionary {});
    if (!archived)
        return archived.error();
    return KSAudiodSucceeded(_performDataRPC([&](uint32_t server, void** reply, uint32_t* count) {
        return KSAudiodServerRegisterProcessClient(
            server, archived.value().data(), uint32_t(archived.value().size()), port, reply, count);
    }));
}

void KSAudiodClient::excludeProcessesFromMonitoring(const Value& references)
{
    // A set or anything else but an array of references is refused before sending.
    auto result = HDXProcessReference::areProcessReferencesValid(&references) && references.array()
        ? KSAudiodSucceeded(KSAudiodSendArchive(*this, KSAudiodServerExcludeProcessesFromMonitoring,
            Dictionary {{"prefs", references}}))
        : platform::Result<void>(hdx_errorWithString("process references not valid"));
    if (!result)
        KSAudiodLogFailure("excludeProcessesFromMonitoring: %@\n", result.error());
}
