// HDXProcessSource: the current set of audio client process states, read from the HAL or from the audio daemon.
#include "HDXProcessSource.h"

#include "platform/Foundation/Check.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"

#include "HDXDeviceManager.h"
#include "HDXDeviceQueries.h"
#include "HDXDeviceReference.h"
#include "HDXDispatch.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXProcessInfo.h"
#include "HDXProcessState.h"
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "HDXVirtualDeviceConfig.h"
#include "NSString+HDX.h"
#include "ZLDebug.h"

namespace mach = platform::mach;

namespace {

// The oldest daemon that serves process states and their change port.
constexpr std::string_view kRemoteVersion = "12.5.0d1";

// The per-process listeners hear of every property; this picks out the ones
// _updateProcessStateLocal() reads. Scope is not compared, so a device list change counts for
// input and output alike.
bool isMonitoredSelector(AudioObjectPropertySelector selector)
{
    return selector == HDXPropertyAddress::processIsRunning().selector()
        || selector == HDXPropertyAddress::processIsRunningInput().selector()
        || selector == HDXPropertyAddress::processIsRunningOutput().selector()
        || selector == HDXPropertyAddress::processDevices(kAudioObjectPropertyScopeGlobal).selector();
}

// A property that cannot be read counts as off.
bool readFlag(const HDXPropertyAddress& address, AudioObjectID objectID)
{
    return address.uint32ForObjectID(objectID).value_or(0) != 0;
}

} // namespace

// Starting is done here and not in the constructor because listeners and queued work need
// weak_from_this(), which is empty until a shared_ptr owns the object.
std::shared_ptr<HDXProcessSource> HDXProcessSource::create(std::shared_ptr<HDXProcessStateProvider> provider)
{
    auto source = std::make_shared<HDXProcessSource>(PassKey{}, std::move(provider));
    // The daemon never asks itself for process states.
    if (HDXProcessStateProvider::isDaemonProcess()) {
        // With no status observers registered, a source in the daemon stays in local mode for its
        // whole life.
        source->m_queue->dispatchSync([&] { source->_startLocal(); });
        return source;
    }
    // Delivered on the posting thread; the choice itself always runs on the queue.
    std::weak_ptr<HDXProcessSource> weak = source;
    auto statusChanged = [weak](const platform::observation::Notification&) {
        if (auto self = weak.lock()) {
            // The queued job holds the source weakly as well, so a waiting status change does not
            // keep it alive.
            self->m_queue->dispatchAsync([weak] {
                if (auto self = weak.lock())
                    self->_updateAudiodStatus();
            });
        }
    };
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    std::string standard(HDXProcessStateProvider::kStatusDidChangeNotification);
    source->m_statusObservers.push_back(center.addObserver(standard, nullptr, nullptr, statusChanged));
    // A provider that posts under the standard name is already covered; a second observer would
    // make each change run the choice twice.
    if (source->m_provider && source->m_provider->statusDidChangeNotification() != standard) {
        source->m_statusObservers.push_back(
            center.addObserver(source->m_provider->statusDidChangeNotification(), nullptr, nullptr, statusChanged));
    }
    // The mode is chosen before the source is returned. A remote start also reads the states at
    // once, while a local start only queues its first pass, so states() may still be empty here.
    source->m_queue->dispatchSync([&] { source->_updateAudiodStatus(); });
    return source;
}

HDXProcessSource::HDXProcessSource(PassKey, std::shared_ptr<HDXProcessStateProvider> provider)
    : m_provider(std::move(provider))
    , m_lock("HDXProcessSource")
    , m_notifiers(std::make_shared<const std::vector<Notifier>>())
    , m_queue(HDXDispatchQueue::initWithName("HDXProcessSource"))
{
}

HDXProcessSource::~HDXProcessSource()
{
    // Observers go first, so that no further status change reaches a source being torn down; the
    // listeners and the receiver follow, and the queue they feed goes last.
    m_statusObservers.clear();
    if (m_listener)
        m_listener->stop();
    for (auto& [reference, state] : m_statesByRef) {
        if (auto listener = state->listener())
            listener->stop();
        // States are shared with whoever received them and may outlive the source, so they must
        // not keep its listeners.
        state->setListener(nullptr);
    }
    if (m_notifier)
        m_notifier->cancel();
    m_queue->cancel();
}

// Returns the set published last, from any thread. It may lag behind the HAL or the daemon while a
// pass is waiting on the queue.
HDXProcessStates HDXProcessSource::states() const
{
    return m_lock.execobj([&] { return m_states; });
}

void HDXProcessSource::addUpdateNotifier(Notifier notifier)
{
    m_lock.execute([&] {
        // The list is replaced, not changed in place, because publish() walks its own reference to
        // it outside the lock. A notifier added during a publish is first called at the next one.
        auto notifiers = std::make_shared<std::vector<Notifier>>(*m_notifiers);
        notifiers->push_back(std::move(notifier));
        m_notifiers = std::move(notifiers);
    });
}

void HDXProcessSource::addVirtualProcess(const std::shared_ptr<HDXProcessState>& state)
{
    m_lock.execute([&] {
        bool added = m_virtualStatesByRef.emplace(state->reference(), state).second;
        platform::check(added, "a virtual process added twice");
    });
    // A new member has to be entered by a list pass, so no single reference is named. In remote
    // mode the pass does nothing, but the entry stays in the table and is picked up when local
    // mode starts.
    _stateChangedLocal(std::nullopt);
}

void HDXProcessSource::updateVirtualProcess(const std::shared_ptr<HDXProcessState>& state)
{
    m_lock.execute([&] {
        auto entry = m_virtualStatesByRef.find(state->reference());
        platform::check(entry != m_virtualStatesByRef.end(), "an update of a virtual process that was never added");
        entry->second = state;
    });
    // Membership is unchanged, so only this one state is read again.
    _stateChangedLocal(state->reference());
}

void HDXProcessSource::removeVirtualProcess(const HDXProcessReference& reference)
{
    m_lock.execute([&] { m_virtualStatesByRef.erase(reference); });
    // The list pass finds the reference in neither the HAL's list nor the virtual table and drops
    // its state.
    _stateChangedLocal(std::nullopt);
}

bool HDXProcessSource::isLocal() const
{
    // The mode flags have no lock: the queue is what guards them, so reading them elsewhere is a
    // programming fault.
    checkOnQueue("isLocal");
    return m_local;
}

bool HDXProcessSource::isStarted() const
{
    checkOnQueue("isStarted");
    return m_started;
}

void HDXProcessSource::checkOnQueue(const char* operation) const
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), std::string(operation) + " off the process source's queue");
}

void HDXProcessSource::publish(HDXProcessStates states)
{
    // The states are swapped in and the notifier list taken under one lock, but the notifiers run
    // after it is released. They can therefore call states() and already find the new set.
    auto notifiers = m_lock.execobj([&] {
        m_states = std::move(states);
        return m_notifiers;
    });
    for (const Notifier& notifier : *notifiers)
        HDXCallBlock(notifier);
}

// Mode choice.

void HDXProcessSource::_updateAudiodStatus()
{
    checkOnQueue("_updateAudiodStatus");
    // Outdates any retry still waiting from an earlier choice.
    ++m_statusGeneration;
    // The installed provider may have come (or gone) since the last choice.
    std::shared_ptr<HDXProcessStateProvider> provider = m_provider ? m_provider : HDXProcessStateProvider::shared();
    bool connected = provider && provider->isConnected();
    std::optional<std::string> version = provider ? provider->version() : std::nullopt;
    int32_t pid = provider ? provider->processID() : -1;

    // Remote mode needs a connected daemon that reports a version of at least kRemoteVersion. A
    // daemon without a version is treated like none, and the source reads the HAL itself.
    if (connected && version && hdx_versionStringCompare(*version, kRemoteVersion) >= 0) {
        if (m_local) {
            if (m_started)
                _stopLocal();
            platform::check(!m_started, "the local mode still runs after its stop");
            m_local = false;
        }
        if (m_started) {
            // The same daemon through the same provider already has the port. Another pid or
            // provider has not, so the remote mode is stopped and registers anew.
            if (pid == m_audiodPID && provider == m_remoteProvider)
                return;
            _stopRemote();
            m_audiodPID = -1;
            if (m_started)
                return;
        }
        m_remoteProvider = provider;
        // The pid is recorded only after a successful start. On failure the source stays in remote
        // mode but not started, the last published states remain, and the choice is made again a
        // second later.
        if (_startRemote())
            m_audiodPID = pid;
        else
            scheduleStatusRetry();
        return;
    }

    m_audiodPID = -1;
    if (!m_local) {
        // After a failed _startRemote() the remote mode is chosen but not running, and
        // _stopRemote() would fail its check.
        if (m_started)
            _stopRemote();
        platform::check(!m_started, "the remote mode still runs after its stop");
        m_remoteProvider.reset();
        m_local = true;
        // The mode flag must be set first, as _startLocal() checks it.
        _startLocal();
    } else if (!m_started) {
        // Reached when local mode is chosen but not yet running, as at the first choice. A local
        // mode that already runs is left alone.
        _startLocal();
    }
}

void HDXProcessSource::scheduleStatusRetry()
{
    std::weak_ptr<HDXProcessSource> weak = weak_from_this();
    // If a choice at generation 4 fails and a status change then makes it 5, the retry still holds
    // 4 and does nothing.
    uint64_t generation = m_statusGeneration;
    HDXDispatchAfter([weak, generation] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_queue->dispatchAsync([weak, generation] {
            auto self = weak.lock();
            // A status change in between has made its own choice (and its own retry).
            if (self && self->m_statusGeneration == generation)
                self->_updateAudiodStatus();
        });
    }, 1.0);
}

// Local mode.

void HDXProcessSource::_startLocal()
{
    checkOnQueue("_startLocal");
    platform::check(m_local && !m_started && !m_listener, "the local mode started while running or in remote mode");
    // Set before the first pass is queued, because _updateLocal() drops its work while the mode is
    // not started.
    m_started = true;
    // No queue: the HAL delivers on its own notification thread, and the
    // callable only marks the change.
    m_listener = HDXPropertyAddress::hardwareProcessObjectList().listenerWithObjectID(kAudioObjectSystemObject, nullptr,
        weak_from_this(), HDXPropertyAddress::Block([](const std::shared_ptr<void>& target, const HDXPropertyAddress&) {
            static_cast<HDXProcessSource*>(target.get())->_stateChangedLocal(std::nullopt);
        }));
    // Listening begins before the first read, so a change that falls between the two is noted and
    // not lost.
    m_listener->start();
    _stateChangedLocal(std::nullopt);
}

void HDXProcessSource::_stopLocal()
{
    checkOnQueue("_stopLocal");
    platform::check(m_local && m_started, "the local mode stopped while not running");
    if (m_listener) {
        // Stopped before the states are detached, so that the HAL's list no longer queues passes
        // for this mode.
        m_listener->stop();
        m_listener.reset();
    }
    for (auto& [reference, state] : m_statesByRef) {
        _stopMonitoringProcessLocal(state);
        // Read again at the next start: the HAL may hand out new objects meanwhile.
        state->setProcessObjectID(0);
    }
    m_started = false;
}

// Notes a change and queues at most one pass for however many notes arrive before it runs. A
// reference asks for that process to be read again; none asks for the whole list. It touches only
// locked state, so the HAL's notification thread may call it.
void HDXProcessSource::_stateChangedLocal(const std::optional<HDXProcessReference>& reference)
{
    m_lock.execute([&] {
        if (reference)
            m_processStatesChanged.insert(*reference);
        else
            m_processListChanged = true;
        // A queued pass will take this note along, since it collects the notes under the same
        // lock.
        if (m_processUpdatePending)
            return;
        if (!m_processListChanged && m_processStatesChanged.empty())
            return;
        m_processUpdatePending = true;
        m_queue->dispatchAsync([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->_updateLocal();
        });
    });
}

void HDXProcessSource::_updateLocal()
{
    checkOnQueue("_updateLocal");
    bool listChanged = false;
    ReferenceSet changedReferences;
    // The notes are taken and the pending flag cleared in one step: a change noted from here on
    // queues a new pass, even while this one is still reading.
    m_lock.execute([&] {
        listChanged = m_processListChanged;
        changedReferences.swap(m_processStatesChanged);
        m_processListChanged = false;
        m_processUpdatePending = false;
    });
    // A pass may have been queued before local mode stopped. Its notes are already cleared, and
    // the next _startLocal() asks for a full list pass.
    if (!m_local || !m_started)
        return;

    // The list pass comes first because it adds new processes to `changedReferences`. The loop
    // below then reads them, so they are published with their running flags and devices filled in.
    bool changed = listChanged && _updateProcessListLocal(changedReferences);
    for (const HDXProcessReference& reference : changedReferences) {
        // The process may have left the table since its change was noted.
        auto entry = m_statesByRef.find(reference);
        if (entry != m_statesByRef.end() && _updateProcessStateLocal(entry->second))
            changed = true;
    }
    if (!changed)
        return;
    HDXProcessStates states;
    states.reserve(m_statesByRef.size());
    for (auto& [reference, state] : m_statesByRef)
        states.push_back(state);
    // The whole table is published, not just the differences.
    publish(std::move(states));
}

// Compares the HAL's list with the table by striking out what is still there. With 10 and 20 in
// the table and 10 and 30 in the list, 10 is struck out, 30 is created, and 20 is left in
// `remaining` and removed. Returns whether anything was added, removed or given a new object.
bool HDXProcessSource::_updateProcessListLocal(ReferenceSet& changed)
{
    checkOnQueue("_updateProcessListLocal");
    std::vector<UInt32> objects = HDXPropertyAddress::hardwareProcessObjectList().uint32ArrayForObjectID(kAudioObjectSystemObject);
    StateTable remaining = m_statesByRef;
    bool noted = false;

    for (AudioObjectID object : objects) {
        std::optional<HDXProcessReference> reference = HDXProcessReference::initWithProcessObjectID(object);
        // An object whose pid cannot be read is passed over; if it had a state, that state stays
        // in `remaining` and is removed below.
        if (!reference)
            continue;
        if (auto entry = remaining.find(*reference); entry != remaining.end()) {
            const std::shared_ptr<HDXProcessState>& state = entry->second;
            if (state->processObjectID() != object) {
                // The process's HAL object was replaced: listen to the new one and read it again.
                _stopMonitoringProcessLocal(state);
                state->setProcessObjectID(object);
                _startMonitoringProcessLocal(state);
                // Queues another pass, as this one has already cleared the pending flag.
                _stateChangedLocal(*reference);
                noted = true;
            }
            remaining.erase(entry);
            continue;
        }
        // A second object with the same pid in one list keeps the first one's state.
        if (m_statesByRef.count(*reference))
            continue;
        std::optional<platform::foundation::Value> pidValue = reference->processID();
        int32_t pid = int32_t(pidValue ? pidValue->integerValue().value_or(-1) : -1);
        auto state = HDXProcessState::initWithReference(*reference);
        std::optional<platform::foundation::Value> bundleID = HDXPropertyAddress::processBundleID().objectForObjectID(object);
        state->setBundleID(bundleID && bundleID->string() ? *bundleID->string() : std::string());
        state->setName(HDXProcessInfo::_processNameFromPID(pid));
        state->setProcessID(pid);
        state->setProcessObjectID(object);
        state->setVirtual(false);
        m_statesByRef.emplace(*reference, state);
        changed.insert(*reference);
        _startMonitoringProcessLocal(state);
        noted = true;
    }

    // Copied so that the lock is not held while the states are entered.
    StateTable virtualStates = m_lock.execobj([&] { return m_virtualStatesByRef; });
    for (auto& [reference, state] : virtualStates) {
        // Already in the table from an earlier pass and not claimed by a real process; striking it
        // out keeps it from being removed below.
        if (remaining.erase(reference))
            continue;
        // A real process with the same reference entered first and stays.
        if (!m_statesByRef.emplace(reference, state).second)
            continue;
        changed.insert(reference);
        noted = true;
    }

    // What remains is neither in the HAL's list nor virtual. The listener is stopped before the
    // table lets go of the state.
    for (auto& [reference, state] : remaining) {
        _stopMonitoringProcessLocal(state);
        m_statesByRef.erase(reference);
    }
    return !remaining.empty() || noted;
}

// Reads one process afresh and, if anything differs, puts a changed copy in its place in the
// table. Returns whether it did, which decides whether _updateLocal() publishes.
bool HDXProcessSource::_updateProcessStateLocal(const std::shared_ptr<HDXProcessState>& state)
{
    checkOnQueue("_updateProcessStateLocal");
    bool active = false;
    bool runningOutput = false;
    HDXDeviceSet devices;
    HDXDeviceSet hogging;

    if (state->isVirtual()) {
        // The virtual table holds the latest state given by updateVirtualProcess(), while the one
        // passed in may be an earlier one.
        auto current = m_lock.execobj([&]() -> std::shared_ptr<HDXProcessState> {
            auto entry = m_virtualStatesByRef.find(state->reference());
            return entry == m_virtualStatesByRef.end() ? nullptr : entry->second;
        });
        // Removed in the meantime; the list pass noted by removeVirtualProcess() takes it out of
        // the table.
        if (!current)
            return false;
        active = current->isActive();
        devices = current->activeDevices();
        hogging = current->hoggingDevices();
    } else {
        AudioObjectID object = state->processObjectID();
        auto manager = HDXDeviceManager::sharedDeviceManager();
        active = readFlag(HDXPropertyAddress::processIsRunning(), object);
        // Devices count only for a direction that is running, so a process that merely has an
        // input open adds none.
        if (readFlag(HDXPropertyAddress::processIsRunningInput(), object)) {
            for (UInt32 deviceID : HDXPropertyAddress::processDevices(kAudioObjectPropertyScopeInput).uint32ArrayForObjectID(object)) {
                if (auto device = manager->deviceWithDeviceID(deviceID, true))
                    devices.insert(device);
            }
        }
        runningOutput = readFlag(HDXPropertyAddress::processIsRunningOutput(), object);
        if (runningOutput) {
            std::vector<UInt32> outputs = HDXPropertyAddress::processDevices(kAudioObjectPropertyScopeOutput).uint32ArrayForObjectID(object);
            const std::string mixdownUID(HDXStereoMixdownDeviceUID);
            for (UInt32 deviceID : outputs) {
                auto device = manager->deviceWithDeviceID(deviceID, false);
                // Devices the manager does not know are left out of the set.
                if (!device)
                    continue;
                // What plays on a known output also reaches the stereo mixdown.
                if (auto mixdown = manager->deviceWithDeviceUID(&mixdownUID, false))
                    devices.insert(mixdown);
                devices.insert(device);
            }
            // Output that goes only to a driver clock device is nobody's to hear.
            if (outputs.size() == 1 && !manager->deviceWithDeviceID(outputs.front(), false)) {
                std::optional<std::string> uid = HDXDeviceQueries::shared()._deviceUIDForDeviceID(outputs.front());
                if (uid && HDXVirtualDeviceConfig::isClockDeviceUID(*uid))
                    runningOutput = false;
            }
        }
        // Only devices in use by this process are asked, so the hogging set is always a part of
        // the active set.
        for (const auto& device : devices) {
            if (HDXDeviceQueries::shared()._deviceHoggingPID(device->deviceID()) == state->processID())
                hogging.insert(device);
        }
    }

    // Many notifications change nothing that is kept here; returning false spares the notifiers a
    // publish.
    if (active == state->isActive() && runningOutput == state->isRunningOutput() && devices == state->activeDevices()
        && hogging == state->hoggingDevices())
        return false;
    // Published states stay as they were: the change goes into a copy.
    auto copy = state->copy();
    copy->setActive(active);
    copy->setRunningOutput(runningOutput);
    copy->setActiveDevices(std::move(devices));
    copy->setHoggingDevices(std::move(hogging));
    m_statesByRef[copy->reference()] = copy;
    return true;
}

void HDXProcessSource::_startMonitoringProcessLocal(const std::shared_ptr<HDXProcessState>& state)
{
    checkOnQueue("_startMonitoringProcessLocal");
    // The callable keeps the reference and not the state, because the table may hold a newer copy
    // of the state by the time a change arrives.
    HDXProcessReference reference = state->reference();
    // One wildcard listener serves all properties of the process object; the callable sorts out
    // the ones that matter.
    HDXPropertyAddress everything(kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard);
    auto listener = everything.listenerWithObjectID(state->processObjectID(), nullptr, weak_from_this(),
        HDXPropertyAddress::MultiBlock([reference](const std::shared_ptr<void>& target, const std::vector<HDXPropertyAddress>& addresses) {
            for (const HDXPropertyAddress& address : addresses) {
                if (isMonitoredSelector(address.selector())) {
                    static_cast<HDXProcessSource*>(target.get())->_stateChangedLocal(reference);
                    // One match is enough, as the pass reads all of the process's properties
                    // anyway.
                    return;
                }
            }
        }));
    listener->start();
    state->setListener(listener);
}

void HDXProcessSource::_stopMonitoringProcessLocal(const std::shared_ptr<HDXProcessState>& state)
{
    checkOnQueue("_stopMonitoringProcessLocal");
    // A state without a listener passes through unharmed, so callers need not ask first.
    if (auto listener = state->listener())
        listener->stop();
    state->setListener(nullptr);
}

// Remote mode.

bool HDXProcessSource::_startRemote()
{
    checkOnQueue("_startRemote");
    platform::check(!m_local && !m_started && !m_notifier, "the remote mode started while running or in local mode");
    mach::PortName port = mach::MACH_PORT_NULL;
    platform::check(mach::allocate(mach::Right::Receive, &port) == mach::KERN_SUCCESS, "the process notifier's port");
    // Signals that wait collapse into one: a message only says "read again".
    platform::check(mach::setQueueLimit(port, 1) == mach::KERN_SUCCESS, "the process notifier's queue limit");
    auto receiver = HDXDispatchReceiver::init(port, HDXDispatchReceiver::kOwnsReceiveRight);
    receiver->setMessageHandler([weak = weak_from_this()](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader*) {
        if (auto self = weak.lock())
            self->_updateRemote();
    });

    // Registration comes before the first read, so a change after that read still brings a signal.
    // One that comes earlier waits in the port until the receiver has its queue.
    platform::Result<void> registered = m_remoteProvider->registerProcessNotifier(port);
    if (!registered) {
        ZLLogf(ZLLogLevelError, "%@\n", registered.error().message);
        return false;
    }
    // Must be set before _updateRemote(), which returns at once while the mode is not started.
    m_started = true;
    m_notifier = receiver;
    receiver->setDispatchQueue(m_queue);
    _updateRemote();
    return true;
}

void HDXProcessSource::_stopRemote()
{
    checkOnQueue("_stopRemote");
    platform::check(!m_local && m_started, "the remote mode stopped while not running");
    if (m_notifier) {
        m_notifier->cancel();
        m_notifier.reset();
    }
    // The published states are left as they are; they stand until the next mode publishes its own.
    m_started = false;
}

void HDXProcessSource::_updateRemote()
{
    checkOnQueue("_updateRemote");
    // A message handled after the mode has stopped must not overwrite what local mode has read.
    if (m_local || !m_started)
        return;
    platform::Result<HDXProcessStates> states = m_remoteProvider->processStates();
    if (!states) {
        // One failed request says nothing about the processes: publishing
        // nothing would end every process object for good. The last states
        // stay until a read succeeds.
        ZLLogf(ZLLogLevelError, "processStates: %@\n", states.error().message);
        return;
    }
    // The reply is the full set, so the table is rebuilt and not merged. It has to be filled
    // before the states are moved out below.
    m_statesByRef.clear();
    for (const auto& state : states.value())
        m_statesByRef[state->reference()] = state;
    // Published after every successful read, without comparing it to the previous set as local
    // mode does.
    publish(std::move(states).value());
}
