// orbaudiod: the daemon's reads of the audio system's object lists.
#include "AudioObjects.h"

namespace orbaudiod {

std::vector<AudioObjectID> objectsOf(AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope)
{
    return readObjectsOf(object, selector, scope).value_or(std::vector<AudioObjectID>());
}

std::optional<std::vector<AudioObjectID>> readObjectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope)
{
    const AudioObjectPropertyAddress address {selector, scope, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize(object, &address, 0, nullptr, &size) != 0)
        return std::nullopt;
    std::vector<AudioObjectID> objects(size / sizeof(AudioObjectID));
    if (objects.empty())
        return objects;
    if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, objects.data()) != 0)
        return std::nullopt;
    objects.resize(size / sizeof(AudioObjectID));
    return objects;
}

} // namespace orbaudiod
