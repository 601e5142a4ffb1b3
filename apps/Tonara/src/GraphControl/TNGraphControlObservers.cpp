// TNGraphControlObservers: the observers graph control installs at start, the per-device streams, the daemon's return and the system output switch.
#include "TNGraphControlObservers.h"

#include <array>
#include <chrono>

#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "KSAudiodClient.h"
#include "ModelsList.h"
#include "NSRunningApplication+HDX.h"
#include "QXModelObserver.h"
#include "TNAudio.h"
#include "TNAudioProcess.h"
#include "TNAudioProcessManager.h"
#include "TNAudioSourceOwners.h"
#include "TNGraphAssembly.h"
#include "TNGraphControlDebug.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

using platform::combine::AnyCancellable;
using platform::combine::Publisher;
using platform::combine::keyValuePublisher;
using platform::dispatch::MonotonicClock;
using platform::observation::AnyValue;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::observation::Observable;
using namespace std::chrono_literals;

namespace {

// A change of any of these asks for a coalesced update; a mute change for an immediate one.
constexpr std::array kDeviceKeys{"virtualVolume", "volume", "duckVolume", "balance", "isIgnored",
    "preferredChannelsForCurrentLayout", "channelCount", "activeProcesses", "isActiveNonExempt", "isActive", "resolved",
    "isDefaultTN", "hoggingProcess", "streamFormat", "isHidden", "preferredSourceDevice", "latency",
    "deviceConfigChanged", "isConnected", "reference"};
// Changes of these engine properties ask for a coalesced update.
constexpr std::array kEngineKeys{"isActiveSession", "enforceOnDemandTaps", "tapsEnabled", "frames", "sampleRate"};

// The values after the one delivered on subscription, each as `immediately`.
Publisher<bool> laterChanges(const std::shared_ptr<Observable>& object, const char* key, bool immediately)
{
    // Key-value publishers deliver the current value on subscription. Dropping it keeps a mere
    // subscription from asking for an update.
    return keyValuePublisher(object, key).dropFirst().map([immediately](const AnyValue&) { return immediately; });
}

// Has the shape of a sink for Publisher<bool>, so the streams made by laterChanges() can end in it
// directly.
void requestUpdate(bool immediately)
{
    TNGraphController::updateWithImmediately(immediately);
}

} // namespace

// Turns each commit of the models list into an update request. It registers itself by reference,
// so it must stay at one address and remove itself before it goes.
class TNGraphControlObservers::CommitObserver : public QXModelObserver {
public:
    explicit CommitObserver(std::shared_ptr<ModelsList> models)
        : m_models(std::move(models))
    {
        if (m_models)
            m_models->addCommitObserver(*this);
    }
    ~CommitObserver() override
    {
        if (m_models)
            m_models->removeObserver(*this);
    }
    void modelDidCommit(QXModelBase&) override
    {
        // Only queues the request, so the commit does not wait for the update queue.
        TNGraphController::updateQueue()->async([] { requestUpdate(false); });
    }

private:
    // Shared ownership keeps the list alive until the destructor has removed the observer from it.
    const std::shared_ptr<ModelsList> m_models;
};

// The system's real objects. The daemon client serves twice: as the sender whose notifications are
// observed, and inside the function that tells whether it is connected.
TNGraphControlObservers::Sources TNGraphControlObservers::Sources::process()
{
    Sources sources;
    sources.models = ModelsList::shared();
    sources.processes = TNAudioProcessManager::shared();
    sources.devices = HDXDeviceManager::sharedDeviceManager();
    sources.engine = TNAudio::shared();
    auto client = TNGraphController::daemonClient();
    sources.daemon = client;
    sources.daemonIsConnected = [client] { return client && client->isConnected(); };
    sources.requestStateUpdate = &TNGraphController::requestStateUpdate;
    return sources;
}

TNGraphControlObservers::TNGraphControlObservers(Sources sources)
    : m_sources(std::move(sources))
{
}

// Stops whatever can call back into this object or ask for updates. The observers go before the
// device streams, because the one for connected devices would otherwise add new streams.
TNGraphControlObservers::~TNGraphControlObservers()
{
    if (m_stateTimer)
        m_stateTimer->invalidate();
    for (const auto& token : m_tokens)
        token.cancel();
    m_observers.clear();
    std::map<std::shared_ptr<HDXDevice>, AnyCancellable> streams;
    {
        std::lock_guard lock(m_deviceLock);
        // Takes the map out under the lock and cancels afterwards, so no cancellation runs while
        // the lock is held.
        streams.swap(m_deviceObservations);
    }
    for (const auto& [device, token] : streams)
        token.cancel();
    m_commitObserver.reset();
}

std::unique_ptr<TNGraphControlObservers> TNGraphControlObservers::install(Sources sources)
{
    std::unique_ptr<TNGraphControlObservers> self(new TNGraphControlObservers(std::move(sources)));
    // The callbacks below keep this plain pointer. Moving the unique_ptr to the caller does not
    // move the object, so the pointer holds as long as the owner keeps it; the destructor ends the
    // callbacks.
    TNGraphControlObservers* const raw = self.get();
    const Sources& from = raw->m_sources;
    const auto& updateQueue = TNGraphController::updateQueue();

    raw->m_commitObserver = std::make_unique<CommitObserver>(from.models);
    if (from.processes) {
        from.processes->processesPublisher().sink([](const TNAudioProcessSet&) { requestUpdate(false); }).store(raw->m_tokens);
        // Newly active processes are handled on the main queue and take their own path instead of
        // a general update request. In preview mode they are ignored.
        from.processes->processesBecameActive()
            .receiveOn(platform::dispatch::Queue::main())
            .sink([](const TNAudioProcessSet& processes) {
                if (!TNGraphController::classState().runningForPreviews.load())
                    TNGraphController::updateForNewlyActive(processes);
            })
            .store(raw->m_tokens);
        from.processes->hasActiveScreenCapturePublisher().sink([](bool) { requestUpdate(false); }).store(raw->m_tokens);
    }
    if (from.devices) {
        // `Initial` delivers the devices already connected during this call, so their streams
        // exist without waiting for a device to come or go.
        raw->m_observers.push_back(from.devices->observe("connectedDevices", Observable::Initial | Observable::New,
            [raw](const Observable::Change& change) {
                if (const auto* devices = change.newValue.get<HDXDeviceSet>())
                    raw->connectedDevicesChanged(*devices);
            }));
    }
    systemOutputSwitching().publisher().sink([](const std::shared_ptr<HDXDevice>&) {
        TNGraphController::systemOutputDidSwitch();
    }).store(raw->m_tokens);
    TNAudioSourceOwners::runningApplicationsClean()
        .sink([](const std::vector<platform::system::RunningApplication>&) {
            graphControlDebugLog([] { return std::string("TNGraphController start: running applications changed"); });
            requestUpdate(false);
        })
        .store(raw->m_tokens);

    // Set before the status observer is added, so its first notification compares against a known
    // state. If the daemon is connected now, that notification does not discard the controllers;
    // with no connection function it counts as disconnected.
    raw->m_daemonWasDisconnected = !(from.daemonIsConnected && from.daemonIsConnected());
    raw->m_observers.push_back(NotificationCenter::defaultCenter().addObserver(std::string(KSAudiodStatusDidChangeNotification),
        from.daemon.get(), updateQueue, [raw](const Notification&) { raw->daemonStatusDidChange(); }));

    if (from.engine) {
        for (const char* key : kEngineKeys)
            laterChanges(from.engine, key, false).sink(&requestUpdate).store(raw->m_tokens);
    }

    // The common modes take in the event-tracking mode, so the timer keeps firing while a menu or a drag tracks.
    raw->m_stateTimer = platform::dispatch::RunLoopTimer::create(MonotonicClock::now() + 1s, 1s,
        [request = from.requestStateUpdate](platform::dispatch::RunLoopTimer&) {
            // The timer holds its own copy of the function and does not reach into this object. It
            // first fires after one second and then once a second.
            if (request)
                request(TNGraphController::StateUpdateRequest::all);
        });
    platform::dispatch::RunLoop::main().addTimer(raw->m_stateTimer, platform::dispatch::RunLoop::kCommonModes);

    // Sleep and wake are posted to the workspace's own notification center, not to the default
    // one.
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    raw->m_observers.push_back(workspace.addObserver(platform::appkit::WorkspaceWillSleepNotification, nullptr, updateQueue,
        [](const Notification&) { TNGraphController::classState().asleep = true; }));
    raw->m_observers.push_back(workspace.addObserver(platform::appkit::WorkspaceDidWakeNotification, nullptr, updateQueue,
        [](const Notification&) {
            // The flag is cleared before the update is requested, so the pass that follows no
            // longer finds the machine asleep.
            TNGraphController::classState().asleep = false;
            requestUpdate(false);
        }));
    return self;
}

void TNGraphControlObservers::connectedDevicesChanged(const HDXDeviceSet& devices)
{
    // The device manager announces its changes on the main thread one at a
    // time, but the first set comes on whichever thread installs the
    // observer: the lock keeps two deliveries from interleaving all the same.
    std::vector<AnyCancellable> ended;
    {
        std::lock_guard lock(m_deviceLock);
        // A device that already has a stream is skipped, so repeated deliveries do not subscribe
        // twice. Going from {A, B} to {B, C} subscribes to C, ends A and leaves B alone.
        for (const auto& device : devices) {
            if (!device || m_deviceObservations.count(device))
                continue;
            // The first key starts the stream and the others are merged into it, so one token per
            // device ends them all. Mute is the one property that passes `true` and so asks for an
            // immediate update.
            Publisher<bool> changes = laterChanges(device, kDeviceKeys[0], false);
            for (size_t index = 1; index < kDeviceKeys.size(); ++index)
                changes = changes.merge(laterChanges(device, kDeviceKeys[index], false));
            changes = changes.merge(laterChanges(device, "isMuted", true));
            m_deviceObservations.emplace(device, changes.sink(&requestUpdate));
        }
        for (auto entry = m_deviceObservations.begin(); entry != m_deviceObservations.end();) {
            if (devices.count(entry->first)) {
                ++entry;
                continue;
            }
            // The token is kept aside and cancelled once the lock is released. erase() returns the
            // next entry, which keeps the loop's iterator valid.
            ended.push_back(entry->second);
            entry = m_deviceObservations.erase(entry);
        }
    }
    for (const auto& token : ended)
        token.cancel();
    // Requested even when no stream was added or ended.
    requestUpdate(false);
}

HDXDeviceSet TNGraphControlObservers::observedDevices() const
{
    // Builds a separate set under the lock, so the caller can walk it while devices come and go.
    std::lock_guard lock(m_deviceLock);
    HDXDeviceSet devices;
    for (const auto& [device, token] : m_deviceObservations)
        devices.insert(device);
    return devices;
}

// Runs on the update queue, where its observer was registered. Losing the daemon is only
// remembered; the old controllers are dropped when it is back. A status change without a loss in
// between just asks for an update.
void TNGraphControlObservers::daemonStatusDidChange()
{
    if (!(m_sources.daemonIsConnected && m_sources.daemonIsConnected())) {
        m_daemonWasDisconnected = true;
        return;
    }
    if (m_daemonWasDisconnected) {
        // The old graphs died with the daemon; their controllers go with them.
        TNGraphController::ControllerTable gone;
        // The swap empties the shared table first, so controllers are destroyed while the table no
        // longer lists them.
        gone.swap(TNGraphController::controllers());
        gone.clear();
        TNGraphController::logActiveControllers();
    }
    m_daemonWasDisconnected = false;
    requestUpdate(false);
}

// Further calls do nothing, and a call made during the first one waits until it has finished. The
// order inside matters.
void TNGraphController::start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Made on the main thread before any pass: made first by a pass, it would wait for the main thread.
        HDXInstallApplicationSnapshot();
        // Before the first update: until then a source yields no graph.
        installGraphControlAssembly();
        // Lives with the process: queue threads may still reach it at exit.
        static TNGraphControlObservers* const observers = TNGraphControlObservers::install(TNGraphControlObservers::Sources::process()).release();
        (void)observers;
    });
}

void TNGraphController::systemOutputDidSwitch()
{
    if (classState().runningForPreviews.load())
        return;
    // Recorded at once on the calling thread, before anything is queued.
    TNAudioProcess::setSystemOutputChangeDate(MonotonicClock::now());
    updateQueue()->async([] {
        // The hold lasts one second from the moment this block runs, and the delayed pass comes 50
        // ms after its end. A second switch half a second later moves the hold's end to about 1.5
        // s; the first delayed pass then falls inside it, and the second, at about 1.55 s, comes
        // after it.
        classState().systemOutputSwitchHoldUntil = mediaTime() + 1.0;
        updateQueue()->after(1050ms, [] {
            // No pass runs while the machine sleeps; the wake observer asks for an update of its
            // own.
            if (!classState().asleep.load())
                updateControllers();
        });
    });
    // Requested after the hold has been queued, so the switch also gets an immediate update
    // besides the delayed one.
    updateWithImmediately(true);
}
