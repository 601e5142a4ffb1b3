// HDXDevice+TNAudioVirtualVolume: the software volume and mute of a device without an effective hardware volume, and the factor they make.
#pragma once

// The state lives in the device's override store, so it persists across
// launches and other processes of the user see it; nothing is cached here.
// The software volume only counts on a device whose volume is not the
// hardware's (hasVolume() false), and the software mute is ignored while the
// hardware mute is in use (hasMute() true and SVKEnabled false).
//
// The setters announce on the device, on the calling thread, will-change and
// did-change of "SVKVolume" or "SVKMuted" and of "virtualVolume", outside the
// device lock; SVKDuckingDisabled announces nothing. Any thread.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class HDXDevice;

inline constexpr std::string_view SVKVolumeKey = "SVKVolume";
inline constexpr std::string_view SVKMutedKey = "SVKMuted";
inline constexpr std::string_view SVKDuckingDisabledKey = "SVKDuckingDisabled";

// The key path under which changes of virtualVolume() are announced on a device.
inline constexpr std::string_view TNAudioVirtualVolumeKeyPath = "virtualVolume";

// True exactly when the has-volume override ("hv") is stored and false: the
// user switched the hardware volume off.
bool SVKEnabled(const HDXDevice& device);

// 1.0 while the device has a hardware volume; otherwise the stored
// "SVKVolume" (1.0 when missing or not a number), unbounded.
double SVKVolume(const HDXDevice& device);
// Does nothing, and announces nothing, while the device has a hardware volume.
void setSVKVolume(HDXDevice& device, double volume);

// False while the hardware mute is in use; otherwise the stored "SVKMuted"
// (false when missing or not a number).
bool SVKMuted(const HDXDevice& device);
// Does nothing while the hardware mute is in use.
void setSVKMuted(HDXDevice& device, bool muted);

bool SVKDuckingDisabled(const HDXDevice& device);
// Stores true, or removes the entry for false.
void setSVKDuckingDisabled(HDXDevice& device, bool disabled);

// 1.0 while ducking is disabled; otherwise SVKVolume(), or 0 while SVKMuted().
double virtualVolume(const HDXDevice& device);

// Adds the five members to every device's keys ("SVKEnabled" and
// "virtualVolume" read-only), once per process; the engine's device keys
// include them.
void TNAudioRegisterVirtualVolumeKeys();

// Calls `changed` with the virtual volume now, and again after every change
// of one of the three overrides, on the thread that changed it, whether made
// here, by the application or by another process. Dropping the tokens ends it.
std::vector<std::shared_ptr<void>> observeVirtualVolume(const std::shared_ptr<HDXDevice>& device, std::function<void(double)> changed);
