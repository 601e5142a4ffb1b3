// AudioHardware: the C functions, forwarded to the process's backend.
#include "platform/CoreAudio/AudioHardware.h"

#include "platform/CoreAudio/HALBackend.h"

using platform::coreaudio::HALBackend;

// Forwards the C property, listener and IO calls to HALBackend::current(), which is looked up anew
// on every call. The property and listener functions check the address pointer here, because they
// dereference it for the backend: a null one gives false from this function and
// kAudioHardwareIllegalOperationError from the others. The settable and size queries go through a
// local, so the caller's variable changes on success alone. The IO functions pass their arguments
// on unchecked and return the backend's status as it is.
Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress)
{
    if (!inAddress)
        return false;
    return HALBackend::current()->hasProperty(inObjectID, *inAddress);
}

OSStatus AudioObjectIsPropertySettable(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress, Boolean* outIsSettable)
{
    if (!inAddress || !outIsSettable)
        return kAudioHardwareIllegalOperationError;
    // The backend fills a bool while the caller holds a Boolean, so the result passes through a
    // local and is converted on success.
    bool settable = false;
    OSStatus status = HALBackend::current()->isPropertySettable(inObjectID, *inAddress, settable);
    if (status == kAudioHardwareNoError)
        *outIsSettable = settable;
    return status;
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* outDataSize)
{
    if (!inAddress || !outDataSize)
        return kAudioHardwareIllegalOperationError;
    // On failure this local is dropped and *outDataSize keeps the value the caller had in it.
    UInt32 size = 0;
    OSStatus status = HALBackend::current()->getPropertyDataSize(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, size);
    if (status == kAudioHardwareNoError)
        *outDataSize = size;
    return status;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* ioDataSize, void* outData)
{
    if (!inAddress || !ioDataSize)
        return kAudioHardwareIllegalOperationError;
    // outData is not checked here, so how a null buffer is answered is up to the backend.
    // ioDataSize holds the buffer's capacity on entry, by the HAL's convention, and the size of
    // the data on return.
    return HALBackend::current()->getPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, *ioDataSize, outData);
}

OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32 inDataSize, const void* inData)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    return HALBackend::current()->setPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, inDataSize, inData);
}

OSStatus AudioObjectAddPropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData)
{
    // The backend is looked up ahead of the address check, so current() runs even for a call that
    // is then refused.
    auto backend = HALBackend::current();
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    return backend->addListener(inObjectID, *inAddress, inListener, inClientData);
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    // By the HAL's convention a listener is identified by address, procedure and client data
    // together, so all three have to match those of the add call.
    return HALBackend::current()->removeListener(inObjectID, *inAddress, inListener, inClientData);
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener)
{
    auto backend = HALBackend::current();
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    // Queue and block arrive by value and are not used again here, so they are moved into the
    // backend.
    return backend->addListenerBlock(inObjectID, *inAddress, std::move(inDispatchQueue), std::move(inListener));
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    // The queue and the block are both handed on, so the backend can match the pair given when the
    // listener was added.
    return HALBackend::current()->removeListenerBlock(inObjectID, *inAddress, inDispatchQueue, inListener);
}

OSStatus AudioDeviceCreateIOProcID(AudioObjectID inDevice, AudioDeviceIOProc inProc, void* inClientData, AudioDeviceIOProcID* outIOProcID)
{
    // The ID written through outIOProcID is what the start, stop and destroy calls below take to
    // name this procedure.
    return HALBackend::current()->createIOProc(inDevice, inProc, inClientData, outIOProcID);
}

OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outIOProcID, AudioObjectID inDevice, dispatch_queue_t inDispatchQueue,
    AudioDeviceIOBlock inIOBlock)
{
    // The output pointer comes first here, unlike in AudioDeviceCreateIOProcID, where it comes
    // last.
    return HALBackend::current()->createIOBlock(outIOProcID, inDevice, std::move(inDispatchQueue), std::move(inIOBlock));
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID)
{
    return HALBackend::current()->destroyIOProc(inDevice, inIOProcID);
}

OSStatus AudioDeviceStart(AudioObjectID inDevice, AudioDeviceIOProcID inProcID)
{
    return HALBackend::current()->startIO(inDevice, inProcID);
}

OSStatus AudioDeviceStop(AudioObjectID inDevice, AudioDeviceIOProcID inProcID)
{
    return HALBackend::current()->stopIO(inDevice, inProcID);
}
