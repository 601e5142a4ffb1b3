// PipeWireIO: IO procedures of the devices PipeWireSystem mirrors, run on the PipeWire graph's own cycles.
//
// A device runs while one of its procedures is started (or it is started
// itself). A running device has one filter node of ours per direction it
// has, with one port of the graph's own float format per channel, each
// linked by us to the device's port of that channel (`playback_FL`,
// `capture_MONO`), so the graph converts nothing between the two. Its
// process callback runs on PipeWire's data thread at the graph's real-time
// priority, once per graph cycle: it calls every started procedure with the
// cycle's frames, as interleaved float buffers of the device's channels, and
// spreads what the procedures wrote, mixed, over its ports. A device that has
// both directions runs its procedures from its output's cycle, with what its
// input captured last.
//
// Time stamps come from the graph's position (`spa_io_position`): the sample
// time starts at the clock's position and moves on by each cycle's frames
// (and the graph's skipped ones), so it runs on unbroken when the graph
// changes its rate or quantum or moves our node to another driver, whose
// clock counts afresh; the host time is the clock's monotonic time in the
// HAL's units (dispatch::nanosecondsToHostTime), the rate scalar its rate
// difference; the input time lies one cycle before, the output time one
// cycle after. A cycle whose position jumps past the one expected on the
// same clock was skipped by the graph (or ran late): its periods are counted
// (skippedPeriods) and told as the simulated world tells an overload, one
// line on standard error and an "over" notification on the device, by a
// thread of our own, never the data thread.
//
// The data thread takes no lock, calls no heap function, logs nothing and
// never calls into PipeWire's main loop: the procedures it calls sit in a
// fixed table of atomic slots, and their buffers are made before the filter
// starts. Everything else (filters made, linked and destroyed,
// procedures added and removed) happens under the thread loop's lock, which
// the data thread never takes. Removing a procedure waits only for the
// cycle in flight, unless a procedure removes itself from within its cycle.
//
// An aggregate of output devices of the graph, input devices and process
// taps runs the same way, one port of its output node per channel of its
// output sub-devices, linked to each's node (the graph then runs them on one
// driver, one of them driving: a driving sink takes in a cycle's frames at the
// start of the next cycle, a following one within the cycle, so the streams
// of the sinks that follow are played a cycle late, and all sound
// sample-aligned): its inputs are what the nodes of ours on its input
// sub-devices and its taps heard (PipeWireTapNode.h), read from their rings in
// its cycle. One with no output device runs on its main input's driver: its
// input node reads that device as a device's own input node does, and the
// rest from their rings, in that node's cycle. A ring whose node another driver runs (a source on a clock of
// its own, or a tap whose streams play on another device) is drift-corrected
// there, where a resampler is installed from above
// (PipeWireDriftResampler.h), steered by how full its ring stands
// (PipeWireDriftControl.h).
//
// An output node whose device stops is kept, linked and playing silence, for
// a while (kKeptFor): a device that starts meanwhile on the same ports, links
// and latency takes it over, so that a session's restart, which stops one
// aggregate and starts the next on the same sinks, leaves the graph as it
// was rather than making and linking a node anew, the sinks silent until
// the graph has it.
//
// When the server goes, the filters go with it (detach); the world then loses
// the devices, and with them their procedures.
#pragma once

#include "platform/CoreAudio/HALIODriver.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pw_core;
struct pw_thread_loop;
struct spa_source;

namespace platform::coreaudio {

class HAL;
class PipeWireTapRing;

class PipeWireIO final : public HALIODriver {
public:
    // The most frames one cycle hands a procedure; a longer graph cycle is cut.
    static constexpr uint32_t kMaxFrames = 8192;
    // The most procedures of one device that run at once.
    static constexpr size_t kSlots = 32;
    // The most input streams (input sub-devices and taps) and output streams of an aggregate that runs on the graph.
    static constexpr size_t kMaxTaps = 64;

    struct DeviceNode {
        std::string nodeName;   // The device node's `node.name`, whose ports ours are linked to.
        std::vector<std::string> positions;   // Its channels' positions (`audio.position`), which name its ports.
        uint32_t outputChannels = 0;
        uint32_t inputChannels = 0;
        uint32_t rate = 48000;
        uint32_t frames = 1024; // The buffer size the device asks of the graph.
        // Per output channel, the node whose port it plays on, where that is not
        // `nodeName` (an aggregate's other output sub-devices); empty: all on it.
        std::vector<std::string> outputNodes;
        // With them, per output channel, the id of the node it plays on (an
        // aggregate of several output devices); empty: one device's.
        std::vector<uint32_t> outputNodeIDs;
        // The channels of each output stream, as procedures are handed them (an
        // aggregate's, one per output sub-device); empty: one of them all.
        std::vector<uint32_t> outputStreams;
        // An aggregate's inputs, whose channels are its input streams in its
        // order: its input sub-devices' rings (filled by nodes of ours on their
        // own drivers), then its taps'; such a device plays on its output
        // sub-devices' nodes and captures from no node itself. An aggregate
        // with no output captures its main input itself instead, from
        // `nodeName` with `ownInput` channels of `positions`, so that it runs
        // on that device's driver: its place among these is a null ring.
        std::vector<std::shared_ptr<PipeWireTapRing>> taps;
        uint32_t ownInput = 0;
    };

    PipeWireIO(std::weak_ptr<HAL> hal, pw_thread_loop* loop);
    ~PipeWireIO() override;
    PipeWireIO(const PipeWireIO&) = delete;
    PipeWireIO& operator=(const PipeWireIO&) = delete;

    // The thread loop's thread (or its lock held): the server's core, and its loss.
    void attach(pw_core* core);
    void detach();
    // The thread loop's thread (or its lock held): a device mirrored into the
    // world, or one whose node changed (a running one starts its filters
    // again on the new shape).
    void deviceAdded(AudioObjectID device, DeviceNode node);
    // Stops every device and forgets every procedure; nothing runs afterwards.
    // Before the thread loop goes: the destructor no longer touches it.
    void shutdown();

    bool drives(AudioObjectID device) const override;
    OSStatus create(AudioObjectID device, AudioDeviceIOProcID procID, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOBlock block,
        std::shared_ptr<dispatch::Queue> queue) override;
    OSStatus destroy(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus start(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus stop(AudioObjectID device, AudioDeviceIOProcID procID) override;
    void deviceRemoved(AudioObjectID device) override;
    uint64_t cycleCount(AudioObjectID device) const override;
    uint64_t skippedPeriods(AudioObjectID device) const override;
    bool isRunning(AudioObjectID device) const override;
    size_t procedureCount(AudioObjectID device) const override;
    // Any thread but the loop's: for each tap of a running aggregate, the
    // correction its reading on another driver applies (input frames per
    // output frame less one), or none where it runs on the aggregate's driver
    // or no resampler is installed.
    std::vector<std::optional<double>> tapCorrections(AudioObjectID device) const;

    struct Device;
    struct Side;

    // The loop's thread, once the server made a side's node: its ports linked to the device's.
    void linkLocked(Side& side);
    // The loop's thread: the output nodes kept past their time (or all of them) destroyed.
    void endKeptNodesLocked(bool all);

    // How long a stopped device's output node waits for a device to take it over, in nanoseconds.
    static constexpr uint64_t kKeptFor = 2'000'000'000;

private:
    // Expects the loop's lock.
    void openLocked(Device& device);
    // `keepOutput`: its output node kept for the next device of its shape.
    void closeLocked(Device& device, bool keepOutput);
    void destroyFilterLocked(Side& side);
    void keepLocked(Side& side);
    // A kept output node of the side's ports, links and latency made the side's own, if there is one.
    bool adoptKeptLocked(Side& side);
    bool runningLocked(const Device& device) const;
    std::shared_ptr<Device> findLocked(AudioObjectID device) const;
    // A procedure stopping or destroying itself within its cycle: done with no lock, the rest left to the reporter.
    bool stopFromCycle(AudioObjectID device, AudioDeviceIOProcID procID, bool destroying);
    // Waits until no cycle of `device` is under way, unless called from within one.
    static void waitForCycle(const Device& device);
    void report();
    void stopReporter();

    std::weak_ptr<HAL> m_hal;
    pw_thread_loop* m_loop = nullptr;
    pw_core* m_core = nullptr;   // Guarded by the loop's lock.
    bool m_shutDown = false;     // Guarded by the loop's lock.
    // Guarded by m_devicesLock, which the loop's thread takes too, never the data thread.
    mutable std::mutex m_devicesLock;
    std::map<AudioObjectID, std::shared_ptr<Device>> m_devices;
    std::vector<std::unique_ptr<Side>> m_kept;   // Guarded by the loop's lock.
    spa_source* m_keptTimer = nullptr;          // Guarded by the loop's lock: ends them, while any is kept.
    // Overloads the data thread found wait for this thread, woken through an eventfd.
    int m_wake = -1;
    std::atomic<bool> m_ending {false};
    std::thread m_reporter;
};

} // namespace platform::coreaudio
