// HALBackend: what answers the HAL's C functions: the world in this process, or the audio-system server.
#pragma once

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::dispatch {
class Queue;
}

namespace platform::coreaudio {

struct TapDescription;

// Which backend the process uses, from $TONARA_AUDIO_SYSTEM: unset or
// "world" keeps the world in this process (HAL::current()); "server" shares
// one world between processes through the audio-system server, started on
// HAL::defaultWorldPath() by the first process that needs it.
enum class HALBackendKind { World, Server };

// Every call keeps the HAL's statuses and threading (AudioHardware.h); code
// above the C functions never learns which backend answers. The driver side
// (devices that a driver adds, and the properties it keeps on them) is here
// too, so that a device the daemon makes is one every process sees.
class HALBackend {
public:
    virtual ~HALBackend() = default;

    virtual bool hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) = 0;
    virtual OSStatus isPropertySettable(AudioObjectID objectID, const AudioObjectPropertyAddress& address, bool& settable) = 0;
    virtual OSStatus getPropertyDataSize(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size)
        = 0;
    virtual OSStatus getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size, void* data)
        = 0;
    virtual OSStatus setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32 size, const void* data)
        = 0;

    virtual OSStatus addListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
        void* clientData)
        = 0;
    virtual OSStatus removeListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
        AudioObjectPropertyListenerProc proc, void* clientData)
        = 0;
    virtual OSStatus addListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
        std::shared_ptr<dispatch::Queue> queue, AudioObjectPropertyListenerBlock block)
        = 0;
    virtual OSStatus removeListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
        const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block)
        = 0;
    // Returns once every listener call for a change made before it has been
    // queued and the listeners without a queue of their own have run: for
    // tests, which wait on it instead of on the HAL's notification queue.
    virtual void settleNotifications() = 0;

    virtual OSStatus createIOProc(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID) = 0;
    virtual OSStatus createIOBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
        AudioDeviceIOBlock block)
        = 0;
    virtual OSStatus destroyIOProc(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus startIO(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus stopIO(AudioObjectID device, AudioDeviceIOProcID procID) = 0;

    // The driver side. A device is described as a world file describes one
    // (AudioWorldReader); the description or the system's refusal is the error.
    [[nodiscard]] virtual Result<AudioObjectID> addDriverDevice(std::string_view device) = 0;
    // False when no device has the UID.
    virtual bool removeDriverDevice(std::string_view uid) = 0;
    // Replaces (or adds) one property of a device the driver added; notifies when it changed.
    virtual void setDriverProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property) = 0;

    // Process taps (ProcessTap.h) and aggregates (AggregateDevice.h) made and
    // destroyed at run time. A tap naming a device that does not exist is refused
    // with "!dev"; an aggregate with `channelDelay` > 0 hides its channels from
    // that many reads.
    virtual OSStatus createProcessTap(const TapDescription& tap, std::string_view deviceUID, AudioObjectID* tapID) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    virtual OSStatus createAggregateDevice(const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* device) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;

    // A device's output, cycle by cycle, for whoever measures what it played;
    // starting a recording forgets what was recorded before.
    virtual void setRecording(AudioObjectID device, bool recording) = 0;
    // The cycles recorded since the last call.
    virtual std::vector<RecordedCycle> takeRecording(AudioObjectID device) = 0;
    // A simulated process starts or stops running input and output, as an
    // application that starts or stops playing; nothing for another object.
    virtual void setProcessRunning(AudioObjectID process, bool runningInput, bool runningOutput) = 0;

    // What the simulated processes `processes` play, one channel of `frames`
    // samples from `firstFrame` at `sampleRate`: on `device`, or on any
    // output device of theirs when it is kAudioObjectUnknown. With
    // `leavingOutMuted`, a process a muting tap captures there (a muting
    // mixdown, for any device) adds nothing (what the device's output carries); without, it is heard all the same
    // (what a meter of the process measures). A process that does not play
    // there, or an object that is no process, adds nothing. Answered from the
    // one world, so a meter in one process reads what is played in another.
    virtual std::vector<Float32> renderPlayback(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted,
        uint32_t frames, uint64_t firstFrame, double sampleRate)
        = 0;
    // The most frames one renderPlayback call answers.
    static constexpr uint32_t kMaxRenderedFrames = uint32_t(1) << 20;

    // The backend $TONARA_AUDIO_SYSTEM names, or why the value is not one.
    [[nodiscard]] static Result<HALBackendKind> selectedKind();
    // Starts the system a program runs on, or says why it can't: the world
    // (HAL::loadCurrent()), or the shared server, joined or started on
    // HAL::defaultWorldPath(). For programs that must not go on without it.
    [[nodiscard]] static Result<std::shared_ptr<HALBackend>> start();
    // The process's backend. A value of $TONARA_AUDIO_SYSTEM that names no
    // backend goes to standard error once and the world in process answers;
    // a server that can't be reached or started answers every call with
    // "!obj" (no objects) until it can.
    static std::shared_ptr<HALBackend> current();
    // Ends this process's session with the shared server: for a test whose
    // server, under a bootstrap folder of its own, is to end with the test.
    // Until the environment names another server (name, bootstrap folder or
    // world), every call answers "!obj" rather than joining that one again.
    static void leaveSharedServer();
};

} // namespace platform::coreaudio
