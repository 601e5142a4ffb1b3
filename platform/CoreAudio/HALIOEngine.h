// HALIOEngine: IO procedures of the simulated devices and the clock-driven IO cycles that run them.
#pragma once

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreAudio/RecordedCycle.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::dispatch {
class Queue;
class Timer;
}

namespace platform::coreaudio {

class HAL;
class HALIODriver;

// Real-time scheduling (SCHED_FIFO at `priority`) for the calling IO thread. Where the system refuses it (no
// privilege, no real-time budget), the thread runs at normal priority and one line per process says so.
void enterRealTimeIO(int priority);

// A device runs while at least one of its IO procedures is started. Each
// running device has an IO thread of its own, which is also its clock: it
// waits on the world clock for each period (the buffer frame size over the
// nominal rate) and runs one IO cycle per period, at real-time priority where
// the system grants it, as an audio server's IO threads run. Each cycle which calls each started procedure with zeroed output
// buffers (one per output stream), input buffers (silence unless a test
// feeds them; an aggregate's streams carry what its sub-devices capture and
// its taps hear) and time
// stamps whose sample time advances by the buffer size. What the procedures
// wrote, with what the simulated processes play on the device, is the
// device's output, which a test can observe or record; what an aggregate
// plays is recorded for its sub-devices too.
// A stream a procedure turned off ("suse") reaches it with no data.
// A period that passes wholly before its cycle could start (the thread woke
// late, or the cycle before overran) is skipped, as hardware skips it: the
// sample time moves on by its frames, the device counts it, and the overload
// is reported the way the HAL reports one: one log line and a notification of
// "over" on the device, off the IO thread.
// A running device takes a buffer size ("fsiz") or nominal rate ("nsrt") set
// meanwhile from its next cycle on. The engine follows the two by the HAL's
// notifications: the thread that changed one reads it and publishes it in the
// device's record, and a cycle reads what was published, with no lock, heap
// call or read of the HAL on the IO thread.
// Any thread; procedures may start and stop procedures, their own included.
class HALIOEngine {
public:
    explicit HALIOEngine(HAL& hal);
    ~HALIOEngine();

    OSStatus create(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID);
    // With a queue the block runs on that queue, synchronously within the cycle.
    OSStatus createWithBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
        AudioDeviceIOBlock block);
    OSStatus destroy(AudioObjectID device, AudioDeviceIOProcID procID);
    // A null procedure starts (and stops) the device itself without running code.
    OSStatus start(AudioObjectID device, AudioDeviceIOProcID procID);
    OSStatus stop(AudioObjectID device, AudioDeviceIOProcID procID);

    // The HAL calls these with its lock held; they take only the engine's lock.
    bool streamUsage(AudioObjectID device, void* procID, bool input, std::vector<UInt32>& usage) const;
    bool setStreamUsage(AudioObjectID device, void* procID, bool input, std::vector<UInt32> usage);

    // Stops and forgets every procedure of a device that is going away.
    void deviceRemoved(AudioObjectID device);
    // Stops every device and waits for cycles in flight; nothing runs afterwards.
    void shutdown();

    // For tests: see each cycle's output (after the procedures ran), feed its input, count cycles.
    void setOutputObserver(AudioObjectID device, std::function<void(const AudioBufferList&, const AudioTimeStamp&)> observer);
    void setInputGenerator(AudioObjectID device, std::function<void(AudioBufferList&, const AudioTimeStamp&)> generator);
    uint64_t cycleCount(AudioObjectID device) const;
    // Periods skipped since the device was first started.
    uint64_t skippedPeriods(AudioObjectID device) const;
    // Starting a recording forgets the cycles recorded before.
    void setRecording(AudioObjectID device, bool recording);
    // The cycles recorded since the last call.
    std::vector<RecordedCycle> takeRecording(AudioObjectID device);
    bool isRunning(AudioObjectID device) const;
    size_t procedureCount(AudioObjectID device) const;

    // Devices the driver claims have their procedures run by it (HALIODriver.h), on its clock; null: none.
    void setDriver(std::shared_ptr<HALIODriver> driver);

private:
    struct Procedure;
    struct Device;
    struct Run;

    // The IO thread of one start of a device, until it is stopped.
    void runDevice(const std::shared_ptr<Device>& device, const std::shared_ptr<Run>& run);
    // False when the run was stopped meanwhile and nothing ran.
    bool cycle(Device& device, const Run& run);
    // IO thread: counts `periods` and has the overload reported on another thread.
    void reportSkippedPeriods(const std::shared_ptr<Device>& device, uint64_t periods);
    struct Member {
        AudioObjectID device = 0;
        size_t firstStream = 0;
        std::vector<UInt32> channels;
    };
    // An aggregate's sub-devices whose streams it carries; its procedures
    // read what their inputs capture, and what it plays is recorded as theirs.
    std::vector<Member> members(const Device& device, bool input) const;   // Takes the HAL's lock.
    void addMemberInput(Device& device, const AudioTimeStamp& inputTime);   // IO thread.
    void recordMemberOutputLocked(Device& device, const std::vector<Member>& members, const AudioTimeStamp& outputTime);
    void addTapInput(Device& device, const AudioTimeStamp& inputTime);   // IO thread.
    std::shared_ptr<Device> deviceLocked(AudioObjectID device);
    // The driver that claims `device`, if any.
    std::shared_ptr<HALIODriver> driverFor(AudioObjectID device) const;   // Expects m_lock held; makes the record.
    bool prepare(Device& device);                                   // Reads the device's configuration from the HAL.
    // Has the HAL's notifications of the buffer size and rate reach the record; expects m_lock held.
    void followLocked(const std::shared_ptr<Device>& device);
    // Reads the buffer size and rate from the HAL and publishes them for the IO thread; never on the IO thread.
    static void publishConfiguration(const HAL& hal, Device& device);
    // IO thread, real-time: takes what was published. True when the period changed.
    static bool followConfiguration(Device& device) noexcept;
    void stopDevice(const std::shared_ptr<Device>& device);         // Expects m_lock not held.

    HAL& m_hal;
    // Shared by the IO threads with ordinary ones, so it inherits the IO threads' priority.
    mutable concurrency::PriorityInheritingMutex m_lock;
    // Runs whose threads may still be in a cycle, for shutdown() to wait on.
    std::vector<std::weak_ptr<Run>> m_runs;                         // Guarded by m_lock.
    std::map<AudioObjectID, std::shared_ptr<Device>> m_devices;   // Guarded by m_lock.
    uintptr_t m_nextProcID = 0x10;                                 // Guarded by m_lock.
    bool m_shutDown = false;                                       // Guarded by m_lock.
    std::shared_ptr<HALIODriver> m_driver;                          // Guarded by m_lock.
};

} // namespace platform::coreaudio
