// AUEventListener: parameter and property events of units, delivered on the run loop a listener names.
#pragma once

// A listener hears of the events it added: property changes of a unit as the
// unit makes them, and parameter changes when someone announces them with
// AUParameterListenerNotify. Every callback runs on the listener's run loop,
// in its mode, never after AUListenerDispose() returns; a run loop that never
// runs in that mode delivers nothing. Any thread.

#include "platform/AudioToolbox/AudioUnit.h"

namespace platform::dispatch {
class RunLoop;
}

using AudioUnitEventType = UInt32;
constexpr AudioUnitEventType kAudioUnitEvent_ParameterValueChange = 0;
constexpr AudioUnitEventType kAudioUnitEvent_BeginParameterChangeGesture = 1;
constexpr AudioUnitEventType kAudioUnitEvent_EndParameterChangeGesture = 2;
constexpr AudioUnitEventType kAudioUnitEvent_PropertyChange = 3;

// Announces a change of every parameter of the unit.
constexpr AudioUnitParameterID kAUParameterListener_AnyParameter = 0xFFFFFFFF;

struct AudioUnitParameter {
    AudioUnit mAudioUnit = nullptr;
    AudioUnitParameterID mParameterID = 0;
    AudioUnitScope mScope = 0;
    AudioUnitElement mElement = 0;
};
static_assert(sizeof(AudioUnitParameter) == 24);

struct AudioUnitProperty {
    AudioUnit mAudioUnit = nullptr;
    AudioUnitPropertyID mPropertyID = 0;
    AudioUnitScope mScope = 0;
    AudioUnitElement mElement = 0;
};
static_assert(sizeof(AudioUnitProperty) == 24);

struct AudioUnitEvent {
    AudioUnitEventType mEventType = 0;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument {};
};
static_assert(sizeof(AudioUnitEvent) == 32);

struct OpaqueAUListener;
using AUEventListenerRef = OpaqueAUListener*;
using AUEventListenerProc = void (*)(void* inUserData, void* inObject, const AudioUnitEvent* inEvent,
    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, platform::dispatch::RunLoop* inRunLoop,
    const char* inRunLoopMode, Float32 inNotificationInterval, Float32 inValueChangeGranularity,
    AUEventListenerRef* outListener);
OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent);
OSStatus AUListenerDispose(AUEventListenerRef inListener);
// Tells every listener of the parameter (the sending listener excepted) of its current value.
OSStatus AUParameterListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
    const AudioUnitParameter* inParameter);
