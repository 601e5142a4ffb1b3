// TNAudioTap: creation, the observations that ask for passes, configuration and model changes, stop, invalidation and the end.
#include "TNAudioTap.h"

#include <chrono>
#include <cstdio>

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXTimeBase.h"
#include "TNAudio.h"
#include "TNAudioDebugLog.h"
#include "TNAudioDummyTapRunner.h"
#include "TNAudioImmediateDispatch.h"
#include "TNAudioProcessManager.h"
#include "TNAudioRunningConferencing.h"
#include "TNAudioTapContext.h"
#include "TNAudioTapQueuePool.h"
#include "TNTap.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Foundation/UUID.h"

using namespace std::chrono_literals;
using platform::combine::AnyCancellable;
using platform::combine::keyValuePublisher;
using platform::observation::AnyValue;

namespace {

constexpr auto kDebounce = 16ms;

std::string joinedDescriptions(const std::vector<HDXProcessReference>& processes)
{
    std::string text = "[";
    for (const auto& process : processes)
        text += (text.size() > 1 ? ", " : "") + process.description();
    return text + "]";
}

} // namespace

const char* TNAudioTapUpdatePassName(TNAudioTapUpdatePass pass)
{
    switch (pass) {
    case TNAudioTapUpdatePass::Initial:
        return "initial";
    case TNAudioTapUpdatePass::Primary:
        return "primary";
    case TNAudioTapUpdatePass::Final:
        return "final";
    }
    return "initial";
}

std::shared_ptr<TNAudioTap> TNAudioTap::create(TNAudioTapConfig config, TNAudioTapModel model)
{
    auto tap = std::make_shared<TNAudioTap>(PassKey{}, std::move(config), std::move(model));
    {
        const auto config = tap->tapConfig();
        tap->log(" init: " + std::string(config.isExclusive ? "!" : "") + joinedDescriptions(config.processes));
    }
    tap->startObserving();
    tap->scheduleUpdate(TNAudioTapUpdatePass::Initial);
    return tap;
}

TNAudioTap::TNAudioTap(PassKey, TNAudioTapConfig config, TNAudioTapModel model)
    : m_contextQueue(takeTapQueue())
    , m_tapQueue(takeTapQueue())
    , m_updateQueue(platform::dispatch::Queue::createSerial(platform::foundation::UUID::random().uuidString() + "-updateQueue",
          platform::dispatch::QoS::UserInitiated))
    , m_tapConfig(std::move(config))
    , m_model(std::move(model))
    , m_lastDefaultOutput(currentSystemOutput(*HDXDeviceManager::sharedDeviceManager()))
{
    m_audioVolume->volume.store(m_model.volume());
    m_audioVolume->smoothingSpeed.store(m_model.volumeSmoothingSpeed());
}

TNAudioTap::~TNAudioTap()
{
    m_contextQueue->dispatchSyncImmed([this] { tearDownDummyRunner(); });
    HDXDispatchQueuePush(m_contextQueue);
    HDXDispatchQueuePush(m_tapQueue);
}

std::string TNAudioTap::description() const
{
    char base[64];
    std::snprintf(base, sizeof base, "<TNAudioTap: %p>", static_cast<const void*>(this));
    return std::string(base) + " " + tapConfig().variety;
}

bool TNAudioTap::isActive() const
{
    const auto tracker = tapConfig().tapActivity;
    return tracker && tracker->isActive();
}

TNAudioTapConfig TNAudioTap::tapConfig() const
{
    std::lock_guard lock(m_lock);
    return m_tapConfig;
}

TNAudioTapModel TNAudioTap::model() const
{
    std::lock_guard lock(m_lock);
    return m_model;
}

void TNAudioTap::log(const std::string& text) const
{
    TNAudioDebugLog([&] { return description() + text; });
}

void TNAudioTap::startObserving()
{
    std::weak_ptr<TNAudioTap> weak = weak_from_this();
    const auto passRequest = [weak](std::optional<TNAudioTapUpdatePass> pass) {
        return [weak, pass](const auto&) {
            if (auto tap = weak.lock())
                tap->scheduleUpdate(pass);
        };
    };
    const auto changes = [this](platform::combine::Publisher<AnyValue> publisher) {
        return publisher.dropFirst().debounce(kDebounce, m_updateQueue);
    };
    const auto config = tapConfig();
    const auto devices = HDXDeviceManager::sharedDeviceManager();
    const auto engine = TNAudio::shared();
    std::vector<AnyCancellable> tokens;
    for (const auto& device : TNAudioTapDevicesInOrder(config.targetDevice))
        tokens.push_back(changes(keyValuePublisher(device, "resolved")).sink(passRequest(TNAudioTapUpdatePass::Primary)));
    tokens.push_back(changes(keyValuePublisher(devices, "currentSystemOutput")).sink(passRequest(TNAudioTapUpdatePass::Primary)));
    tokens.push_back(changes(keyValuePublisher(devices, "connectedDevices")).sink(passRequest(std::nullopt)));
    tokens.push_back(TNAudioProcessManager::shared()
                         ->hasActiveScreenCapturePublisher()
                         .receiveOn(platform::dispatch::Queue::main())
                         .dropFirst()
                         .debounce(kDebounce, m_updateQueue)
                         .sink(passRequest(std::nullopt)));
    for (const char* key : {"allowDoubleCapture", "isActiveSession", "tapsEnabled"})
        tokens.push_back(changes(keyValuePublisher(engine, key)).sink(passRequest(std::nullopt)));
    tokens.push_back(changes(keyValuePublisher(engine, "frames")).sink(passRequest(TNAudioTapUpdatePass::Primary)));
    for (const char* key : {"virtualDeviceExclusions", "enforceOnDemandTaps"})
        tokens.push_back(changes(keyValuePublisher(engine, key)).sink(passRequest(std::nullopt)));
    tokens.push_back(
        TNAudioRunningConferencingProcessIDs().dropFirst().debounce(kDebounce, m_updateQueue).sink(passRequest(std::nullopt)));
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    tokens.push_back(platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceWillSleepNotification)
                         .receiveOn(m_updateQueue)
                         .sink([weak](const auto&) {
                             if (auto tap = weak.lock())
                                 tap->m_asleep = true;
                         }));
    tokens.push_back(platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceDidWakeNotification)
                         .receiveOn(m_updateQueue)
                         .sink([weak](const auto&) {
                             if (auto tap = weak.lock()) {
                                 tap->m_asleep = false;
                                 tap->scheduleUpdate(std::nullopt);
                             }
                         }));
    std::lock_guard lock(m_lock);
    m_fixedCancellable = std::move(tokens);
}

void TNAudioTap::setModel(const TNAudioTapModel& model)
{
    bool unchanged;
    {
        std::lock_guard lock(m_lock);
        unchanged = m_model == model;
        m_model = model;
        m_audioVolume->volume.store(model.volume());
        m_audioVolume->smoothingSpeed.store(model.volumeSmoothingSpeed());
    }
    if (unchanged || m_invalidated.load())
        return;
    m_contextQueue->dispatchSyncImmed([this] { applyModelToProcessors(); });
}

bool TNAudioTap::update(const TNAudioTapConfig& config)
{
    if (m_invalidated.load())
        return false;
    {
        std::lock_guard lock(m_lock);
        if (config == m_tapConfig)
            return true;
        if (!m_tapConfig.canUpdate(config))
            return false;
        m_tapConfig = config;
    }
    scheduleUpdate(std::nullopt);
    return true;
}

void TNAudioTap::stop()
{
    m_contextQueue->dispatchSyncImmed([this] {
        // Each context leaves the list through its own invalidation.
        for (const auto& context : contexts()) {
            HDXTimeBase::execute([&] { context->invalidateContext(); },
                [&](double seconds) { context->reportInvalidateDuration(seconds); });
        }
    });
    m_contextQueue->dispatchSyncImmed([this] { tearDownDummyRunner(); });
    syncImmed(m_updateQueue, [this] {
        const auto taps = m_deviceTaps;
        for (const auto& [device, tap] : taps)
            stopTap(device, kStopDelay);
    });
}

void TNAudioTap::invalidate()
{
    m_tapQueue->dispatchSyncImmed([this] { m_invalidated.store(true); });
    std::vector<AnyCancellable> fixed;
    {
        std::lock_guard lock(m_lock);
        fixed = std::move(m_fixedCancellable);
        m_fixedCancellable.clear();
    }
    platform::combine::cancelAll(fixed);
    syncImmed(m_updateQueue, [this] {
        // The delayed pass is written on this queue, so it is cancelled here.
        if (m_activeUpdateTask)
            m_activeUpdateTask->cancel();
        m_activeUpdateTask.reset();
        for (auto& [device, tokens] : m_deviceCancellable)
            platform::combine::cancelAll(tokens);
        m_deviceCancellable.clear();
    });
    stop();
}

void TNAudioTap::updateCompatibilityModeState()
{
    const bool active = !compatibilityModeFlags().isEmpty();
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), active] {
        auto tap = weak.lock();
        if (!tap || tap->m_isTahoeCompatibilityModeActive.get() == active)
            return;
        if (active)
            tap->m_hasEverEnabledTahoeCompatibilityMode.store(true);
        tap->m_isTahoeCompatibilityModeActive.set(active);
    });
}

void TNAudioTap::applyKeepAlive()
{
    if (!m_dummyRunner)
        return;
    const bool keepAlive = model().keepAlive();
    if (keepAlive && !m_dummyRunner->started())
        m_dummyRunner->start();
    else if (!keepAlive && m_dummyRunner->started())
        m_dummyRunner->stop();
}
