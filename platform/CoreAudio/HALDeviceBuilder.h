// HALDeviceBuilder: turns world descriptions into HAL objects and their properties.
#pragma once

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HALPropertyStore.h"

namespace platform::coreaudio {

// Stateless; runs under the HAL's lock. Each add* makes the object and the
// objects it owns (streams, controls) and returns the new identifier.
class HALDeviceBuilder {
public:
    static AudioObjectID addPlugIn(HALPropertyStore& store, const std::string& bundleID, const std::string& name);
    static AudioObjectID addDevice(HALPropertyStore& store, AudioObjectID plugIn, const DeviceDescription& device);
    static AudioObjectID addClockDevice(HALPropertyStore& store, AudioObjectID plugIn, const ClockDeviceDescription& clock);
    // Device UIDs that name no device are left out of the process's device lists.
    static AudioObjectID addProcess(HALPropertyStore& store, const ProcessDescription& process,
        const std::vector<AudioObjectID>& inputDevices, const std::vector<AudioObjectID>& outputDevices);
    static AudioObjectID addTap(HALPropertyStore& store, const TapDescription& tap);

    // The stream identifiers of a device's side, in stream order.
    static std::vector<AudioObjectID> streams(const HALPropertyStore& store, AudioObjectID device, bool input);

    // A JSON value as the HAL's object form (objects become dictionaries).
    static foundation::Value objectFromJSON(const nlohmann::json& json);

    // Linear in decibels across the control's range.
    static Float32 decibelsForScalar(Float32 scalar, const AudioValueRange& range);
    static Float32 scalarForDecibels(Float32 decibels, const AudioValueRange& range);
};

} // namespace platform::coreaudio
