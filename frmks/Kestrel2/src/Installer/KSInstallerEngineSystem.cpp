// KSInstallerEngine::Services::system(): the probes, the daemon client and the steps around the tool in this process.
#include "KSAudiodClient.h"
#include "KSInstallerFlights.h"
#include "KSInstallProbes.h"
#include "KSInstallToolInterface.h"
#include "KSInstallVersions.h"
#include "KSInstallerEngine.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Thread.h"
#include "platform/System/Launcher.h"
#include "platform/System/RunningApplications.h"

#include "HDXVirtualDeviceConfig.h"

#include <algorithm>
#include <set>
#include <strings.h>

using platform::foundation::format;

// Works out which applications are running virtual devices, and builds the service table that lets
// an engine act on the real system. The name list starts from the daemon client's device UIDs,
// gathers the process ids running each device, and turns them into application names. The table
// mostly forwards to probes and to the shared daemon client, which its lambdas look up when called
// rather than when the table is built. Its preflight and postflight entries work as a pair on one
// shared object.
std::vector<std::string> KSInstallerDependencyNames(const KSInstallerEngine::DependencyFilter& filter)
{
    const auto& client = KSAudiodClient::sharedClient();
    std::set<pid_t> runners;
    for (const auto& uid : client->virtualDeviceUIDs()) {
        auto ids = client->runnersForVirtualDevice(uid);
        if (ids.empty())
            continue;
        auto config = client->virtualDeviceForUID(uid);
        // The runner ids and the configuration come from separate calls, so a device can have
        // runners yet no configuration; it is then skipped, as there is no device UID to give the
        // filter.
        if (!config)
            continue;
        for (int32_t id : ids) {
            // An empty filter accepts every runner. The set keeps a process that runs two devices
            // from being listed twice, but two processes of one application still give its name
            // twice.
            if (!filter || filter(config->deviceUID(), pid_t(id)))
                runners.insert(pid_t(id));
        }
    }
    auto applications = platform::system::RunningApplications::shared()->applications();
    std::vector<std::string> names;
    for (pid_t runner : runners) {
        auto found = std::find_if(applications.begin(), applications.end(), [&](const auto& app) { return app.pid == runner; });
        // With runners 210 and 345, where only 210 is among the running applications, the list
        // gets that application's localized name and "Process 345".
        names.push_back(found != applications.end() ? found->localizedName : format("Process %lu", (unsigned long)runner));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

KSInstallerEngine::Services KSInstallerEngine::Services::system()
{
    Services services;
    services.isDriverInstalled = isKSDriverInstalled;
    services.isPlugInInstalled = isKSPlugInInstalled;
    services.isDriverLoaded = isKSLoaded;
    services.isSystemVersionSupported = KSInstallerBase::isSystemVersionSupported;
    services.currentSystemVersion = KSInstallerBase::currentSystemVersion;
    services.installedVersion = KSInstallerBase::installedVersion;
    services.installerVersion = KSInstallerVersionString;
    services.isInstallHotSwappable = KSInstallerBase::isInstallHotSwappable;
    // The action is fixed here: the client is asked about an uninstall whatever the engine is
    // performing.
    services.warnAboutClientNames = [] { return KSAudiodClient::sharedClient()->warnAboutClientNamesForAction(KSInstallerActionUninstall); };
    services.dependencies = KSInstallerDependencyNames;
    services.removeClientRegistry = [] { KSAudiodClient::sharedClient()->removeClientRegistry(); };
    // The flights of one engine share the snapshot they take before the tool runs.
    auto flights = std::make_shared<KSInstallerFlights>();
    // Both lambdas hold the same shared pointer, so copying or moving this table keeps the
    // snapshot reachable from postflight, and the object lives as long as either lambda does.
    services.preflight = [flights](KSInstallerAction action) { flights->preflight(action); };
    services.postflight = [flights](KSInstallerAction action, bool taken, bool hotSwapping) { flights->postflight(action, taken, hotSwapping); };
    services.pause = [](platform::dispatch::Duration duration) { platform::dispatch::sleepFor(duration); };
    services.makeExecutor = [] { return std::make_unique<KSInstallerExecutor>(); };
    services.startTool = [] { (void)platform::system::Launcher::system().connect(KSInstallToolServiceName); };
    services.toolServiceName = KSInstallToolServiceName;
    return services;
}
