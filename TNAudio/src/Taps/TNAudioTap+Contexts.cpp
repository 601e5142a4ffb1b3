// TNAudioTap: the IO contexts it makes for its taps, what each does at start, per buffer, at stop and when invalidated, the two process-wide tables, and the dummy runner.
#include "TNAudioTap.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "HDXBuffer.h"
#include "HDXDevice+TNAudioActivity.h"
#include "HDXDeviceReference+TNAudioTap.h"
#include "HDXProcess.h"
#include "HDXProcessReferenceWith.h"
#include "HDXTapIOContextConfig+TNAudioNaming.h"
#include "TNAudioCancellableBag.h"
#include "TNAudioDebugLog.h"
#include "TNAudioDummyTapRunner.h"
#include "TNAudioMixBuffer.h"
#include "TNAudioPlayer.h"
#include "TNAudioTapContext.h"
#include "TNAudioVolumeSmoother.h"
#include "TNMixQueue.h"

#include "platform/Combine/ObservationPublishers.h"

namespace {

constexpr const char* kRouteServiceBundleID = "com.velmora.RLYRouteService";
constexpr size_t kRecentDevicesKept = 2;

HDXProcessReferenceHash keyOf(const HDXProcessReference& reference)
{
    const auto hierarchal = reference.hierarchal();
    return {reference.bundleID(), reference.name(), hierarchal && hierarchal->boolValue().value_or(false)};
}

struct RecentDevices {
    std::mutex lock;
    std::unordered_map<HDXProcessReferenceHash, std::vector<std::shared_ptr<HDXDevice>>, HDXProcessReferenceHash::Hasher> table;
};

RecentDevices& recentDeviceTable()
{
    static RecentDevices table;
    return table;
}

struct ContextCounts {
    std::mutex lock;
    std::map<std::string, int> table;
    int total = 0;
};

ContextCounts& contextCountTable()
{
    static ContextCounts table;
    return table;
}

void countContext(const std::string& key, int change)
{
    std::string line;
    {
        auto& counts = contextCountTable();
        std::lock_guard lock(counts.lock);
        counts.total += change;
        if ((counts.table[key] += change) <= 0)
            counts.table.erase(key);
        line = TNAudioTap::activeContextsLogLine(counts.total, counts.table);
    }
    TNAudioDebugLog([&] { return line; });
}

float startGain(float volume)
{
    const float g = std::min(volume, 1.0f);
    return g * g > 0.001f ? g * g : 0.0f;
}

} // namespace

// What the four callbacks of one context share; made with the context.
struct TNAudioTap::ContextState {
    explicit ContextState(TNAudioTapConfig config) : tapConfig(std::move(config)) { }

    std::string managerDescription;
    std::shared_ptr<Volume> volume;
    std::shared_ptr<TNAudioTapActivityTracker> tapActivity;
    TNAudioTapConfig tapConfig;
    std::shared_ptr<HDXDevice> device;
    std::string variety;
    std::string firstProcessName;
    std::vector<std::shared_ptr<HDXProcess>> processes;
    bool isRouteService = false;
    bool isOtherProcess = true;
    uint32_t frames = 0;
    double rate = 0;
    uint32_t channels = 0;
    TNAudioTapProcessor::Setup setup;

    std::shared_ptr<TNAudioTapProcessor> processor;
    bool strictSilence = false;
    std::unique_ptr<TNAudioVolumeSmoother> smoother;
    std::shared_ptr<TNAudioMixBuffer> mixBuffer;
    std::shared_ptr<TNAudioCancellableBag> bag = TNAudioCancellableBag::init();
    std::atomic<bool> running{true};
    int64_t sampleTime = 0;
    std::shared_ptr<TNAudioPlayer> player;

    std::string countKey() const { return firstProcessName + " (" + variety + ")"; }
    bool recordsDevices() const
    {
        return tapConfig.targetDevice.empty() && tapConfig.variety == HDXTapVarietyApplication && !isDefaultTN(device);
    }
    void process(HDXBuffer& buffer);
};

void TNAudioTap::ContextState::process(HDXBuffer& buffer)
{
    if (!processor || isRouteService) {
        buffer.applyGain(0);
        return;
    }
    if (!running.load(std::memory_order_relaxed))
        buffer.applyGain(0);
    if (buffer.frameCount() != frames) {
        TNAudioDebugLog([&] {
            return managerDescription + " Mismatched frame count! - got:" + std::to_string(buffer.frameCount())
                + ", expected:" + std::to_string(frames);
        });
        buffer.applyGain(0);
        return;
    }
    if (buffer.sampleRate() != rate) {
        TNAudioDebugLog([&] {
            return managerDescription + " Mismatched rate! - got:" + TNAudioDescription(buffer.sampleRate())
                + ", expected:" + TNAudioDescription(rate);
        });
        buffer.applyGain(0);
        return;
    }
    const bool silent = buffer.isSilence();
    if (isOtherProcess) {
        if (mixBuffer)
            mixBuffer->write(buffer);
        if (processor->started())
            processor->processor()->process(buffer);
    }
    strictSilence = buffer.isSilenceStrict(false);
    smoother->apply(buffer, std::min(volume->volume.load(std::memory_order_relaxed), 1.0f),
        volume->smoothingSpeed.load(std::memory_order_relaxed));
    if (!(strictSilence && silent) && tapActivity)
        tapActivity->setActive();
    if (player) {
        if (!silent && !player->isStarted()) {
            sampleTime = TNAudioPlayer::kWriteOffset;
            player->start();
        }
        player->queue()->mixIn(buffer, sampleTime);
        sampleTime += buffer.frameCount();
    }
}

std::shared_ptr<HDXTapIOContext> TNAudioTap::tapCreateIOContext(const std::shared_ptr<HDXTap>& tap,
    const HDXTapIOContextConfig& config)
{
    if (m_invalidated.load()) {
        log(" createIOContext invalid");
        return nullptr;
    }
    // Every callback names and follows the stream's first process: a stream without one has nothing to follow.
    if (config.processes().empty()) {
        log(" createIOContext without a process variety:" + config.variety() + " device:"
            + (config.device() ? config.device()->description() : std::string("none")));
        return nullptr;
    }
    const auto state = std::make_shared<ContextState>(tapConfig());
    state->managerDescription = description();
    state->volume = m_audioVolume;
    state->tapActivity = state->tapConfig.tapActivity;
    state->device = config.device();
    state->variety = config.variety();
    state->processes = config.processes();
    state->firstProcessName = firstProcessName(config).value_or("");
    const auto& first = config.processes().front();
    state->isRouteService = first->bundleID() == kRouteServiceBundleID;
    state->isOtherProcess = first->processID() != int32_t(getpid());
    log(" createIOContext process:" + state->firstProcessName + " variety:" + config.variety()
        + " device:" + (state->device ? state->device->description() : std::string("none")));

    const HDXTapConfig running = tap ? tap->config() : HDXTapConfig();
    state->frames = running.frameCount() != 0 ? running.frameCount() : config.frameCount();
    state->rate = running.sampleRate() != 0 ? running.sampleRate() : config.sampleRate();
    state->channels = config.channelCount();
    state->setup = {m_contextQueue, state->frames, state->rate, state->channels, true, false};
    const auto model = this->model();
    m_processorPool.prepare(state->setup, model);

    // The context serves its ports on a real-time queue of its own: this call runs on the tap's queue, which the
    // context's set-up waits on, so sharing it would wait on itself.
    auto context = TNAudioTapContext::create(tap, config, nullptr, m_contextQueue);
    if (!context)
        return nullptr;
    state->smoother = std::make_unique<TNAudioVolumeSmoother>(44100.0f, startGain(model.volume()), 0.01f, true);
    state->mixBuffer = TNAudioMixBuffer::create(state->frames, state->channels, state->rate);
    platform::combine::keyValuePublisher<bool>(first, "isRunning")
        .sink([weak = std::weak_ptr<ContextState>(state)](bool running) {
            if (auto state = weak.lock())
                state->running.store(running);
        })
        .store(state->bag->cancellable);
    if (state->tapConfig.needsLocalPlayback && !running.players().empty()) {
        const auto device = resolved(running.players().front().deviceReference());
        log(" TNAudioPlayer:" + state->firstProcessName + " -> " + device->description());
        state->player = std::make_shared<TNAudioPlayer>(device, state->channels, state->frames, state->rate);
    }

    std::weak_ptr<TNAudioTap> weak = weak_from_this();
    context->setOnProcess([state](HDXBuffer& buffer) { state->process(buffer); });
    context->setOnWillStart([weak, state] {
        if (auto tap = weak.lock())
            tap->onWillStart(state);
    });
    context->setOnDidStop([weak, state] {
        if (auto tap = weak.lock())
            tap->onDidStop(state);
    });
    {
        std::lock_guard lock(m_contextsLock);
        m_contexts.emplace_back(context, state);
    }
    context->setOnDidInvalidate([weak, state, raw = context.get()] {
        if (auto tap = weak.lock()) {
            std::lock_guard lock(tap->m_contextsLock);
            std::erase_if(tap->m_contexts, [raw](const auto& entry) { return entry.first.get() == raw; });
        }
        state->player.reset();
        state->bag->cancelAll();
    });
    return context;
}

std::vector<std::shared_ptr<TNAudioTapContext>> TNAudioTap::contexts() const
{
    std::lock_guard lock(m_contextsLock);
    std::vector<std::shared_ptr<TNAudioTapContext>> contexts;
    for (const auto& [context, state] : m_contexts)
        contexts.push_back(context);
    return contexts;
}

std::shared_ptr<TNAudioPlayer> TNAudioTap::localPlayer(const TNAudioTapContext& context) const
{
    std::lock_guard lock(m_contextsLock);
    for (const auto& [made, state] : m_contexts) {
        if (made.get() == &context)
            return state->player;
    }
    return nullptr;
}

int64_t TNAudioTap::localPlayerSampleTime(const TNAudioTapContext& context) const
{
    std::lock_guard lock(m_contextsLock);
    for (const auto& [made, state] : m_contexts) {
        if (made.get() == &context)
            return state->sampleTime;
    }
    return -1;
}

void TNAudioTap::onWillStart(const std::shared_ptr<ContextState>& state)
{
    const auto model = this->model();
    state->processor = m_processorPool.dequeue(state->setup, model);
    if (m_dummyRunner && state->mixBuffer)
        m_dummyRunner->addMixBuffer(state->mixBuffer);
    state->smoother = std::make_unique<TNAudioVolumeSmoother>(44100.0f, startGain(model.volume()), model.volumeSmoothingSpeed(), true);
    if (state->recordsDevices()) {
        auto& recent = recentDeviceTable();
        std::lock_guard lock(recent.lock);
        for (const auto& reference : state->tapConfig.processes) {
            auto devices = recent.table[keyOf(reference)];
            devices.push_back(state->device);
            devices.resize(std::min(devices.size(), kRecentDevicesKept));
            recent.table[keyOf(reference)] = std::move(devices);
        }
    }
    log(" starting:" + state->firstProcessName + " variety:" + state->variety + " device:"
        + (state->device ? state->device->deviceUID().value_or("") : std::string()) + " rate:" + TNAudioDescription(state->rate)
        + " frames:" + std::to_string(state->frames));
    state->processor->configure(state->frames, state->channels, state->rate);
    state->processor->apply(model, state->frames, state->channels, state->rate);
    state->processor->start();
    Processors processors = *m_activeProcessors;
    processors.push_back(state->processor);
    replaceActiveProcessors(std::move(processors));
    ++m_activeContexts;
    m_contextQueue->dispatchAsync([weak = weak_from_this()] {
        if (auto tap = weak.lock())
            tap->applyKeepAlive();
    });
    countContext(state->countKey(), +1);
}

void TNAudioTap::onDidStop(const std::shared_ptr<ContextState>& state)
{
    if (!state->processor)
        return;
    if (m_dummyRunner && state->mixBuffer)
        m_dummyRunner->removeMixBuffer(state->mixBuffer);
    log(" stopping " + state->firstProcessName + " variety:" + state->variety + " device:"
        + (state->device ? state->device->deviceUID().value_or("") : std::string()) + " rate:" + TNAudioDescription(state->rate)
        + " " + std::to_string(state->frames));
    if (state->processor->started())
        state->processor->stop();
    m_processorPool.recycle(state->processor, state->setup);
    Processors processors = *m_activeProcessors;
    std::erase(processors, state->processor);
    replaceActiveProcessors(std::move(processors));
    --m_activeContexts;
    m_contextQueue->dispatchAsync([weak = weak_from_this()] {
        if (auto tap = weak.lock())
            tap->applyKeepAlive();
    });
    countContext(state->countKey(), -1);
    if (state->recordsDevices() && state->device) {
        const auto active = state->device->activeProcesses();
        if (!active.count(state->processes.front()))
            scheduleUpdate(std::nullopt);
    }
    state->processor.reset();
}

void TNAudioTap::replaceActiveProcessors(Processors processors)
{
    auto replaced = std::exchange(m_activeProcessors, std::make_shared<const Processors>(std::move(processors)));
    releaseOnMainQueue(std::move(replaced));
}

void TNAudioTap::updateDummyRunner(uint32_t frameCount, uint32_t channelCount, double sampleRate)
{
    const auto model = this->model();
    if (!m_dummyRunner || m_dummyRunner->frames() != frameCount || m_dummyRunner->rate() != sampleRate
        || m_dummyRunner->channels() != channelCount) {
        tearDownDummyRunner();
        const TNAudioTapProcessor::Setup setup{m_contextQueue, frameCount, sampleRate, channelCount, false, true};
        auto processor = TNAudioTapProcessor::create(setup);
        processor->configure(frameCount, channelCount, sampleRate);
        processor->apply(model, frameCount, channelCount, sampleRate);
        auto runner = TNAudioDummyTapRunner::create(m_contextQueue, frameCount, channelCount, sampleRate, processor);
        Processors processors = *m_activeProcessors;
        processors.push_back(processor);
        replaceActiveProcessors(std::move(processors));
        m_dummyProcessor = processor;
        m_dummyRunner = std::move(runner);
    }
    if (auto processor = m_dummyProcessor.lock())
        processor->apply(model, frameCount, channelCount, sampleRate);
}

void TNAudioTap::tearDownDummyRunner()
{
    if (m_dummyRunner && !m_dummyRunner->invalidated())
        m_dummyRunner->invalidate();
    if (auto processor = m_dummyProcessor.lock()) {
        Processors processors = *m_activeProcessors;
        std::erase(processors, processor);
        replaceActiveProcessors(std::move(processors));
        processor->invalidate();
    }
    m_dummyProcessor.reset();
    m_dummyRunner.reset();
}

std::vector<std::shared_ptr<HDXDevice>> TNAudioTap::recentDevices(const HDXProcessReference& process)
{
    auto& recent = recentDeviceTable();
    std::lock_guard lock(recent.lock);
    const auto found = recent.table.find(keyOf(process));
    return found == recent.table.end() ? std::vector<std::shared_ptr<HDXDevice>>() : found->second;
}

std::pair<int, std::map<std::string, int>> TNAudioTap::activeContextCounts()
{
    auto& counts = contextCountTable();
    std::lock_guard lock(counts.lock);
    return {counts.total, counts.table};
}
