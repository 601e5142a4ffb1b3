// TNAudioPlayer: plays a stream of buffers on one output device, running the device only while there is sound.
#include "TNAudioPlayer.h"

#include "HDXDevice+TNAudioVirtualVolume.h"
#include "TNAudioDebugLog.h"
#include "TNAudioSessionRunner.h"
#include "TNMixQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"


namespace {

// The system's default device plays at unity; any other at its software volume.
double gainFor(const HDXDevice& device)
{
    return device.isDefault() ? 1.0 : virtualVolume(device);
}

} // namespace

class TNAudioPlayer::State : public std::enable_shared_from_this<State> {
public:
    State(std::shared_ptr<TNAudioPlayerRunner> runner, std::shared_ptr<TNMixQueue> queue, std::string description)
        : runner(std::move(runner))
        , queue(std::move(queue))
        , description(std::move(description))
    {
    }

    // Both blocks look at the flag again on the runner's queue, so the later
    // of a quick start and stop decides what the runner does.
    void start()
    {
        if (started.load(std::memory_order_acquire))
            return;
        secondsSilent.store(0, std::memory_order_relaxed);
        queue->reset();
        started.store(true, std::memory_order_release);
        TNAudioDebugLog([&] { return "starting for non-silence [" + description + "]"; });
        runner->queue()->dispatchAsync([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->playerAlive.load(std::memory_order_acquire) && self->started.load(std::memory_order_acquire))
                self->runner->start();
        });
    }

    void stop()
    {
        if (!started.exchange(false, std::memory_order_acq_rel))
            return;
        runner->queue()->dispatchAsync([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->playerAlive.load(std::memory_order_acquire) && !self->started.load(std::memory_order_acquire))
                self->runner->stop();
        });
    }

    // The device's IO thread, once per cycle, with the node's cleared buffer.
    void performIO(HDXBuffer& buffer) noexcept
    {
        if (!playerAlive.load(std::memory_order_acquire))
            return;
        queue->read(buffer);
        if (buffer.isSilenceStrict(false)) {
            const double silent = secondsSilent.load(std::memory_order_relaxed) + double(buffer.frameCount()) / buffer.sampleRate();
            secondsSilent.store(silent, std::memory_order_relaxed);
            if (silent > kSilenceLimitSeconds) {
                stop();
                TNAudioDebugLog([&] { return "stopping for silence [" + description + "]"; });
            }
        } else {
            secondsSilent.store(0, std::memory_order_relaxed);
        }
        buffer.applyGain(float(gain.load(std::memory_order_relaxed)));
    }

    const std::shared_ptr<TNAudioPlayerRunner> runner;
    const std::shared_ptr<TNMixQueue> queue;
    const std::string description;
    std::atomic<bool> started{false};
    std::atomic<double> secondsSilent{0};
    std::atomic<double> gain{1.0};
    // Cleared when the player goes: from then on the IO block plays silence.
    std::atomic<bool> playerAlive{true};
};

TNAudioPlayer::TNAudioPlayer(std::shared_ptr<HDXDevice> device, uint32_t channels, uint32_t frames, double rate,
    std::shared_ptr<TNAudioPlayerRunner> runner)
    : m_device(std::move(device))
    , m_state(std::make_shared<State>(runner ? std::move(runner) : std::shared_ptr<TNAudioPlayerRunner>(TNAudioSessionRunner::create()), TNMixQueue::create(channels, rate, uint32_t(rate)),
          "TNAudioPlayer -> " + (m_device ? m_device->name() : std::string())))
{
    m_state->runner->setFrameCount(frames);
    m_state->runner->setSampleRate(rate);
    if (m_device) {
        // Either observation may deliver first; each works the gain out afresh.
        auto follow = [weak = std::weak_ptr<State>(m_state), device = std::weak_ptr<HDXDevice>(m_device)] {
            auto state = weak.lock();
            auto observed = device.lock();
            if (state && observed)
                state->gain.store(gainFor(*observed), std::memory_order_relaxed);
        };
        m_cancellable = observeVirtualVolume(m_device, [follow](double) { follow(); });
        m_cancellable.push_back(m_device->observe("isDefault",
            platform::observation::Observable::Initial | platform::observation::Observable::New,
            [follow](const platform::observation::Observable::Change&) { follow(); }));
    }
    m_deviceNode = m_state->runner->addDevice(m_device, channels, std::nullopt,
        [weak = std::weak_ptr<State>(m_state)](uint64_t, HDXBuffer& buffer) {
            if (auto state = weak.lock())
                state->performIO(buffer);
        });
}

TNAudioPlayer::~TNAudioPlayer()
{
    TNAudioDebugLog([&] { return description() + " deinit"; });
    m_state->playerAlive.store(false, std::memory_order_release);
    m_cancellable.clear();
    // The runner must not remove a device from its own queue, and the IO
    // block may still hold the state: both go on the main queue, the state last.
    platform::dispatch::Queue::main()->async([runner = m_state->runner, node = m_deviceNode, state = m_state]() mutable {
        runner->removeDevice(node);
        node.reset();
        state.reset();
    });
}

void TNAudioPlayer::process(const HDXAudioBuffer& buffer)
{
    if (!buffer.isSilentStrict(false) && !m_state->started.load(std::memory_order_acquire)) {
        m_writeSampleTime = kWriteOffset;
        start();
    }
    m_state->queue->copyIn(buffer, m_writeSampleTime);
    m_writeSampleTime += buffer.frameCount();
}

void TNAudioPlayer::start()
{
    m_state->start();
}

void TNAudioPlayer::stop()
{
    m_state->stop();
}

std::string TNAudioPlayer::description() const
{
    return m_state->description;
}

bool TNAudioPlayer::isStarted() const
{
    return m_state->started.load(std::memory_order_acquire);
}

double TNAudioPlayer::secondsSilent() const
{
    return m_state->secondsSilent.load(std::memory_order_relaxed);
}

double TNAudioPlayer::gain() const
{
    return m_state->gain.load(std::memory_order_relaxed);
}

const std::shared_ptr<TNMixQueue>& TNAudioPlayer::queue() const
{
    return m_state->queue;
}
