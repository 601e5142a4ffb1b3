// AudioHardware: the HAL's C functions, answered by the installed simulated audio system.
#pragma once

// Each call goes to HAL::current() (platform/CoreAudio/HAL.h). Statuses are
// the HAL's four-character codes (CoreAudioTypes.h). Listener and IO blocks
// that name no queue run on the HAL's own threads.

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <memory>

namespace platform::dispatch {
// Declares at global scope the C functions through which callers read and write object properties,
// listen for changes and run IO on a device. The queue class is declared but not defined here,
// which is enough for dispatch_queue_t, a shared pointer, so a queue passed by value shares its
// ownership. For IO, a procedure or block is registered first, and the ID this gives is then used
// to start, stop and finally destroy it.
class Queue;
}

using dispatch_queue_t = std::shared_ptr<platform::dispatch::Queue>;

Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress);
// Writes *outIsSettable on success alone; a null address or output pointer is refused.
OSStatus AudioObjectIsPropertySettable(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress, Boolean* outIsSettable);
// Gives the size to allocate before AudioObjectGetPropertyData. *outDataSize is left unchanged on
// failure.
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* outDataSize);
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* ioDataSize, void* outData);
OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32 inDataSize, const void* inData);

OSStatus AudioObjectAddPropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData);
OSStatus AudioObjectRemovePropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    AudioObjectPropertyListenerProc inListener, void* inClientData);
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener);
// Takes the same queue and block as the add call, since a block listener has no ID of its own.
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
    dispatch_queue_t inDispatchQueue, AudioObjectPropertyListenerBlock inListener);

OSStatus AudioDeviceCreateIOProcID(AudioObjectID inDevice, AudioDeviceIOProc inProc, void* inClientData, AudioDeviceIOProcID* outIOProcID);
// Takes the output pointer first, the reverse of the function above.
OSStatus AudioDeviceCreateIOProcIDWithBlock(AudioDeviceIOProcID* outIOProcID, AudioObjectID inDevice, dispatch_queue_t inDispatchQueue,
    AudioDeviceIOBlock inIOBlock);
OSStatus AudioDeviceDestroyIOProcID(AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID);
OSStatus AudioDeviceStart(AudioObjectID inDevice, AudioDeviceIOProcID inProcID);
OSStatus AudioDeviceStop(AudioObjectID inDevice, AudioDeviceIOProcID inProcID);
