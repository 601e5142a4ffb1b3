// V3BridgeUnit: the version-2 face of a version-3 unit.
#pragma once

// Formats become the buses' formats, the render callback the pull-input
// block, Initialize the allocation of render resources, Render the internal
// render block, ClassInfo the full state, PresentPreset the current preset,
// parameters the tree (groups as clumps) and Latency the unit's latency.

#include "platform/AudioToolbox/AUAudioUnit.h"
#include "platform/AudioToolbox/UnitInstance.h"

#include <memory>

namespace platform::audiotoolbox {

// A record factory that opens each instance as a new object of the subclass.
std::function<std::unique_ptr<UnitInstance>(const ComponentRecord&)> makeV3BridgeFactory(AUAudioUnit::Factory factory);

// The version-3 object behind a version-2 instance, or null for another kind of instance.
std::shared_ptr<AUAudioUnit> bridgedAudioUnit(AudioUnit unit);

} // namespace platform::audiotoolbox
