// TNNotificationID: what an in-app notice is about, and which notices count as essential.
#pragma once

// The raw values double as focus identifiers of the controls a notice's action
// brings forward, so they are stable texts, not derived from the case names.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Declared in the order of allCases().
enum class TNNotificationID {
    outputDeviceChanged,
    preferredOutputDevice,
    preferredSFXDevice,
    preferredInputDevice,
    sampleRateChanged,
    inputDeviceChanged,
    sfxDeviceChanged,
    hiddenDevicePrevented,
    globalLockSetting,
    bluetoothOutputOnly,
    softwareUpdate,
    loadConfig,
    maxVolumeLimit,
    hogModeChanged,
};

const std::vector<TNNotificationID>& allNotificationIDs();
std::string_view rawValue(TNNotificationID id);
// The id whose raw value is exactly `text` (letter case and blanks count); nothing otherwise.
std::optional<TNNotificationID> notificationIDFromRawValue(std::string_view text);
// Essential notices pass even while notices are switched off, and only they show under the status item.
bool isEssential(TNNotificationID id);

template<>
struct std::hash<TNNotificationID> {
    size_t operator()(TNNotificationID id) const noexcept { return std::hash<std::string_view>()(rawValue(id)); }
};
