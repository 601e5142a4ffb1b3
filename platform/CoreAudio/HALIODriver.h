// HALIODriver: IO procedures of devices whose cycles another clock drives, such as the machine's audio graph.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <cstdint>
#include <memory>

namespace platform::dispatch {
class Queue;
}

namespace platform::coreaudio {

// The engine (HALIOEngine) hands every call about a device the driver claims
// to the driver, which runs the procedures on its own real-time thread, once
// per cycle of its clock. The engine names the procedures, so their IDs are
// unique across both. The engine calls in without a lock of its own or the
// HAL's held; the calls keep the engine's statuses.
class HALIODriver {
public:
    virtual ~HALIODriver() = default;

    // Any thread, lock-free for the HAL's callers: whether `device` is one of the driver's.
    virtual bool drives(AudioObjectID device) const = 0;
    // One procedure: a function with its data, or a block with an optional queue.
    virtual OSStatus create(AudioObjectID device, AudioDeviceIOProcID procID, AudioDeviceIOProc proc, void* clientData,
        AudioDeviceIOBlock block, std::shared_ptr<dispatch::Queue> queue)
        = 0;
    virtual OSStatus destroy(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    // A null procedure starts (and stops) the device itself.
    virtual OSStatus start(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus stop(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    // The device left the world: its procedures stop and are forgotten.
    virtual void deviceRemoved(AudioObjectID device) = 0;

    virtual uint64_t cycleCount(AudioObjectID device) const = 0;
    virtual uint64_t skippedPeriods(AudioObjectID device) const = 0;
    virtual bool isRunning(AudioObjectID device) const = 0;
    virtual size_t procedureCount(AudioObjectID device) const = 0;
};

} // namespace platform::coreaudio
