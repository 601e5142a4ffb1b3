// orbaudiod: the daemon's reads of the audio system's object lists.
#pragma once

#include "platform/CoreAudio/AudioHardware.h"

#include <optional>
#include <vector>

namespace orbaudiod {

// The objects of a list property of `object` in `scope`; empty when it has
// none. Reads go through the C functions, so that a daemon on the shared
// audio system reads the server's world as every other process does.
std::vector<AudioObjectID> objectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);
// The same list, or none when it does not read: the audio system not
// answering (its server killed, the next one not joined yet) is no empty list.
std::optional<std::vector<AudioObjectID>> readObjectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);

} // namespace orbaudiod
