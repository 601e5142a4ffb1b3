// KSInstallerBase: the diagnosis of a broken install, and the daemon's start-up grace period.
#include "KSInstallerBase.h"

#include "KSInstallLayout.h"
#include "KSInstallProbes.h"
#include "KSInstallShouldLog.h"
#include "KSInstallVersions.h"
#include "KSInstallerDaemon.h"
#include "ZLDebug.h"

#include <array>
#include <mutex>
#include <sys/stat.h>

using platform::foundation::format;

namespace {

constexpr double kAudiodStartupGraceSeconds = 120;
constexpr long kLoginItemRequiresApproval = 2;
constexpr std::array<const char*, 1> kDriverLaunchAgents {"orbaudiod"};

// Guards only the stored function, not calls to it.
std::mutex s_lookupLock;
KSInstallerBase::LoginItemStatusLookup s_loginItemStatus;   // Guarded by s_lookupLock.

// Logs an answer with the check that decided it, as in "isInstallBroken: 1 (from
// isInstallBrokenCommon)", and passes the answer through so that callers can return it directly.
// The key keeps the last line of each question apart from the others.
bool report(const char* key, bool answer, const char* reason)
{
    const std::string line = reason ? format("%s: %d (from %s)\n", key, int(answer), reason) : format("%s: %d\n", key, int(answer));
    KSInstallLogIfChanged(ZLLogLevelInfo, key, line);
    return answer;
}

} // namespace

void KSInstallerBase::setLoginItemStatusLookup(LoginItemStatusLookup lookup)
{
    std::lock_guard lock(s_lookupLock);
    s_loginItemStatus = std::move(lookup);
}

bool KSInstallerBase::_isAgentServiceValid()
{
    return KSInstallerDaemon::shared()->isConnected();
}

// Both runtimes are ages in seconds, negative when unknown, so the smaller one belongs to the
// later event. A login 300 seconds ago and a daemon started 20 seconds ago leave 100. With one age
// unknown the other decides; with both unknown, or at 120 exactly, nothing is left. A connected
// daemon needs no grace.
double KSInstallerBase::audiodStartupGraceRemaining()
{
    if (_isAgentServiceValid())
        return 0;
    const double login = KSConsoleSessionRuntime();
    const double daemon = KSAudiodRuntime();
    double since = login;
    if (daemon >= 0)
        since = login < 0 ? daemon : std::min(login, daemon);
    return since >= 0 && since < kAudiodStartupGraceSeconds ? kAudiodStartupGraceSeconds - since : 0;
}

bool KSInstallerBase::_isInstallBrokenCommon()
{
    constexpr const char* key = "isInstallBrokenCommon";
    if (!isKSDriverInstalled())
        return report(key, false, "!isKSDriverInstalled");
    // A bundle whose version cannot be read is broken whatever is loaded.
    if (!KSInstalledVersionString())
        return report(key, true, "!KSInstalledVersionString");
    const bool driverLoaded = isKSLoaded();
    // With the driver loaded and a daemon that tells its version, only the marker file can still
    // make the install broken.
    if (driverLoaded && KSInstallerDaemon::shared()->version()) {
        struct stat status;
        if (stat(KSBrokenMarkerPath().c_str(), &status) == 0)
            return report(key, true, "stat.broken");
        return report(key, false, nullptr);
    }
    if (!isKSCoreAudioRunning())
        return report(key, false, "!isKSCoreAudioRunning");
    // The grace covers a loaded driver still waiting for its daemon. A driver that is not loaded
    // while Core Audio runs gets none and counts as broken at once.
    if (driverLoaded && audiodStartupGraceRemaining() > 0)
        return report(key, false, "audiodStartupGraceRemaining");
    return true;
}

bool KSInstallerBase::_isInstallBrokenDueToMissingAudiod()
{
    constexpr const char* key = "isInstallBrokenDueToMissingAudiod";
    // Zero seconds left can mean a connected daemon or an expired grace period; the checks below
    // tell the two apart.
    if (audiodStartupGraceRemaining() > 0)
        return report(key, false, "audiodStartupGraceRemaining");
    if (!isKSAudiodRunning())
        return report(key, true, "!isKSAudiodRunning");
    if (_isAgentServiceValid())
        return report(key, false, "!isAgentServiceValid");
    return report(key, true, nullptr);
}

bool KSInstallerBase::_isInstallBrokenDueToDisabledSMAppService()
{
    constexpr const char* key = "isInstallBrokenDueToDisabledSMAppService";
    LoginItemStatusLookup lookup;
    {
        // Copied so that the lookup runs without the lock; it may then take its time or call
        // setLoginItemStatusLookup() without a deadlock.
        std::lock_guard lock(s_lookupLock);
        lookup = s_loginItemStatus;
    }
    if (lookup) {
        for (const char* agent : kDriverLaunchAgents) {
            if (lookup(KSLaunchAgentPListPath(agent)) == kLoginItemRequiresApproval)
                return report(key, true, "SMAppServiceStatusRequiresApproval");
        }
    }
    return report(key, false, nullptr);
}

// The checks run in this order and stop at the first that finds a fault, so later ones are neither
// evaluated nor logged.
bool KSInstallerBase::isInstallBroken()
{
    constexpr const char* key = "isInstallBroken";
    if (_isInstallBrokenCommon())
        return report(key, true, "isInstallBrokenCommon");
    if (_isInstallBrokenDueToDisabledSMAppService())
        return report(key, true, "isInstallBrokenDueToDisabledSMAppService");
    if (_isInstallBrokenDueToMissingAudiod())
        return report(key, true, "isInstallBrokenDueToMissingAudiod");
    return report(key, false, nullptr);
}

bool KSInstallerBase::isInstallBrokenDueToLoginItems()
{
    constexpr const char* key = "isInstallBrokenDueToLoginItems";
    // A common fault changes only the logged reason, not the answer: without an agent waiting for
    // approval the result stays NO.
    const bool common = _isInstallBrokenCommon();
    if (_isInstallBrokenDueToDisabledSMAppService())
        return report(key, true, "isInstallBrokenDueToDisabledSMAppService");
    return report(key, false, common ? "isInstallBrokenCommon" : nullptr);
}
