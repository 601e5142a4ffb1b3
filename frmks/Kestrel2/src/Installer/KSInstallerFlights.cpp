// KSInstallerFlights: the preflight's snapshot and notice, and the postflight's restore, VoiceOver restart and notice.
#include "KSInstallerFlights.h"

#include "HDXProcessManager.h"
#include "KSAudiodClient.h"
#include "KSDeviceSettings.h"
#include "KSInstallLayout.h"
#include "KSInstallToolTask.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Notify/NotifyBus.h"

using namespace std::chrono_literals;

// Surrounds the tool's run with work in the calling process: it saves the device settings and
// whether VoiceOver is running, then later restores the settings and restarts VoiceOver if needed.
// preflight() fills the two members that postflight() reads, so both must be called on the same
// object and in that order. Both announce themselves with notifications, and outside calls go
// through the replaceable services.
KSInstallerFlights::Services KSInstallerFlights::Services::system()
{
    Services services;
    services.deviceSettings = KSGetDeviceSettings;
    services.restoreDeviceSettings = KSSetDeviceSettings;
    services.isVoiceOverRunning = [] {
        const std::string name = "VoiceOver";
        return !HDXProcessManager::sharedProcessManager()->processesWithName(&name).empty();
    };
    services.launchTask = [](const std::string& path, const std::vector<std::string>& arguments) {
        auto failure = KSRunTask(KSSystemProgramPath(path), arguments, KSTaskQuiet);
        // Only a failure text starting with "launch failed" gives false. Any other failure still
        // returns true, because the program did start.
        if (failure && failure->starts_with("launch failed")) {
            ZLLogf(ZLLogLevelError, "%@\n", *failure);
            return false;
        }
        return true;
    };
    services.audiodStatusDidChange = [] { KSAudiodClient::sharedClient()->_audiodStatusDidChange(); };
    services.postNotification = [](const std::string& name) { platform::notify::post(name); };
    services.pause = [](platform::dispatch::Duration duration) { platform::dispatch::sleepFor(duration); };
    return services;
}

void KSInstallerFlights::preflight(KSInstallerAction action)
{
    ZLLog(ZLLogLevelInfo, "Preflight starting...\n");
    // The snapshot must be taken before the tool changes anything, as postflight() has no other
    // source for the old settings.
    m_deviceSettings = m_services.deviceSettings();
    m_wasVoiceOverRunning = m_services.isVoiceOverRunning();
    if (m_wasVoiceOverRunning)
        ZLLog(ZLLogLevelInfo, "VoiceOver is active\n");
    // Only KSInstallerActionUninstall posts the uninstall name; every other action posts the
    // update name. postflight() chooses the same way, so each "will" is matched by its "did".
    m_services.postNotification(action == KSInstallerActionUninstall ? "com.velmora.orbaudiod.uninstall.will" : "com.velmora.orbaudiod.update.will");
    ZLLog(ZLLogLevelInfo, "Preflight finished\n");
}

void KSInstallerFlights::postflight(KSInstallerAction action, bool actionTaken, bool hotSwapping)
{
    // actionTaken affects only this log line; the steps below run either way.
    ZLLogf(ZLLogLevelInfo, "Postflight starting... (%s was taken)\n", actionTaken ? "action" : "no action");
    m_services.audiodStatusDidChange();
    // Without a hot swap there is a two-second wait before the settings are restored; a hot swap
    // restores them at once.
    if (!hotSwapping)
        m_services.pause(2s);
    // A null snapshot means there is nothing to restore. Clearing it afterwards keeps a second
    // postflight() from applying the old settings again.
    if (!m_deviceSettings.isNull()) {
        m_services.restoreDeviceSettings(m_deviceSettings);
        m_deviceSettings = platform::foundation::Value();
    }
    if (m_wasVoiceOverRunning && !hotSwapping)
        restartVoiceOver();
    m_services.postNotification(action == KSInstallerActionUninstall ? "com.velmora.orbaudiod.uninstall.did" : "com.velmora.orbaudiod.update.did");
    ZLLog(ZLLogLevelInfo, "Postflight finished\n");
}

void KSInstallerFlights::restartVoiceOver()
{
    ZLLog(ZLLogLevelInfo, "Attempting to kickstart VoiceOver...\n");
    // A failed launch is logged and the sequence goes on, so the starter is still tried when
    // killall could not be run.
    if (!m_services.launchTask("/usr/bin/killall", {"VoiceOver"}))
        ZLLogf(ZLLogLevelError,
            "Check failed: [self _launchTaskWithPath:@\"/usr/bin/killall\" arguments:@[@\"VoiceOver\"]]  %s:%u\n", ZLLogPath(__FILE__),
            unsigned(__LINE__));
    // Gives the old VoiceOver process two seconds to go away before the starter is launched.
    m_services.pause(2s);
    if (!m_services.launchTask(kVoiceOverStarter, {}))
        ZLLogf(ZLLogLevelError,
            "Check failed: [self _launchTaskWithPath:@\"/System/Library/CoreServices/VoiceOver.app/Contents/MacOS/VoiceOverStarter\" "
            "arguments:nil]  %s:%u\n",
            ZLLogPath(__FILE__), unsigned(__LINE__));
}
