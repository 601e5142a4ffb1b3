// TNAudio: the engine-wide settings: the sample rate and frame counts, switches, the driver-removal watch, exclusions.
#include "TNAudio.h"

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcessReferenceWith.h"
#include "TNAudioDaemon.h"
#include "TNAudioDebugLog.h"
#include "TNAudioDiagnosticsLink.h"
#include "TNAudioEngineLink.h"
#include "TNAudioProcessListLink.h"
#include "TNAudioSmartRouting.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioSystemOutput.h"

#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXVirtualDeviceConfig.h"
#include "MWAppController.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;
using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

// Keeps the engine-wide settings as observable values and ties them to the devices, the daemon and
// the login session. Setters bracket each store with willChange and didChange calls, so observers
// can read the old value before and the new one after. The constructor only takes initial states
// and registers keys; start() then subscribes to the outside sources, whose tokens are kept in
// m_cancellable. Callbacks hold the engine weakly and do nothing to it once it is gone. Work on
// the exclusions hops to a background queue and back, with a generation number sorting out late
// answers.
constexpr double kMinimumRate = 44100.0;
constexpr double kDefaultEnforcementSeconds = 10.0;

} // namespace

const std::shared_ptr<TNAudio>& TNAudio::shared()
{
    // start() runs inside this initialisation, so nothing it calls directly may ask for shared()
    // again: re-entering the initialisation of a local static is undefined.
    static auto* instance = new std::shared_ptr<TNAudio>(create());   // Never destroyed: lives for the process.
    return *instance;
}

// Two steps, because weak_from_this() yields an empty pointer until a shared_ptr owns the object;
// subscribing from the constructor would leave the callbacks unable to reach the engine.
std::shared_ptr<TNAudio> TNAudio::create()
{
    auto engine = std::make_shared<TNAudio>(PassKey());
    engine->start();
    return engine;
}

// The connection state taken here is the baseline for the first status notification, which
// daemonStatusDidChange compares with it.
TNAudio::TNAudio(PassKey)
    : m_hadAudiodConnection(TNAudioDaemon::shared()->isConnected())
    , m_isActiveSession(vlIsActiveSession())
    , m_onDemandBluetoothAudio(TNAudioDefaultsBool(TNAudioBluetoothAutoSwitchCompatibilityModeKey))
{
    registerKeys();
}

// The pending item holds the caller's completion, so it is cancelled together with the engine.
TNAudio::~TNAudio()
{
    if (m_onDemandEnforcementDebounce)
        m_onDemandEnforcementDebounce->cancel();
}

// The getters go through the public accessors, so "frames" is computed from the current rate and
// latency mode at every read and is never stored.
void TNAudio::registerKeys()
{
    setRegisteringClass("TNAudio");
    registerKey("sampleRate", [this] { return AnyValue(sampleRate()); }, nullptr, false);
    registerKey("frames", [this] { return AnyValue(frames()); }, nullptr, false);
    registerKey("tapsEnabled", [this] { return AnyValue(tapsEnabled()); }, nullptr, false);
    registerKey("metersEnabled", [this] { return AnyValue(metersEnabled()); }, nullptr, false);
    registerKey("multiChannel", [this] { return AnyValue(multiChannel()); }, nullptr, false);
    registerKey("directOutputGroupFanout", [this] { return AnyValue(directOutputGroupFanout()); }, nullptr, false);
    registerKey("allowDoubleCapture", [this] { return AnyValue(allowDoubleCapture()); }, nullptr, false);
    registerKey("isActiveSession", [this] { return AnyValue(isActiveSession()); }, nullptr, false);
    registerKey("virtualDeviceExclusions", [this] { return AnyValue(virtualDeviceExclusions()); }, nullptr, false);
    registerKey("enforceOnDemandTaps", [this] { return AnyValue(enforceOnDemandTaps()); }, nullptr, false);
    registerKey("smartRouting", [this] { return AnyValue(smartRouting()); }, nullptr, false);
    registerKey("onDemandBluetoothAudio", [this] { return AnyValue(onDemandBluetoothAudio()); }, nullptr, false);
}

// Registers the keys of the device classes before the first observation is made, and reports an
// inactive session only after the followers are in place.
void TNAudio::start()
{
    TNAudioRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    if (auto& startProcessList = TNAudioProcessListLink::shared().start)
        startProcessList();
    // Stored directly: the platform hears of smart routing only when it changes.
    m_smartRouting = false;
    auto manager = HDXDeviceManager::sharedDeviceManager();
    manager->preventAudioFromBlockingIdleSleep();

    installEngineLink();
    m_cancellable.push_back(std::make_shared<platform::combine::AnyCancellable>(startSystemDeviceTracking(*manager)));
    followDeviceActivity(*manager);
    followSystemOutput();

    std::weak_ptr<TNAudio> weak = weak_from_this();
    // The Initial option calls the block once for the devices already there, and this flag
    // swallows that call. It is shared because copies of the block must see the same flag.
    auto first = std::make_shared<bool>(true);
    m_cancellable.push_back(manager->observe("connectedDevices", Observable::Initial | Observable::New,
        [weak, first](const Observable::Change&) {
            if (std::exchange(*first, false))
                return;
            // The change may arrive on another thread, while the update counts its generation
            // without a lock and belongs to the main thread.
            Queue::main()->async([weak] {
                if (auto self = weak.lock())
                    self->updateVirtualDeviceExclusions();
            });
        }));
    m_cancellable.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNAudioDaemon::statusDidChangeNotification(), nullptr, Queue::main(), [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock()) {
                // The removal check comes first; the exclusions are then asked for again, as a
                // daemon that has just connected can now answer.
                self->daemonStatusDidChange();
                self->updateVirtualDeviceExclusions();
            }
        }));
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    for (const char* name : {platform::appkit::WorkspaceSessionDidBecomeActiveNotification,
             platform::appkit::WorkspaceSessionDidResignActiveNotification}) {
        m_cancellable.push_back(workspace.addObserver(name, nullptr, nullptr, [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->sessionDidChange();
        }));
    }
    if (!isActiveSession())
        TNAudioDebugLog([] { return std::string("TNAudio: is not active session"); });
    if (auto& startDiagnostics = TNAudioDiagnosticsLink::shared().startDiagnosticLogReaders)
        startDiagnostics();
}

// Once the engine is gone, the session question is answered by asking vlIsActiveSession()
// directly, and a request for on-demand taps is ignored.
void TNAudio::installEngineLink()
{
    std::weak_ptr<TNAudio> weak = weak_from_this();
    TNAudioEngineLink::install({
        [weak] {
            auto self = weak.lock();
            return self ? self->isActiveSession() : vlIsActiveSession();
        },
        [weak](std::optional<double> timeout, std::function<void()> complete) {
            if (auto self = weak.lock())
                self->temporarilyEnforceOnDemandTaps(timeout, std::move(complete));
        },
    });
}

void TNAudio::followDeviceActivity(HDXDeviceManager& manager)
{
    // Used on the device-change queue only; each block there keeps it.
    auto observers = std::make_shared<TNAudioActivityObservers>();
    m_cancellable.push_back(manager.observe("connectedDevices", Observable::Initial | Observable::New,
        [observers](const Observable::Change& change) {
            const auto* devices = change.newValue.get<HDXDeviceSet>();
            if (!devices)
                return;
            // The set is copied into the block, since the change is only borrowed for the length
            // of the callback.
            deviceChangeQueue()->async([observers, devices = *devices] { updateActivityObservers(devices, *observers); });
        }));
}

// Nests two observations: the outer one reports which device is the system output, the inner one
// that device's rate. Because the inner one asks for the initial value too, a new output's rate is
// adopted at once and not only when it next changes.
void TNAudio::followSystemOutput()
{
    std::weak_ptr<TNAudio> weak = weak_from_this();
    m_cancellable.push_back(TNAudioObserveCurrentSystemOutput(*HDXDeviceManager::sharedDeviceManager(),
        [weak](const std::shared_ptr<HDXDevice>& device) {
            auto self = weak.lock();
            if (!self)
                return;
            // One output's rate at a time: the previous observation ends first.
            self->m_outputRateObservation.reset();
            // Without an output the last adopted rate stays in force.
            if (!device)
                return;
            // The block holds the device weakly, because the device's own observation would
            // otherwise keep it alive.
            self->m_outputRateObservation = device->observe("sampleRate", Observable::Initial | Observable::New,
                [weak, device = std::weak_ptr<HDXDevice>(device)](const Observable::Change& change) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // A change that carries no double falls back to reading the rate from the
                    // device itself.
                    const double* rate = change.newValue.get<double>();
                    if (rate)
                        self->adoptRate(*rate);
                    else if (auto observed = device.lock())
                        self->adoptRate(observed->sampleRate());
                });
        }));
}

// Limits the rate to the supported range and announces only what really changes. With a mode count
// of 512, going from 44100 to 48000 announces "sampleRate" alone, as both give 512 frames; going
// from 48000 to 96000 announces "frames" as well, 512 becoming 1024.
void TNAudio::adoptRate(double rate)
{
    const auto& supported = HDXVirtualDeviceConfig::supportedSampleRates();
    // Takes the last entry as the highest, so the list has to be in ascending order.
    const double upper = supported.empty() ? HDXVirtualDeviceConfig::defaultSampleRate() : supported.back();
    // NaN needs its own case: comparisons with it are false, so max and min would pass it through
    // unchanged.
    const double adopted = std::isnan(rate) ? kMinimumRate : std::min(std::max(rate, kMinimumRate), upper);
    const double old = sampleRate();
    const bool framesChange = framesForRate(adopted) != framesForRate(old);
    const bool rateChanges = adopted != old;
    // Both announcements must precede the store, because "frames" is derived from the stored rate
    // and would already read as the new count afterwards.
    if (framesChange)
        willChangeValueForKey("frames");
    if (rateChanges)
        willChangeValueForKey("sampleRate");
    m_sampleRate.store(adopted, std::memory_order_release);
    if (framesChange)
        didChangeValueForKey("frames");
    if (rateChanges)
        didChangeValueForKey("sampleRate");
}

void TNAudio::setSampleRate(double rate)
{
    willChangeValueForKey("sampleRate");
    m_sampleRate.store(rate, std::memory_order_release);
    didChangeValueForKey("sampleRate");
}

// The limits are inclusive. With a mode count of 512, 48000 gives 512, 88200 and 96000 give 1024,
// and 192000 gives 2048 or the maximum, whichever is smaller.
uint32_t TNAudio::framesForRate(double rate) const
{
    const uint32_t base = frameCountForMode(latencyMode());
    if (rate <= 48000)
        return base;
    if (rate <= 96000)
        return 2 * base;
    return std::min(4 * base, TNAudioLatencyModeMaxFrames());
}

// Doesn't compare with the old value, so setting a switch to what it already is gets announced
// too.
void TNAudio::setAnnounced(std::atomic<bool>& field, bool value, const char* key)
{
    willChangeValueForKey(key);
    field.store(value);
    didChangeValueForKey(key);
}

void TNAudio::setTapsEnabled(bool enabled)
{
    setAnnounced(m_tapsEnabled, enabled, "tapsEnabled");
}

void TNAudio::setMetersEnabled(bool enabled)
{
    setAnnounced(m_metersEnabled, enabled, "metersEnabled");
}

void TNAudio::setMultiChannel(bool multiChannel)
{
    setAnnounced(m_multiChannel, multiChannel, "multiChannel");
}

void TNAudio::setDirectOutputGroupFanout(bool fanout)
{
    setAnnounced(m_directOutputGroupFanout, fanout, "directOutputGroupFanout");
}

void TNAudio::setOnDemandBluetoothAudio(bool onDemand)
{
    setAnnounced(m_onDemandBluetoothAudio, onDemand, "onDemandBluetoothAudio");
}

void TNAudio::setSmartRouting(bool smartRouting)
{
    setAnnounced(m_smartRouting, smartRouting, "smartRouting");
    setSmartRoutingEligible(smartRouting);
}

void TNAudio::setEnforceOnDemandTaps(bool enforce)
{
    setAnnounced(m_enforceOnDemandTaps, enforce, "enforceOnDemandTaps");
}

TNAudioLatencyMode TNAudio::latencyMode() const
{
    return TNAudioLatencyModeFromRawValue(TNAudioDefaultsString(TNAudioLatencyModeKey).value_or(""));
}

void TNAudio::setLatencyMode(TNAudioLatencyMode mode)
{
    // What changes for observers is the frame count; the mode itself lives in the defaults.
    willChangeValueForKey("frames");
    TNAudioDefaultsSet(TNAudioLatencyModeKey, platform::foundation::Value(std::string(rawValue(mode))));
    didChangeValueForKey("frames");
}

bool TNAudio::allowDoubleCapture() const
{
    return TNAudioDefaultsBool(TNAudioAllowDoubleCaptureKey);
}

void TNAudio::setAllowDoubleCapture(bool allow)
{
    willChangeValueForKey("allowDoubleCapture");
    TNAudioDefaultsSet(TNAudioAllowDoubleCaptureKey, platform::foundation::Value(allow));
    didChangeValueForKey("allowDoubleCapture");
}

// Without an installed capture query the answer is false. The user's permission is read only while
// a capture runs.
bool TNAudio::doubleCapturePrevented() const
{
    const auto& hasActiveScreenCapture = TNAudioProcessListLink::shared().hasActiveScreenCapture;
    return hasActiveScreenCapture && hasActiveScreenCapture() && !allowDoubleCapture();
}

// Returns a copy made under the lock, so the caller can go through it while another thread
// replaces the list.
std::vector<HDXProcessReference> TNAudio::virtualDeviceExclusions() const
{
    std::lock_guard lock(m_exclusionsMutex);
    return m_virtualDeviceExclusions;
}

void TNAudio::setVirtualDeviceExclusions(std::vector<HDXProcessReference> exclusions)
{
    willChangeValueForKey("virtualDeviceExclusions");
    {
        std::lock_guard lock(m_exclusionsMutex);
        m_virtualDeviceExclusions = std::move(exclusions);
    }
    // Announced after the lock is released: an observer that reads virtualDeviceExclusions() from
    // its callback would otherwise lock the same non-recursive mutex twice and hang.
    didChangeValueForKey("virtualDeviceExclusions");
}

// Both session notifications end here, so the state is asked for afresh instead of being told from
// the notification's name.
void TNAudio::sessionDidChange()
{
    willChangeValueForKey("isActiveSession");
    m_isActiveSession = vlIsActiveSession();
    didChangeValueForKey("isActiveSession");
    TNAudioDebugLog([this] {
        return "TNAudio: Session did change active state " + platform::appkit::Workspace::shared().description() + " active="
            + (isActiveSession() ? "true" : "false");
    });
}

void TNAudio::daemonStatusDidChange()
{
    const bool now = TNAudioDaemon::shared()->isConnected();
    // Remembers the new state while handing out the old one, so the watch sees the transition and
    // the next notification is compared with this one.
    const bool was = std::exchange(m_hadAudiodConnection, now);
    if (m_removalWatch.connectionChanged(was, now))
        presentORBRemovedAlert();
}

void TNAudio::beginExpectedORBRestart()
{
    m_removalWatch.beginExpectedRestart();
}

void TNAudio::endExpectedORBRestart()
{
    // The watch is given the connection as it is now, since the daemon may or may not be back when
    // the restart is declared over; its answer decides about the alert.
    if (m_removalWatch.endExpectedRestart(TNAudioDaemon::shared()->isConnected()))
        presentORBRemovedAlert();
}

void TNAudio::handleORBUninstall()
{
    if (m_removalWatch.uninstalled())
        presentORBRemovedAlert();
}

// Works in three stages: collects the connected outputs on the main thread, asks the daemon on a
// background queue, and applies the result back on the main queue.
void TNAudio::updateVirtualDeviceExclusions()
{
    // If update 2 starts while update 1 is still waiting for the daemon, the counter stands at 2
    // and the result carrying 1 is dropped, in whatever order they return.
    const uint64_t generation = ++m_virtualDeviceExclusionsGeneration;
    std::vector<std::string> outputUIDs;
    for (const auto& device : HDXDeviceManager::sharedDeviceManager()->connectedDevices()) {
        if (!device->isInput())
            if (auto uid = device->deviceUID())
                outputUIDs.push_back(*uid);
    }
    std::weak_ptr<TNAudio> weak = weak_from_this();
    Queue::global(platform::dispatch::QoS::UserInitiated)->async([weak, generation, outputUIDs = std::move(outputUIDs)]() mutable {
        auto daemon = TNAudioDaemon::shared();
        // Stays empty when the daemon is disconnected, which differs from an empty list: a
        // connected daemon without matching devices clears the exclusions.
        std::optional<std::vector<std::string>> found;
        if (daemon->isConnected()) {
            const auto virtualUIDs = daemon->virtualDeviceUIDs();
            // Keeps only identifiers known to both sides, so a virtual device that isn't a
            // connected output gets no exclusion.
            std::erase_if(outputUIDs, [&](const std::string& uid) {
                return std::find(virtualUIDs.begin(), virtualUIDs.end(), uid) == virtualUIDs.end();
            });
            // Sorted so that the comparison below, which goes position by position, doesn't depend
            // on the order in which the devices were listed.
            std::sort(outputUIDs.begin(), outputUIDs.end());
            found = std::move(outputUIDs);
        }
        Queue::main()->async([weak, generation, found = std::move(found)] {
            auto self = weak.lock();
            // A newer update runs; a disconnected daemon leaves the exclusions as they are.
            if (!self || self->m_virtualDeviceExclusionsGeneration != generation || !found)
                return;
            const auto current = self->virtualDeviceExclusions();
            // The device identifier is compared with the reference's bundle ID. With both ends
            // given, lists of different length count as different.
            const bool same = std::equal(found->begin(), found->end(), current.begin(), current.end(),
                [](const std::string& uid, const HDXProcessReference& reference) { return reference.bundleID() == uid; });
            // An unchanged list is not stored again, which spares observers a needless
            // announcement.
            if (same)
                return;
            std::vector<HDXProcessReference> exclusions;
            for (const std::string& uid : *found)
                exclusions.push_back(HDXProcessReferenceWith(uid, std::nullopt, false));
            self->setVirtualDeviceExclusions(std::move(exclusions));
        });
    });
}

// Turns enforcement on and queues one work item that turns it off. Each call cancels the item
// before it and queues its own, so the latest call alone sets the end, even an earlier one: 10
// seconds asked for at 0 and 2 seconds asked for at 1 end at 3.
void TNAudio::temporarilyEnforceOnDemandTaps(std::optional<double> timeout, std::function<void()> complete)
{
    if (!enforceOnDemandTaps())
        TNAudioDebugLog([] { return std::string("Beginning on-demand tap enforcement"); });
    setEnforceOnDemandTaps(true);
    if (m_onDemandEnforcementDebounce)
        m_onDemandEnforcementDebounce->cancel();
    std::weak_ptr<TNAudio> weak = weak_from_this();
    m_onDemandEnforcementDebounce = platform::dispatch::WorkItem::create([weak, complete = std::move(complete)] {
        TNAudioDebugLog([] { return std::string("Ending on-demand tap enforcement"); });
        // Switched off before the completion runs, so the completion already finds enforcement
        // ended.
        if (auto self = weak.lock())
            self->setEnforceOnDemandTaps(false);
        if (complete)
            complete();
    });
    const double seconds = timeout.value_or(kDefaultEnforcementSeconds);
    Queue::main()->after(durationFromSeconds(seconds),
        m_onDemandEnforcementDebounce);
}
