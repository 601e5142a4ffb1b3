// KSInstaller: the facade's hooks, its blocking rules and the state it logs around an action.
#include "KSInstaller.h"

#include "HDXAudioPolicies.h"
#include "HDXDiagnostics.h"
#include "KSAudiodProcess.h"
#include "KSInstallLayout.h"
#include "KSInstallVersions.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Format.h"
#include "platform/System/RunningApplications.h"

#include <strings.h>
#include <unistd.h>

using platform::foundation::format;
using namespace std::chrono_literals;
namespace dispatch = platform::dispatch;

namespace {

constexpr const char* kWirefold = "com.velmora.Wirefold";
constexpr const char* kTonara = "com.velmora.tonara";
constexpr const char* kTrillo = "com.velmora.Trillo";
// How long the one application that may wait for its own captures to end keeps retrying.
constexpr dispatch::Duration kOwnCaptureGrace = 5s;

bool sameIdentifier(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

void logInstallationState()
{
    for (const auto& path : {KSDriverBundlePath(), KSPlugInBundlePath(), KSEscrowAgentExecutablePath()})
        HDXLogPath(path);
    ZLLogf(ZLLogLevelInfo, "Installable version: %@\n", KSInstallerBase::installableVersion().value_or("(null)"));
    ZLLogf(ZLLogLevelInfo, "Installed version: %@\n", KSInstallerBase::installedVersion().value_or("(null)"));
    ZLLogf(ZLLogLevelInfo, "Installer version: %@\n", KSInstallerVersionString().value_or("(null)"));
    HDXLogProcessListForUser("_coreaudiod");
    HDXLogProcessListWithName("orbaudiod");
}

} // namespace

KSInstaller::Services KSInstaller::Services::system()
{
    Services services;
    services.mainBundleIdentifier = KSAudiodMainBundleIdentifier;
    services.dependencies = KSInstallerDependencyNames;
    services.runningApplicationNames = [](const std::string& bundleIdentifier) {
        std::vector<std::string> names;
        for (const auto& application : platform::system::RunningApplications::shared()->applications()) {
            if (sameIdentifier(application.bundleIdentifier, bundleIdentifier))
                names.push_back(application.localizedName);
        }
        return names;
    };
    services.policyHooks = [] { return dynamic_cast<KSInstallerPolicyHooks*>(HDXAudioPolicies::policies().get()); };
    services.logStateCheck = logInstallationState;
    services.engineServices = KSInstallerEngine::Services::system;
    return services;
}

KSInstaller::KSInstaller(Services services)
    : m_services(std::move(services))
{
    if (KSInstallerPolicyHooks* hooks = m_services.policyHooks())
        m_delegate = hooks->installerDelegate();
}

bool KSInstaller::performAction(KSInstallerAction action, std::optional<KSInstallerError>& error)
{
    m_services.logStateCheck();
    KSInstallerEngine engine(m_services.engineServices());
    engine.setDelegate(this);
    const bool performed = engine.performAction(action, error);
    m_services.logStateCheck();
    return performed;
}

std::optional<bool> KSInstaller::confirmAction(KSInstallerEngine&, KSInstallerAction, const KSInstallerError&)
{
    return true;
}

std::optional<bool> KSInstaller::prepareForAction(KSInstallerEngine& engine, KSInstallerAction action, std::optional<KSInstallerError>& error)
{
    if (m_delegate) {
        if (auto answer = m_delegate->prepareForAction(engine, action, error); answer && !*answer)
            return false;
    }
    error = blockerForAction(action);
    return !error;
}

std::optional<bool> KSInstaller::willStartAction(KSInstallerEngine& engine, KSInstallerAction action, std::optional<KSInstallerError>& error)
{
    if (m_delegate) {
        if (auto answer = m_delegate->willStartAction(engine, action, error); answer && !*answer)
            return false;
    }
    if (KSInstallerPolicyHooks* hooks = m_services.policyHooks())
        hooks->installerWillStartAction(engine, action);
    return true;
}

std::optional<bool> KSInstaller::willInterruptWithAction(KSInstallerEngine& engine, KSInstallerAction action,
    std::optional<KSInstallerError>& error)
{
    if (m_delegate) {
        if (auto answer = m_delegate->willInterruptWithAction(engine, action, error))
            return answer;
    }
    if (KSInstallerPolicyHooks* hooks = m_services.policyHooks())
        hooks->installerWillInterruptWithAction(engine, action);
    return true;
}

bool KSInstaller::didEndAction(KSInstallerEngine& engine, KSInstallerAction action)
{
    if (m_delegate)
        m_delegate->didEndAction(engine, action);
    if (KSInstallerPolicyHooks* hooks = m_services.policyHooks())
        hooks->installerDidEndAction(engine, action);
    return true;
}

std::optional<KSInstallerError> KSInstaller::blockerForAction(KSInstallerAction action)
{
    const std::string id = m_services.mainBundleIdentifier().value_or("");
    const std::string noun = KSInstallerBase::nounForAction(action);
    const std::string capitalisedNoun = KSInstallerBase::capitalised(noun);
    const std::string participle = KSInstallerBase::verbPastParticipleForAction(action);
    const std::string description = format("ORB could not be %@", participle);
    auto blocked = [&](const std::vector<std::string>& names, std::string suggestion, std::string blocker) {
        ZLLogf(ZLLogLevelInfo, "%@ blocked by %@\n", capitalisedNoun, KSInstallerEngine::stringWithNameList(names));
        return KSInstallerError::blocked(description, std::move(suggestion), std::move(blocker));
    };
    auto theyOrThose = [](const std::vector<std::string>& names) {
        return names.size() == 1 ? names.front() : std::string("those applications");
    };

    if (!sameIdentifier(id, kWirefold) && !sameIdentifier(id, kTonara)) {
        const auto deadline = dispatch::MonotonicClock::now() + kOwnCaptureGrace;
        const pid_t self = getpid();
        auto ownOnly = [self](const std::string&, pid_t runner) { return runner == self; };
        for (auto own = m_services.dependencies(ownOnly); !own.empty(); own = m_services.dependencies(ownOnly)) {
            const bool retry = dispatch::MonotonicClock::now() < deadline && sameIdentifier(id, kTrillo);
            ZLLogf(ZLLogLevelInfo, "%@ blocked by %@%@\n", capitalisedNoun, KSInstallerEngine::stringWithNameList(own),
                retry ? " (will retry in 1s)" : "");
            if (!retry) {
                return KSInstallerError::blocked(description,
                    format("%@ is currently using ORB, so it could not be %@.\n\nPlease end all audio capture within %@, then attempt to %@ again.",
                        own.front(), participle, own.front(), noun),
                    own.front());
            }
            dispatch::sleepFor(1s);
        }
    }

    auto wirefold = m_services.dependencies([](const std::string& deviceUID, pid_t) { return deviceUID.starts_with("com.velmora.Wirefold:"); });
    if (!wirefold.empty()) {
        const std::string list = KSInstallerEngine::stringWithNameList(wirefold);
        return blocked(wirefold,
            format("ORB could not be %@, because Wirefold is being used with %@.\n\nPlease quit %@, then attempt to %@ again.", participle, list,
                theyOrThose(wirefold), noun),
            list);
    }

    if (action != KSInstallerActionUpdate && action != KSInstallerActionReinstall) {
        std::vector<std::string> siblings;
        for (const char* sibling : {kWirefold, kTonara}) {
            if (!sameIdentifier(id, sibling)) {
                auto names = m_services.runningApplicationNames(sibling);
                siblings.insert(siblings.end(), names.begin(), names.end());
            }
        }
        if (!siblings.empty()) {
            return blocked(siblings,
                format("ORB could not be %@, because %@ is using it.\n\nPlease quit %@, then attempt to %@ again.", participle, siblings.front(),
                    siblings.front(), noun),
                siblings.front());
        }
    }

    auto all = m_services.dependencies(nullptr);
    if (all.empty())
        return std::nullopt;
    const std::string list = KSInstallerEngine::stringWithNameList(all);
    return blocked(all,
        format("ORB could not be %@, because it's currently in use by %@.\n\nPlease quit %@, then attempt to %@ again.", participle, list,
            theyOrThose(all), noun),
        list);
}
