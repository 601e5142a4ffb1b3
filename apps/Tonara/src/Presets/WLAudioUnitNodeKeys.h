// The graph framework's keys under which an Audio Unit node keeps its entries in node settings.
#pragma once

// Shared texts of the settings of an Audio Unit effect: its unit's state, the
// unit's uid and the identity of the running instance. Presets only rely on
// their being three distinct keys that the effect nodes use for the same
// entries; they must differ from the older record keys "audioUnitSettings"
// and "audioUnitUid", which presets of an older form carry and are moved from.

inline constexpr const char* WLAudioUnitNodeSettingsKey = "WLAudioUnitNodeSettings";
inline constexpr const char* WLAudioUnitNodeDescriptorUIDKey = "WLAudioUnitNodeDescriptorUID";
inline constexpr const char* WLAudioUnitNodeAudioUnitUUIDKey = "audioUnitUUID";
