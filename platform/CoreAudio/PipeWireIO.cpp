// PipeWireIO: one filter node per running device and direction, whose data-thread cycle runs the device's procedures.
#include "platform/CoreAudio/PipeWireIO.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/PipeWireDriftControl.h"
#include "platform/CoreAudio/PipeWireDriftResampler.h"
#include "platform/CoreAudio/PipeWireTapNode.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/RealTimeRegion.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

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

// An AudioBufferList of a buffer per tap, on the stack: the buffers after the first follow it in memory.
struct TapBuffers {
    AudioBufferList list;
    AudioBuffer more[PipeWireIO::kMaxTaps - 1];
};
static_assert(offsetof(TapBuffers, more) == offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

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
    // What the filter's events reach: it outlives the side that made it, as an output node kept linked while the
    // next one of the same shape is made (a session's restart), so it points at the side that runs it now, or at
    // none while the node plays silence, kept.
    struct Hook {
        spa_hook listener {};
        std::atomic<Side*> side {nullptr};
        // The data thread's cycles under way: a side taken off waits for them, as it may be freed after.
        std::atomic<uint32_t> inCycle {0};
        std::vector<void*> ports;
    };

    Device* device = nullptr;
    bool input = false;
    uint32_t channels = 0;
    pw_filter* filter = nullptr;
    std::unique_ptr<Hook> hook;
    // The node's latency request, which a node kept for another side must have been made with.
    std::string latency;
    // A kept output node's: when it was set aside, on the monotonic clock.
    uint64_t keptSince = 0;
    // One port per channel, in the device's order, and the links we made from them to the device's ports
    // (the node and port of each channel's).
    std::vector<void*> ports;
    std::vector<std::string> portNames;
    std::vector<std::string> deviceNodes;
    std::vector<std::string> devicePorts;
    std::vector<pw_proxy*> links;
    // Data thread only, sized before the filter starts: the cycle's samples interleaved, as procedures take them.
    std::vector<Float32> interleaved;
    // An aggregate's output over several sinks: the node each channel plays on, and for each channel a cycle's
    // delay, which the channels whose sink follows the sink that drives pass through (data thread only).
    std::vector<uint32_t> channelNodes;
    std::vector<std::vector<Float32>> delayLines;
    uint64_t delayWritten = 0;
    bool delaying = false;
    // Data thread only: where the graph's clock should stand at the next cycle.
    uint64_t expected = 0;
    bool haveExpected = false;
    uint32_t lastRate = 0;
    uint32_t lastClock = SPA_ID_INVALID;
    // The device's own sample time: its frames, and the graph's skipped ones, counted since it started.
    uint64_t deviceTime = 0;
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
    // The node's rate and buffer size, for a cycle that has no position yet.
    std::atomic<uint32_t> nominalRate {48000};
    std::atomic<uint32_t> nominalFrames {1024};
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
    // Data thread only, sized before the filters start.
    std::vector<Float32> captured;   // The input's last cycle, for a device whose output runs the procedures.
    uint32_t capturedFrames = 0;
    std::vector<Float32> inputCopy;  // What each procedure is handed, so one that writes to it spoils no other's.
    std::vector<Float32> scratch;    // A second procedure's output, before it is mixed in.
    // The output streams' channels, and for each output channel the first channel of its stream and that
    // stream's width: a cycle's output holds each stream's frames interleaved, one stream after another.
    std::vector<uint32_t> outputStreams;
    std::vector<uint32_t> channelFirst;
    std::vector<uint32_t> channelWidth;
    uint32_t inputChannels = 0;      // What procedures are handed: the input node's channels, or the taps'.
    // An aggregate's, read in its output's cycle (or its input's, where it has no output, which captures the null one itself).
    std::vector<std::shared_ptr<PipeWireTapRing>> taps;
    std::vector<uint32_t> inputStreams;   // The channels of each of them.
    std::vector<Float32> tapped;     // One tap's frames, before they take their place among the inputs.
    // A tap whose node another driver runs is read through a resampler, its
    // ratio steered by how full its ring stands; made with the taps, where a
    // resampler is installed (PipeWireDriftResampler.h).
    struct Drift {
        std::unique_ptr<PipeWireDriftResampler> resampler;
        std::unique_ptr<PipeWireDriftControl> control;
        std::atomic<bool> corrected {false};   // Written by the data thread.
    };
    std::vector<std::unique_ptr<Drift>> drifts;   // One per tap; guarded by the loop's lock, but for their atomics.
    std::vector<Float32> unresampled;   // A corrected tap's frames as its ring held them.

    // The data thread: what the taps heard since the last cycle, as the cycle's inputs.
    void readTaps(uint32_t frames, const spa_io_position* position) noexcept;

    void cycle(const Float32* inputData, uint32_t inputFrames, Float32* outputData, uint32_t frames, const spa_io_position* position,
        Side& clock) noexcept;
};

// The data thread's callback, through the filter's events.
static void onProcess(void* data, spa_io_position* position);
// The loop's thread: a filter whose node the server made is linked to the device.
static void onStateChanged(void* data, pw_filter_state old, pw_filter_state state, const char* error);

static const pw_filter_events kFilterEvents = [] {
    pw_filter_events events {};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.state_changed = onStateChanged;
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
    const size_t outputSamples = size_t(frames) * outputChannels;
    if (outputData)
        std::fill_n(outputData, outputSamples, 0.0f);

    const uint32_t rate = position && position->clock.rate.denom ? position->clock.rate.denom : nominalRate.load(std::memory_order_relaxed);
    const uint64_t graphTime = position ? position->clock.position : clock.expected;
    const uint64_t duration = position && position->clock.duration ? position->clock.duration : frames;
    // The graph's driver, whose clock the position counts: a node moves to another one while the graph
    // reconfigures (a new rate, a device suspended), and that clock's count is no continuation of the last.
    const uint32_t driver = position ? position->clock.id : clock.lastClock;
    const bool sameClock = clock.haveExpected && rate == clock.lastRate && driver == clock.lastClock;
    if (!clock.haveExpected)
        clock.deviceTime = graphTime;
    if (sameClock && graphTime > clock.expected) {
        // Periods the graph skipped move the device's time on, as hardware's do.
        const uint64_t lost = graphTime - clock.expected;
        const uint64_t periods = std::max<uint64_t>(1, lost / duration);
        clock.deviceTime += lost;
        skipped.fetch_add(periods, std::memory_order_relaxed);
        unreported.fetch_add(periods, std::memory_order_relaxed);
        const uint64_t one = 1;
        (void)!::write(io->m_wake, &one, sizeof one);
    }
    // A new node's first cycles can come before the graph's clock has moved:
    // each still moves the device's time on by its frames. A new rate or
    // driver starts the count again, while the device's time goes on.
    const uint64_t graphNow = sameClock ? std::max(graphTime, clock.expected) : graphTime;
    clock.expected = graphNow + std::max<uint64_t>(duration, frames);
    clock.haveExpected = true;
    clock.lastRate = rate;
    clock.lastClock = driver;
    const uint64_t sampleTime = clock.deviceTime;
    clock.deviceTime += frames;

    AudioTimeStamp now;
    now.mSampleTime = Float64(sampleTime);
    const uint64_t ahead = uint64_t(double(graphNow - graphTime) * 1e9 / double(rate ? rate : 48000));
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
        TapBuffers byTap;
        AudioBufferList* inputList = &in.list;
        if (inputChannels && !taps.empty()) {
            // An aggregate's inputs are a stream per tap, each its own buffer, as the simulated world hands them.
            uint32_t first = 0;
            byTap.list.mNumberBuffers = UInt32(taps.size());
            for (size_t index = 0; index < taps.size(); ++index) {
                const uint32_t channels = inputStreams[index];
                Float32* block = inputCopy.data() + size_t(frames) * first;
                for (uint32_t frame = 0; frame < frames; ++frame) {
                    for (uint32_t channel = 0; channel < channels; ++channel)
                        block[size_t(frame) * channels + channel]
                            = inputData && frame < inputFrames ? inputData[size_t(frame) * inputChannels + first + channel] : 0.0f;
                }
                AudioBuffer& buffer = index == 0 ? byTap.list.mBuffers[0] : byTap.more[index - 1];
                buffer.mNumberChannels = channels;
                buffer.mDataByteSize = UInt32(size_t(frames) * channels * sizeof(Float32));
                buffer.mData = block;
                first += channels;
            }
            inputList = &byTap.list;
        } else if (inputChannels) {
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
        TapBuffers byStream;
        AudioBufferList* outputList = &out.list;
        if (target && outputStreams.size() > 1) {
            // An aggregate's outputs are a stream per output sub-device, each its own buffer.
            uint32_t first = 0;
            byStream.list.mNumberBuffers = UInt32(outputStreams.size());
            for (size_t index = 0; index < outputStreams.size(); ++index) {
                AudioBuffer& buffer = index == 0 ? byStream.list.mBuffers[0] : byStream.more[index - 1];
                buffer.mNumberChannels = outputStreams[index];
                buffer.mDataByteSize = UInt32(size_t(frames) * outputStreams[index] * sizeof(Float32));
                buffer.mData = target + size_t(frames) * first;
                first += outputStreams[index];
            }
            outputList = &byStream.list;
        }
        if (procedure->proc) {
            procedure->proc(id, &now, inputList, &inputTime, outputList, &outputTime, procedure->clientData);
        } else if (procedure->queue && !procedure->queue->isCurrent()) {
            procedure->queue->sync([&] { (*procedure->block)(&now, inputList, &inputTime, outputList, &outputTime); });
        } else if (procedure->block) {
            (*procedure->block)(&now, inputList, &inputTime, outputList, &outputTime);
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

void PipeWireIO::Device::readTaps(uint32_t frames, const spa_io_position* position) noexcept
{
    std::fill_n(captured.data(), size_t(frames) * inputChannels, 0.0f);
    uint32_t first = 0;
    for (size_t index = 0; index < taps.size(); ++index) {
        const auto& ring = taps[index];
        Drift& drift = *drifts[index];
        const uint32_t channels = inputStreams[index];
        if (!ring) {
            // What this device's own input node captured this cycle.
            const Float32* own = input.interleaved.data();
            for (uint32_t frame = 0; frame < frames; ++frame) {
                for (uint32_t channel = 0; channel < channels && first + channel < inputChannels; ++channel)
                    captured[size_t(frame) * inputChannels + first + channel] = own[size_t(frame) * channels + channel];
            }
            first += channels;
            continue;
        }
        std::fill_n(tapped.data(), size_t(frames) * channels, 0.0f);
        const uint32_t writer = ring->writerClock();
        if (drift.resampler && position && writer != PipeWireTapRing::kNoClock && writer != position->clock.id) {
            // On another driver: the two cycles fall where they will, and the clocks drift apart.
            const uint32_t rate = position->clock.rate.denom ? position->clock.rate.denom : nominalRate.load(std::memory_order_relaxed);
            const uint64_t last = ring->lastWrite();
            const uint64_t now = monotonicNanoseconds();
            const double since = std::min(now > last ? double(now - last) * rate / 1e9 : 0.0, double(kMaxFrames));
            if (!drift.corrected.load(std::memory_order_relaxed)) {
                // From the mark on: silence until the ring holds that much, then past what waited before, so
                // that the ratio starts near one rather than taking seconds of a changed pitch to get there.
                if (double(ring->waiting()) + since < drift.control->target()) {
                    first += channels;
                    continue;
                }
                ring->addTo(nullptr, 0, 0, uint32_t(std::max(0.0, drift.control->target() - since)));
                drift.corrected.store(true, std::memory_order_relaxed);
            }
            const double fill = double(ring->waiting()) + since;
            (void)drift.resampler->setRatio(drift.control->update(fill, frames));
            const uint32_t wanted = std::min(drift.resampler->inputFrames(frames), 2 * kMaxFrames);
            // A ring that ran short is silence, so the resampler's time runs on.
            std::fill_n(unresampled.data(), size_t(wanted) * channels, 0.0f);
            ring->addTo(unresampled.data(), channels, wanted, UINT32_MAX / 2);
            uint32_t consumed = 0;
            (void)drift.resampler->process(unresampled.data(), wanted, consumed, tapped.data(), frames);
        } else {
            drift.corrected.store(false, std::memory_order_relaxed);
            // One cycle more may wait, for a tap whose node runs after this one in some cycles and before it in
            // others; more is the past, skipped, or what the tap heard before this node first read it would stay
            // behind the sound as a delay of its own for as long as the aggregate runs.
            ring->addTo(tapped.data(), channels, frames, frames);
        }
        for (uint32_t frame = 0; frame < frames; ++frame) {
            for (uint32_t channel = 0; channel < channels && first + channel < inputChannels; ++channel)
                captured[size_t(frame) * inputChannels + first + channel] = tapped[size_t(frame) * channels + channel];
        }
        first += channels;
    }
    capturedFrames = frames;
}

static void runFilterCycle(PipeWireIO::Side& side, spa_io_position* position)
{
    PipeWireIO::Device& device = *side.device;
    system::RealTimeRegion region;
    InCycle inCycle(&device);
    const uint32_t frames = std::min<uint32_t>(
        position && position->clock.duration ? uint32_t(position->clock.duration) : device.nominalFrames.load(std::memory_order_relaxed),
        PipeWireIO::kMaxFrames);
    const uint32_t channels = side.channels;
    Float32* interleaved = side.interleaved.data();
    if (side.input) {
        // The graph hands one buffer per channel; procedures take them interleaved.
        Float32* captured = device.output.filter && device.taps.empty() ? device.captured.data() : interleaved;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            const auto* samples = static_cast<const Float32*>(pw_filter_get_dsp_buffer(side.ports[channel], frames));
            for (uint32_t frame = 0; frame < frames; ++frame)
                captured[size_t(frame) * channels + channel] = samples ? samples[frame] : 0.0f;
        }
        if (!device.taps.empty()) {
            // An aggregate with no output, on its main input's driver: that input, and its others from their rings.
            device.readTaps(frames, position);
            device.cycle(device.captured.data(), device.capturedFrames, nullptr, frames, position, side);
        } else if (device.output.filter) {
            device.capturedFrames = frames;   // The output's cycle runs the procedures with it.
        } else {
            device.cycle(captured, frames, nullptr, frames, position, side);
        }
        return;
    }
    if (!device.taps.empty())
        device.readTaps(frames, position);
    const bool captures = device.input.filter || !device.taps.empty();
    device.cycle(captures ? device.captured.data() : nullptr, captures ? device.capturedFrames : 0, interleaved, frames, position, side);
    // Where one of the sinks drives the cycle, the others, which take their frames within it, play them a cycle late.
    const uint32_t driver = position ? position->clock.id : SPA_ID_INVALID;
    const bool delaying = std::find(side.channelNodes.begin(), side.channelNodes.end(), driver) != side.channelNodes.end();
    if (delaying && !side.delaying) {
        for (auto& line : side.delayLines)
            std::fill(line.begin(), line.end(), 0.0f);
    }
    side.delaying = delaying;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        auto* samples = static_cast<Float32*>(pw_filter_get_dsp_buffer(side.ports[channel], frames));
        if (!samples)
            continue;
        const Float32* stream = interleaved + size_t(frames) * device.channelFirst[channel];
        const uint32_t width = device.channelWidth[channel];
        const uint32_t within = channel - device.channelFirst[channel];
        if (delaying && side.channelNodes[channel] != driver) {
            std::vector<Float32>& line = side.delayLines[channel];
            const size_t capacity = line.size();
            for (uint32_t frame = 0; frame < frames; ++frame) {
                line[(side.delayWritten + frame) % capacity] = stream[size_t(frame) * width + within];
                samples[frame] = line[(side.delayWritten + capacity - frames + frame) % capacity];
            }
            continue;
        }
        for (uint32_t frame = 0; frame < frames; ++frame)
            samples[frame] = stream[size_t(frame) * width + within];
    }
    if (delaying)
        side.delayWritten += frames;
}

static void onProcess(void* data, spa_io_position* position)
{
    auto& hook = *static_cast<PipeWireIO::Side::Hook*>(data);
    // Sequentially consistent with the side's clearing: either its remover sees this cycle under way, or this
    // cycle sees no side.
    hook.inCycle.fetch_add(1);
    if (PipeWireIO::Side* side = hook.side.load()) {
        runFilterCycle(*side, position);
    } else if (position && position->clock.duration) {
        // Kept for the next side: silence, with its links and place in the graph held.
        const uint32_t frames = std::min<uint32_t>(uint32_t(position->clock.duration), PipeWireIO::kMaxFrames);
        for (void* port : hook.ports) {
            if (auto* samples = static_cast<Float32*>(pw_filter_get_dsp_buffer(port, frames)))
                std::fill_n(samples, frames, 0.0f);
        }
    }
    hook.inCycle.fetch_sub(1);
}

static void onStateChanged(void* data, pw_filter_state, pw_filter_state state, const char*)
{
    PipeWireIO::Side* side = static_cast<PipeWireIO::Side::Hook*>(data)->side.load();
    if (!side || state != PW_FILTER_STATE_PAUSED || !side->links.empty() || !side->device->io)
        return;
    side->device->io->linkLocked(*side);
}

static void onKeptNodesTimer(void* data, uint64_t)
{
    static_cast<PipeWireIO*>(data)->endKeptNodesLocked(false);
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
    // Procedures that stopped or removed themselves from within a cycle leave their filters and records here.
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
            closeLocked(*device, true);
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
        closeLocked(*device, false);
    endKeptNodesLocked(true);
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
            || device->node.outputChannels != node.outputChannels || device->node.inputChannels != node.inputChannels
            || device->node.positions != node.positions || device->node.outputNodes != node.outputNodes
            || device->node.outputNodeIDs != node.outputNodeIDs
            || device->node.outputStreams != node.outputStreams || device->node.taps != node.taps || device->node.ownInput != node.ownInput);
    const bool channelsSame = device->node.outputChannels == node.outputChannels && device->node.inputChannels == node.inputChannels
        && device->node.positions == node.positions && device->node.outputNodes == node.outputNodes
        && device->node.outputNodeIDs == node.outputNodeIDs
        && device->node.outputStreams == node.outputStreams;
    if (reopen && channelsSame && device->node.nodeName == node.nodeName && device->node.taps == node.taps
        && device->node.ownInput == node.ownInput) {
        // A new buffer size or rate reaches the running filters as a request; the graph's cycles follow it.
        device->node = std::move(node);
        device->nominalRate.store(device->node.rate, std::memory_order_relaxed);
        device->nominalFrames.store(device->node.frames, std::memory_order_relaxed);
        const std::string latency = std::to_string(device->node.frames) + "/" + std::to_string(device->node.rate);
        for (Side* side : {&device->output, &device->input}) {
            if (!side->filter)
                continue;
            spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str())};
            spa_dict dict = SPA_DICT_INIT_ARRAY(items);
            pw_filter_update_properties(side->filter, nullptr, &dict);
        }
        return;
    }
    if (reopen)
        closeLocked(*device, true);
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
    device.nominalFrames.store(node.frames, std::memory_order_relaxed);
    device.output.channels = node.outputChannels;
    // An aggregate's inputs are its taps: it captures from no node, but its main input where it has no output.
    device.input.channels = node.taps.empty() ? node.inputChannels : node.ownInput;
    device.inputChannels = node.inputChannels;
    device.taps = node.taps;
    device.inputStreams.clear();
    uint32_t widest = 0;
    for (const auto& ring : node.taps) {
        device.inputStreams.push_back(ring ? ring->channels() : node.ownInput);
        widest = std::max(widest, device.inputStreams.back());
    }
    device.tapped.assign(size_t(kMaxFrames) * widest, 0.0f);
    device.unresampled.assign(size_t(2 * kMaxFrames) * widest, 0.0f);
    device.drifts.clear();
    for (const auto& ring : node.taps) {
        auto drift = std::make_unique<Device::Drift>();
        // The input the node captures itself runs on its own driver: nothing to correct.
        if (ring)
            drift->resampler = makeDriftResampler(ring->channels(), 2 * kMaxFrames);
        // A cycle of each side's waiting, as the ring holds between a write and a read.
        drift->control = std::make_unique<PipeWireDriftControl>(2.0 * node.frames, double(node.rate));
        device.drifts.push_back(std::move(drift));
    }
    device.captured.assign(size_t(kMaxFrames) * node.inputChannels, 0.0f);
    device.capturedFrames = 0;
    device.inputCopy.assign(size_t(kMaxFrames) * node.inputChannels, 0.0f);
    device.scratch.assign(size_t(kMaxFrames) * node.outputChannels, 0.0f);
    uint32_t streamed = 0;
    for (uint32_t channels : node.outputStreams)
        streamed += channels;
    device.outputStreams = streamed == node.outputChannels ? node.outputStreams : std::vector<uint32_t> {node.outputChannels};
    device.channelFirst.clear();
    device.channelWidth.clear();
    uint32_t first = 0;
    for (uint32_t channels : device.outputStreams) {
        device.channelFirst.insert(device.channelFirst.end(), channels, first);
        device.channelWidth.insert(device.channelWidth.end(), channels, channels);
        first += channels;
    }
    const std::string latency = std::to_string(node.frames) + "/" + std::to_string(node.rate);
    for (Side* side : {&device.output, &device.input}) {
        if (side->channels == 0)
            continue;
        side->haveExpected = false;
        side->interleaved.assign(size_t(kMaxFrames) * side->channels, 0.0f);
        const bool severalSinks = !side->input && node.outputNodeIDs.size() == side->channels;
        side->channelNodes = severalSinks ? node.outputNodeIDs : std::vector<uint32_t> {};
        side->delayLines.assign(severalSinks ? side->channels : 0, std::vector<Float32>(size_t(2) * kMaxFrames, 0.0f));
        side->delayWritten = 0;
        side->delaying = false;
        side->latency = latency;
        side->portNames.clear();
        side->deviceNodes.clear();
        side->devicePorts.clear();
        std::vector<std::string> positions;
        for (uint32_t channel = 0; channel < side->channels; ++channel) {
            // A device node's ports are named by its direction and channel positions (AUXn where it has none);
            // ours after them, and where an aggregate's sub-devices share a position, after the channel too.
            positions.push_back(channel < node.positions.size() ? node.positions[channel] : "AUX" + std::to_string(channel));
            std::string portName = (side->input ? "input_" : "output_") + positions.back();
            if (std::find(side->portNames.begin(), side->portNames.end(), portName) != side->portNames.end())
                portName += "_" + std::to_string(channel);
            side->portNames.push_back(portName);
            const bool elsewhere = !side->input && channel < node.outputNodes.size() && !node.outputNodes[channel].empty();
            side->deviceNodes.push_back(elsewhere ? node.outputNodes[channel] : node.nodeName);
            side->devicePorts.push_back((side->input ? "capture_" : "playback_") + positions.back());
        }
        if (!side->input && adoptKeptLocked(*side))
            continue;
        // Ports of the graph's own float format, one per channel, linked by us to the device's: the graph
        // converts nothing between them, as it would for a stream of interleaved frames.
        const std::string name = "tonara-io." + node.nodeName + (side->input ? ".input" : ".output");
        pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, side->input ? "Capture" : "Playback",
            PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), PW_KEY_NODE_ALWAYS_PROCESS,
            "true", nullptr);
        side->filter = pw_filter_new(m_core, "Tonara IO", properties);
        if (!side->filter)
            continue;
        side->hook = std::make_unique<Side::Hook>();
        side->hook->side.store(side);
        pw_filter_add_listener(side->filter, &side->hook->listener, &kFilterEvents, side->hook.get());
        side->ports.clear();
        for (uint32_t channel = 0; channel < side->channels; ++channel) {
            side->ports.push_back(pw_filter_add_port(side->filter, side->input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, side->portNames[channel].c_str(),
                    PW_KEY_AUDIO_CHANNEL, positions[channel].c_str(), nullptr),
                nullptr, 0));
        }
        side->hook->ports = side->ports;
        const bool made = std::all_of(side->ports.begin(), side->ports.end(), [](void* port) { return port != nullptr; });
        if (!made || pw_filter_connect(side->filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0)
            destroyFilterLocked(*side);
    }
    device.open = true;
}

void PipeWireIO::linkLocked(Side& side)
{
    const uint32_t ours = pw_filter_get_node_id(side.filter);
    if (!m_core || ours == SPA_ID_INVALID)
        return;
    const std::string node = std::to_string(ours);
    for (uint32_t channel = 0; channel < side.channels && channel < side.portNames.size(); ++channel) {
        const std::string& ourPort = side.portNames[channel];
        const std::string& deviceNode = side.deviceNodes[channel];
        pw_properties* properties = side.input
            ? pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, deviceNode.c_str(), PW_KEY_LINK_OUTPUT_PORT, side.devicePorts[channel].c_str(),
                  PW_KEY_LINK_INPUT_NODE, node.c_str(), PW_KEY_LINK_INPUT_PORT, ourPort.c_str(), PW_KEY_OBJECT_LINGER, "false", nullptr)
            : pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, node.c_str(), PW_KEY_LINK_OUTPUT_PORT, ourPort.c_str(), PW_KEY_LINK_INPUT_NODE,
                  deviceNode.c_str(), PW_KEY_LINK_INPUT_PORT, side.devicePorts[channel].c_str(), PW_KEY_OBJECT_LINGER, "false", nullptr);
        auto* link = static_cast<pw_proxy*>(
            pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &properties->dict, 0));
        pw_properties_free(properties);
        if (link)
            side.links.push_back(link);
    }
}

std::vector<std::optional<double>> PipeWireIO::tapCorrections(AudioObjectID id) const
{
    LoopLock lock(m_loop);
    std::vector<std::optional<double>> corrections;
    if (std::shared_ptr<Device> device = findLocked(id); device && device->open) {
        for (const auto& drift : device->drifts) {
            if (drift->corrected.load(std::memory_order_relaxed))
                corrections.emplace_back(drift->control->correction());
            else
                corrections.emplace_back();
        }
    }
    return corrections;
}

void PipeWireIO::closeLocked(Device& device, bool keepOutput)
{
    if (!device.open)
        return;
    for (Side* side : {&device.output, &device.input}) {
        if (!side->filter)
            continue;
        if (side == &device.output && keepOutput && m_core && !m_shutDown)
            keepLocked(*side);
        else
            destroyFilterLocked(*side);
    }
    device.open = false;
}

void PipeWireIO::destroyFilterLocked(Side& side)
{
    // Destroying a filter takes it off the data loop first: no cycle of it runs after this. Its links go with its ports.
    if (side.hook)
        spa_hook_remove(&side.hook->listener);
    pw_filter_destroy(side.filter);
    side.filter = nullptr;
    side.hook.reset();
    side.ports.clear();
    for (pw_proxy* link : side.links)
        pw_proxy_destroy(link);
    side.links.clear();
}

void PipeWireIO::keepLocked(Side& side)
{
    side.hook->side.store(nullptr);
    while (side.hook->inCycle.load() > 0)
        std::this_thread::yield();
    auto kept = std::make_unique<Side>();
    kept->channels = side.channels;
    kept->filter = std::exchange(side.filter, nullptr);
    kept->hook = std::move(side.hook);
    kept->latency = side.latency;
    kept->ports = std::move(side.ports);
    kept->portNames = std::move(side.portNames);
    kept->deviceNodes = std::move(side.deviceNodes);
    kept->devicePorts = std::move(side.devicePorts);
    kept->links = std::move(side.links);
    kept->keptSince = monotonicNanoseconds();
    side.ports.clear();
    side.links.clear();
    m_kept.push_back(std::move(kept));
    if (!m_keptTimer)
        m_keptTimer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), onKeptNodesTimer, this);
    if (m_keptTimer) {
        timespec value {};
        value.tv_nsec = long(kKeptFor / 4);
        timespec interval = value;
        pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_keptTimer, &value, &interval, false);
    }
}

bool PipeWireIO::adoptKeptLocked(Side& side)
{
    auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const std::unique_ptr<Side>& kept) {
        return kept->channels == side.channels && kept->latency == side.latency && kept->portNames == side.portNames
            && kept->deviceNodes == side.deviceNodes && kept->devicePorts == side.devicePorts;
    });
    if (found == m_kept.end())
        return false;
    Side& kept = **found;
    side.filter = kept.filter;
    side.hook = std::move(kept.hook);
    side.ports = std::move(kept.ports);
    side.links = std::move(kept.links);
    // Everything the data thread reads of the side is in place: from its next cycle on, the node plays it.
    side.hook->side.store(&side);
    m_kept.erase(found);
    // A node kept before the server had made it was told of that with no side to link.
    const pw_filter_state state = pw_filter_get_state(side.filter, nullptr);
    if (side.links.empty() && (state == PW_FILTER_STATE_PAUSED || state == PW_FILTER_STATE_STREAMING))
        linkLocked(side);
    return true;
}

void PipeWireIO::endKeptNodesLocked(bool all)
{
    const uint64_t now = monotonicNanoseconds();
    std::erase_if(m_kept, [&](const std::unique_ptr<Side>& kept) {
        if (!all && now - kept->keptSince < kKeptFor)
            return false;
        destroyFilterLocked(*kept);
        return true;
    });
    if (m_kept.empty() && m_keptTimer) {
        pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_keptTimer);
        m_keptTimer = nullptr;
    }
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
        closeLocked(*device, false);
    endKeptNodesLocked(true);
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
        closeLocked(*device, true);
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
    closeLocked(*device, true);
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
    closeLocked(*device, true);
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
