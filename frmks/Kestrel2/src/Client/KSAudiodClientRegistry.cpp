// KSAudiodClient: the daemon's registry of client applications and their install policies.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodServer.h"

#include "HDXError.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/URL.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The registry's words for the installer actions; nothing outside 0 to 4.
std::optional<std::string_view> actionText(KSInstallerAction action)
{
    switch (action) {
    case 0:
    case 1:
        return "uninstall";
    case 2:
        return "install";
    case 3:
        return "update";
    case 4:
        return "reinstall";
    default:
        return std::nullopt;
    }
}

} // namespace

platform::Result<std::vector<KSClientEntry>> KSClientEntriesFromArchives(const platform::foundation::Array& archives)
{
    std::vector<KSClientEntry> entries;
    for (const Value& archive : archives) {
        auto entry = KSClientEntry::initWithArchive(&archive);
        if (!entry)
            return entry.error();
        entries.push_back(std::move(entry).value());
    }
    return entries;
}

std::string KSAudiodClient::installPolicy()
{
    auto reply = KSAudiodSendHeader(*this, KSAudiodServerGetClientInstallPolicy);
    if (!reply) {
        KSAudiodLogFailure("installPolicy: %@\n", reply.error());
        return std::string(KSAudiodInstallPolicyDevice);
    }
    const Value* policy = reply.value().find("policy");
    return policy && policy->string() ? *policy->string() : std::string(KSAudiodInstallPolicyDevice);
}

void KSAudiodClient::setInstallPolicy(const std::string& policy)
{
    std::optional<KSClientEntry> entry = KSClientEntry::initWithPolicy(policy);
    if (!entry)
        return;
    auto result = KSAudiodSendArchive(*this, KSAudiodServerUpdateClientRegistry, Dictionary {{"client", Value(entry->archive())}});
    if (!result)
        KSAudiodLogFailure("setInstallPolicy: %@\n", result.error());
}

void KSAudiodClient::removeClientRegistry()
{
    (void)_performRPC([](uint32_t port) { return KSAudiodServerRemoveClientRegistry(port); });
}

void KSAudiodClient::resetClientRegistry()
{
    (void)_performRPC([](uint32_t port) { return KSAudiodServerResetClientRegistry(port); });
}

std::vector<KSClientEntry> KSAudiodClient::warnAboutClientsForAction(KSInstallerAction action)
{
    auto entries = [&]() -> platform::Result<std::vector<KSClientEntry>> {
        std::optional<std::string_view> text = actionText(action);
        if (!text)
            return hdx_errorWithString("action not valid");
        auto reply = KSAudiodSendArchive(*this, KSAudiodServerWarnAboutClientsForAction, Dictionary {{"action", *text}});
        if (!reply)
            return reply.error();
        auto archives = KSAudiodReplyArray(reply.value(), "clients");
        if (!archives)
            return archives.error();
        return KSClientEntriesFromArchives(*archives.value());
    }();
    if (!entries) {
        KSAudiodLogFailure("warnAboutClientsForAction: %@\n", entries.error());
        return {};
    }
    return entries.value();
}

std::vector<std::string> KSAudiodClient::warnAboutClientNamesForAction(KSInstallerAction action)
{
    std::vector<std::string> names;
    for (const KSClientEntry& entry : warnAboutClientsForAction(action)) {
        if (!entry.name().empty())
            names.push_back(entry.name());
    }
    return names;
}

std::vector<std::string> KSAudiodClient::warnAboutClientURLsForAction(KSInstallerAction action)
{
    std::vector<std::string> urls;
    for (const KSClientEntry& entry : warnAboutClientsForAction(action)) {
        // A bundle is a directory: its URL ends with a slash.
        std::string path = entry.path();
        if (path.back() != '/')
            path.push_back('/');
        urls.push_back(platform::foundation::URL::fileURL(path).absoluteString());
    }
    return urls;
}
