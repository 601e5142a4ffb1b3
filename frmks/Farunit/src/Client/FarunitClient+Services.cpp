// FarunitClient+Services: the daemon-run host services of this client: their signatures and the prune.
#include "FarunitClient.h"

#include "VLAUDaemonDetection.h"
#include "VLAUDebugLog.h"

#include "KSAudiodClient+Services.h"
#include "KSAudiodClient.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/System/RunningApplications.h"

#include <algorithm>

using platform::foundation::Value;

std::shared_ptr<KSAudiodClient> FarunitClient::daemonClient() const
{
    std::lock_guard lock(m_lock);
    return m_daemonClient ? m_daemonClient : KSAudiodClient::sharedClient();
}

void FarunitClient::setDaemonClient(std::shared_ptr<KSAudiodClient> client)
{
    std::lock_guard lock(m_lock);
    m_daemonClient = std::move(client);
}

std::string FarunitClient::configurationSignature(const KSAudiodServiceConfig& config)
{
    std::string launch;
    const std::vector<std::string> arguments = config.programArguments();
    if (auto context = VLAUHostLaunchContext::fromArguments(arguments)) {
        launch = context->identityKey();
    } else {
        for (size_t i = 0; i < arguments.size(); ++i)
            launch += (i ? "|" : "") + arguments[i];
    }
    // The environment map is ordered by key already.
    std::string environment;
    for (const auto& [key, value] : config.environmentVariables()) {
        if (key == VLAUServiceConstants::envSignatureUUID)
            continue;
        environment += (environment.empty() ? "" : "|") + key + "=" + value;
    }
    return config.program() + "#" + launch + "#" + environment;
}

std::optional<std::string> FarunitClient::clientIdentifierFromLabel(std::string_view label)
{
    const std::vector<std::string> parts = splitLabel(label);
    if (parts.size() < 2 || parts[1] != VLAUServiceConstants::hostServiceLabelComponent)
        return std::nullopt;
    return parts[0];
}

VLAUHostArchitecture FarunitClient::hostArchitectureOf(const KSAudiodServiceConfig& config)
{
    const auto environment = config.environmentVariables();
    auto entry = environment.find(std::string(VLAUServiceConstants::envHostArch));
    return VLAUHostArchitectureFromEnvironmentValue(
        entry == environment.end() ? std::nullopt : std::optional<std::string_view>(entry->second),
        VLAUHostArchitecture::currentProcess);
}

bool FarunitClient::isOtherClientRunning(const std::string& bundleIdentifier, const std::string& bundlePath) const
{
    const std::string resolved = VLAUResolvedPath(bundlePath);
    if (m_bundle && resolved == m_bundle->resolvedPath())
        return false;
    for (const auto& application : platform::system::RunningApplications::shared()->applications()) {
        if (application.bundleIdentifier != bundleIdentifier || !application.bundleURL)
            continue;
        if (VLAUResolvedPath(application.bundleURL->path()) == resolved)
            return true;
    }
    return false;
}

void FarunitClient::pruneHostServices(const std::string& reason)
{
    if (VLAUIsAudioDaemonProcess() || !VLAUIsDaemonHostingAvailable() || !m_bundle)
        return;
    const auto identifier = m_bundle->bundleIdentifier();
    if (!identifier)
        return;
    const std::string bundlePath = m_bundle->path();
    const std::string hash = clientPathHash();
    auto daemon = daemonClient();
    auto unload = [&](const std::string& label) { (void)KSAudiodUnloadService(*daemon, &label); };
    for (const std::string& label : KSAudiodServiceLabels(*daemon)) {
        if (!isHostServiceLabel(label))
            continue;
        const std::vector<std::string> parts = splitLabel(label);
        if (parts.size() < 2 || parts[1] != VLAUServiceConstants::hostServiceLabelComponent || parts[0] != *identifier)
            continue;
        auto config = KSAudiodServiceForLabel(*daemon, &label);
        if (!config.ok())
            continue;
        auto context = VLAUHostLaunchContext::fromArguments(config.value().programArguments());
        if (!context)
            continue;
        if (parts.size() != 6 || parts[5] != hash) {
            // Another installation of this client: kept while that copy runs.
            if (isOtherClientRunning(*identifier, context->bundlePath))
                continue;
            VLAUDebugLog("Unloading host service " + label + " of " + context->bundlePath + " (client=" + *identifier + ", "
                + reason + ")");
            unload(label);
            continue;
        }
        if (!context->hostAppName)
            continue;
        auto launcher = hostLauncherExecutableURL(*m_bundle, hostArchitectureOf(config.value()));
        if (!launcher)
            continue;
        const bool stale = context->hostAppName != hostAppName(*m_bundle) || hostGroupingMode() != context->groupingMode
            || config.value().program() != *launcher || context->bundlePath != bundlePath;
        if (!stale)
            continue;
        if (reason == "client-launch") {
            const Value labelValue(label);
            auto connection = KSAudiodConnectionForService(*daemon, &labelValue);
            if (connection.ok() && connection.value()) {
                VLAUDebugLog("Skipping prune of connected host service " + label + " (client=" + *identifier + ", "
                    + reason + ")");
                continue;
            }
        }
        VLAUDebugLog("Unloading stale host service " + label + " (client=" + *identifier + ", " + reason + ")");
        unload(label);
    }
}

namespace {

std::optional<std::string> environmentValue(const KSAudiodServiceConfig& config, std::string_view key)
{
    const auto environment = config.environmentVariables();
    auto entry = environment.find(std::string(key));
    if (entry == environment.end())
        return std::nullopt;
    return entry->second;
}

} // namespace

void FarunitClient::loadHostService(const KSAudiodServiceConfig& config)
{
    if (VLAUIsAudioDaemonProcess() || !VLAUIsDaemonHostingAvailable())
        return;
    auto daemon = daemonClient();
    const std::string signature = configurationSignature(config);
    const std::optional<std::string> owner = clientIdentifierFromLabel(config.label());
    for (const std::string& label : KSAudiodServiceLabels(*daemon)) {
        if (!isHostServiceLabel(label) || clientIdentifierFromLabel(label) != owner || label == config.label())
            continue;
        auto loaded = KSAudiodServiceForLabel(*daemon, &label);
        if (!loaded.ok() || configurationSignature(loaded.value()) != signature)
            continue;
        VLAUDebugLog("Unloading dormant " + label);
        (void)KSAudiodUnloadService(*daemon, &label);
    }
    const std::string label = config.label();
    auto loaded = KSAudiodServiceForLabel(*daemon, &label);
    if (loaded.ok()) {
        if (loaded.value().signature() == config.signature())
            return;
        VLAUDebugLog("Signature for " + label + " has changed, reloading...");
        (void)KSAudiodUnloadService(*daemon, &label);
    } else {
        VLAUDebugLog("Loading " + label + " ...");
    }
    (void)KSAudiodLoadService(*daemon, &config);
}

std::shared_ptr<platform::xpc::Connection> FarunitClient::connection(const KSAudiodServiceConfig& config, bool reload)
{
    const std::string label = config.label();
    if (VLAUIsAudioDaemonProcess())
        return nullptr; // The daemon's own connection hook answers nothing in this framework.
    if (!VLAUIsDaemonHostingAvailable()) {
        VLAUDebugLog("Launching launcher service " + std::string(FarunitHostLauncherCompatBundleID) + " for " + label
            + " arch=" + environmentValue(config, VLAUServiceConstants::envHostArch).value_or("<nil>"));
        return platform::xpc::Connection::withMachServiceName(std::string(FarunitHostLauncherCompatBundleID));
    }
    if (!VLAUFileExists(config.program()))
        return nullptr;
    auto daemon = daemonClient();
    if (reload) {
        auto loaded = KSAudiodServiceForLabel(*daemon, &label);
        if (loaded.ok()) {
            const auto loadedContext = VLAUHostLaunchContext::fromArguments(loaded.value().programArguments());
            const auto context = VLAUHostLaunchContext::fromArguments(config.programArguments());
            const bool replace = loaded.value().program() != config.program() || loadedContext.has_value() != context.has_value()
                || (loadedContext && context && loadedContext->bundlePath != context->bundlePath)
                || environmentValue(loaded.value(), VLAUServiceConstants::envSignatureUUID)
                    != environmentValue(config, VLAUServiceConstants::envSignatureUUID);
            if (replace) {
                VLAUDebugLog("Replacing " + label + " registered for " + loaded.value().program());
                loadHostService(config);
            }
        }
    }
    const Value labelValue(label);
    auto ask = [&]() -> std::shared_ptr<platform::xpc::Connection> {
        auto made = KSAudiodConnectionForService(*daemon, &labelValue);
        return made.ok() ? made.value() : nullptr;
    };
    if (auto made = ask())
        return made;
    if (reload)
        loadHostService(config);
    for (int retry = 0; retry < 15; ++retry) {
        if (retry > 0) {
            platform::dispatch::Semaphore pause;
            (void)pause.wait(std::chrono::milliseconds(100));
        }
        if (auto made = ask())
            return made;
    }
    if (!reload) {
        VLAUDebugLog("Connection for " + label + " was nil; skipping reload");
        return nullptr;
    }
    VLAUDebugLog("Connection for " + label + " was nil, reloading service...");
    (void)KSAudiodUnloadService(*daemon, &label);
    (void)KSAudiodLoadService(*daemon, &config);
    return ask();
}
