// HDXDevice+TNAudioVirtualVolume: the software volume factor of a device, from its override store, and its changes.
#include "HDXDevice+TNAudioVirtualVolume.h"

#include "HDXDevice.h"
#include "HDXDeviceOverrides.h"

#include <string>

namespace {

// Combines three entries of a device's override store into one volume factor and reports it again
// when one of them changes. The observers don't use the value they are handed but run
// virtualVolume again, so the rule for combining the entries stands in one place.
bool overrideIsTrue(const HDXDeviceOverrides& overrides, std::string_view key)
{
    auto value = overrides.boolForKey(key);
    return value && value->boolValue().value_or(false);
}

} // namespace

double virtualVolume(const HDXDevice& device)
{
    auto overrides = device.overrides();
    if (!overrides)
        return 1.0;
    // Checked before mute, so it wins: with both switches set the factor is 1.0, not 0.
    if (overrideIsTrue(*overrides, SVKDuckingDisabledKey))
        return 1.0;
    const auto stored = overrides->doubleForKey(SVKVolumeKey);
    const double volume = stored ? stored->doubleValue().value_or(1.0) : 1.0;
    return overrideIsTrue(*overrides, SVKMutedKey) ? 0.0 : volume;
}

std::vector<std::shared_ptr<void>> observeVirtualVolume(const std::shared_ptr<HDXDevice>& device, std::function<void(double)> changed)
{
    std::vector<std::shared_ptr<void>> tokens;
    auto overrides = device->overrides();
    // Reported even for a device without a store. The observers below ask only for new values, so
    // this call supplies the starting one.
    changed(virtualVolume(*device));
    if (!overrides)
        return tokens;
    // A strong capture would let the stored blocks keep the device alive.
    std::weak_ptr<HDXDevice> weakDevice = device;
    for (std::string_view key : {SVKVolumeKey, SVKMutedKey, SVKDuckingDisabledKey}) {
        tokens.push_back(overrides->observe(std::string(key), platform::observation::Observable::New,
            [weakDevice, changed](const platform::observation::Observable::Change&) {
                if (auto device = weakDevice.lock())
                    changed(virtualVolume(*device));
            }));
    }
    return tokens;
}
