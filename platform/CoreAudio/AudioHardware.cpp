// AudioHardware: the C functions, forwarded to the installed HAL.
#include "platform/CoreAudio/AudioHardware.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALListenerRegistry.h"

using platform::coreaudio::HAL;

Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress)
{
    if (!inAddress)
        return false;
    return HAL::current()->hasProperty(inObjectID, *inAddress);
}

OSStatus AudioObjectIsPropertySettable(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress, Boolean* outIsSettable)
{
    if (!inAddress || !outIsSettable)
        return kAudioHardwareIllegalOperationError;
    bool settable = false;
    OSStatus status = HAL::current()->isPropertySettable(inObjectID, *inAddress, settable);
    if (status == kAudioHardwareNoError)
        *outIsSettable = settable;
    return status;
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* outDataSize)
{
    if (!inAddress || !outDataSize)
        return kAudioHardwareIllegalOperationError;
    UInt32 size = 0;
    OSStatus status = HAL::current()->getPropertyDataSize(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, size);
    if (status == kAudioHardwareNoError)
        *outDataSize = size;
    return status;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* ioDataSize, void* outData)
{
    if (!inAddress || !ioDataSize)
        return kAudioHardwareIllegalOperationError;
    return HAL::current()->getPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, *ioDataSize, outData);
}

OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32 inDataSize, const void* inData)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    return HAL::current()->setPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData, inDataSize, inData);
}

OSStatus AudioObjectAddPropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData)
{
    auto hal = HAL::current();
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    if (!hal->objectExists(inObjectID))
        return kAudioHardwareBadObjectError;
    return hal->listeners().add(inObjectID, *inAddress, inListener, inClientData);
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    return HAL::current()->listeners().remove(inObjectID, *inAddress, inListener, inClientData);
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener)
{
    auto hal = HAL::current();
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    if (!hal->objectExists(inObjectID))
        return kAudioHardwareBadObjectError;
    return hal->listeners().addBlock(inObjectID, *inAddress, std::move(inDispatchQueue), std::move(inListener));
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener)
{
    if (!inAddress)
        return kAudioHardwareIllegalOperationError;
    return HAL::current()->listeners().removeBlock(inObjectID, *inAddress, inDispatchQueue, inListener);
}

OSStatus AudioDeviceCreateIOProcID(AudioObjectID inDevice, AudioDeviceIOProc inProc, void* inClientData, AudioDeviceIOProcID* outIOProcID)
{
    return HAL::current()->io().create(inDevice, inProc, inClientData, outIOProcID);
}

OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outIOProcID, AudioObjectID inDevice, dispatch_queue_t inDispatchQueue,
    AudioDeviceIOBlock inIOBlock)
{
    return HAL::current()->io().createWithBlock(outIOProcID, inDevice, std::move(inDispatchQueue), std::move(inIOBlock));
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID)
{
    return HAL::current()->io().destroy(inDevice, inIOProcID);
}

OSStatus AudioDeviceStart(AudioObjectID inDevice, AudioDeviceIOProcID inProcID)
{
    return HAL::current()->io().start(inDevice, inProcID);
}

OSStatus AudioDeviceStop(AudioObjectID inDevice, AudioDeviceIOProcID inProcID)
{
    return HAL::current()->io().stop(inDevice, inProcID);
}
