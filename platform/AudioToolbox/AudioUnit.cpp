// AudioUnit: the instance functions, over the open instances of the process.
#include "platform/AudioToolbox/AudioUnit.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <mutex>
#include <set>

using platform::audiotoolbox::ComponentRegistry;
using platform::audiotoolbox::UnitInstance;

namespace {

// Opens, tracks and closes unit instances, and forwards the C calls to UnitInstance.
// AudioComponentInstanceNew enters each new instance in a locked set and
// AudioComponentInstanceDispose takes it out; control calls look the handle up there before using
// it. Rendering and the parameter calls skip that lookup and its lock and check only for null, so
// their caller must pass an instance that is still open. AudioComponentInstantiate runs the
// synchronous open on a global queue.
struct OpenInstances {
    std::mutex mutex;
    std::set<const OpaqueAudioUnit*> live;  // Guarded by mutex.
};

OpenInstances& open()
{
    // Allocated once and never destroyed, so the set and its mutex stay usable while the process
    // exits.
    static auto& state = *new OpenInstances;
    return state;
}

UnitInstance* instance(AudioUnit unit)
{
    auto& state = open();
    std::lock_guard lock(state.mutex);
    // The handle is only compared as an address here; the cast below is reached only for one in
    // the set. The lock ends with this function, so the caller must keep the instance open until
    // its own call is over.
    if (!unit || !state.live.contains(unit))
        return nullptr;
    return static_cast<UnitInstance*>(unit);
}

} // namespace

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance)
{
    if (!outInstance)
        return kAudio_ParamError;
    *outInstance = nullptr;
    // Checked before any field of the record is read. The output is already null by now, so each
    // failure from here on leaves it null.
    if (!inComponent || !ComponentRegistry::current()->contains(inComponent))
        return kAudioComponentErr_BadComponent;
    // A nonzero status set on the record is returned as it is, before the factory runs; zero means
    // no fault.
    if (inComponent->faults.instanceNew)
        return inComponent->faults.instanceNew;
    if (!inComponent->factory)
        return kAudioUnitErr_FailedInitialization;
    // Runs without the instance lock held, so a factory can itself open other instances.
    std::unique_ptr<UnitInstance> made = inComponent->factory(*inComponent);
    if (!made)
        return kAudioUnitErr_FailedInitialization;
    // Ownership leaves the unique_ptr here. From now on the instance lives until
    // AudioComponentInstanceDispose deletes it.
    UnitInstance* raw = made.release();
    {
        auto& state = open();
        std::lock_guard lock(state.mutex);
        state.live.insert(raw);
    }
    *outInstance = raw;
    return noErr;
}

void AudioComponentInstantiate(AudioComponent inComponent, UInt32, AudioComponentInstantiateCompletion inCompletion)
{
    // The component is checked again when this runs, so a null or unknown one still reaches the
    // completion, with a null instance and kAudioComponentErr_BadComponent.
    auto make = [inComponent, completion = std::move(inCompletion)] {
        AudioComponentInstance made = nullptr;
        OSStatus status = AudioComponentInstanceNew(inComponent, &made);
        completion(made, status);
    };
    // The record's delay is read only once the registry confirms the component; otherwise the
    // delay is zero.
    const auto delay = inComponent && ComponentRegistry::current()->contains(inComponent)
        ? inComponent->faults.instantiateDelay
        : std::chrono::nanoseconds(0);
    // Even without a delay the work goes to the queue, so a slow factory doesn't hold up the
    // caller.
    if (delay > std::chrono::nanoseconds(0))
        platform::dispatch::Queue::global()->after(delay, std::move(make));
    else
        platform::dispatch::Queue::global()->async(std::move(make));
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance)
{
    UnitInstance* unit = nullptr;
    {
        auto& state = open();
        std::lock_guard lock(state.mutex);
        // Lookup and removal are one step under the lock. If two calls dispose of the same handle,
        // one erases it and goes on to delete, and the other gets kAudio_ParamError.
        if (!inInstance || !state.live.erase(inInstance))
            return kAudio_ParamError;
        unit = static_cast<UnitInstance*>(inInstance);
    }
    (void)unit->uninitialize();
    // The uninitialize and the delete both run after the handle has left the set and the lock is
    // free, so unit code never runs under the lock and new control calls already refuse the
    // handle. The uninitialize status is dropped because the instance goes either way.
    delete unit;
    return noErr;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance)
{
    UnitInstance* unit = instance(inInstance);
    // There is no status to return here, so null stands for a handle that isn't open.
    return unit ? &unit->record() : nullptr;
}

OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    UnitInstance* unit = instance(inUnit);
    // The unit's own status is passed through unchanged; kAudio_ParamError is added here for a
    // handle that isn't open. The other control calls below follow the same pattern.
    return unit ? unit->initialize() : kAudio_ParamError;
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    UnitInstance* unit = instance(inUnit);
    return unit ? unit->uninitialize() : kAudio_ParamError;
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
{
    UnitInstance* unit = instance(inUnit);
    return unit ? unit->reset(inScope, inElement) : kAudio_ParamError;
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable)
{
    UnitInstance* unit = instance(inUnit);
    return unit ? unit->getPropertyInfo(inID, inScope, inElement, outDataSize, outWritable) : kAudio_ParamError;
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
{
    UnitInstance* unit = instance(inUnit);
    // For a handle that isn't open, neither the data nor the size is touched.
    return unit ? unit->getProperty(inID, inScope, inElement, outData, ioDataSize) : kAudio_ParamError;
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    UnitInstance* unit = instance(inUnit);
    return unit ? unit->setProperty(inID, inScope, inElement, inData, inDataSize) : kAudio_ParamError;
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
    void* inProcUserData)
{
    UnitInstance* unit = instance(inUnit);
    return unit ? unit->addPropertyListener(inID, inProc, inProcUserData) : kAudio_ParamError;
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
    AudioUnitPropertyListenerProc inProc, void* inProcUserData)
{
    UnitInstance* unit = instance(inUnit);
    // The proc and its user data are passed together, since the same proc may be registered with
    // different user data.
    return unit ? unit->removePropertyListener(inID, inProc, inProcUserData) : kAudio_ParamError;
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
    UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) noexcept
{
    if (!inUnit)
        return kAudio_ParamError;
    // Cast without a lookup, because waiting for the instance lock could stall the render thread.
    return static_cast<UnitInstance*>(inUnit)->render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, AudioUnitParameterValue* outValue) noexcept
{
    if (!inUnit)
        return kAudio_ParamError;
    return static_cast<UnitInstance*>(inUnit)->getParameter(inID, inScope, inElement, outValue);
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
    AudioUnitElement inElement, AudioUnitParameterValue inValue, UInt32) noexcept
{
    if (!inUnit)
        return kAudio_ParamError;
    // Takes no instance lock either, so a parameter can be set from the render thread.
    return static_cast<UnitInstance*>(inUnit)->setParameter(inID, inScope, inElement, inValue);
}

bool platform::audiotoolbox::isOpenInstance(AudioUnit unit)
{
    // True only for the moment of the lookup; another thread may dispose of the instance right
    // after.
    return instance(unit) != nullptr;
}

void platform::audiotoolbox::postInstanceInvalidation(AudioUnit unit)
{
    foundation::Dictionary info;
    // The address travels as a plain number and is never dereferenced here, so observers compare
    // it with the handles they hold. Posting does not close the instance, which still has to be
    // disposed of.
    info.set("audioUnit", foundation::Value(uint64_t(reinterpret_cast<uintptr_t>(unit))));
    observation::NotificationCenter::defaultCenter().post(kAudioComponentInstanceInvalidationNotification, nullptr,
        foundation::Value(std::move(info)));
}
