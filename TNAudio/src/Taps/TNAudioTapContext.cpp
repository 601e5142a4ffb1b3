// TNAudioTapContext: the gate, the capture boost, direct and buffered processing, the timed steps and the capture-boost observation.
#include "TNAudioTapContext.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "HDXBuffer.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXTap.h"
#include "HDXTimeBase.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioDefaultOutputWatcher.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioSystemOutput.h"
#include "TNAudioVolumeSmoother.h"
#include "platform/Dispatch/Queue.h"
#include "rbuffer.h"

using platform::observation::Observable;

// Passes each IO buffer of a tap to the owner's process closure, either in place on the context
// queue or by way of two ring buffers that a queued drain works through. A context starts direct
// unless its device, latency setting or sample rate calls for buffering, and one slow pass also
// moves it over; nothing here moves it back. Start and stop open and close the gate that silences
// the input, and flush both rings. The boost gain is shared by all contexts and follows the
// default output, hence the atomic.
std::atomic<float> TNAudioTapContext::s_captureBoostGain{1.0f};

namespace {

// Two channels give a ring of 131072 bytes, which is 16384 frames of four-byte samples.
constexpr int32_t kRingBytesPerChannel = 65536;

std::string milliseconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1000.0);
    return text;
}

int32_t byteCount(const HDXBuffer& buffer)
{
    return int32_t(buffer.sampleCount() * sizeof(float));
}

} // namespace

// The usability test needs a finished object, so it runs after construction; callers must expect
// null. Shared ownership is also required later, as processIO calls shared_from_this.
std::shared_ptr<TNAudioTapContext> TNAudioTapContext::create(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
    std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<HDXDispatchQueue> contextQueue)
{
    auto context = std::make_shared<TNAudioTapContext>(tap, std::move(config), std::move(queue), std::move(contextQueue));
    return context->isUsable() ? context : nullptr;
}

TNAudioTapContext::TNAudioTapContext(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
    std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<HDXDispatchQueue> contextQueue)
    : HDXTapIOContext(tap, std::move(config), std::move(queue), nullptr)
    , m_contextQueue(std::move(contextQueue))
{
    m_captureBoostSmoother = std::make_unique<TNAudioVolumeSmoother>(44100.0f, captureBoostGain(), 0.01f, false);
    startCaptureBoostObservation();

    const HDXTapConfig tapConfig = tap ? tap->config() : HDXTapConfig();
    // Without a tap the channel count comes from the IO's own configuration. The parameter config
    // was moved into the base, so this->config() has to be used from here on.
    const uint32_t channels = tap ? tapConfig.channelCount() : this->config().channelCount();
    // Takes the larger frame count and rate of tap and IO. This buffer is also the block size of
    // the drain.
    m_mixBuffer = HDXBuffer::create(channels, std::max(tapConfig.frameCount(), contextFrameCount()),
        std::max(tapConfig.sampleRate(), contextSampleRate()), true);
    m_samplesToProcess = rbuffer_create(int32_t(channels) * kRingBytesPerChannel, 0);
    m_processedSamples = rbuffer_create(int32_t(channels) * kRingBytesPerChannel, 0);
    // A quarter of the time one buffer lasts: 512 frames at 48000 Hz last 10.667 ms, so 2.667 ms
    // are allowed.
    m_allowedNonBufferedProcessingTime = double(m_mixBuffer->frameCount()) / m_mixBuffer->sampleRate() * 0.25;

    const auto& device = this->config().device();
    // Read at the moment of use, as the user's setting may have changed since the engine started.
    const auto latency = TNAudioLatencyModeFromRawValue(TNAudioDefaultsString(TNAudioLatencyModeKey).value_or(""));
    const bool wantsBuffered = (device && device->isBluetooth()) || latency == TNAudioLatencyMode::high
        || m_mixBuffer->sampleRate() >= 176400;
    // Zero seconds marks a choice made up front, not a slow pass, and keeps the switch out of the
    // log.
    if (wantsBuffered)
        switchToBufferedMode(0);
    m_needsCaptureBoost = device && device->deviceUID() == std::string(HDXStereoMixdownDeviceUID);
}

TNAudioTapContext::~TNAudioTapContext()
{
    rbuffer_destroy(m_samplesToProcess);
    rbuffer_destroy(m_processedSamples);
}

// The drain reads the ring straight into the mix buffer with no channel conversion, so buffering
// works only if both layouts have the same number of channels.
bool TNAudioTapContext::canBuffer() const
{
    return config().channelCount() == m_mixBuffer->channelCount();
}

void TNAudioTapContext::switchToBufferedMode(double seconds)
{
    if (!canBuffer()) {
        TNAudioDebugLog([&] {
            return description() + " stays in direct mode: the IO has " + std::to_string(config().channelCount())
                + " channels and the tap " + std::to_string(m_mixBuffer->channelCount());
        });
        return;
    }
    m_bufferedMode = true;
    if (seconds > 0) {
        TNAudioDebugLog([&] {
            return description() + " switching to buffered mode. Processing time=" + milliseconds(seconds)
                + "ms allowed=" + milliseconds(m_allowedNonBufferedProcessingTime) + "ms";
        });
    }
}

// The measured time covers the whole synchronous dispatch, including any wait for the queue. Being
// synchronous, it also lets the steps capture this directly.
void TNAudioTapContext::timed(const char* what, const Block& step)
{
    HDXTimeBase::execute([&] { m_contextQueue->dispatchSyncImmed(step); },
        [&](double seconds) {
            TNAudioDebugLog([&] { return description() + what + TNAudioDescription(seconds) + " seconds"; });
        });
}

void TNAudioTapContext::willStartIO()
{
    timed(" willStartIO took: ", [this] {
        // The owner prepares before the gate opens, so its process closure gets no live audio
        // until this returns.
        m_onWillStart();
        m_started = true;
        // Drops whatever an earlier run left behind, so old audio is not heard at the start of the
        // new one.
        rbuffer_flush(m_samplesToProcess);
        rbuffer_flush(m_processedSamples);
    });
}

void TNAudioTapContext::didStopIO()
{
    timed(" didStopIO took: ", [this] {
        // The gate closes before the owner is told, so a drain still waiting on the queue finds
        // started() false and does nothing.
        m_started = false;
        m_onDidStop();
        rbuffer_flush(m_samplesToProcess);
        rbuffer_flush(m_processedSamples);
    });
}

void TNAudioTapContext::didInvalidate()
{
    timed(" didInvalidate took: ", [this] {
        m_onDidInvalidate();
        // Releases whatever the owner's closures hold.
        m_onWillStart = [] { };
        // Closures that do nothing, because the callers invoke them without a check. A late IO
        // cycle or a second invalidation then passes through without reaching the owner.
        m_onDidStop = [] { };
        m_onDidInvalidate = [] { };
        m_onProcess = [](HDXBuffer&) { };
    });
}

void TNAudioTapContext::invalidateContext()
{
    m_contextQueue->dispatchSyncImmed([this] {
        // An owner that was started gets its stop call before the invalidation. The order matters,
        // since didInvalidate replaces the stop closure.
        if (m_started) {
            m_onDidStop();
            m_started = false;
        }
    });
    didInvalidate();
}

void TNAudioTapContext::reportInvalidateDuration(double seconds)
{
    TNAudioDebugLog([&] { return description() + " invalidate took: " + TNAudioDescription(seconds) + " seconds"; });
}

void TNAudioTapContext::checkProcessingTime(double seconds)
{
    // With 2.667 ms allowed, a single pass of 3 ms is enough to switch, and the next IO cycle is
    // then buffered.
    if (seconds > m_allowedNonBufferedProcessingTime && !bufferedMode())
        switchToBufferedMode(seconds);
}

void TNAudioTapContext::processIO(int64_t, HDXBuffer& buffer)
{
    buffer.applyGain(started() ? 1.0f : 0.0f);
    if (m_needsCaptureBoost) {
        const float gain = captureBoostGain();
        m_captureBoostSmoother->apply(buffer, gain, gain != 0.0f ? 2.0f : 0.0f);
    }
    if (bufferedMode()) {
        const int32_t bytes = byteCount(buffer);
        // The input must be copied out before the mute, which wipes the buffer. That silence is
        // what plays if the processed ring cannot fill a whole cycle, so unprocessed audio never
        // gets through in this mode.
        rbuffer_write(m_samplesToProcess, buffer.samples(), bytes);
        buffer.mute();
        // At most one drain waits on the queue at a time; it picks up everything written before it
        // runs.
        if (!m_drainQueued.exchange(true)) {
            // The weak reference keeps a queued drain from prolonging the context's life.
            m_contextQueue->dispatchAsync([weak = std::weak_ptr(std::static_pointer_cast<TNAudioTapContext>(shared_from_this()))] {
                if (auto self = weak.lock()) {
                    // Cleared before draining, so input that arrives during the drain can queue
                    // another. Cleared afterwards, that input might sit until a later cycle.
                    self->m_drainQueued = false;
                    self->drainBufferedSamples();
                }
            });
        }
        if (rbuffer_used_space(m_processedSamples) >= bytes)
            rbuffer_read(m_processedSamples, buffer.samples(), bytes);
        return;
    }
    // Synchronous, because the closure changes the caller's buffer in place and the result must be
    // there on return.
    m_contextQueue->dispatchSyncImmed([&] {
        HDXTimeBase::execute([&] { m_onProcess(buffer); }, [&](double seconds) { checkProcessingTime(seconds); });
    });
}

void TNAudioTapContext::drainBufferedSamples()
{
    const int32_t bytes = byteCount(*m_mixBuffer);
    // Works in whole mix buffers and leaves any remainder in the ring. With 512-frame IO and a
    // 1024-frame mix buffer, two cycles are needed before one block is processed.
    while (started() && rbuffer_used_space(m_samplesToProcess) >= bytes) {
        rbuffer_read(m_samplesToProcess, m_mixBuffer->samples(), bytes);
        m_onProcess(*m_mixBuffer);
        rbuffer_write(m_processedSamples, m_mixBuffer->samples(), bytes);
    }
}

// Half the channel count, but at least 1: 2 channels give 1.0 and 6 give 3.0. An aggregate uses
// its widest output, capped by its own count, so 8 channels over outputs of 2 and 4 give 2.0. With
// no outputs listed, it uses its own count.
float TNAudioTapContext::captureBoostGainFor(uint32_t channelCount, bool isAggregate,
    const std::vector<uint32_t>& outputSubdeviceChannels)
{
    uint32_t channels = channelCount;
    if (isAggregate && !outputSubdeviceChannels.empty())
        channels = std::min(*std::max_element(outputSubdeviceChannels.begin(), outputSubdeviceChannels.end()), channelCount);
    return std::max(float(channels) * 0.5f, 1.0f);
}

void TNAudioTapContext::updateCaptureBoostGain()
{
    auto manager = HDXDeviceManager::existingDeviceManager();
    auto device = manager ? manager->defaultOutputDevice() : nullptr;
    // With no default output the gain stays as it was, including a 0 set by a change of output.
    if (!device)
        return;
    std::vector<uint32_t> outputs;
    if (device->isAggregate())
        for (const auto& subdevice : subdevices(*device))
            if (!subdevice->isInput())
                outputs.push_back(subdevice->channelCount());
    setCaptureBoostGain(captureBoostGainFor(device->channelCount(), device->isAggregate(), outputs));
}

void TNAudioTapContext::startCaptureBoostObservation()
{
    static std::once_flag once;
    // Every context's constructor comes through here; only the first installs the observers.
    std::call_once(once, [] {
        // Kept for the life of the process.
        static std::shared_ptr<void> systemOutput;
        static std::shared_ptr<Observable::Observation> defaultOutput;
        static std::shared_ptr<Observable::Observation> channelCount;
        // The gain is held at 0 from a change of output until updateCaptureBoostGain has worked it
        // out for the new device.
        TNAudioDefaultOutputWatcher::install([] { setCaptureBoostGain(0); });
        auto manager = HDXDeviceManager::sharedDeviceManager();
        systemOutput = TNAudioObserveCurrentSystemOutput(*manager, [](const std::shared_ptr<HDXDevice>&) { setCaptureBoostGain(0); });
        defaultOutput = manager->observe("defaultOutputDevice", Observable::Initial | Observable::New, [](const Observable::Change&) {
            // The device is read again after the delay, so in a quick run of changes each callback
            // uses whichever output is current by then.
            platform::dispatch::Queue::main()->after(std::chrono::milliseconds(100), [] {
                auto current = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
                // Assigning replaces the observation of the previous device. The initial
                // notification recomputes the gain at once, even if the channel count never
                // changes.
                channelCount = current ? current->observe("channelCount", Observable::Initial | Observable::New,
                                             [](const Observable::Change&) { updateCaptureBoostGain(); })
                                       : nullptr;
            });
        });
    });
}
