// V3GainUnit: the built-in version-3 test unit, a stereo gain in dB made as an AUAudioUnit subclass.
#pragma once

#include "platform/AudioToolbox/AUAudioUnit.h"

#include <memory>

namespace platform::audiotoolbox {

// What the unit hands to requestViewController(): a marker object naming its editor.
inline constexpr const char* kV3GainViewControllerName = "TonaraTestsGainViewController";

std::shared_ptr<AUAudioUnit> makeV3GainUnit(const AudioComponentDescription& description);

} // namespace platform::audiotoolbox
