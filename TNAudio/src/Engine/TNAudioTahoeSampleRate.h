// TNAudioTahoeSampleRate: on system 26.0.x only, output devices aligned to the system output's sample rate.
#pragma once

#include "HDXDevice.h"

#include <string_view>

// The user's switch for the workaround (standard defaults, missing is off).
inline constexpr std::string_view TNAudioTahoeSampleRateCompatibilityModeKey = "tahoeSampleRateCompatibilityModeKey";

// True exactly on 26.0.x: at least 26.0 and not yet 26.1.0.
bool TNAudioNeedsTahoeSampleRateWorkaround();

// With the workaround needed and switched on, every output device of
// `devices` but the current system output is switched to the system output's
// rate (a device that cannot run at it is left out of the result); `adjusted`
// becomes true when a device other than the stereo mix-down device had to
// change. Otherwise `devices` comes back unchanged. Only ever sets `adjusted`.
HDXDeviceSet TNAudioPrepareDevicesForTahoe(const HDXDeviceSet& devices, bool& adjusted);
