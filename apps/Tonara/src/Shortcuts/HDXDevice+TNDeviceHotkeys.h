// HDXDevice+TNDeviceHotkeys: every device's own hot keys (volume up and down, mute, default device, sound-effects
// device), what each does when it fires, and the phrase that says what it is for.
#pragma once

// A device's hot key of a type is made once per process: asked of the hot-key
// manager under the device's reference (made inactive when new), given its
// action and phrase, activated and registered, then cached for the device.
// Later asks answer the cached one and change nothing. The phrase completes
// the recorder's sentence about a combination that is taken ("… is already
// used " + phrase); the device's name stays whole inside the quotes. The
// volume and mute actions go through the device's lock-honouring settings.
// The cache keeps every device it has seen for the life of the process.
// Main thread.
//
//     makeHotkeys(device);                                        // four for an input, five for an output
//     std::shared_ptr<TNHotkey> up = deviceHotkey(device, TNHotkeyType::volumeUp);

#include <memory>
#include <string>
#include <vector>

#include "TNHotkeyIdentifier.h"

class HDXDevice;
class TNHotkey;

inline constexpr double kDeviceHotkeyVolumeStep = 0.0625;

// volumeUp, volumeDown, toggleMute, setAsSystem, and setAsSystemEffects unless the device is an input.
std::vector<TNHotkeyType> deviceHotkeyTypes(const HDXDevice& device);
// Empty for a type a device has no hot key of.
std::string deviceHotkeyPurpose(const HDXDevice& device, TNHotkeyType type);

std::shared_ptr<TNHotkey> deviceHotkey(const std::shared_ptr<HDXDevice>& device, TNHotkeyType type);
void makeHotkeys(const std::shared_ptr<HDXDevice>& device);

// For tests: empties the cache, so that a fresh manager's hot keys are asked for again.
void forgetDeviceHotkeys();
