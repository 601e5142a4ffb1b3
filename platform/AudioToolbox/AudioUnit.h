// AudioUnit: opening components as instances and the version-2 instance calls.
#pragma once

// Control calls check that the handle is an open instance of this process and
// answer kAudio_ParamError otherwise; AudioUnitRender, AudioUnitGetParameter
// and AudioUnitSetParameter are real-time and trust the handle they are given.
// Statuses are those of AudioComponent.h.

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/AudioToolbox/UnitInstance.h"

#include <functional>

// Synchronous: the component's instance, or its failure.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
// Completes on a global queue, with the instance or null and the status.
using AudioComponentInstantiateCompletion = std::function<void(AudioComponentInstance, OSStatus)>;
void AudioComponentInstantiate(AudioComponent inComponent, UInt32 inOptions,
    AudioComponentInstantiateCompletion inCompletion);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);

OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
    AudioUnitPropertyListenerProc inProc, void* inProcUserData);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
    AudioUnitPropertyListenerProc inProc, void* inProcUserData);

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
    UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) noexcept;
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, AudioUnitParameterValue* outValue) noexcept;
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames) noexcept;

// Posted on the default notification centre when an instance stops working
// (its host went away); the user info's "audioUnit" is the instance's address
// as an unsigned number.
inline constexpr const char* kAudioComponentInstanceInvalidationNotification =
    "AudioComponentInstanceInvalidationNotification";

namespace platform::audiotoolbox {
// Whether `unit` is an instance of this process not yet disposed. Any thread.
bool isOpenInstance(AudioUnit unit);
// Posts the invalidation notification for `unit`, as a host's loss would.
void postInstanceInvalidation(AudioUnit unit);
}
