// KSDeviceSettings: a snapshot of every device's rate, volumes and mutes, written back after the audio service restarts; device lookups by UID.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Each function talks to the HAL directly on the calling thread; nothing is
// cached and nothing fails as a whole: an unreadable property leaves its key
// out, an unwritable one is skipped, a missing device gives 0 or nothing.
// Any thread.
//
// The snapshot is a dictionary keyed by device UID; each value holds, when
// the device gave them: "r" (nominal rate, not for aggregates nor 0), "iv",
// "im" (input volume and mute of the main element), "ivs", "ims" (channels 1,
// 2, … cut at the first channel without the control) and the same with "o"
// for the output. Input keys only for devices with input channels, output
// keys only with output channels; devices with nothing to keep are left out.
platform::foundation::Value KSGetDeviceSettings();
void KSSetDeviceSettings(const platform::foundation::Value& snapshot);

// The device the HAL's UID translation gives; 0 for none or no UID.
AudioObjectID KSDeviceIDFromUID(const std::string* uid);
// Up to `attempts` tries, one second apart (no wait after the last); 0 when all failed.
AudioObjectID KSDeviceIDFromUIDWithRetries(const std::string* uid, uint32_t attempts);
// The UID of the device a system-object property names (a default device), global scope, main element.
std::optional<std::string> KSResolveDeviceUID(AudioObjectPropertySelector selector);
std::optional<std::string> KSResolveDeviceUIDWithRetries(AudioObjectPropertySelector selector, uint32_t attempts);
// Sets the system-object property to `device`; true when the HAL accepted it.
bool KSSetDeviceID(AudioObjectPropertySelector selector, AudioObjectID device);

// The helpers the snapshot is made of.
std::vector<AudioObjectID> DeviceIDList();
// The sum of the channels of the buffers of the device's stream configuration in `scope`.
UInt32 GetDeviceChannelCount(AudioObjectID device, AudioObjectPropertyScope scope);
std::optional<float> GetDeviceVolume(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element);
std::optional<bool> GetDeviceMute(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element);
// Channels 1 … `channelCount`, stopping at the first without a value; nothing when channel 1 has none.
std::optional<std::vector<float>> GetDeviceVolumes(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 channelCount);
std::optional<std::vector<bool>> GetDeviceMutes(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 channelCount);
// Nothing does nothing.
void SetDeviceVolume(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element, std::optional<float> volume);
void SetDeviceMute(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element, std::optional<bool> mute);
// Entry i goes to element i + 1.
void SetDeviceVolumes(AudioObjectID device, AudioObjectPropertyScope scope, const std::vector<float>& volumes);
void SetDeviceMutes(AudioObjectID device, AudioObjectPropertyScope scope, const std::vector<bool>& mutes);
