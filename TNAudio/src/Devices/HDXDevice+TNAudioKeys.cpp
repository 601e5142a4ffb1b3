// HDXDevice+TNAudioKeys: the table of the engine's device members added to every device.
#include "HDXDevice+TNAudioKeys.h"

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"

#include <mutex>

using platform::observation::AnyValue;

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

// A setter that takes a T and hands it to `set`; other values are refused.
template<typename T, typename Set>
std::function<bool(const DevicePtr&, const AnyValue&)> setterOf(Set set)
{
    // The setter is captured by value because the returned function outlives this call.
    return [set](const DevicePtr& device, const AnyValue& value) {
        // The pointer is null when the value holds no T. The false returned then tells the caller
        // that nothing was set, as when "syncOffset" is given something other than a double.
        const T* typed = value.get<T>();
        if (!typed)
            return false;
        set(device, *typed);
        return true;
    };
}

// Each entry has a getter, a setter or nullptr for a read-only member, and the keys whose changes
// also announce this one.
void registerKeys()
{
    // The volume keys are registered under the same once flag, so a single call of
    // TNAudioRegisterDeviceKeys() covers them as well.
    TNAudioRegisterVirtualVolumeKeys();
    HDXDevice::addExtensionKey("isVisible", {[](const DevicePtr& device) { return AnyValue(isVisible(*device)); }, nullptr, {}});
    // The lambdas adapt functions that take a device reference. Setters that take the shared
    // pointer, such as setListeningMode, are passed directly.
    HDXDevice::addExtensionKey("isIgnored", {[](const DevicePtr& device) { return AnyValue(isIgnored(*device)); },
        setterOf<bool>([](const DevicePtr& device, bool ignored) { setIsIgnored(*device, ignored); }), {}});
    // Has no storage of its own: writing false here stores the ignored override, and writing true
    // removes it.
    HDXDevice::addExtensionKey("isCaptured", {[](const DevicePtr& device) { return AnyValue(isCaptured(*device)); },
        setterOf<bool>([](const DevicePtr& device, bool captured) { setIsCaptured(*device, captured); }), {}});
    HDXDevice::addExtensionKey("syncOffset", {[](const DevicePtr& device) { return AnyValue(syncOffset(*device)); },
        setterOf<double>([](const DevicePtr& device, double seconds) { setSyncOffset(*device, seconds); }), {}});
    HDXDevice::addExtensionKey("listeningMode", {[](const DevicePtr& device) { return AnyValue(listeningMode(device)); },
        setterOf<UInt32>(&setListeningMode), {}});
    HDXDevice::addExtensionKey("preferredSubdevice", {[](const DevicePtr& device) { return AnyValue(preferredSubdevice(device)); },
        setterOf<DevicePtr>(&setPreferredSubdevice), {}});
    HDXDevice::addExtensionKey("activeSubdevices", {[](const DevicePtr& device) { return AnyValue(activeSubdevices(device)); },
        setterOf<std::vector<UInt32>>(&setActiveSubdevices), {}});
    HDXDevice::addExtensionKey("activeProcessesWithoutExempt",
        {[](const DevicePtr& device) { return AnyValue(activeProcessesWithoutExempt(*device)); }, nullptr, {}});
    HDXDevice::addExtensionKey("isDefaultTN", {[](const DevicePtr& device) { return AnyValue(isDefaultTN(device)); }, nullptr, {}});
    HDXDevice::addExtensionKey("isActiveNonExempt", {[](const DevicePtr& device) { return AnyValue(isActiveNonExempt(*device)); }, nullptr, {}});
    // This member and the next are computed from the aggregate description, so a change of that
    // key has to announce them too.
    HDXDevice::addExtensionKey("subdevices", {[](const DevicePtr& device) { return AnyValue(subdevices(*device)); }, nullptr,
        {"aggregateDescription"}});
    HDXDevice::addExtensionKey("aggregateComposition", {[](const DevicePtr& device) { return AnyValue(aggregateComposition(*device)); },
        nullptr, {"aggregateDescription"}});
}

} // namespace

void TNAudioRegisterDeviceKeys()
{
    static std::once_flag once;
    // Callers that arrive during the registration wait for it, so the keys exist for everyone once
    // the function returns.
    std::call_once(once, registerKeys);
}
