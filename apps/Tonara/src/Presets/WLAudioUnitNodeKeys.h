// The graph framework's keys under which an Audio Unit node keeps its entries in node settings.
#pragma once

// The unit's state and the running instance's identity are the graph
// framework's own keys; the unit's uid is the node's descriptor field. Presets
// only rely on their being distinct keys that the effect nodes use for the
// same entries, and on their differing from the older record keys
// "audioUnitSettings" and "audioUnitUid" that presets of an older form carry.

#include "WLAudioUnitNode.h"

inline constexpr const char* WLAudioUnitNodeDescriptorUIDKey = "auDescriptorUID";
