// HDXDevice+TNAudioVirtualVolume: the software volume factor of a device, from its override store, and its changes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class HDXDevice;

inline constexpr std::string_view SVKVolumeKey = "SVKVolume";
inline constexpr std::string_view SVKMutedKey = "SVKMuted";
inline constexpr std::string_view SVKDuckingDisabledKey = "SVKDuckingDisabled";

// 1.0 while "SVKDuckingDisabled" is set; otherwise "SVKVolume" (1.0 when
// missing or not a number), times 0 while "SVKMuted" is set. Read from the
// device's override store on every call. Any thread.
double virtualVolume(const HDXDevice& device);

// Calls `changed` with the virtual volume now, and again after every change
// of one of the three overrides, on the thread that changed it. Dropping the
// tokens ends it.
std::vector<std::shared_ptr<void>> observeVirtualVolume(const std::shared_ptr<HDXDevice>& device, std::function<void(double)> changed);
