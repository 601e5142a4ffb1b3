// TNAppController's quitting: the popover's state saved, the warnings of a big volume jump and of stopped network
// streams, the effect editors closed and the arrangement written before the application ends.
#include "TNAppController.h"

#include <string>
#include <vector>

#include "DeviceSelectionController.h"
#include "HDXDevice.h"
#include "MWConditionalAlert.h"
#include "MWErrorWindow.h"
#include "ModelsList.h"
#include "RLYNetworkDevice.h"
#include "StatusButtonMenuTracking.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNQXMainPopoverState.h"
#include "VolumeController.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

namespace {

// A source played within this many seconds counts as playing; below this route volume it counts as reduced.
constexpr double kPlayingWithin = 3.0;
constexpr double kReducedBelow = 0.75;

constexpr const char* kVolumeAlertKey = "AudibleSourcesPlayingAlert";
constexpr const char* kStreamingAlertKey = "TransmittingAirplayAudioAlert";
constexpr const char* kQuitAnyway = "Quit Anyway";
constexpr const char* kCancel = "Cancel";

bool isNetworkDevice(const HDXDevice& device)
{
    return device.isAirPlay() || isRLYDevice(device);
}

bool isReduced(const TNModelSource& source)
{
    std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller && controller->routeVolume && controller->routeVolume() < kReducedBelow;
}

// The network outputs the sources play to, directly or as members of an output group, each once, in the order met.
std::vector<std::shared_ptr<HDXDevice>> networkOutputs(const std::vector<std::shared_ptr<TNModelSource>>& playing)
{
    std::vector<std::shared_ptr<HDXDevice>> found;
    auto add = [&](const std::shared_ptr<HDXDevice>& device) {
        if (!device || !isNetworkDevice(*device))
            return;
        for (const auto& known : found) {
            if (known == device)
                return;
        }
        found.push_back(device);
    };
    const std::shared_ptr<TNOutputGroupList>& groups = TNOutputGroupList::shared();
    for (const auto& source : playing) {
        const std::shared_ptr<DeviceSelectionController>& selection = source->deviceSelection();
        if (!selection)
            continue;
        for (const auto& device : selection->selectedDevices()) {
            add(device);
            if (std::shared_ptr<TNOutputGroup> group = groups->groupWithDevice(device)) {
                for (const auto& member : group->devices())
                    add(member);
            }
        }
    }
    return found;
}

std::string streamingTitle(const std::vector<std::shared_ptr<HDXDevice>>& outputs)
{
    if (outputs.size() == 1)
        return "Audio will stop streaming to\n\u201c" + outputs.front()->displayName() + "\u201d";
    return "Audio will stop streaming to " + std::to_string(outputs.size()) + " AirPlay devices";
}

} // namespace

void TNAppController::bringQuitAlertWindowForward(const std::shared_ptr<platform::appkit::Window>& window)
{
    if (window != m_mainPopoverWindow || m_mainPopoverWindow->isShown())
        window->makeKeyAndOrderFront();
    else
        showMainPopoverWithActivate(true);
}

platform::appkit::TerminateReply TNAppController::applicationShouldTerminate()
{
    using platform::appkit::TerminateReply;
    m_terminationError.reset();
    if (!m_hasFinishedLaunching)
        return TerminateReply::Now;
    // The popover's pinned state, and a pinned one's shown state and frame, for the next launch.
    {
        const std::shared_ptr<TNQXMainPopoverWindow>& popover = mainPopover();
        TNQXMainPopoverState::shared().saveFrom(*popover);
    }

    const std::shared_ptr<ModelsList> models = ModelsList::current();
    std::vector<std::shared_ptr<TNModelSource>> playing;
    if (!m_skipsQuitAlerts && models->successfullyLoaded()) {
        for (const auto& source : models->sourceList()->sources()) {
            if (source->tapActivity() && source->tapActivity()->timeSinceActive() < kPlayingWithin)
                playing.push_back(source);
        }
    }
    bool anyReduced = false;
    for (const auto& source : playing)
        anyReduced = anyReduced || isReduced(*source);

    std::shared_ptr<platform::appkit::Window> alertWindow = platform::appkit::keyWindow();
    if (!alertWindow)
        alertWindow = m_mainPopoverWindow;
    if (anyReduced) {
        bringQuitAlertWindowForward(alertWindow);
        const int answer = MWRunNonFormattedConditionalAlertPanelInWindow(kVolumeAlertKey,
            "Quitting Will Cause a Major Volume Increase",
            "Tonara is applying substantial volume reductions. To prevent major volume jumps, check and adjust volume "
            "levels before quitting.",
            kQuitAnyway, kCancel, alertWindow);
        if (answer != platform::appkit::Alert::kFirstButtonReturn)
            return TerminateReply::Cancel;
        m_hasWarnedOnQuit = true;
    }
    if (!m_hasWarnedOnQuit) {
        if (const std::vector<std::shared_ptr<HDXDevice>> outputs = networkOutputs(playing); !outputs.empty()) {
            bringQuitAlertWindowForward(alertWindow);
            const int answer = MWRunNonFormattedConditionalAlertPanelInWindow(kStreamingAlertKey, streamingTitle(outputs),
                "Tonara is currently streaming via AirPlay. Quitting will stop this transmission.", kQuitAnyway, kCancel,
                alertWindow);
            if (answer != platform::appkit::Alert::kFirstButtonReturn)
                return TerminateReply::Cancel;
        }
    }

    closeNonPinnedEffectPopoversWithAnimated(true, {});
    // A list that could not be loaded is never written over: its file is kept for the person to look at.
    if (!models->successfullyLoaded()) {
        m_terminationError = platform::Error {"TNAppController", 1, "the models could not be loaded; nothing was written"};
    } else if (platform::Result<void> stored = models->store(false); !stored) {
        // The person's changes since the last write are lost: said in the error window and by the program (which ends
        // failing), and the file written last stays as it was.
        platform::Error failed = stored.error();
        failed.message = "the arrangement could not be saved: " + failed.message;
        (void)MWErrorWindow::shared()->registerError(failed);
        m_terminationError = std::move(failed);
    }
    StatusButtonMenuTracking::release();
    return TerminateReply::Now;
}

void TNAppController::closeNonPinnedEffectPopoversWithAnimated(bool animated, const std::set<std::shared_ptr<TNEffectModel>>& ignoring)
{
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    if (!models->successfullyLoaded())
        return;
    std::vector<std::shared_ptr<TNEffectModel>> effects;
    for (const auto& source : models->sourceList()->sources()) {
        for (const auto& effect : source->effects())
            effects.push_back(effect);
    }
    for (const auto& effect : effects) {
        if (!ignoring.contains(effect))
            effect->closeNonPinnedPopover(animated);
    }
}
