// PipeWireIO: one stream node per running device and direction, whose data-thread cycle runs the device's procedures.
#include "platform/CoreAudio/PipeWireIO.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/RealTimeRegion.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#pragma GCC diagnostic pop

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wsign-compare"
#endif

namespace platform::coreaudio {

namespace {

// Set on the data thread while a device's cycle runs: a procedure that stops
// or removes itself must not wait for the cycle it is in.
thread_local bool t_inCycle = false;
// The device whose cycle the data thread is in: a procedure stopping itself finds it here, with no lock.
thread_local PipeWireIO::Device* t_cycleDevice = nullptr;

struct InCycle {
    explicit InCycle(PipeWireIO::Device* device) noexcept
    {
        t_inCycle = true;
        t_cycleDevice = device;
    }
    ~InCycle()
    {
        t_inCycle = false;
        t_cycleDevice = nullptr;
    }
    InCycle(const InCycle&) = delete;
    InCycle& operator=(const InCycle&) = delete;
};

// An AudioBufferList of one interleaved buffer, on the stack.
struct OneBuffer {
    AudioBufferList list;
    void point(Float32* data, uint32_t channels, uint32_t frames) noexcept
    {
        list.mNumberBuffers = channels ? 1 : 0;
        list.mBuffers[0].mNumberChannels = channels;
        list.mBuffers[0].mDataByteSize = data ? UInt32(frames * channels * sizeof(Float32)) : 0;
        list.mBuffers[0].mData = data;
    }
};

uint64_t monotonicNanoseconds() noexcept
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : m_loop(loop) { pw_thread_loop_lock(m_loop); }
    ~LoopLock() { unlock(); }
    // Before telling the HAL a device runs or stops: its listeners take the system's own lock, which is held
    // elsewhere while this one is taken.
    void unlock()
    {
        if (m_loop)
            pw_thread_loop_unlock(std::exchange(m_loop, nullptr));
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* m_loop;
};

} // namespace

struct PipeWireIO::Side {
    Device* device = nullptr;
    bool input = false;
    uint32_t channels = 0;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    std::atomic<spa_io_position*> position {nullptr};
    // Data thread only: where the graph's clock should stand at the next cycle.
    uint64_t expected = 0;
    bool haveExpected = false;
    uint32_t lastRate = 0;
};

struct PipeWireIO::Device {
    struct Procedure {
        AudioDeviceIOProcID id = nullptr;
        AudioDeviceIOProc proc = nullptr;
        void* clientData = nullptr;
        AudioDeviceIOBlock block;
        std::shared_ptr<dispatch::Queue> queue;
        std::atomic<bool> running {false};
        // Destroyed from within its own cycle: gone for callers, freed by the reporter.
        std::atomic<bool> doomed {false};
    };

    PipeWireIO* io = nullptr;
    AudioObjectID id = 0;
    DeviceNode node;   // Guarded by the loop's lock.
    std::atomic<uint32_t> nominalRate {48000};   // The node's rate, for a cycle that has no position yet.
    std::vector<std::unique_ptr<Procedure>> procedures;   // Guarded by the loop's lock.
    int deviceStarts = 0;                                  // Guarded by the loop's lock.
    bool open = false;                                     // Guarded by the loop's lock.
    // What the data thread calls: a procedure is in a slot from its creation until it is destroyed.
    std::array<std::atomic<Procedure*>, kSlots> slots {};
    std::atomic<uint64_t> begun {0};
    std::atomic<uint64_t> ended {0};
    std::atomic<uint64_t> cycles {0};
    std::atomic<uint64_t> skipped {0};
    std::atomic<uint64_t> unreported {0};
    Side output;
    Side input;
    // Data thread only, sized before the streams start.
    std::vector<Float32> captured;   // The input's last cycle, for a device whose output runs the procedures.
    uint32_t capturedFrames = 0;
    std::vector<Float32> inputCopy;  // What each procedure is handed, so one that writes to it spoils no other's.
    std::vector<Float32> scratch;    // A second procedure's output, before it is mixed in.

    void cycle(const Float32* inputData, uint32_t inputFrames, Float32* outputData, uint32_t frames, const spa_io_position* position,
        Side& clock) noexcept;
};

namespace {

void onIOChanged(void* data, uint32_t id, void* area, uint32_t size)
{
    auto* side = static_cast<PipeWireIO::Side*>(data);
    if (id == SPA_IO_Position)
        side->position.store(area && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr,
            std::memory_order_release);
}

} // namespace

// The data thread's callback, through the stream's events.
static void onProcess(void* data);

static const pw_stream_events kStreamEvents = [] {
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.io_changed = onIOChanged;
    events.process = onProcess;
    return events;
}();

void PipeWireIO::Device::cycle(const Float32* inputData, uint32_t inputFrames, Float32* outputData, uint32_t frames,
    const spa_io_position* position, Side& clock) noexcept
{
    // Sequentially consistent with the clearing of a slot: either the remover
    // sees this cycle under way, or this cycle sees the slot empty.
    begun.fetch_add(1);
    const uint32_t outputChannels = output.channels;
    const uint32_t inputChannels = input.channels;
    const size_t outputSamples = size_t(frames) * outputChannels;
    if (outputData)
        std::fill_n(outputData, outputSamples, 0.0f);

    const uint32_t rate = position && position->clock.rate.denom ? position->clock.rate.denom : nominalRate.load(std::memory_order_relaxed);
    const uint64_t graphTime = position ? position->clock.position : clock.expected;
    uint64_t sampleTime = graphTime;
    const uint64_t duration = position && position->clock.duration ? position->clock.duration : frames;
    if (clock.haveExpected && rate == clock.lastRate) {
        if (graphTime > clock.expected) {
            const uint64_t periods = std::max<uint64_t>(1, (graphTime - clock.expected) / duration);
            skipped.fetch_add(periods, std::memory_order_relaxed);
            unreported.fetch_add(periods, std::memory_order_relaxed);
            const uint64_t one = 1;
            (void)!::write(io->m_wake, &one, sizeof one);
        } else if (graphTime < clock.expected) {
            // A new stream's first cycles fill its queue before the graph's
            // clock has moved: each still moves the device's time on by its frames.
            sampleTime = clock.expected;
        }
    }
    // A new rate starts the clock's count again, as the graph does.
    clock.expected = sampleTime + std::max<uint64_t>(duration, frames);
    clock.haveExpected = true;
    clock.lastRate = rate;

    AudioTimeStamp now;
    now.mSampleTime = Float64(sampleTime);
    const uint64_t ahead = uint64_t(double(sampleTime - graphTime) * 1e9 / double(rate ? rate : 48000));
    now.mHostTime = dispatch::nanosecondsToHostTime((position ? position->clock.nsec : monotonicNanoseconds()) + ahead);
    now.mRateScalar = position && position->clock.rate_diff > 0 ? position->clock.rate_diff : 1.0;
    now.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid | kAudioTimeStampRateScalarValid;
    const uint64_t periodTicks = dispatch::nanosecondsToHostTime(uint64_t(double(frames) * 1e9 / double(rate ? rate : 48000)));
    AudioTimeStamp inputTime = now;
    inputTime.mSampleTime = now.mSampleTime - frames;
    inputTime.mHostTime = now.mHostTime > periodTicks ? now.mHostTime - periodTicks : 0;
    AudioTimeStamp outputTime = now;
    outputTime.mSampleTime = now.mSampleTime + frames;
    outputTime.mHostTime = now.mHostTime + periodTicks;

    const size_t inputSamples = size_t(std::min(inputFrames, frames)) * inputChannels;
    bool wroteDirectly = false;
    for (auto& slot : slots) {
        Procedure* procedure = slot.load();
        if (!procedure || !procedure->running.load(std::memory_order_acquire))
            continue;
        OneBuffer in;
        OneBuffer out;
        if (inputChannels) {
            if (inputData)
                std::copy_n(inputData, inputSamples, inputCopy.data());
            std::fill(inputCopy.begin() + std::ptrdiff_t(inputSamples), inputCopy.begin() + std::ptrdiff_t(size_t(frames) * inputChannels), 0.0f);
            in.point(inputCopy.data(), inputChannels, frames);
        } else {
            in.point(nullptr, 0, 0);
        }
        // The first procedure writes straight to the graph's buffer; the others are mixed in.
        Float32* target = nullptr;
        if (outputData && outputChannels) {
            target = wroteDirectly ? scratch.data() : outputData;
            if (wroteDirectly)
                std::fill_n(target, outputSamples, 0.0f);
        }
        out.point(target, outputChannels, frames);
        if (procedure->proc) {
            procedure->proc(id, &now, &in.list, &inputTime, &out.list, &outputTime, procedure->clientData);
        } else if (procedure->queue && !procedure->queue->isCurrent()) {
            procedure->queue->sync([&] { (*procedure->block)(&now, &in.list, &inputTime, &out.list, &outputTime); });
        } else if (procedure->block) {
            (*procedure->block)(&now, &in.list, &inputTime, &out.list, &outputTime);
        }
        if (target && wroteDirectly) {
            for (size_t sample = 0; sample < outputSamples; ++sample)
                outputData[sample] += target[sample];
        }
        wroteDirectly = wroteDirectly || target != nullptr;
    }
    cycles.fetch_add(1, std::memory_order_relaxed);
    ended.fetch_add(1);
}

static void onProcess(void* data)
{
    auto& side = *static_cast<PipeWireIO::Side*>(data);
    PipeWireIO::Device& device = *side.device;
    system::RealTimeRegion region;
    InCycle inCycle(&device);
    pw_buffer* buffer = pw_stream_dequeue_buffer(side.stream);
    if (!buffer)
        return;
    spa_buffer* spa = buffer->buffer;
    spa_data& plane = spa->datas[0];
    const uint32_t stride = uint32_t(sizeof(Float32)) * std::max<uint32_t>(side.channels, 1);
    const spa_io_position* position = side.position.load(std::memory_order_acquire);
    if (!plane.data || !plane.chunk) {
        pw_stream_queue_buffer(side.stream, buffer);
        return;
    }
    if (side.input) {
        const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
        const uint32_t bytes = std::min(plane.chunk->size, plane.maxsize - offset);
        const uint32_t frames = std::min(bytes / stride, PipeWireIO::kMaxFrames);
        const auto* samples = reinterpret_cast<const Float32*>(static_cast<const uint8_t*>(plane.data) + offset);
        if (device.output.stream) {
            // The output's cycle runs the procedures with what was captured here.
            std::copy_n(samples, size_t(frames) * side.channels, device.captured.data());
            device.capturedFrames = frames;
        } else {
            device.cycle(samples, frames, nullptr, frames, position, side);
        }
        pw_stream_queue_buffer(side.stream, buffer);
        return;
    }
    uint32_t frames = plane.maxsize / stride;
    if (buffer->requested)
        frames = std::min<uint32_t>(frames, uint32_t(buffer->requested));
    frames = std::min(frames, PipeWireIO::kMaxFrames);
    auto* samples = static_cast<Float32*>(plane.data);
    device.cycle(device.input.stream ? device.captured.data() : nullptr, device.input.stream ? device.capturedFrames : 0, samples, frames,
        position, side);
    plane.chunk->offset = 0;
    plane.chunk->stride = int32_t(stride);
    plane.chunk->size = frames * stride;
    pw_stream_queue_buffer(side.stream, buffer);
}

PipeWireIO::PipeWireIO(std::weak_ptr<HAL> hal, pw_thread_loop* loop)
    : m_hal(std::move(hal))
    , m_loop(loop)
    , m_wake(eventfd(0, EFD_CLOEXEC))
{
    m_reporter = std::thread([this] {
        uint64_t count = 0;
        while (!m_ending.load()) {
            if (::read(m_wake, &count, sizeof count) != sizeof count)
                continue;
            if (!m_ending.load())
                report();
        }
    });
}

PipeWireIO::~PipeWireIO()
{
    stopReporter();
    ::close(m_wake);
}

void PipeWireIO::stopReporter()
{
    m_ending = true;
    const uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    if (m_reporter.joinable())
        m_reporter.join();
}

void PipeWireIO::report()
{
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(m_devicesLock);
        for (const auto& [id, device] : m_devices)
            devices.push_back(device);
    }
    auto hal = m_hal.lock();
    for (const auto& device : devices) {
        const uint64_t count = device->unreported.exchange(0, std::memory_order_acq_rel);
        if (count > 0 && hal) {
            std::fprintf(stderr, "HAL: device %u overloaded: %llu IO period%s skipped\n", unsigned(device->id), (unsigned long long)count,
                count == 1 ? "" : "s");
            hal->propertiesChanged(device->id, {{kFourCC("over"), kAudioObjectPropertyScopeGlobal, 0}});
        }
    }
    // Procedures that stopped or removed themselves from within a cycle leave their streams and records here.
    std::vector<AudioObjectID> stopped;
    LoopLock lock(m_loop);
    for (const auto& device : devices) {
        std::erase_if(device->procedures, [&](const auto& procedure) {
            if (!procedure->doomed.load())
                return false;
            waitForCycle(*device);
            return true;
        });
        if (device->open && !runningLocked(*device)) {
            closeLocked(*device);
            stopped.push_back(device->id);
        }
    }
    lock.unlock();
    if (hal) {
        for (const AudioObjectID id : stopped)
            hal->setDeviceRunning(id, false);
    }
}

void PipeWireIO::attach(pw_core* core)
{
    LoopLock lock(m_loop);
    m_core = core;
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard guard(m_devicesLock);
        for (const auto& [id, device] : m_devices)
            devices.push_back(device);
    }
    for (const auto& device : devices) {
        if (runningLocked(*device))
            openLocked(*device);
    }
}

void PipeWireIO::detach()
{
    LoopLock lock(m_loop);
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard guard(m_devicesLock);
        for (const auto& [id, device] : m_devices)
            devices.push_back(device);
    }
    for (const auto& device : devices)
        closeLocked(*device);
    m_core = nullptr;
}

void PipeWireIO::deviceAdded(AudioObjectID id, DeviceNode node)
{
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device = findLocked(id);
    if (!device) {
        device = std::make_shared<Device>();
        device->io = this;
        device->id = id;
        device->output.device = device.get();
        device->input.device = device.get();
        device->input.input = true;
        std::lock_guard guard(m_devicesLock);
        m_devices[id] = device;
    }
    const bool reopen = device->open
        && (device->node.nodeName != node.nodeName || device->node.rate != node.rate || device->node.frames != node.frames
            || device->node.outputChannels != node.outputChannels || device->node.inputChannels != node.inputChannels);
    const bool channelsSame = device->node.outputChannels == node.outputChannels && device->node.inputChannels == node.inputChannels;
    if (reopen && channelsSame && device->node.nodeName == node.nodeName) {
        // A new buffer size or rate reaches the running streams as a request; the graph's cycles follow it.
        device->node = std::move(node);
        device->nominalRate.store(device->node.rate, std::memory_order_relaxed);
        const std::string latency = std::to_string(device->node.frames) + "/" + std::to_string(device->node.rate);
        for (Side* side : {&device->output, &device->input}) {
            if (!side->stream)
                continue;
            spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str())};
            spa_dict dict = SPA_DICT_INIT_ARRAY(items);
            pw_stream_update_properties(side->stream, &dict);
        }
        return;
    }
    if (reopen)
        closeLocked(*device);
    device->node = std::move(node);
    if (reopen)
        openLocked(*device);
}

void PipeWireIO::openLocked(Device& device)
{
    if (device.open || !m_core || m_shutDown)
        return;
    const DeviceNode& node = device.node;
    device.nominalRate.store(node.rate, std::memory_order_relaxed);
    device.output.channels = node.outputChannels;
    device.input.channels = node.inputChannels;
    device.captured.assign(size_t(kMaxFrames) * node.inputChannels, 0.0f);
    device.capturedFrames = 0;
    device.inputCopy.assign(size_t(kMaxFrames) * node.inputChannels, 0.0f);
    device.scratch.assign(size_t(kMaxFrames) * node.outputChannels, 0.0f);
    const std::string latency = std::to_string(node.frames) + "/" + std::to_string(node.rate);
    for (Side* side : {&device.output, &device.input}) {
        if (side->channels == 0)
            continue;
        side->haveExpected = false;
        side->position.store(nullptr);
        const std::string name = "tonara-io." + node.nodeName + (side->input ? ".input" : ".output");
        pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, side->input ? "Capture" : "Playback",
            PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, name.c_str(), PW_KEY_TARGET_OBJECT, node.nodeName.c_str(),
            PW_KEY_NODE_LATENCY, latency.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr);
        side->stream = pw_stream_new(m_core, "Tonara IO", properties);
        if (!side->stream)
            continue;
        pw_stream_add_listener(side->stream, &side->listener, &kStreamEvents, side);
        uint8_t bytes[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
        spa_audio_info_raw format {};
        format.format = SPA_AUDIO_FORMAT_F32;
        format.channels = side->channels;
        format.rate = node.rate;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(side->stream, side->input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
            spa_hook_remove(&side->listener);
            pw_stream_destroy(side->stream);
            side->stream = nullptr;
        }
    }
    device.open = true;
}

void PipeWireIO::closeLocked(Device& device)
{
    if (!device.open)
        return;
    // Destroying a stream takes it off the data loop first: no cycle of it runs after this.
    for (Side* side : {&device.output, &device.input}) {
        if (!side->stream)
            continue;
        spa_hook_remove(&side->listener);
        pw_stream_destroy(side->stream);
        side->stream = nullptr;
        side->position.store(nullptr);
    }
    device.open = false;
}

bool PipeWireIO::runningLocked(const Device& device) const
{
    return device.deviceStarts > 0
        || std::any_of(device.procedures.begin(), device.procedures.end(), [](const auto& p) { return p->running.load() && !p->doomed.load(); });
}

std::shared_ptr<PipeWireIO::Device> PipeWireIO::findLocked(AudioObjectID id) const
{
    std::lock_guard guard(m_devicesLock);
    auto found = m_devices.find(id);
    return found == m_devices.end() ? nullptr : found->second;
}

void PipeWireIO::waitForCycle(const Device& device)
{
    if (t_inCycle)
        return;
    const uint64_t begun = device.begun.load();
    while (device.ended.load() < begun)
        std::this_thread::yield();
}

void PipeWireIO::shutdown()
{
    // The reporter takes the loop's lock, so it ends before the loop does.
    stopReporter();
    LoopLock lock(m_loop);
    m_shutDown = true;
    std::map<AudioObjectID, std::shared_ptr<Device>> devices;
    {
        std::lock_guard guard(m_devicesLock);
        devices.swap(m_devices);
    }
    for (auto& [id, device] : devices)
        closeLocked(*device);
}

bool PipeWireIO::drives(AudioObjectID device) const
{
    std::lock_guard guard(m_devicesLock);
    return m_devices.contains(device);
}

OSStatus PipeWireIO::create(AudioObjectID id, AudioDeviceIOProcID procID, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOBlock block,
    std::shared_ptr<dispatch::Queue> queue)
{
    auto procedure = std::make_unique<Device::Procedure>();
    procedure->id = procID;
    procedure->proc = proc;
    procedure->clientData = clientData;
    procedure->block = std::move(block);
    procedure->queue = std::move(queue);
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device = findLocked(id);
    if (!device || m_shutDown)
        return kAudioHardwareBadDeviceError;
    auto free = std::find_if(device->slots.begin(), device->slots.end(), [](const auto& slot) { return slot.load() == nullptr; });
    // A device runs a bounded number of procedures, so its cycle never walks a list that grows.
    if (free == device->slots.end())
        return kAudioHardwareIllegalOperationError;
    free->store(procedure.get());
    device->procedures.push_back(std::move(procedure));
    return kAudioHardwareNoError;
}

bool PipeWireIO::stopFromCycle(AudioObjectID id, AudioDeviceIOProcID procID, bool destroying)
{
    Device* device = t_cycleDevice;
    if (!t_inCycle || !device || device->id != id || !procID)
        return false;
    for (auto& slot : device->slots) {
        Device::Procedure* procedure = slot.load();
        if (!procedure || procedure->id != procID)
            continue;
        procedure->running = false;
        if (destroying) {
            procedure->doomed = true;
            slot.store(nullptr);
        }
        // The reporter frees it, and stops the device when nothing else runs there.
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        return true;
    }
    return false;
}

OSStatus PipeWireIO::destroy(AudioObjectID id, AudioDeviceIOProcID procID)
{
    if (stopFromCycle(id, procID, true))
        return kAudioHardwareNoError;
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device = findLocked(id);
    if (!device)
        return kAudioHardwareBadDeviceError;
    auto found = std::find_if(device->procedures.begin(), device->procedures.end(),
        [&](const auto& procedure) { return procedure->id == procID && !procedure->doomed.load(); });
    if (found == device->procedures.end())
        return kAudioHardwareIllegalOperationError;
    Device::Procedure* procedure = found->get();
    procedure->running = false;
    for (auto& slot : device->slots) {
        Device::Procedure* expected = procedure;
        slot.compare_exchange_strong(expected, nullptr);
    }
    waitForCycle(*device);
    device->procedures.erase(found);
    if (!runningLocked(*device)) {
        closeLocked(*device);
        lock.unlock();
        if (auto hal = m_hal.lock())
            hal->setDeviceRunning(id, false);
    }
    return kAudioHardwareNoError;
}

OSStatus PipeWireIO::start(AudioObjectID id, AudioDeviceIOProcID procID)
{
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device = findLocked(id);
    if (!device)
        return kAudioHardwareBadDeviceError;
    if (m_shutDown)
        return kAudioHardwareNotRunningError;
    const bool wasRunning = runningLocked(*device);
    if (!procID) {
        ++device->deviceStarts;
    } else {
        auto found = std::find_if(device->procedures.begin(), device->procedures.end(),
            [&](const auto& procedure) { return procedure->id == procID && !procedure->doomed.load(); });
        if (found == device->procedures.end())
            return kAudioHardwareIllegalOperationError;
        (*found)->running.store(true, std::memory_order_release);
    }
    if (wasRunning)
        return kAudioHardwareNoError;
    openLocked(*device);
    lock.unlock();
    if (auto hal = m_hal.lock())
        hal->setDeviceRunning(id, true);
    return kAudioHardwareNoError;
}

OSStatus PipeWireIO::stop(AudioObjectID id, AudioDeviceIOProcID procID)
{
    if (stopFromCycle(id, procID, false))
        return kAudioHardwareNoError;
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device = findLocked(id);
    if (!device)
        return kAudioHardwareBadDeviceError;
    if (!runningLocked(*device))
        return kAudioHardwareNoError;
    if (!procID) {
        if (device->deviceStarts > 0)
            --device->deviceStarts;
    } else {
        auto found = std::find_if(device->procedures.begin(), device->procedures.end(),
            [&](const auto& procedure) { return procedure->id == procID && !procedure->doomed.load(); });
        if (found == device->procedures.end())
            return kAudioHardwareIllegalOperationError;
        (*found)->running = false;
    }
    if (runningLocked(*device))
        return kAudioHardwareNoError;
    closeLocked(*device);
    lock.unlock();
    if (auto hal = m_hal.lock())
        hal->setDeviceRunning(id, false);
    return kAudioHardwareNoError;
}

void PipeWireIO::deviceRemoved(AudioObjectID id)
{
    LoopLock lock(m_loop);
    std::shared_ptr<Device> device;
    {
        std::lock_guard guard(m_devicesLock);
        auto found = m_devices.find(id);
        if (found == m_devices.end())
            return;
        device = found->second;
        m_devices.erase(found);
    }
    closeLocked(*device);
    for (auto& slot : device->slots)
        slot.store(nullptr);
}

uint64_t PipeWireIO::cycleCount(AudioObjectID id) const
{
    std::lock_guard guard(m_devicesLock);
    auto found = m_devices.find(id);
    return found == m_devices.end() ? 0 : found->second->cycles.load(std::memory_order_relaxed);
}

uint64_t PipeWireIO::skippedPeriods(AudioObjectID id) const
{
    std::lock_guard guard(m_devicesLock);
    auto found = m_devices.find(id);
    return found == m_devices.end() ? 0 : found->second->skipped.load(std::memory_order_relaxed);
}

bool PipeWireIO::isRunning(AudioObjectID id) const
{
    LoopLock lock(m_loop);
    auto device = findLocked(id);
    return device && runningLocked(*device);
}

size_t PipeWireIO::procedureCount(AudioObjectID id) const
{
    LoopLock lock(m_loop);
    auto device = findLocked(id);
    return device ? size_t(std::count_if(device->procedures.begin(), device->procedures.end(), [](const auto& p) { return !p->doomed.load(); }))
                  : 0;
}

} // namespace platform::coreaudio
