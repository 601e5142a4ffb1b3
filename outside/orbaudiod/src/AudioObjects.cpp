// orbaudiod: the daemon's reads of the audio system's objects.
#include "AudioObjects.h"

#include "platform/CoreAudio/ObjectReference.h"

namespace coreaudio = platform::coreaudio;

namespace orbaudiod {

namespace {

// A list that grows between its size and its data (a process starting while the process list is read) answers
// "!siz" for the data: read again, it is the list as it is now. A few times, and a list that keeps growing is not read.
constexpr int kListAttempts = 4;

} // namespace

ReadFailure readFailureOf(OSStatus status)
{
    return status == kAudioHardwareBadObjectError ? ReadFailure::Gone : ReadFailure::NotAnswering;
}

std::vector<AudioObjectID> objectsOf(AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope)
{
    auto objects = readObjectsOf(object, selector, scope);
    return objects ? *objects : std::vector<AudioObjectID>();
}

Read<std::vector<AudioObjectID>> readObjectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope)
{
    const AudioObjectPropertyAddress address {selector, scope, kAudioObjectPropertyElementMain};
    OSStatus status = kAudioHardwareNoError;
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        UInt32 size = 0;
        if ((status = AudioObjectGetPropertyDataSize(object, &address, 0, nullptr, &size)) != kAudioHardwareNoError)
            return readFailureOf(status);
        std::vector<AudioObjectID> objects(size / sizeof(AudioObjectID));
        if (objects.empty())
            return objects;
        status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, objects.data());
        if (status == kAudioHardwareNoError) {
            objects.resize(size / sizeof(AudioObjectID));
            return objects;
        }
        if (status != kAudioHardwareBadPropertySizeError)
            break;
    }
    return readFailureOf(status);
}

Read<UInt32> readScalarOf(AudioObjectID object, AudioObjectPropertySelector selector)
{
    const AudioObjectPropertyAddress address {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    UInt32 value = 0;
    UInt32 size = sizeof value;
    const OSStatus status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value);
    if (status != kAudioHardwareNoError)
        return readFailureOf(status);
    if (size != sizeof value)
        return ReadFailure::NotAnswering;
    return value;
}

Read<std::string> readStringOf(AudioObjectID object, AudioObjectPropertySelector selector)
{
    const AudioObjectPropertyAddress address {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    coreaudio::ObjectReference reference = nullptr;
    UInt32 size = sizeof reference;
    const OSStatus status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &reference);
    if (status != kAudioHardwareNoError)
        return readFailureOf(status);
    auto value = coreaudio::adoptObjectReference(&reference);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace orbaudiod
