// HDXDevice+TNAudioOverrides: the user's per-device customisations kept in the device's override store.
#pragma once

// Every read goes to the override store and every write through it: nothing
// here keeps a copy. Any thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HDXDevice;

// The override keys of the user's customisations, named by the engine; the
// code that writes each key decides its value's type.
enum class HDXDeviceCustomOverride {
    maxVolume,       // "TNDeviceMaxVolumeKey"
    balance,         // "TNDeviceBalance"
    volume,          // "SVKVolume"
    mute,            // "SVKMuted"
    icon,            // "TNDeviceIcon"
    nickname,        // "TNDeviceNickname"
    locked,          // "TNDeviceLocked"
    lockedSettings,  // "TNDeviceLockedSettings"
    hidden,          // "TNDeviceHiddenKey"
    outputOnly,      // "TNDeviceOutputOnlyKey"
    shortucts,       // "TNDeviceShortcutsKey"
    sortPriority,    // "TNDeviceSortPriority"
    sfxSortPriority, // "TNDeviceSFXSortPriority"
};

std::string_view rawValue(HDXDeviceCustomOverride key);
// The case whose key is exactly `text`; nothing for any other text.
std::optional<HDXDeviceCustomOverride> customOverrideFromRawValue(std::string_view text);

template<>
struct std::hash<HDXDeviceCustomOverride> {
    size_t operator()(HDXDeviceCustomOverride key) const noexcept { return std::hash<std::string_view>()(rawValue(key)); }
};

inline constexpr std::string_view TNAudioDeviceIgnoredOverrideKey = "TNAudioDeviceIgnoredOverrideKey";
inline constexpr std::string_view TNAudioDeviceSyncOffsetOverrideKey = "syncOffset";

// Stored only as true: clearing it removes the override. A value that is no
// Boolean reads as not ignored. The announcements of "isIgnored" run on the
// setter's thread.
bool isIgnored(const HDXDevice& device);
void setIsIgnored(HDXDevice& device, bool ignored);
// Always the opposite of isIgnored().
bool isCaptured(const HDXDevice& device);
void setIsCaptured(HDXDevice& device, bool captured);

// Seconds; 0 when missing or not a number. Setting it announces "latency"
// (the latency the device shows includes it) on the main thread.
double syncOffset(const HDXDevice& device);
void setSyncOffset(HDXDevice& device, double seconds);

// The device's reference and ".unsupportedDeviceAlertSupressed": the key of
// its unsupported-device alert among the conditional alerts.
std::string unsupportedDeviceAlertSupressedIdentifier(const HDXDevice& device);
bool unsupportedDeviceAlertSupressed(const HDXDevice& device);
// Always asks for a change signal of the device, even when the flag stays.
void setUnsupportedDeviceAlertSupressed(const std::shared_ptr<HDXDevice>& device, bool suppressed);
