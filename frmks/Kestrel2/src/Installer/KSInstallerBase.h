// KSInstallerBase: the questions asked about the driver before an installer action (versions, system support, hot swap, broken installs, the daemon's start-up grace) and the action words.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

using KSInstallerAction = int32_t;
enum : KSInstallerAction {
    KSInstallerActionUninstall = 0,
    // Every check, confirmation and hook of an uninstall, but no privileged step.
    KSInstallerActionUninstallDryRun = 1,
    KSInstallerActionInstall = 2,
    KSInstallerActionUpdate = 3,
    KSInstallerActionReinstall = 4,
};

// Class queries, synchronous on any thread; each reads files, the process
// table and the daemon client's answers (KSInstallerDaemon) afresh.
// Diagnostic lines go through KSInstallShouldLog, so polling logs a line only
// when its answer changes. isInstallHotSwappable() is serialised with itself.
class KSInstallerBase {
public:
    static std::optional<std::string> installedVersion();
    static std::optional<std::string> installableVersion() { return installableVersionIgnoringInstalledVersion(false); }
    static std::optional<std::string> installableVersionIgnoringInstalledVersion(bool ignoreInstalledVersion);
    static uint32_t currentSystemVersion();
    // 14.5.0 up to, not including, 255.0.0, unless the override marker file exists.
    static bool isSystemVersionSupported();
    static std::string maximumButNotSupportedSystemVersion();
    static bool isInstallHotSwappable();
    static bool isInstallBroken();
    static bool isInstallBrokenDueToLoginItems();
    // Seconds left of the 120 after the later of the console login and the daemon's start.
    static double audiodStartupGraceRemaining();

    // The words of an action ("" for values outside 0-4).
    static std::string nounForAction(KSInstallerAction action);
    static std::string verbPastParticipleForAction(KSInstallerAction action);
    static std::string verbPresentParticipleForAction(KSInstallerAction action);
    // A word of the tables above with its first letter in capitals, as log lines begin.
    static std::string capitalised(std::string word);

    // The parts of the answers above.
    static bool _isInstallBrokenCommon();
    static bool _isInstallBrokenDueToMissingAudiod();
    static bool _isInstallBrokenDueToDisabledSMAppService();
    static bool _isAgentServiceValid();
    static bool _isSystemVersionSupportEnabled();

    // The system's login-item status of a legacy launch agent's property list
    // (2: waiting for the user's approval). Linux offers no such service, so
    // by default there is none and the login-item check answers NO; a
    // launcher stand-in or a test installs one.
    using LoginItemStatusLookup = std::function<long(const std::string& plistPath)>;
    static void setLoginItemStatusLookup(LoginItemStatusLookup lookup);
};
