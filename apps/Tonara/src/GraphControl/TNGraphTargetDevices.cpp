// TNGraphController: the devices graphs are built for, and which outputs still count as recently played on.
#include "TNGraphController.h"

#include <chrono>
#include <map>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "TNAudioProcess.h"
#include "TNAudioTahoeSampleRate.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphControlDebug.h"
#include "platform/Dispatch/Clock.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;

constexpr const char* kTargetDevicesTag = "TNGraphTargetDevices";
// How long an output that stopped playing stays a target whatever happens meanwhile.
constexpr platform::dispatch::Duration kRecentlyActive = 3s;

// For each output seen playing: the distant future while it plays, then when it was first seen stopped. Update queue only.
std::map<std::shared_ptr<HDXDevice>, MonotonicClock::time_point>& lastActiveDates()
{
    static auto* dates = new std::map<std::shared_ptr<HDXDevice>, MonotonicClock::time_point>();
    return *dates;
}

std::string devicesText(const HDXDeviceSet& devices)
{
    return graphControlSetText(devices, [](const std::shared_ptr<HDXDevice>& device) { return device->description(); });
}

} // namespace

bool TNGraphController::isRecentlyActiveOutput(const std::shared_ptr<HDXDevice>& device)
{
    auto& dates = lastActiveDates();
    if (isActive(device)) {
        dates[device] = platform::dispatch::kDistantFuture;
        return true;
    }
    auto found = dates.find(device);
    if (found == dates.end())
        return false;
    const auto now = MonotonicClock::now();
    if (found->second == platform::dispatch::kDistantFuture) {
        found->second = now;
        // The pass that finds the device's grace over takes it out of the targets.
        updateQueue()->after(kRecentlyActive + 100ms, [] { updateWithImmediately(false); });
        return true;
    }
    if (now - found->second < kRecentlyActive)
        return true;
    return found->second > TNAudioProcess::systemOutputChangeDate();
}

HDXDeviceSet TNGraphController::systemOutputParts(const std::shared_ptr<HDXDevice>& systemOutput)
{
    HDXDeviceSet parts;
    if (systemOutput && (systemOutput->isAggregate() || isStacked(*systemOutput))) {
        for (auto& part : subdevices(*systemOutput))
            parts.insert(std::move(part));
    }
    return parts;
}

TNGraphController::TargetDevices TNGraphController::graphTargetDevices()
{
    const auto manager = HDXDeviceManager::sharedDeviceManager();
    const std::shared_ptr<HDXDevice> systemOutput = currentSystemOutput(*manager);
    const std::shared_ptr<HDXDevice> systemEffects = currentSystemEffects(*manager);
    // The parts of a system output that plays on several devices are played through it, never on their own.
    const HDXDeviceSet parts = systemOutputParts(systemOutput);

    HDXDeviceSet taken;
    for (const auto& device : manager->connectedDevices()) {
        const bool candidate = (!device->isInput() && isRecentlyActiveOutput(device)) || isDefaultTN(device) ||
            device == systemEffects || isStacked(*device);
        if (!candidate || parts.contains(device))
            continue;
        if (isExludedFromTap(*device) || isDummyDevice(*device))
            continue;
        if (auto bluetooth = airpodsMaxBTCounterpart(device))
            taken.insert(std::move(bluetooth));
        else if (!device->isAirPodsMaxUSB())
            taken.insert(device);
    }
    graphControlDebugLog([&] { return "target devices " + devicesText(taken) + " [" + kTargetDevicesTag + "]"; });

    bool adjusted = false;
    TargetDevices result;
    result.devices = TNAudioPrepareDevicesForTahoe(taken, adjusted);
    for (const auto& device : taken) {
        if (!result.devices.contains(device))
            result.unmatched.insert(device);
    }
    if (!result.unmatched.empty()) {
        graphControlDebugLog([&] {
            return std::string(kTargetDevicesTag) + " Failed to match sample rate to system output (" +
                TNGraphRateText(systemOutput ? systemOutput->sampleRate() : 0) + " Hz) for: " + devicesText(result.unmatched);
        });
    }
    return result;
}
