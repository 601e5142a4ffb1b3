// HALIOEngine: procedure registrations, start and stop, and one IO cycle per buffer period.
#include "platform/CoreAudio/HALIOEngine.h"

#include <unistd.h>

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIODriver.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Thread.h"
#include "platform/System/RealTimeRegion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sched.h>

namespace platform::coreaudio {

namespace {

// Buffers for one direction of one cycle: an AudioBufferList over float storage.
struct BufferSet {
    // Raw bytes, because an AudioBufferList ends in an array whose length depends on the number of
    // streams. bufferList() views these bytes as the struct, so its pointer goes stale when
    // prepare assigns them again.
    std::vector<uint8_t> list;
    std::vector<std::vector<Float32>> storage;
    // Kept apart from the list because reset writes a size of 0 for a stream that is off and needs
    // the full size again when the stream comes back on.
    std::vector<UInt32> byteSizes;

    // Sizes one interleaved buffer per stream: 2 channels at 512 frames take 1024 samples, or 4096
    // bytes. The data pointers stay null until reset sets them, so call reset before handing the
    // list out.
    void prepare(const std::vector<UInt32>& channels, UInt32 frames)
    {
        // With no streams there is still room for one AudioBuffer, so the struct's declared array
        // is backed by memory.
        list.assign(kAudioBufferListHeaderSize + std::max<size_t>(channels.size(), 1) * sizeof(AudioBuffer), 0);
        storage.assign(channels.size(), {});
        byteSizes.assign(channels.size(), 0);
        for (size_t index = 0; index < channels.size(); ++index) {
            storage[index].assign(size_t(channels[index]) * frames, 0.0f);
            byteSizes[index] = UInt32(storage[index].size() * sizeof(Float32));
        }
        bufferList()->mNumberBuffers = UInt32(channels.size());
        for (size_t index = 0; index < channels.size(); ++index)
            bufferList()->mBuffers[index].mNumberChannels = channels[index];
    }
    AudioBufferList* bufferList() { return reinterpret_cast<AudioBufferList*>(list.data()); }
    // Zeroes the samples and points each buffer at its storage, or at nothing when its stream is off.
    void reset(const std::vector<UInt32>* usage)
    {
        // Runs once per cycle on buffers that prepare has already sized; it writes in place and
        // allocates nothing.
        for (size_t index = 0; index < storage.size(); ++index) {
            std::fill(storage[index].begin(), storage[index].end(), 0.0f);
            // A stream is off only when its usage entry exists and is 0. A null usage, an empty
            // one that was never set, or one shorter than the stream list leaves the remaining
            // streams on.
            const bool on = !usage || index >= usage->size() || (*usage)[index] != 0;
            bufferList()->mBuffers[index].mData = on ? storage[index].data() : nullptr;
            bufferList()->mBuffers[index].mDataByteSize = on ? byteSizes[index] : 0;
        }
    }
};

// Above the threads of the clients' sessions, whose cycles this thread
// drives: an audio server's IO threads are the most urgent work it has.
constexpr int kIORealTimePriority = 45;


// The rate is a Float64, so the division keeps its fraction: 512 frames at 48000 Hz give about
// 10.67 ms.
dispatch::Duration periodOf(UInt32 frames, Float64 sampleRate)
{
    return dispatch::durationFromSeconds(frames / sampleRate);
}

// Reads a stored property as a plain number. A missing property, one holding an object, or one
// whose byte count differs from T gives nullopt, and the caller picks the fallback. The bytes are
// copied out because their storage need not be aligned for T.
template<typename T>
std::optional<T> scalar(const std::optional<StoredProperty>& property)
{
    if (!property || property->object || property->bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, property->bytes.data(), sizeof value);
    return value;
}

} // namespace

// Acts on the calling thread, so an IO thread has to call it itself. A refusal is not fatal: the
// thread carries on at its normal priority.
void enterRealTimeIO(int priority)
{
    sched_param parameters {};
    parameters.sched_priority = priority;
    // Children the thread forks start with the normal policy.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0)
        return;
    // Copied at once, since later library calls may overwrite errno before the message is
    // formatted.
    const int error = errno;
    // Shared by all threads of the process: the exchange lets the first refusal print and keeps
    // later ones quiet.
    static std::atomic<bool> s_reported {false};
    if (!s_reported.exchange(true))
        std::fprintf(stderr, "HAL: IO threads run at normal priority: real-time scheduling refused (%s)\n", std::strerror(error));
}

// One registered client callback: either proc with clientData, or block with an optional queue.
// The IO thread holds a shared pointer during a cycle, so a procedure destroyed meanwhile stays
// alive until that cycle lets go of it.
struct HALIOEngine::Procedure {
    AudioDeviceIOProcID id = nullptr;
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    AudioDeviceIOBlock block;
    std::shared_ptr<dispatch::Queue> queue;
    std::atomic<bool> running {false};
    std::vector<UInt32> inputUsage;    // Guarded by the engine's lock.
    std::vector<UInt32> outputUsage;   // Guarded by the engine's lock.
    // IO thread only.
    BufferSet input;
    BufferSet output;
    // Copies of the usage lists taken under the lock at the top of a cycle, so the rest of the
    // cycle can read them without it.
    std::vector<UInt32> cycleInputUsage;
    std::vector<UInt32> cycleOutputUsage;
};

// One start of a device: its IO thread runs until stop is set, then sets finished.
struct HALIOEngine::Run {
    // Guards the two flags below and wakes both sides: the IO thread sleeping until its next
    // period, and whoever waits for its end.
    dispatch::Monitor monitor;
    bool stop = false;        // Guarded by monitor.
    bool finished = false;    // Guarded by monitor.
    // Shutdown compares this with its own thread ID so as not to wait for itself. While it is
    // still 0 it matches no caller, so a run whose thread has barely begun is waited for.
    std::atomic<pid_t> thread {0};   // Set before the thread starts cycles.
    // The run before, whose thread may still be in its last cycle: cycles of one device never overlap.
    std::shared_ptr<Run> previous;
    // The configuration read at start.
    UInt32 frames = 0;
    Float64 sampleRate = 0;
    std::vector<UInt32> inputChannels;
    std::vector<UInt32> outputChannels;

    // Asks and returns without waiting, so a procedure may stop its own device from inside a
    // cycle. The flag changes under the monitor, so the IO thread cannot test it and then miss the
    // wake-up.
    void requestStop()
    {
        auto lock = monitor.lock();
        stop = true;
        monitor.notifyAll();
    }
    // Any thread but the run's own.
    void waitUntilFinished()
    {
        // The flag is set as the last act of the run's thread, so that thread would wait here
        // forever.
        auto lock = monitor.lock();
        monitor.wait(lock, [&] { return finished; }, "an IO thread's last cycle");
    }
};

// The engine's record of one device. The map and the device's IO thread share it, so it can
// outlive its map entry when the device is removed during a cycle.
struct HALIOEngine::Device {
    AudioObjectID id = 0;
    std::vector<std::shared_ptr<Procedure>> procedures;   // Guarded by the engine's lock.
    // Counts starts made with a null procedure ID. Two such starts need two such stops before the
    // device can go idle.
    int deviceStarts = 0;                                  // Guarded by the engine's lock.
    // Also the current run's identity: a cycle whose run is no longer this one gives up.
    std::shared_ptr<Run> run;                              // Guarded by the engine's lock; set while running.
    // Lets a quick restart find the run whose thread is still finishing. Being weak, it expires
    // once that thread has let go of its run.
    std::weak_ptr<Run> lastRun;                            // Guarded by the engine's lock.
    std::function<void(const AudioBufferList&, const AudioTimeStamp&)> outputObserver;   // Guarded by the engine's lock.
    std::function<void(AudioBufferList&, const AudioTimeStamp&)> inputGenerator;          // Guarded by the engine's lock.
    bool recording = false;                                                               // Guarded by the engine's lock.
    std::vector<RecordedCycle> recorded;                                                  // Guarded by the engine's lock.
    std::atomic<uint64_t> cycles {0};
    std::atomic<uint64_t> skipped {0};
    // Skipped periods not reported yet, and whether a report is on its way.
    std::atomic<uint64_t> unreported {0};
    std::atomic<bool> reportPending {false};
    // The buffer size and rate as the HAL last announced them (0: the device has none), for the IO thread to
    // take without a lock. `publishLock` keeps a read of the HAL and its store together, so the last store is
    // of the newest value.
    std::atomic<UInt32> publishedFrames {0};
    std::atomic<Float64> publishedRate {0};
    std::mutex publishLock;
    // Non-empty means the record already follows the HAL, so followLocked adds no second pair of
    // forwarders.
    std::vector<HALListenerRegistry::Token> followTokens;   // Guarded by the engine's lock.
    // IO thread only, set from the run's configuration before its first cycle.
    UInt32 frames = 512;
    Float64 sampleRate = 48000;
    // The device's timeline in frames, at the start of the current cycle. Skipped periods advance
    // it too.
    Float64 sampleTime = 0;
    std::vector<UInt32> inputChannels;
    std::vector<UInt32> outputChannels;
    // Input captured once per cycle; each running procedure gets its own copy of it.
    BufferSet input;
    BufferSet mix;
    // Procedures taking part in the current cycle. It is a member so that its capacity carries
    // over from cycle to cycle.
    std::vector<std::shared_ptr<Procedure>> running;

    // Needs the engine's lock. It goes by what was asked for, not by the thread: right after a
    // stop it is false even while the last cycle finishes.
    bool isRunningLocked() const
    {
        return deviceStarts > 0 || std::any_of(procedures.begin(), procedures.end(), [](const auto& p) { return p->running.load(); });
    }
};

HALIOEngine::HALIOEngine(HAL& hal) : m_hal(hal) { }

// IO threads are detached and use this engine, so shutdown waits for them before the members go
// away.
HALIOEngine::~HALIOEngine()
{
    shutdown();
}

// Makes the record on first use, so an observer, a generator or recording can be set before any
// procedure exists. Queries use find instead, so asking about a device leaves no record behind.
std::shared_ptr<HALIOEngine::Device> HALIOEngine::deviceLocked(AudioObjectID id)
{
    auto& device = m_devices[id];
    if (!device) {
        device = std::make_shared<Device>();
        device->id = id;
    }
    return device;
}

static bool isAggregate(const HAL& hal, AudioObjectID device)
{
    return hal.objectClass(device) == kAudioAggregateDeviceClassID;
}

// Plain and aggregate devices take procedures; for an object of another class the callers return
// kAudioHardwareBadDeviceError.
static bool isDevice(HAL& hal, AudioObjectID device)
{
    AudioClassID classID = hal.objectClass(device);
    return classID == kAudioDeviceClassID || classID == kAudioAggregateDeviceClassID;
}

OSStatus HALIOEngine::create(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID)
{
    if (!procID || !proc)
        return kAudioHardwareIllegalOperationError;
    if (!isDevice(m_hal, device))
        return kAudioHardwareBadDeviceError;
    // For a driver's device the engine only supplies the number and keeps no record of the
    // procedure. Its lock is released before the driver is called, as the driver's interface
    // demands.
    if (auto driver = driverFor(device)) {
        AudioDeviceIOProcID id;
        {
            std::lock_guard lock(m_lock);
            id = reinterpret_cast<AudioDeviceIOProcID>(m_nextProcID++);
        }
        // The caller's variable is written only on success. After a failure the number stays used
        // up, which merely leaves a gap in the IDs.
        const OSStatus status = driver->create(device, id, proc, clientData, nullptr, nullptr);
        if (status == kAudioHardwareNoError)
            *procID = id;
        return status;
    }
    auto procedure = std::make_shared<Procedure>();
    procedure->proc = proc;
    procedure->clientData = clientData;
    std::lock_guard lock(m_lock);
    // The ID is a counter value cast to the handle type. It is compared, not called, so
    // registering one function twice gives two separate procedures.
    procedure->id = reinterpret_cast<AudioDeviceIOProcID>(m_nextProcID++);
    *procID = procedure->id;
    deviceLocked(device)->procedures.push_back(std::move(procedure));
    return kAudioHardwareNoError;
}

OSStatus HALIOEngine::createWithBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
    AudioDeviceIOBlock block)
{
    // Both the block pointer and the callable it points to must be present, because the cycle
    // calls it without checking again.
    if (!procID || !block || !*block)
        return kAudioHardwareIllegalOperationError;
    if (!isDevice(m_hal, device))
        return kAudioHardwareBadDeviceError;
    // Same split as in create: the number comes from the shared counter under the lock, then the
    // driver is called with the lock released.
    if (auto driver = driverFor(device)) {
        AudioDeviceIOProcID id;
        {
            std::lock_guard lock(m_lock);
            id = reinterpret_cast<AudioDeviceIOProcID>(m_nextProcID++);
        }
        const OSStatus status = driver->create(device, id, nullptr, nullptr, std::move(block), std::move(queue));
        if (status == kAudioHardwareNoError)
            *procID = id;
        return status;
    }
    auto procedure = std::make_shared<Procedure>();
    procedure->block = std::move(block);
    // With no queue the block runs directly on the IO thread; with one, the cycle waits for it on
    // that queue.
    procedure->queue = std::move(queue);
    std::lock_guard lock(m_lock);
    procedure->id = reinterpret_cast<AudioDeviceIOProcID>(m_nextProcID++);
    *procID = procedure->id;
    deviceLocked(device)->procedures.push_back(std::move(procedure));
    return kAudioHardwareNoError;
}

// Removes a procedure whether or not it is running, and stops the device when that was the last
// thing keeping it going.
OSStatus HALIOEngine::destroy(AudioObjectID deviceID, AudioDeviceIOProcID procID)
{
    if (auto driver = driverFor(deviceID))
        return driver->destroy(deviceID, procID);
    std::shared_ptr<Device> device;
    bool wasRunning = false;
    {
        std::lock_guard lock(m_lock);
        auto it = m_devices.find(deviceID);
        if (it == m_devices.end())
            return kAudioHardwareBadDeviceError;
        device = it->second;
        auto& procedures = device->procedures;
        auto found = std::find_if(procedures.begin(), procedures.end(), [&](const auto& p) { return p->id == procID; });
        if (found == procedures.end())
            return kAudioHardwareIllegalOperationError;
        // Taken before the procedure is cleared, because only a change from running to idle may
        // stop the device. With two procedures running, destroying the first returns below and
        // destroying the second goes on to stopDevice.
        wasRunning = device->isRunningLocked();
        (*found)->running = false;
        procedures.erase(found);
        if (!wasRunning || device->isRunningLocked())
            return kAudioHardwareNoError;
    }
    // Called with the lock released, since stopDevice takes it again and then calls into the HAL.
    stopDevice(device);
    return kAudioHardwareNoError;
}

// Registers for changes of buffer size and sample rate so that a running device can adopt them.
// The caller holds the engine's lock. The forwarders hold weak pointers, so a registration keeps
// neither the HAL nor the record alive.
void HALIOEngine::followLocked(const std::shared_ptr<Device>& device)
{
    if (!device->followTokens.empty())
        return;
    // The forwarders run on the thread that made the change, with no lock of the HAL's or the engine's held.
    auto forward = [weakHAL = m_hal.weak_from_this(), weakDevice = std::weak_ptr<Device>(device)](AudioObjectID,
                       const std::vector<AudioObjectPropertyAddress>&) {
        auto hal = weakHAL.lock();
        auto record = weakDevice.lock();
        if (hal && record)
            publishConfiguration(*hal, *record);
    };
    for (AudioObjectPropertySelector selector : {kFourCC("fsiz"), kFourCC("nsrt")}) {
        // The wildcards match a change in any scope or element; publishConfiguration then reads
        // the global value itself, whichever address was announced.
        device->followTokens.push_back(m_hal.listeners().addForwarder(device->id,
            {selector, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard}, forward));
    }
}

// Called at a first start and on each announced change. A property that is missing or of the wrong
// size is published as 0, which followConfiguration takes as keeping the current value.
void HALIOEngine::publishConfiguration(const HAL& hal, Device& device)
{
    std::lock_guard lock(device.publishLock);
    device.publishedFrames.store(
        scalar<UInt32>(hal.storedProperty(device.id, {kFourCC("fsiz"), kAudioObjectPropertyScopeGlobal, 0})).value_or(0),
        std::memory_order_release);
    device.publishedRate.store(
        scalar<Float64>(hal.storedProperty(device.id, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0})).value_or(0),
        std::memory_order_release);
}

// Reads a start's configuration from the HAL, so the engine's lock must not be held. It fills
// whichever record it is given, and start passes a temporary one.
bool HALIOEngine::prepare(Device& device)
{
    // The fallbacks differ: a device without a buffer size gets 512 frames, while one without a
    // rate gets 0 and cannot start, since no period could be computed.
    device.frames = scalar<UInt32>(m_hal.storedProperty(device.id, {kFourCC("fsiz"), kAudioObjectPropertyScopeGlobal, 0})).value_or(512);
    device.sampleRate = scalar<Float64>(m_hal.storedProperty(device.id, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0})).value_or(0);
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (device.frames == 0 || !(device.sampleRate > 0))
        return false;
    device.inputChannels = m_hal.streamChannels(device.id, true);
    device.outputChannels = m_hal.streamChannels(device.id, false);
    return true;
}

// Marks a procedure, or the device itself, as started, and launches an IO thread only if none is
// current. It has two locked sections because the configuration must be read from the HAL between
// them without the engine's lock.
OSStatus HALIOEngine::start(AudioObjectID deviceID, AudioDeviceIOProcID procID)
{
    if (!isDevice(m_hal, deviceID))
        return kAudioHardwareBadDeviceError;
    if (auto driver = driverFor(deviceID)) {
        {
            std::lock_guard lock(m_lock);
            if (m_shutDown)
                return kAudioHardwareNotRunningError;
        }
        return driver->start(deviceID, procID);
    }
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(m_lock);
        if (m_shutDown)
            return kAudioHardwareNotRunningError;
        device = deviceLocked(deviceID);
        followLocked(device);
        // A running device needs no new thread: raising the count or marking the procedure is
        // enough. Starting a procedure that already runs changes nothing, so one stop still ends
        // it.
        if (device->isRunningLocked()) {
            if (!procID) {
                ++device->deviceStarts;
                return kAudioHardwareNoError;
            }
            auto& procedures = device->procedures;
            auto found = std::find_if(procedures.begin(), procedures.end(), [&](const auto& p) { return p->id == procID; });
            if (found == procedures.end())
                return kAudioHardwareIllegalOperationError;
            // The IO thread picks the new procedure up at its next cycle; its
            // buffers are sized there too.
            (*found)->running = true;
            return kAudioHardwareNoError;
        }
    }

    // First start: read the configuration from the HAL without our lock, then start the IO thread.
    publishConfiguration(m_hal, *device);
    // A temporary record, because the thread of an earlier run may still be using the real
    // record's IO fields in its last cycle.
    auto prepared = std::make_shared<Device>();
    prepared->id = deviceID;
    if (!prepare(*prepared))
        return kAudioHardwareUnspecifiedError;
    {
        // The lock was released in between, so everything is checked afresh: the engine may have
        // shut down, the procedure may be gone, or another start may have won.
        std::lock_guard lock(m_lock);
        if (m_shutDown)
            return kAudioHardwareNotRunningError;
        if (procID) {
            auto& procedures = device->procedures;
            auto found = std::find_if(procedures.begin(), procedures.end(), [&](const auto& p) { return p->id == procID; });
            if (found == procedures.end())
                return kAudioHardwareIllegalOperationError;
            (*found)->running = true;
        } else {
            ++device->deviceStarts;
        }
        // Another first start got here earlier. The mark just made is enough, since its thread
        // collects the running procedures at each cycle.
        if (device->run)
            return kAudioHardwareNoError;
        auto run = std::make_shared<Run>();
        run->frames = prepared->frames;
        run->sampleRate = prepared->sampleRate;
        run->inputChannels = prepared->inputChannels;
        run->outputChannels = prepared->outputChannels;
        // Null when no earlier run is left. Otherwise the new thread waits for it, so that start
        // itself need not block.
        run->previous = device->lastRun.lock();
        device->lastRun = run;
        // Drops entries of runs that are gone, so the list does not grow with every start and
        // stop.
        std::erase_if(m_runs, [](const std::weak_ptr<Run>& each) { return each.expired(); });
        m_runs.push_back(run);
        // Set under the same lock that the first cycle takes, so the new thread finds its own run
        // current there.
        device->run = run;
        // The thread holds the record and its run until it ends; neither holds the thread.
        dispatch::Thread::start("HAL IO " + std::to_string(deviceID), [this, device, run] { runDevice(device, run); },
            dispatch::QoS::UserInteractive)
            ->detach();
    }
    // Told after the engine's lock is released, because the HAL's lock comes before the engine's.
    m_hal.setDeviceRunning(deviceID, true);
    return kAudioHardwareNoError;
}

OSStatus HALIOEngine::stop(AudioObjectID deviceID, AudioDeviceIOProcID procID)
{
    if (auto driver = driverFor(deviceID))
        return driver->stop(deviceID, procID);
    std::shared_ptr<Device> device;
    {
        // A unique_lock rather than a guard, so the unknown-device path below can release it
        // before asking the HAL.
        std::unique_lock lock(m_lock);
        auto it = m_devices.find(deviceID);
        if (it == m_devices.end()) {
            // The HAL's lock comes before ours (it calls in with it held): never taken under ours.
            lock.unlock();
            return isDevice(m_hal, deviceID) ? kAudioHardwareNoError : kAudioHardwareBadDeviceError;
        }
        device = it->second;
        // Stopping an idle device succeeds, even with a procedure ID it does not know; the ID is
        // looked up only while something runs.
        if (!device->isRunningLocked())
            return kAudioHardwareNoError;
        if (!procID) {
            // A stop without a procedure may come while only procedures are running. The check
            // keeps the count from dropping below 0, which would swallow a later start.
            if (device->deviceStarts > 0)
                --device->deviceStarts;
        } else {
            auto& procedures = device->procedures;
            auto found = std::find_if(procedures.begin(), procedures.end(), [&](const auto& p) { return p->id == procID; });
            if (found == procedures.end())
                return kAudioHardwareIllegalOperationError;
            (*found)->running = false;
        }
        // Something else still holds the device on, such as a second procedure or an outstanding
        // device start.
        if (device->isRunningLocked())
            return kAudioHardwareNoError;
    }
    stopDevice(device);
    return kAudioHardwareNoError;
}

// Ends the current run without waiting for its last cycle. The caller must not hold the engine's
// lock.
void HALIOEngine::stopDevice(const std::shared_ptr<Device>& device)
{
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_lock);
        // Taking the pointer out under the lock means that of two threads stopping at once, one
        // gets the run and the other returns below.
        run = std::exchange(device->run, nullptr);
    }
    if (!run)
        return;
    // A cycle in flight finishes; none starts after it.
    run->requestStop();
    m_hal.setDeviceRunning(device->id, false);
}

// The IO thread's body: wait for the run before, size the buffers, then do one cycle per period
// until a stop. It shares the record so that removing the device cannot free it in mid-cycle.
void HALIOEngine::runDevice(const std::shared_ptr<Device>& device, const std::shared_ptr<Run>& run)
{
    enterRealTimeIO(kIORealTimePriority);
    run->thread = dispatch::currentThreadID();
    // This wait gives the thread sole use of the record's IO fields below. The exchange drops the
    // link, so finished runs do not pile up as a chain.
    if (auto previous = std::exchange(run->previous, nullptr))
        previous->waitUntilFinished();
    Device& self = *device;
    self.frames = run->frames;
    self.sampleRate = run->sampleRate;
    self.inputChannels = run->inputChannels;
    self.outputChannels = run->outputChannels;
    self.input.prepare(self.inputChannels, self.frames);
    self.mix.prepare(self.outputChannels, self.frames);
    self.sampleTime = 0;

    dispatch::Duration period = periodOf(self.frames, self.sampleRate);
    // The first cycle comes one full period after the start.
    dispatch::TimePoint next = dispatch::MonotonicClock::now() + period;
    for (;;) {
        {
            auto lock = run->monitor.lock();
            // Sleeps until the deadline but wakes at once for a stop, so stopping does not cost a
            // whole period.
            if (run->monitor.waitUntil(lock, next, [&] { return run->stop; }, "the next IO period") || run->stop)
                break;
        }
        // Periods that passed wholly before this cycle could start are gone,
        // as they are on hardware whose clock runs on.
        const dispatch::TimePoint woke = dispatch::MonotonicClock::now();
        const auto late = woke - next;
        // With a 10 ms period, waking 25 ms late gives 2 skipped periods. The deadline then moves
        // on 30 ms and lies 5 ms ahead, still on the original grid. Waking 4 ms late skips
        // nothing, and the next wait is shorter.
        const uint64_t skipped = late >= period ? uint64_t(late / period) : 0;
        next += period * int64_t(skipped + 1);
        if (skipped > 0) {
            // The timeline jumps over the lost frames, so clients see the gap in their time
            // stamps: 2 periods of 512 frames add 1024.
            self.sampleTime += Float64(skipped) * self.frames;
            reportSkippedPeriods(device, skipped);
        }
        // A running device takes a buffer size or rate set meanwhile from this cycle on.
        bool reconfigured = false;
        {
            system::RealTimeRegion region;
            reconfigured = followConfiguration(self);
        }
        if (reconfigured) {
            // Buffers of the new size: heap work, but only in the cycle that follows a change.
            self.input.prepare(self.inputChannels, self.frames);
            self.mix.prepare(self.outputChannels, self.frames);
            period = periodOf(self.frames, self.sampleRate);
            // The old deadline was laid out in the old period, so the schedule starts again from
            // now.
            next = dispatch::MonotonicClock::now() + period;
        }
        if (!cycle(self, *run))
            break;
    }
    // Both ways out of the loop lead here. A following run and shutdown wait for this flag, so a
    // return that bypassed it would leave them waiting.
    auto lock = run->monitor.lock();
    run->finished = true;
    run->monitor.notifyAll();
}

// Runs on the IO thread, so it only updates counters and queues a task; printing and notifying
// listeners happen on a utility queue.
void HALIOEngine::reportSkippedPeriods(const std::shared_ptr<Device>& record, uint64_t periods)
{
    Device& device = *record;
    device.skipped.fetch_add(periods, std::memory_order_relaxed);
    device.unreported.fetch_add(periods, std::memory_order_relaxed);
    // One report on its way covers every period skipped until it runs.
    if (device.reportPending.exchange(true, std::memory_order_acq_rel))
        return;
    dispatch::Queue::global(dispatch::QoS::Utility)->async([weakHAL = m_hal.weak_from_this(), record] {
        Device& device = *record;
        const AudioObjectID id = device.id;
        auto hal = weakHAL.lock();
        if (!hal)
            return;
        // Cleared before the count is taken. A period skipped after the exchange then finds the
        // flag clear and queues its own report; in the reverse order it could be added with no
        // report left to print it.
        device.reportPending.store(false, std::memory_order_release);
        const uint64_t count = device.unreported.exchange(0, std::memory_order_acq_rel);
        std::fprintf(stderr, "HAL: device %u overloaded: %llu IO period%s skipped\n", unsigned(id), (unsigned long long)count,
            count == 1 ? "" : "s");
        hal->propertiesChanged(id, {{kFourCC("over"), kAudioObjectPropertyScopeGlobal, 0}});
    });
}

// Adopts published values using atomics alone, with no lock and no allocation. A true result
// obliges the caller to size the buffers and compute the period again before the next cycle.
bool HALIOEngine::followConfiguration(Device& device) noexcept
{
    const UInt32 published = device.publishedFrames.load(std::memory_order_acquire);
    const Float64 publishedRate = device.publishedRate.load(std::memory_order_acquire);
    // A published 0 means the HAL has no value, so the device keeps what it runs with.
    const UInt32 frames = published != 0 ? published : device.frames;
    const Float64 rate = publishedRate > 0 ? publishedRate : device.sampleRate;
    if ((frames == device.frames && rate == device.sampleRate) || frames == 0 || !(rate > 0))
        return false;
    // A new rate starts the device's timeline again, as hardware does.
    if (rate != device.sampleRate)
        device.sampleTime = 0;
    // A change of buffer size alone leaves the timeline running; only the step per cycle differs
    // from here on.
    device.frames = frames;
    device.sampleRate = rate;
    return true;
}

// One buffer period: gather input, run each procedure on its own buffers, mix their output and
// pass it on. It returns false without calling anyone when the run is no longer the device's
// current one.
bool HALIOEngine::cycle(Device& deviceRecord, const Run& run)
{
    Device* const device = &deviceRecord;
    std::function<void(const AudioBufferList&, const AudioTimeStamp&)> observer;
    std::function<void(AudioBufferList&, const AudioTimeStamp&)> generator;
    bool recording = false;
    device->running.clear();
    {
        std::lock_guard lock(m_lock);
        // Catches a stop or removal that came after the wait ended. After a quick restart the
        // record has a run again, but a different one, so the pointers are compared.
        if (device->run.get() != &run)
            return false;
        for (const auto& procedure : device->procedures) {
            if (!procedure->running)
                continue;
            procedure->cycleInputUsage = procedure->inputUsage;
            procedure->cycleOutputUsage = procedure->outputUsage;
            device->running.push_back(procedure);
        }
        // Copied under the lock and called without it, so these callbacks may call back into the
        // engine.
        observer = device->outputObserver;
        generator = device->inputGenerator;
        recording = device->recording;
    }

    const uint64_t hostNow = dispatch::hostTime();
    // The length of one buffer in host ticks, by way of nanoseconds: 512 frames at 48000 Hz are
    // 10,666,666 ns after truncation.
    const uint64_t framesInTicks
        = dispatch::nanosecondsToHostTime(uint64_t(double(device->frames) / device->sampleRate * 1e9));
    AudioTimeStamp now;
    now.mSampleTime = device->sampleTime;
    now.mHostTime = hostNow;
    now.mRateScalar = 1.0;
    now.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid | kAudioTimeStampRateScalarValid;
    // Input was captured one buffer ago and output plays one buffer ahead. With the timeline at
    // 1024 and 512 frames, input is stamped 512 and output 1536; in the first cycle they are -512
    // and 512.
    AudioTimeStamp inputTime = now;
    inputTime.mSampleTime = device->sampleTime - device->frames;
    // Host time is unsigned, so subtracting more than it holds would wrap to a huge value.
    inputTime.mHostTime = hostNow > framesInTicks ? hostNow - framesInTicks : 0;
    AudioTimeStamp outputTime = now;
    outputTime.mSampleTime = device->sampleTime + device->frames;
    outputTime.mHostTime = hostNow + framesInTicks;

    // All streams are on here, since usage applies to each procedure's own copy. Order matters
    // next: the device's generator fills first, then sub-devices overwrite their streams, then
    // taps render into the last ones.
    device->input.reset(nullptr);
    if (generator)
        generator(*device->input.bufferList(), inputTime);
    addMemberInput(*device, inputTime);
    addTapInput(*device, inputTime);
    device->mix.reset(nullptr);

    for (const auto& procedure : device->running) {
        // Sizes the buffers when a procedure is new or the frame count has changed; otherwise they
        // are reused. Two channels need 1024 samples at 512 frames and 512 samples at 256.
        if (procedure->input.storage.size() != device->inputChannels.size()
            || (!procedure->input.storage.empty() && procedure->input.storage[0].size() != size_t(device->inputChannels[0]) * device->frames))
            procedure->input.prepare(device->inputChannels, device->frames);
        if (procedure->output.storage.size() != device->outputChannels.size()
            || (!procedure->output.storage.empty()
                && procedure->output.storage[0].size() != size_t(device->outputChannels[0]) * device->frames))
            procedure->output.prepare(device->outputChannels, device->frames);
        procedure->input.reset(&procedure->cycleInputUsage);
        // Each procedure gets a copy, so one that scribbles on its input does not disturb the
        // next. Source and target have equal sizes, so the assignment reuses the memory and the
        // pointers set by reset stay valid.
        for (size_t index = 0; index < procedure->input.storage.size(); ++index) {
            if (procedure->input.bufferList()->mBuffers[index].mData)
                procedure->input.storage[index] = device->input.storage[index];
        }
        procedure->output.reset(&procedure->cycleOutputUsage);
        AudioBufferList* inputList = procedure->input.bufferList();
        AudioBufferList* outputList = procedure->output.bufferList();
        // Only what the procedure does is the client's real-time work; the engine's own bookkeeping is not.
        if (procedure->proc) {
            system::RealTimeRegion region;
            procedure->proc(device->id, &now, inputList, &inputTime, outputList, &outputTime, procedure->clientData);
        } else if (procedure->queue && !procedure->queue->isCurrent()) {
            // Waits for the block, because the time stamps and buffers it receives belong to this
            // cycle. A queue that is already current takes the direct branch, since a sync onto it
            // would wait for itself.
            procedure->queue->sync([&] {
                system::RealTimeRegion region;
                (*procedure->block)(&now, inputList, &inputTime, outputList, &outputTime);
            });
        } else {
            system::RealTimeRegion region;
            (*procedure->block)(&now, inputList, &inputTime, outputList, &outputTime);
        }
        // The HAL mixes what every procedure wrote.
        for (size_t index = 0; index < procedure->output.storage.size(); ++index) {
            // The procedure had this stream switched off and was given no buffer, so there is
            // nothing to mix.
            if (!outputList->mBuffers[index].mData)
                continue;
            // A plain sum without limiting: 0.75 from one procedure and 0.5 from another give
            // 1.25.
            auto& target = device->mix.storage[index];
            const auto& source = procedure->output.storage[index];
            for (size_t sample = 0; sample < target.size(); ++sample)
                target[sample] += source[sample];
        }
    }
    // Lets go of the procedures now, so that one destroyed during the cycle is not kept until the
    // next.
    device->running.clear();
    m_hal.playback().addDeviceOutput(device->id, device->outputChannels, device->mix.storage, device->frames,
        uint64_t(outputTime.mSampleTime), device->sampleRate);
    // The HAL is read before the engine's lock is taken: the HAL calls in with its own lock held.
    const std::vector<Member> outputMembers = isAggregate(m_hal, device->id) ? members(*device, false) : std::vector<Member> {};
    {
        std::lock_guard lock(m_lock);
        // Recording must have been on both at the start of the cycle and now. Switching it on or
        // off during a cycle therefore leaves that cycle out.
        if (recording && device->recording)
            device->recorded.push_back({outputTime.mSampleTime, device->mix.storage, device->id});
        recordMemberOutputLocked(*device, outputMembers, outputTime);
    }
    // Sees the finished mix of all procedures, with no lock of the engine held.
    if (observer)
        observer(*device->mix.bufferList(), outputTime);
    // Advanced last, so all the time stamps above describe the cycle that just ran.
    device->sampleTime += device->frames;
    device->cycles.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// False means an unknown device or procedure. True with an empty list means no usage was ever set,
// which the cycle treats as all streams on.
bool HALIOEngine::streamUsage(AudioObjectID deviceID, void* procID, bool input, std::vector<UInt32>& usage) const
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    if (it == m_devices.end())
        return false;
    for (const auto& procedure : it->second->procedures) {
        if (procedure->id == static_cast<AudioDeviceIOProcID>(procID)) {
            usage = input ? procedure->inputUsage : procedure->outputUsage;
            return true;
        }
    }
    return false;
}

// Replaces the whole list. A cycle under way works from its copy, so the change shows from the
// next one.
bool HALIOEngine::setStreamUsage(AudioObjectID deviceID, void* procID, bool input, std::vector<UInt32> usage)
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    if (it == m_devices.end())
        return false;
    for (const auto& procedure : it->second->procedures) {
        if (procedure->id == static_cast<AudioDeviceIOProcID>(procID)) {
            (input ? procedure->inputUsage : procedure->outputUsage) = std::move(usage);
            return true;
        }
    }
    return false;
}

void HALIOEngine::deviceRemoved(AudioObjectID deviceID)
{
    // The engine's own record is cleared as well: observers, generators and recordings are kept
    // here even for a driver's device.
    if (auto driver = driverFor(deviceID))
        driver->deviceRemoved(deviceID);
    std::shared_ptr<Run> run;
    std::vector<HALListenerRegistry::Token> tokens;
    {
        std::lock_guard lock(m_lock);
        auto it = m_devices.find(deviceID);
        if (it == m_devices.end())
            return;
        // Leaving the record without a run makes the IO thread give up at its next check, even
        // though it still holds the record.
        run = std::exchange(it->second->run, nullptr);
        tokens = std::exchange(it->second->followTokens, {});
        m_devices.erase(it);
    }
    for (HALListenerRegistry::Token token : tokens)
        (void)m_hal.listeners().removeToken(token);
    if (run)
        run->requestStop();
}

// Ends all IO for good. The tokens and runs are collected under the lock but handled after it,
// since a cycle needs that lock in order to finish.
void HALIOEngine::shutdown()
{
    std::vector<std::shared_ptr<Run>> runs;
    std::vector<HALListenerRegistry::Token> tokens;
    {
        std::lock_guard lock(m_lock);
        // Both locked sections of start check this, so a start already under way cannot launch a
        // thread after the list below is taken.
        m_shutDown = true;
        m_driver = nullptr;
        for (auto& [id, device] : m_devices) {
            device->run = nullptr;
            for (HALListenerRegistry::Token token : std::exchange(device->followTokens, {}))
                tokens.push_back(token);
        }
        // Goes through the list of runs, not the devices: a run already stopped, or one whose
        // device was removed, may still be in its last cycle and using this engine.
        for (const auto& each : m_runs)
            if (auto run = each.lock())
                runs.push_back(std::move(run));
        m_runs.clear();
    }
    for (HALListenerRegistry::Token token : tokens)
        (void)m_hal.listeners().removeToken(token);
    // A cycle already running finishes before this returns; a device's own IO
    // thread, shutting the engine down from a procedure, does not wait for itself.
    for (const auto& run : runs)
        run->requestStop();
    // The kernel's answer, not the thread's record: at exit the engine can be
    // shut down from a thread whose thread-local record is already gone.
    const pid_t self = ::gettid();
    // All runs were asked to stop before the first wait, so they wind down side by side.
    for (const auto& run : runs) {
        if (run->thread != self)
            run->waitUntilFinished();
    }
}

void HALIOEngine::setOutputObserver(AudioObjectID deviceID, std::function<void(const AudioBufferList&, const AudioTimeStamp&)> observer)
{
    std::lock_guard lock(m_lock);
    deviceLocked(deviceID)->outputObserver = std::move(observer);
}

// Works out which streams of an aggregate belong to which sub-device. If the aggregate has streams
// of 2, 2 and 1 channels and two sub-devices have one stereo stream each, they start at 0 and 1,
// and stream 2 is left over, for instance for a tap.
std::vector<HALIOEngine::Member> HALIOEngine::members(const Device& device, bool input) const
{
    // Active sub-devices, in the aggregate's order, whose streams follow one another in its own.
    std::vector<Member> members;
    size_t firstStream = 0;
    const std::vector<UInt32>& own = input ? device.inputChannels : device.outputChannels;
    for (AudioObjectID member : m_hal.uint32Array(device.id, {kFourCC("agrp"), kAudioObjectPropertyScopeGlobal, 0})) {
        std::vector<UInt32> channels = m_hal.streamChannels(member, input);
        // Ends at the first sub-device that does not fit, because the positions of those after it
        // would be unreliable.
        if (firstStream + channels.size() > own.size()
            || !std::equal(channels.begin(), channels.end(), own.begin() + std::ptrdiff_t(firstStream)))
            break;
        // Read first, because the list is moved into the member on the next line.
        const size_t count = channels.size();
        members.push_back({member, firstStream, std::move(channels)});
        firstStream += count;
    }
    return members;
}

void HALIOEngine::addMemberInput(Device& device, const AudioTimeStamp& inputTime)
{
    if (!isAggregate(m_hal, device.id))
        return;
    for (const Member& member : members(device, true)) {
        std::function<void(AudioBufferList&, const AudioTimeStamp&)> generator;
        {
            // Held just for the lookup; the generator itself runs unlocked.
            std::lock_guard lock(m_lock);
            if (auto found = m_devices.find(member.device); found != m_devices.end())
                generator = found->second->inputGenerator;
        }
        if (!generator)
            continue;
        // The generator expects the sub-device's own layout, with streams counted from 0, so it
        // fills a separate set that is then copied to the sub-device's place in the aggregate.
        BufferSet captured;
        captured.prepare(member.channels, device.frames);
        captured.reset(nullptr);
        generator(*captured.bufferList(), inputTime);
        for (size_t index = 0; index < member.channels.size(); ++index)
            device.input.storage[member.firstStream + index] = captured.storage[index];
    }
}

// Gives each recording sub-device its share of the aggregate's mix, labelled with the aggregate's
// identifier. The caller holds the engine's lock and has fetched the members before taking it.
void HALIOEngine::recordMemberOutputLocked(Device& device, const std::vector<Member>& members, const AudioTimeStamp& outputTime)
{
    for (const Member& member : members) {
        auto found = m_devices.find(member.device);
        if (found == m_devices.end() || !found->second->recording)
            continue;
        RecordedCycle cycle {outputTime.mSampleTime, {}, device.id};
        for (size_t index = 0; index < member.channels.size(); ++index)
            cycle.streams.push_back(device.mix.storage[member.firstStream + index]);
        found->second->recorded.push_back(std::move(cycle));
    }
}

void HALIOEngine::addTapInput(Device& device, const AudioTimeStamp& inputTime)
{
    // An aggregate's taps are its last input streams, one each, after its sub-devices'.
    const std::vector<AudioObjectID> taps = m_hal.playback().aggregateTaps(device.id);
    if (taps.empty() || taps.size() > device.inputChannels.size())
        return;
    // Nothing was captured before the device started.
    if (inputTime.mSampleTime < 0)
        return;
    // With 5 input streams and 2 taps, the taps fill streams 3 and 4.
    const size_t first = device.inputChannels.size() - taps.size();
    // The conversion to unsigned relies on the negative time of a first cycle having been turned
    // away above.
    const auto firstFrame = uint64_t(inputTime.mSampleTime);
    std::vector<float*> streams;
    for (size_t index = 0; index < taps.size(); ++index)
        streams.push_back(device.input.storage[first + index].data());
    // The three lists run in step: entry n of the taps, of the stream pointers and of the channel
    // counts all describe the same tap.
    m_hal.playback().renderTaps(taps, streams, std::span(device.inputChannels).subspan(first), device.frames, firstFrame, device.sampleRate);
}

// Switching on discards what was recorded before; switching off keeps it for takeRecording.
void HALIOEngine::setRecording(AudioObjectID deviceID, bool recording)
{
    std::lock_guard lock(m_lock);
    auto device = deviceLocked(deviceID);
    device->recording = recording;
    if (recording)
        device->recorded.clear();
}

// Empties the list but leaves recording on, so repeated calls return successive stretches.
std::vector<RecordedCycle> HALIOEngine::takeRecording(AudioObjectID deviceID)
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    return it == m_devices.end() ? std::vector<RecordedCycle> {} : std::exchange(it->second->recorded, {});
}

// An empty function removes the generator, and the input is then silent unless sub-devices or taps
// supply it.
void HALIOEngine::setInputGenerator(AudioObjectID deviceID, std::function<void(AudioBufferList&, const AudioTimeStamp&)> generator)
{
    std::lock_guard lock(m_lock);
    deviceLocked(deviceID)->inputGenerator = std::move(generator);
}

// Counts over all runs of the device, since a restart does not reset it. An unknown or removed
// device gives 0.
uint64_t HALIOEngine::skippedPeriods(AudioObjectID deviceID) const
{
    if (auto driver = driverFor(deviceID))
        return driver->skippedPeriods(deviceID);
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    return it == m_devices.end() ? 0 : it->second->skipped.load(std::memory_order_relaxed);
}

uint64_t HALIOEngine::cycleCount(AudioObjectID deviceID) const
{
    if (auto driver = driverFor(deviceID))
        return driver->cycleCount(deviceID);
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    return it == m_devices.end() ? 0 : it->second->cycles.load();
}

// Becomes false as soon as the last stop is recorded, which can be before the final cycle has
// ended.
bool HALIOEngine::isRunning(AudioObjectID deviceID) const
{
    if (auto driver = driverFor(deviceID))
        return driver->isRunning(deviceID);
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    return it != m_devices.end() && it->second->isRunningLocked();
}

size_t HALIOEngine::procedureCount(AudioObjectID deviceID) const
{
    if (auto driver = driverFor(deviceID))
        return driver->procedureCount(deviceID);
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(deviceID);
    return it == m_devices.end() ? 0 : it->second->procedures.size();
}

// Ignored after shutdown, which has already let the driver go.
void HALIOEngine::setDriver(std::shared_ptr<HALIODriver> driver)
{
    std::lock_guard lock(m_lock);
    if (!m_shutDown)
        m_driver = std::move(driver);
}

// Takes the engine's lock itself, so callers ask before locking. The returned pointer keeps the
// driver alive for the call that follows, even if setDriver replaces it meanwhile; null means the
// engine runs the device.
std::shared_ptr<HALIODriver> HALIOEngine::driverFor(AudioObjectID device) const
{
    std::shared_ptr<HALIODriver> driver;
    {
        std::lock_guard lock(m_lock);
        driver = m_driver;
    }
    return driver && driver->drives(device) ? driver : nullptr;
}

} // namespace platform::coreaudio
