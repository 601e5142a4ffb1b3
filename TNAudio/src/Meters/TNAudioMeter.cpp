// TNAudioMeter: creation, the change pipeline, scheduling, the daemon meter's replacement and the readouts.
#include "TNAudioMeter.h"

#include "TNAudioMeterDaemon.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "TNAudioRunningConferencing.h"

#include "TNAudio.h"

#include "HDXDeviceManager.h"

#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"

#include <chrono>
#include <cstdio>
#include <sstream>

using namespace std::chrono_literals;
using platform::combine::AnyCancellable;
using platform::combine::Publisher;
using platform::concurrency::Async;
using platform::dispatch::Queue;
using platform::observation::AnyValue;

namespace {

// Debounce and schedule delay add up: after the last change of a burst, the update starts about
// 300 ms later.
constexpr auto kPipelineDebounce = 100ms;
constexpr auto kScheduleDelay = 200ms;

// Gives the real device behind a system role at the time of the call, or null for a value outside
// the three kinds.
std::shared_ptr<HDXDevice> currentSystemDevice(HDXDeviceManager& manager, TNAudioSystemDeviceType kind)
{
    switch (kind) {
    case TNAudioSystemDeviceType::output:
        return currentSystemOutput(manager);
    case TNAudioSystemDeviceType::input:
        return currentSystemInput(manager);
    case TNAudioSystemDeviceType::effects:
        return currentSystemEffects(manager);
    }
    return nullptr;
}

// The tracked system device of `kind` after each change the manager announces.
Publisher<std::shared_ptr<HDXDevice>> currentSystemDevicePublisher(
    const std::shared_ptr<HDXDeviceManager>& manager, TNAudioSystemDeviceType kind)
{
    // Any kind other than output and input takes the effects key, matching the three cases of
    // currentSystemDevice().
    const std::string key = kind == TNAudioSystemDeviceType::output ? "currentSystemOutput"
        : kind == TNAudioSystemDeviceType::input                    ? "currentSystemInput"
                                                                    : "currentSystemEffects";
    // The announcements carry no value of their own: each is read back.
    return platform::combine::keyValuePublisher(manager, key).map(
        [manager, kind](const AnyValue&) { return currentSystemDevice(*manager, kind); });
}

std::string describeDevices(const HDXDeviceSet& devices)
{
    std::string text = "{";
    for (const auto& device : devices) {
        // The text already holds the opening brace, so a size above 1 means that a device came
        // before and a separator is due. An empty set gives "{}".
        if (text.size() > 1)
            text += ", ";
        text += device->description();
    }
    return text + "}";
}

std::string describeProcesses(const std::vector<HDXProcessReference>& processes)
{
    std::string text = "[";
    for (const auto& process : processes) {
        if (text.size() > 1)
            text += ", ";
        text += process.description();
    }
    return text + "]";
}

} // namespace

// The queue is serial, so creations, edits and deletions of all meters reach the daemon in the
// order they were queued.
const std::shared_ptr<Queue>& TNAudioMeter::meterManagerQueue()
{
    // Never destroyed: deletions queued by the last meters may run while the process exits.
    static auto* queue = new std::shared_ptr<Queue>(Queue::createSerial("com.velmora.TNAudio.meterManagerQueue"));
    return *queue;
}

// Subscribing and scheduling need weak_from_this(), which works only once make_shared has
// returned. The first update is delayed like later ones, so a new meter has no daemon meter yet.
std::shared_ptr<TNAudioMeter> TNAudioMeter::create(TNAudioMeterConfig config)
{
    auto meter = std::make_shared<TNAudioMeter>(PassKey(), std::move(config));
    meter->subscribe();
    meter->scheduleUpdate();
    return meter;
}

const std::shared_ptr<TNAudioMeter>& TNAudioMeter::inactive()
{
    // The disabled strategy makes computeResolvedDevices() return an empty set, so updates of this
    // shared meter create nothing at the daemon.
    static auto* shared = new std::shared_ptr<TNAudioMeter>(create(TNAudioMeterConfig(
        std::string(HDXMeterVarietySystem), {}, {}, false, TNMeterActivationStrategy::disabled)));
    return *shared;
}

TNAudioMeter::TNAudioMeter(PassKey, TNAudioMeterConfig config) : m_config(std::move(config))
{
    setRegisteringClass("TNAudioMeter");
    // The key has no setter; setMeter() announces its changes by hand.
    registerKey("active", [this] { return AnyValue(active()); }, nullptr, false);
}

// The daemon deletion is queued with a copy of the UID, so it can run after this object is gone.
// Waiting tasks hold the meter weakly and find it missing.
TNAudioMeter::~TNAudioMeter()
{
    setMeter(nullptr);
    if (m_scheduledUpdate)
        m_scheduledUpdate->cancel();
    if (m_updateTask)
        m_updateTask->cancel();
    platform::combine::cancelAll(m_fixedCancellable);
    for (auto& [device, subscriptions] : m_deviceSubscriptions)
        platform::combine::cancelAll(subscriptions);
}

// Each trigger ends in scheduleUpdate() through here. The first value is dropped because create()
// schedules the first update itself, and repeats of the same value are ignored. The sink holds the
// meter weakly, since the meter owns the subscription and a strong hold would keep both alive.
template<typename T>
AnyCancellable TNAudioMeter::throughChangePipeline(const Publisher<T>& publisher)
{
    std::weak_ptr<TNAudioMeter> weak = weak_from_this();
    return publisher.dropFirst()
        .removeDuplicates()
        .receiveOn(Queue::main())
        .debounce(kPipelineDebounce, Queue::main())
        .sink([weak](const T&) {
            if (auto meter = weak.lock())
                meter->scheduleUpdate();
        });
}

// `into` decides how long the subscription lasts: m_fixedCancellable keeps it for the meter's
// life, while a device's own set is cancelled when refreshDeviceSubscriptions() drops the device.
void TNAudioMeter::subscribeToKey(const std::shared_ptr<platform::observation::Observable>& object, const std::string& key,
    std::unordered_set<AnyCancellable>& into)
{
    throughChangePipeline(platform::combine::keyValuePublisher(object, key)).store(into);
}

// Sets up the triggers that stay for the meter's life. Those that depend on the current candidates
// are added and removed by refreshDeviceSubscriptions() on each update.
void TNAudioMeter::subscribe()
{
    for (const auto& device : m_config.devices) {
        if (auto real = resolved(device))
            subscribeToKey(real, "activeProcesses", m_fixedCancellable);
    }
    publish(m_disabled, m_config.activationStrategy == TNMeterActivationStrategy::disabled);

    auto manager = HDXDeviceManager::sharedDeviceManager();
    subscribeToKey(manager, "connectedDevices", m_fixedCancellable);
    const std::pair<std::shared_ptr<HDXDevice>, TNAudioSystemDeviceType> followed[] = {
        {virtualEffectsDevice(), TNAudioSystemDeviceType::effects},
        {virtualDefaultOutput(), TNAudioSystemDeviceType::output},
        {virtualDefaultInput(), TNAudioSystemDeviceType::input},
    };
    for (const auto& [placeholder, kind] : followed) {
        // A placeholder stays the same object while the device behind it changes, so meters
        // configured with one follow the system device as well. Other meters are not woken by such
        // a switch.
        if (placeholder && m_config.devices.contains(placeholder))
            throughChangePipeline(currentSystemDevicePublisher(manager, kind)).store(m_fixedCancellable);
    }
    const auto& engine = TNAudio::shared();
    subscribeToKey(engine, "metersEnabled", m_fixedCancellable);
    subscribeToKey(engine, "virtualDeviceExclusions", m_fixedCancellable);
    throughChangePipeline(TNAudioRunningConferencingProcessIDs()).store(m_fixedCancellable);
    subscribeToKey(engine, "isActiveSession", m_fixedCancellable);
}

// Each call restarts the wait, so only the last of a burst leads to an update: calls at 0 and 150
// ms give one update at about 350 ms.
void TNAudioMeter::scheduleUpdate()
{
    if (m_scheduledUpdate)
        m_scheduledUpdate->cancel();
    m_scheduledUpdate = platform::concurrency::runTask(delayedUpdate, weak_from_this());
}

// Takes a weak pointer so that a pending delay does not keep the meter alive. A cancelled wait
// ends without an update, because a newer call has already scheduled its own.
Async<void> TNAudioMeter::delayedUpdate(std::weak_ptr<TNAudioMeter> weak)
{
    bool cancelled = false;
    try {
        co_await platform::concurrency::sleep(kScheduleDelay);
    } catch (const platform::concurrency::CancellationError&) {
        cancelled = true;
    }
    if (cancelled)
        co_return;
    auto meter = weak.lock();
    if (!meter)
        co_return;
    // Cancelling does not stop an update already running: update() never looks.
    if (meter->m_updateTask)
        meter->m_updateTask->cancel();
    meter->m_updateTask = platform::concurrency::runTask(runUpdate, std::move(weak));
}

Async<void> TNAudioMeter::runUpdate(std::weak_ptr<TNAudioMeter> weak)
{
    // Held for the update's length, as a call on a weakly held meter would be.
    if (auto meter = weak.lock())
        co_await meter->update();
}

// Only publishes the flag; the readouts and computeResolvedDevices() consult the disabled state
// when they are next called.
void TNAudioMeter::setDisabled(bool disabled)
{
    publish(m_disabled, disabled);
}

// Swaps the stored meter and queues the daemon's deletion of the one it replaces. Pass a newly
// created meter or null, since whatever was stored is deleted.
void TNAudioMeter::setMeter(std::shared_ptr<HDXMeter> meter)
{
    std::shared_ptr<HDXMeter> previous = m_meter.get();
    const bool changes = previous != meter;
    // Announced before the store and again after it, so observers of "active" can read the old and
    // the new state around the change.
    if (changes)
        willChangeValueForKey("active");
    if (previous) {
        // The UID is copied into the block, which therefore needs neither this object nor the old
        // meter; the destructor relies on that.
        meterManagerQueue()->async([uid = previous->uid()] { TNAudioMeterDaemon::shared()->deleteMeter(uid); });
    }
    publish(m_meter, std::move(meter));
    if (changes)
        didChangeValueForKey("active");
}

// Shared by the three readouts, which pass the HDXMeter getter to use. Disabled, without a meter
// or without channels, the result is 0.
float TNAudioMeter::largest(std::vector<float> (HDXMeter::*values)() const) const
{
    if (disabled())
        return 0;
    auto meter = m_meter.get();
    if (!meter)
        return 0;
    const std::vector<float> channels = ((*meter).*values)();
    if (channels.empty())
        return 0;
    // Starts from the first channel, not from 0, so negative values come out right: {-20, -6}
    // gives -6.
    float maximum = channels.front();
    for (size_t channel = 1; channel < channels.size(); ++channel) {
        if (channels[channel] > maximum)
            maximum = channels[channel];
    }
    return maximum;
}

// Despite the name, this and the two readouts below cover all channels the meter reports, not just
// two.
float TNAudioMeter::clipStereoMax() const
{
    return largest(&HDXMeter::clip);
}

float TNAudioMeter::peakStereoMax() const
{
    return largest(&HDXMeter::peakMetered);
}

float TNAudioMeter::rmsStereoMax() const
{
    return largest(&HDXMeter::rmsMetered);
}

// The disabled flag overrides the strategy. Always active and enforced active meters are drawn as
// enabled even while no device is metered; a passive one only while it has a resolved device.
bool TNAudioMeter::drawDisabled() const
{
    if (disabled())
        return true;
    switch (m_config.activationStrategy) {
    case TNMeterActivationStrategy::alwaysActive:
    case TNMeterActivationStrategy::enforcedActive:
        return false;
    case TNMeterActivationStrategy::passive:
        return m_resolvedDevices.get().empty();
    case TNMeterActivationStrategy::disabled:
        break;
    }
    for (const auto& device : m_resolvedDevices.get()) {
        if (device->isInput() && !isActive(device))
            return true;
    }
    return false;
}

std::string TNAudioMeter::description() const
{
    char base[64];
    // snprintf cuts the text to the buffer's size, so the pointer's printed form cannot overrun
    // it.
    std::snprintf(base, sizeof base, "<TNAudioMeter: %p>", static_cast<const void*>(this));
    // The "!" before the process list marks an exclusive meter, whose list names the processes
    // left out.
    return std::string(base) + " devices=" + describeDevices(m_config.devices) + " processes="
        + (m_config.isExclusive ? "!" : "") + describeProcesses(m_config.processes) + ")";
}
