// KSInstallerBase: installed and installable versions, system support and the hot-swap decision.
#include "KSInstallerBase.h"

#include "KSEscrowAgent.h"
#include "KSInstallLayout.h"
#include "KSInstallProbes.h"
#include "KSInstallShouldLog.h"
#include "KSInstallVersions.h"
#include "KSInstallerDaemon.h"
#include "KSVersionStringCompare.h"
#include "ZLDebug.h"

#include <mutex>
#include <sys/stat.h>

using platform::foundation::format;
using platform::foundation::Value;

namespace {

// Versions are packed one byte per part, so plain integer comparison orders them: 14.4.9 is
// 0x0E0409 and falls below 0x0E0500.
constexpr uint32_t kMinimumSupportedSystem = 0x0E0500;   // 14.5.0
constexpr uint32_t kFirstUnsupportedSystem = 0xFF0000;   // 255.0.0

Value valueOf(const std::optional<std::string>& text)
{
    return text ? Value(*text) : Value();
}

// Borrows the optional's own buffer, so the pointer lasts only as long as the optional is alive
// and unchanged. An absent text gives null.
const char* textOf(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

} // namespace

// The bundle on disk outranks the loaded driver: with 2.1 installed and 2.0 loaded the answer is
// 2.1 and a warning is logged. A bundle without a readable version answers nothing, even when the
// daemon reports one.
std::optional<std::string> KSInstallerBase::installedVersion()
{
    auto daemon = KSInstallerDaemon::shared();
    const std::optional<std::string> loaded = daemon->isConnected() ? daemon->version() : std::nullopt;
    std::optional<std::string> result;
    if (isKSDriverInstalled()) {
        result = KSInstalledVersionString();
        if (!result)
            ZLLog(ZLLogLevelError, "KSDriverBundlePath exists, but installed version does not\n");
        else if (loaded && *loaded != *result)
            ZLLogf(ZLLogLevelWarning, "ORB installed (%@) and loaded (%@) version mismatch\n", *result, *loaded);
    } else if (loaded) {
        ZLLog(ZLLogLevelError, "ORB loaded version exists, but KSDriverBundlePath does not\n");
        // The loaded version stands in for a bundle that has gone.
        result = loaded;
    }
    if (KSInstallShouldLog(valueOf(result), "installedVersion"))
        ZLLogf(ZLLogLevelInfo, "installedVersion: %@\n", textOf(result));
    return result;
}

std::optional<std::string> KSInstallerBase::installableVersionIgnoringInstalledVersion(bool ignoreInstalledVersion)
{
    std::optional<std::string> result;
    if (isSystemVersionSupported()) {
        result = KSInstallerVersionString();
        // Only a strictly newer installer counts, so equal versions leave nothing to install. With
        // no installed version there is nothing to compare and the installer's version stands.
        if (result && !ignoreInstalledVersion) {
            if (auto installed = installedVersion(); installed && KSVersionStringCompare(*result, *installed) <= 0)
                result.reset();
        }
    }
    if (KSInstallShouldLog(valueOf(result), "installableVersion"))
        ZLLogf(ZLLogLevelInfo, "installableVersion: %@\n", textOf(result));
    return result;
}

uint32_t KSInstallerBase::currentSystemVersion()
{
    return KSSystemVersion();
}

bool KSInstallerBase::_isSystemVersionSupportEnabled()
{
    struct stat status;
    // The check is on while the marker cannot be found; a stat() that fails for another reason
    // keeps it on as well.
    return stat(KSSystemVersionIgnoredMarkerPath().c_str(), &status) != 0;
}

bool KSInstallerBase::isSystemVersionSupported()
{
    if (!_isSystemVersionSupportEnabled())
        return true;
    const uint32_t version = currentSystemVersion();
    return version >= kMinimumSupportedSystem && version < kFirstUnsupportedSystem;
}

std::string KSInstallerBase::maximumButNotSupportedSystemVersion()
{
    if (!_isSystemVersionSupportEnabled())
        return "99.99.99";
    // Gives major and minor only: 0xFF0000 yields 255 and 0, so "255.0". This is the excluded
    // upper bound itself.
    return format("%u.%u", kFirstUnsupportedSystem >> 16, (kFirstUnsupportedSystem >> 8) & 0xFF);
}

// Each condition can only veto, and the first to fail decides and names itself in the log. The
// daemon's devices are looked at last, once the versions are known to match.
bool KSInstallerBase::isInstallHotSwappable()
{
    // It starts the escrow agent's probe and asks the daemon: one caller at a time.
    static std::mutex monitor;
    std::lock_guard guard(monitor);
    auto decide = [](bool answer, const std::string& line) {
        KSInstallLogIfChanged(ZLLogLevelInfo, "isInstallHotSwappable", line);
        return answer;
    };
    if (!isKSEscrowAgentViable())
        return decide(false, format("isInstallHotSwappable: %d (from isKSEscrowAgentViable)\n", 0));
    // The installed version has to be ignored here: a hot swap needs equal builds, and the
    // ordinary query answers nothing when the installer is not newer.
    if (!installableVersionIgnoringInstalledVersion(true))
        return decide(false, format("isInstallHotSwappable: %d (from installableVersionIgnoringInstalledVersion:YES)\n", 0));
    const auto installer = KSInstallerBuildVersionString();
    const auto installed = KSInstalledBuildVersionString();
    // An unknown build on either side counts as a mismatch.
    if (!installer || !installed || *installer != *installed)
        return decide(false, format("isInstallHotSwappable: %@ (installer) vs %@ (installed)\n", textOf(installer), textOf(installed)));
    auto daemon = KSInstallerDaemon::shared();
    // One process doing IO on one of these devices is enough to rule the swap out.
    for (const std::string& uid : daemon->wirefoldDeviceUIDs()) {
        if (!daemon->runnersForVirtualDevice(uid).empty())
            return decide(false, format("isInstallHotSwappable: %d (from runnersForVirtualDevice)\n", 0));
    }
    return decide(true, format("isInstallHotSwappable: %d\n", 1));
}
