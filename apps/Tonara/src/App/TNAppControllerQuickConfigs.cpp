// TNAppController's loading of Vedid Uvazods, its answer to each change of the processes, and the network and
// Bluetooth discovery it keeps in line with the permissions.
#include "TNAppController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CYPermissionsManager.h"
#include "ConfigActions.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWDebugCenter.h"
#include "MWVoiceOver.h"
#include "ModelsList.h"
#include "RLYDeviceList.h"
#include "RLYManager.h"
#include "TNAnimationStatus.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioProcessManager.h"
#include "TNBluetooth.h"
#include "TNModelChangeBatch.h"
#include "TNPreferences.h"
#include "TNQXQuickConfigStatusItemModel.h"
#include "TNQuickConfig.h"
#include "TNUserNotification.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/AccessibilityNotifications.h"

namespace {

constexpr int kLocalNetworkPermission = 7;
// The status a denied (or missing) permission reads.
constexpr int kPermissionDenied = 2;
constexpr double kPermissionBluetoothDiscovery = 10.0;
constexpr double kAnnouncementDelay = 0.7;

std::string quoted(const std::string& name)
{
    return "\u201c" + name + "\u201d";
}

} // namespace

void TNAppController::installQuickConfigLoading()
{
    static const bool installed = [] {
        // Every way of loading goes through the controller: the menus and the popover through the animation
        // status's applier, a Vedid Uvazod's own shortcut through its loader, which asks for the notice.
        TNAnimationStatus::setQuickConfigApplier([](const std::shared_ptr<TNQuickConfig>& config, const LoadContexts& options) {
            TNAppController* controller = TNAppController::shared();
            return controller ? controller->applyQuickConfig(config, settingsLeftAlone(options)) : nullptr;
        });
        TNQuickConfig::setLoader([](const std::shared_ptr<TNQuickConfig>& config) {
            if (TNAppController* controller = TNAppController::shared())
                controller->loadQuickConfig(config, true, {});
        });
        // The Vedid Uvazods item loads one as the user does from a menu, without the notice.
        TNQXQuickConfigStatusItemModel::setLoader([](const std::shared_ptr<TNQuickConfig>& config) {
            if (TNAppController* controller = TNAppController::shared())
                controller->loadQuickConfig(config, false, {});
        });
        // An action of Shortcuts loads one as the user does, announced but without the notice.
        SetConfig::setQuickConfigLoader([](const std::shared_ptr<TNQuickConfig>& config) {
            if (TNAppController* controller = TNAppController::shared())
                controller->loadQuickConfig(config, false, {});
        });
        return true;
    }();
    (void)installed;
}

void TNAppController::loadQuickConfig(const std::shared_ptr<TNQuickConfig>& config, bool notify, const IgnoredSettings& ignoring)
{
    if (!config)
        return;
    installQuickConfigLoading();
    closeNonPinnedEffectPopoversWithAnimated(false, {});
    if (!m_launch.flags.runningForPreviews)
        TNAudio::shared()->temporarilyEnforceOnDemandTaps(std::nullopt, [] { });
    // One batch: the views see the whole arrangement change once, the processes already matched to the sources it
    // brought. Inside a batch already running, this joins it and that batch delivers.
    TNPerformModelChangeBatch([&] {
        LoadContexts options;
        if (!ignoring.empty())
            options.insert(LoadContext::quickConfig(ignoring));
        (void)TNAnimationStatus::shared().loadQuickConfig(config, options, true);
        processListUpdated();
    });
    TNAnnounceForVoiceOver("Loaded Vedid Uvazod " + quoted(config->name()), platform::appkit::kAccessibilityPriorityHigh,
        kAnnouncementDelay);
    if (!notify)
        return;
    auto notice = TNUserNotification::create(TNNotificationID::loadConfig, "Loading Vedid Uvazod " + quoted(config->name()),
        "", "The config " + quoted(config->name()) + " has been loaded.", MWIsVoiceOverActive() ? 15.0 : 5.0);
    notice->setPrimaryAction([] {
        if (TNAppController* controller = TNAppController::shared())
            controller->showMainPopoverWithActivate(false);
    });
    notice->post();
}

void TNAppController::processListUpdated()
{
    // Without the engine's process manager no process is known yet.
    const std::shared_ptr<TNAudioProcessManager> manager = TNAudioProcessManager::existingShared();
    updateApplicationSources(manager ? manager->processes() : TNAudioProcessSet());
}

void TNAppController::updateApplicationSources(const TNAudioProcessSet& processes)
{
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    const std::shared_ptr<SourceList>& list = models->sourceList();
    std::vector<std::shared_ptr<TNAppModelSource>> stale = list->applicationSources();
    for (const TNAudioProcessPtr& process : processes) {
        MWApplicationReferencePtr reference = process->appRef();
        if (!reference || ignored(*reference) || neverCapture(*reference))
            continue;
        std::shared_ptr<TNAppModelSource> source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
        std::vector<TNAudioProcessPtr> own = source->processes();
        const bool isNew = std::find(own.begin(), own.end(), process) == own.end();
        if (isNew)
            own.push_back(process);
        std::erase_if(own, [&](const TNAudioProcessPtr& candidate) {
            return !candidate->appRef() || !TNAppModelSource::sameApplication(*candidate->appRef(), *source->appRef());
        });
        source->setProcesses(std::move(own));
        if (isNew && isWindowsCompatibilityReference(*source->appRef()))
            source->refreshSourceImage();
        std::vector<std::shared_ptr<TNModelSource>> listed = list->appSources();
        if (std::find(listed.begin(), listed.end(), source) == listed.end()) {
            // Through setSources(), so that graph control's queue, which reads the list's copy, sees the source too.
            std::vector<std::shared_ptr<TNModelSource>> all = list->sources();
            all.push_back(source);
            list->setSources(all);
            // The list's application sources are numbered in list order.
            double position = 0;
            for (const auto& app : list->appSources())
                app->setPosition(position++);
        }
        std::erase(stale, source);
    }
    for (const auto& source : stale) {
        std::vector<TNAudioProcessPtr> own = source->processes();
        std::erase_if(own, [](const TNAudioProcessPtr& process) { return !process->isRunningOrRecentlyActive(); });
        source->setProcesses(std::move(own));
    }
    models->pruneSources();
}

void TNAppController::permissionsUpdated()
{
    RLYManager::shared()->setLegacyAirPlay(TNPreferences::shared()->experimentalLegacyAirPlay);
    if (CYNetworkPermission::hasUserRequestedPermissions()) {
        if (const int status = permissionsManager()->status(kLocalNetworkPermission); status != CYPermissionStatusNotAsked)
            updateNetworkScanning(status);
        else
            permissionsManager()->checkPermissions([] { });
    }
    if (m_launch.discoverBluetooth)
        m_launch.discoverBluetooth(kPermissionBluetoothDiscovery);
    else
        TNBluetooth::shared()->discoverFor(kPermissionBluetoothDiscovery, [](std::optional<platform::Error>) { });
}

void TNAppController::updateNetworkScanning(int status)
{
    const bool wanted = !m_launch.flags.runningForPreviews && permissionsManager()->requiredAirplayPermissionsCount() == 0
        && status != kPermissionDenied;
    const std::shared_ptr<RLYDeviceList> devices = RLYDeviceList::shared();
    if (devices->scanningEnabled() == wanted)
        return;
    if (TNAudioDebugLogIsActive()) {
        MWLogDebuggerMessage(TNAudioDebuggerName, std::string(wanted ? "Enabling" : "Disabling")
                + " RLYDeviceList scanning, with network permission status: " + std::to_string(status));
    }
    devices->setScanningEnabled(wanted);
}
