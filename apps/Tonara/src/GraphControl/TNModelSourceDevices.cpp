// TNModelSourceDevices: the redirect device and the outputs an application is heard on.
#include "TNModelSourceDevices.h"

#include <algorithm>
#include <set>
#include <strings.h>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWApplicationReference+TNAudio.h"
#include "SourceOptionsRegistry.h"
#include "TNAppModelSource.h"

std::shared_ptr<HDXDevice> selectedDevice(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return selection ? selection->selectedDevice() : nullptr;
}

bool selectionIsNoRedirect(const TNModelSource& source)
{
    // A selection with neither a choice nor a default sends the source nowhere else either.
    std::shared_ptr<HDXDevice> selected = selectedDevice(source);
    // Null is tested first, so a source without a selection controller counts as not redirected as
    // well.
    return !selected || selected == noRedirectDevice();
}

std::shared_ptr<HDXDevice> currentSystemOutputResolved()
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::existingDeviceManager();
    return manager ? resolved(currentSystemOutput(*manager)) : nullptr;
}

bool applicationCustomNameIs(const TNModelSource& source, std::string_view name)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    const MWApplicationReferencePtr* reference = application ? &application->appRef() : nullptr;
    // Each pointer is tested before it is followed: a source that is no application, or has no
    // reference or no custom name, matches no name, not even an empty one.
    return reference && *reference && (*reference)->customName() && *(*reference)->customName() == name;
}

bool hasMixDownCapture(const TNModelSource& source)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return false;
    // The source's own option decides before the application is looked at, so it also works for an
    // application source without a reference.
    if (SourceOptionsRegistry::fallbackCaptureMode(source.uid(), false))
        return true;
    return application->appRef() && requiresStereoMixDown(*application->appRef());
}

std::shared_ptr<HDXDevice> redirectDevice(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device)
{
    // The device or its counterpart is returned as it is; only a selected device goes through
    // resolved().
    if (selectionIsNoRedirect(source)) {
        std::shared_ptr<HDXDevice> counterpart = airpodsMaxBTCounterpart(device);
        return counterpart ? counterpart : device;
    }
    // selectionIsNoRedirect has already ruled out a null selection here.
    return resolved(selectedDevice(source));
}

namespace {

bool isPlainOutput(const std::shared_ptr<HDXDevice>& device)
{
    // A null device is no plain output, so callers can pass the result of a lookup without testing
    // it first.
    return device && isOutput(*device) && !isStereoMixDownDevice(*device) && !isDummyDevice(*device);
}

// UIDs compared without regard to case, then device ids; the sort is stable, so UIDs that differ only in case
// keep their order.
void sortDevices(std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const auto& left, const auto& right) {
        // A device without a UID compares as the empty text and so comes before those that have
        // one.
        const std::string a = left->deviceUID().value_or(std::string());
        const std::string b = right->deviceUID().value_or(std::string());
        int order = strcasecmp(a.c_str(), b.c_str());
        if (order != 0)
            return order < 0;
        return a == b && left->deviceID() < right->deviceID();
    });
}

} // namespace

std::vector<std::shared_ptr<HDXDevice>> playedOutputDevices(const TNModelSource& source)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application || !hasMixDownCapture(source))
        return {};
    std::vector<std::shared_ptr<HDXDevice>> counted;
    for (const TNAudioProcessPtr& process : application->processes()) {
        for (const std::shared_ptr<HDXDevice>& active : process->activeDevices()) {
            // The counterpart is looked up before resolving, and duplicates are searched after it,
            // so two processes playing on the same resolved device add it once.
            std::shared_ptr<HDXDevice> counterpart = airpodsMaxBTCounterpart(active);
            std::shared_ptr<HDXDevice> device = resolved(counterpart ? counterpart : active);
            if (isPlainOutput(device) && std::find(counted.begin(), counted.end(), device) == counted.end())
                counted.push_back(device);
        }
    }
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::existingDeviceManager();
    std::shared_ptr<HDXDevice> output = manager ? currentSystemOutput(*manager) : nullptr;
    std::shared_ptr<HDXDevice> selected = selectedDevice(source);
    // An aggregate answers for its members only when the sets of ids are equal: with 5 and 6
    // active and 5 and 6 counted the result is the aggregate, with only 5 counted it is device 5.
    // Two empty sets are equal too, so an aggregate with no active members is returned when
    // nothing was counted. A selection that leads elsewhere skips this test.
    if (output && (selectionIsNoRedirect(source) || isDefaultTN(selected)) && output->isAggregate()) {
        std::vector<UInt32> active = activeSubdevices(output);
        std::set<UInt32> activeIDs(active.begin(), active.end());
        std::set<UInt32> countedIDs;
        for (const auto& device : counted)
            countedIDs.insert(device->deviceID());
        if (activeIDs == countedIDs)
            return {output};
    }
    if (!counted.empty()) {
        sortDevices(counted);
        return counted;
    }
    // Nothing was counted, so the system output stands in, unless it is missing, a mix-down device
    // or a dummy; then the list stays empty.
    std::shared_ptr<HDXDevice> fallback = resolved(output);
    if (isPlainOutput(fallback))
        return {fallback};
    return {};
}
