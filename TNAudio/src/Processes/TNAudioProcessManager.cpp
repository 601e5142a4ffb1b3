// TNAudioProcessManager: start-up, triggers, coalescing, the gathering and applying steps, lookups.
#include "TNAudioProcessManager.h"

#include <algorithm>
#include <unistd.h>

#include "CPKAudioSourceMenu.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager.h"
#include "HDXInstalledSlot.h"
#include "MWOperatingSystem.h"
#include "TNAudioDebugLog.h"
#include "TNAudioImmediateDispatch.h"
#include "TNAudioPolicy.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/System/ProcessInfo.h"

using platform::combine::AnyCancellable;
using platform::dispatch::Duration;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::TimePoint;
using platform::dispatch::WorkItem;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Value;

namespace {

// The longest a burst of delayed requests can hold off a pass, counted from the first request of
// the burst.
constexpr auto kLatestDelay = std::chrono::milliseconds(500);

// Never destroyed: asked until the process ends.
HDXInstalledSlot<TNAudioProcessManager>& sharedInstance()
{
    static auto* slot = new HDXInstalledSlot<TNAudioProcessManager>();
    return *slot;
}


std::string describe(const TNAudioProcessSet& sources)
{
    std::string text = "[";
    for (const auto& source : sources) {
        if (text.size() > 1)
            text += ", ";
        text += source->description();
    }
    return text + "]";
}

// Both sets are ordered by the same pointer comparison, which std::set_difference needs. Sources
// are therefore compared by identity, not by name or references.
TNAudioProcessSet difference(const TNAudioProcessSet& from, const TNAudioProcessSet& without)
{
    TNAudioProcessSet result;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::inserter(result, result.end()));
    return result;
}

TNAudioProcessSet unite(const TNAudioProcessSet& a, const TNAudioProcessSet& b)
{
    TNAudioProcessSet result = a;
    result.insert(b.begin(), b.end());
    return result;
}

// The special sources join the application groups under their own identifiers.
void addSpecialSourceGroups()
{
    Value paths = CPKAudioSourceMenu::specialSourcePaths();
    const auto* dictionary = paths.dictionary();
    if (!dictionary)
        return;
    // Checked in full before the first group is added: one entry that is not a pair of strings
    // means no group at all, rather than some of them.
    for (const auto& entry : *dictionary) {
        if (!entry.key.isString() || !entry.value.isString())
            return;
    }
    for (const auto& entry : *dictionary) {
        const std::string& key = *entry.key.string();
        std::vector<std::string> members;
        if (auto special = CPKAudioSourceMenu::sourceForSpecialApp(key)) {
            for (const auto& reference : special->processReferences()) {
                if (auto bundleID = reference.bundleID())
                    members.push_back(*bundleID);
            }
        }
        std::string name = *entry.value.string();
        // Reduces a path to the bare application name: "/Applications/Foo.app" becomes "Foo.app"
        // and then "Foo". A value without a slash is kept whole before ".app" is removed.
        if (auto slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
        for (size_t at = name.find(".app"); at != std::string::npos; at = name.find(".app"))
            name.erase(at, 4);
        members.push_back(name);
        TNAudioPolicy::addAppGroup(key, std::move(members));
    }
}

} // namespace

std::shared_ptr<TNAudioProcessManager> TNAudioProcessManager::shared()
{
    return sharedInstance().getOrInstall([] { return create(TNAudioOwnerLookups::installed()); });
}

// Unlike shared(), this passes no way to make a manager, so asking does not start one.
std::shared_ptr<TNAudioProcessManager> TNAudioProcessManager::existingShared()
{
    return sharedInstance().get();
}

void TNAudioProcessManager::setShared(std::shared_ptr<TNAudioProcessManager> manager)
{
    // The old one goes outside the slot's lock: its teardown may ask for the shared one.
    sharedInstance().install(std::move(manager));
}

// Two steps, because start() hands out weak_from_this(), which is empty until make_shared has
// returned. Called from the constructor, it would give the callbacks a pointer that never locks.
std::shared_ptr<TNAudioProcessManager> TNAudioProcessManager::create(std::shared_ptr<TNAudioOwnerLookups> lookups,
    std::shared_ptr<HDXProcessManager> processes)
{
    auto manager = std::make_shared<TNAudioProcessManager>(PassKey(), std::move(lookups), std::move(processes));
    manager->start();
    return manager;
}

TNAudioProcessManager::TNAudioProcessManager(PassKey, std::shared_ptr<TNAudioOwnerLookups> lookups,
    std::shared_ptr<HDXProcessManager> processes)
    : m_lookups(std::move(lookups))
    , m_processManager(processes ? std::move(processes) : HDXProcessManager::sharedProcessManager())
    , m_updateQueue(Queue::createSerial("TNAudioProcessManager.update", platform::dispatch::QoS::UserInitiated))
{
}

// Callbacks hold the manager weakly, so one already on its way finds nothing to call. What remains
// is to end the subscriptions, the timer and the process notifier, which live in objects that may
// outlast the manager.
TNAudioProcessManager::~TNAudioProcessManager()
{
    for (const auto& token : m_cancellable)
        token.cancel();
    for (const auto& [device, token] : m_deviceHoggingCancellables)
        token.cancel();
    if (m_pollAssertionsTimer)
        m_pollAssertionsTimer->invalidate();
    if (m_processNotifier)
        m_processManager->removeProcessNotifier(m_processNotifier);
}

// The special sources are set up before the triggers are connected and the first pass is
// requested, so no pass from here runs ahead of the application groups.
void TNAudioProcessManager::start()
{
    std::vector<std::string> disabled = {std::string(CPKSpecialAppAllSpeechServices), std::string(CPKSpecialAppSoundEffects),
        std::string(MWOperatingSystemSupports1500() ? CPKSpecialAppTTS : CPKSpecialAppSpokenContent)};
    CPKAudioSourceMenu::setDisabledSpecialSources(std::move(disabled));
    addSpecialSourceGroups();

    // The manager stores these subscriptions itself. A strong capture would form a cycle and keep
    // it alive for good.
    std::weak_ptr<TNAudioProcessManager> weak = weak_from_this();
    m_processNotifier = std::make_shared<const HDXProcessManager::NotifierBlock>(
        [weak](const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) {
            if (auto self = weak.lock())
                self->processesChanged(added, terminated, updated);
        });
    m_processManager->addProcessNotifier(Queue::main(), m_processNotifier);
    CPApplicationNotificationsActivate();

    // A change in the running applications asks for a full rebuild, while process and device
    // changes ask for an ordinary pass.
    m_cancellable.push_back(m_lookups->observeRunningApplications(*this, [weak] {
        if (auto self = weak.lock())
            self->scheduleUpdate(true, 0.1);
    }));
    auto devices = platform::combine::keyValuePublisher<HDXDeviceSet>(HDXDeviceManager::sharedDeviceManager(), "connectedDevices");
    // No dropFirst() here, unlike the publishers for a single device: the value sent on
    // subscribing sets up the watchers for the devices already connected.
    m_cancellable.push_back(devices.sink([weak](const HDXDeviceSet& connected) {
        if (auto self = weak.lock())
            self->connectedDevicesChanged(connected);
    }));
    scheduleUpdate(true, 0.1);
}

// Runs on the main queue, where the notifier was registered, and m_playingPIDs is used here
// without a lock. The set remembers who was playing at the last notice, so a start can be told
// from a mere update.
void TNAudioProcessManager::processesChanged(const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated)
{
    bool startedPlaying = false;
    for (const HDXProcessSet* set : {&added, &updated}) {
        for (const auto& process : *set) {
            int32_t pid = process->processID();
            if (process->isActive())
                startedPlaying |= m_playingPIDs.insert(pid).second;
            else
                m_playingPIDs.erase(pid);
        }
    }
    // Without this, a new process given the same pid would look as if it had been playing before,
    // and its start would wait with the other changes.
    for (const auto& process : terminated)
        m_playingPIDs.erase(process->processID());
    // A process that starts playing is handled at once; other changes may wait for their burst.
    scheduleUpdate(false, startedPlaying ? 0 : 0.1);
}

// Keeps one watcher per connected device: those of departed devices are cancelled first, then new
// devices get theirs. Devices that stay keep their subscription.
void TNAudioProcessManager::connectedDevicesChanged(const HDXDeviceSet& devices)
{
    for (auto it = m_deviceHoggingCancellables.begin(); it != m_deviceHoggingCancellables.end();) {
        if (devices.count(it->first)) {
            ++it;
            continue;
        }
        it->second.cancel();
        it = m_deviceHoggingCancellables.erase(it);
    }
    std::weak_ptr<TNAudioProcessManager> weak = weak_from_this();
    for (const auto& device : devices) {
        if (m_deviceHoggingCancellables.count(device))
            continue;
        // The two properties have different value types, and mapping both to Void lets them merge.
        // The value is not needed, as the pass reads the device state afresh.
        auto event = [](const platform::observation::AnyValue&) { return platform::combine::Void{}; };
        // dropFirst() skips the value sent on subscribing; otherwise connecting a device would ask
        // for passes although nothing about it had changed.
        auto hogging = platform::combine::keyValuePublisher(device, "hoggingProcess").map(event).dropFirst();
        auto format = platform::combine::keyValuePublisher(device, "streamFormat").map(event).dropFirst();
        m_deviceHoggingCancellables.emplace(device, hogging.merge(format).sink([weak](platform::combine::Void) {
            if (auto self = weak.lock())
                self->scheduleUpdate(false, 0.1);
        }));
    }
}

// May be called from any thread. The hop to the serial queue lets coalesce() and
// runPendingUpdate() share the pending item, its deadline and the rebuild flag without a lock.
void TNAudioProcessManager::scheduleUpdate(bool fullRebuild, double delay)
{
    m_updateQueue->async([weak = weak_from_this(), fullRebuild, delay] {
        if (auto self = weak.lock())
            self->coalesce(fullRebuild, delay);
    });
}

void TNAudioProcessManager::coalesce(bool fullRebuild, double delay)
{
    // The flag is cleared only by the step that consumes it, so no full rebuild is lost.
    if (fullRebuild)
        m_fullRebuildRequested = true;
    TimePoint now = MonotonicClock::now();
    // Keeps the earliest limit of the burst. A request at 0 ms with a delay of 0.1 sets the limit
    // to 500 ms; one at 450 ms would like to run at 550 ms but is held to 500. A delay of zero
    // makes the limit now, and a delayed request that arrives before that pass has run cannot push
    // it back, because the earlier limit wins.
    TimePoint latest = delay > 0 ? std::min(m_pendingUpdateDeadline.value_or(platform::dispatch::kDistantFuture), now + kLatestDelay) : now;
    m_pendingUpdateDeadline = latest;
    // At most one pass is pending. The queue is serial, so the item cancelled here is not in the
    // middle of running.
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
    m_pendingUpdate = WorkItem::create([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->runPendingUpdate();
    });
    TimePoint wanted = delay > 0 ? now + durationFromSeconds(delay) : now;
    TimePoint deadline = std::min(wanted, latest);
    if (deadline <= now)
        m_updateQueue->async(m_pendingUpdate);
    else
        m_updateQueue->after(deadline, m_pendingUpdate);
}

// Clearing the deadline lets the next request open a new 500 ms window. Both values are taken
// before the pass starts, so requests made while it runs wait behind it on the queue and count for
// the next pass.
void TNAudioProcessManager::runPendingUpdate()
{
    m_pendingUpdateDeadline.reset();
    bool fullRebuild = std::exchange(m_fullRebuildRequested, false);
    performUpdate(fullRebuild);
}

// The gathering step, on the update queue. It collects what changed into an UpdateResult and
// leaves the published properties to applyUpdate() on the main queue.
void TNAudioProcessManager::performUpdate(bool fullRebuild)
{
    // May wait for the main queue, so no lock is held here.
    m_lookups->ensureRunningApplicationSnapshots(*this);
    TNAudioProcessSet previous;
    {
        // The set published last is read from the snapshot, as m_processes itself belongs to the
        // main queue.
        std::lock_guard lock(m_processesSnapshotLock);
        previous = m_processesSnapshotCache;
    }
    const auto& processes = m_processManager;
    HDXProcessSet running = processes->runningProcesses();
    bool anyUnlisted = std::any_of(running.begin(), running.end(), [](const auto& process) { return process->hasUnlistedOutput(); });
    // The device search reads properties of the connected devices, so it is skipped when no
    // process has unlisted output.
    HDXDeviceSet unlistedDevices = anyUnlisted ? unlistedOutputDevices() : HDXDeviceSet{};

    UpdateResult result;
    // Done before m_updateLock is taken, because applyUpdate() on the main queue and the lookups
    // wait for that lock.
    result.hasScreenCapture = scanForScreenCapture();
    {
        std::lock_guard lock(m_updateLock);
        m_state.managerIsUpdating = true;
        result.updated = m_lookups->buildSourceProcesses(*this, fullRebuild);
        // With {A, B} published and {B, C} built, removed is {A}. C needs no entry of its own, as
        // publish() finds the additions itself.
        result.removed = difference(previous, result.updated);
        // Taken after the build and emptied in the same step, so a replaced source is handed to
        // one result and not repeated in the next.
        result.replaced = std::exchange(m_state.replacedSources, {});
        auto devices = HDXDeviceManager::sharedDeviceManager();
        for (const auto& device : hoggedDevices(*devices)) {
            if (auto hogging = device->hoggingProcess()) {
                // processLocked() rather than process(), since m_updateLock is already held. The
                // map it searches belongs to the build just made.
                for (const auto& source : processLocked(hogging))
                    result.hoggingAssignments.emplace_back(source, device);
            }
        }
        for (const auto& device : unmixableDevices(*devices)) {
            // A device can have several active processes, and a process several sources, so one
            // device may yield many pairs.
            for (const auto& process : device->activeProcesses()) {
                for (const auto& source : processLocked(process))
                    result.unmixableAssignments.emplace_back(source, device);
            }
        }
        // A replaced source's processes are its successor's: their activity is not the replaced one's.
        for (const auto& source : difference(unite(result.updated, result.removed), result.replaced))
            findActivity(source, unlistedDevices, result);
        result.shouldPollAssertions = shouldPollAssertions();
    }
    // managerIsUpdating stays set: the result is on its way to the main queue.
    asyncImmed(Queue::main(), [weak = weak_from_this(), result = std::move(result)] {
        if (auto self = weak.lock())
            self->applyUpdate(result);
    });
}

// Joins the state of the processes behind all of the source's references: one active process makes
// the source active, and the devices are the union. A process reached through two references does
// no harm.
void TNAudioProcessManager::findActivity(const TNAudioProcessPtr& source, const HDXDeviceSet& unlistedDevices, UpdateResult& result) const
{
    const auto& processes = m_processManager;
    HDXDeviceSet devices;
    bool active = false;
    bool unlisted = false;
    for (const auto& reference : source->hdxReferences()) {
        for (const auto& process : processes->processesWithReference(&reference)) {
            HDXDeviceSet playing = process->activeDevices();
            devices.insert(playing.begin(), playing.end());
            active |= process->isActive();
            unlisted |= process->hasUnlistedOutput();
        }
    }
    // The call records the flag and answers whether unlisted output has lasted at least a second.
    // A shorter burst thus adds none of the candidate devices.
    if (source->updateUnlistedOutput(unlisted))
        devices.insert(unlistedDevices.begin(), unlistedDevices.end());
    // Written for idle sources too: false and an empty set are what make applyUpdate() clear an
    // activity that has ended.
    result.activeMap[source] = active;
    result.activeDevicesMap[source] = std::move(devices);
}

// Sets the device of the sources that have a pair and clears it on those that have none. For pairs
// (A, X) and (A, Y) with sources {A, B}, A ends with Y and B with no device.
void TNAudioProcessManager::assignDevices(const DeviceAssignments& assignments, const TNAudioProcessSet& sources, bool hogging)
{
    auto set = [hogging](const TNAudioProcessPtr& source, std::shared_ptr<HDXDevice> device) {
        hogging ? source->setHoggingDevice(std::move(device)) : source->setUnmixableDevice(std::move(device));
    };
    TNAudioProcessSet assigned;
    // In order, so a source with several pairs keeps the last.
    for (const auto& [source, device] : assignments) {
        set(source, device);
        assigned.insert(source);
    }
    for (const auto& source : sources) {
        // The check spares subscribers a change from none to none on each pass.
        bool isSet = hogging ? source->hoggingDevice() != nullptr : source->unmixableDevice() != nullptr;
        if (!assigned.count(source) && isSet)
            set(source, nullptr);
    }
}

// The applying step, on the main queue. Devices and activity are stored before the new set is
// published, so whoever reacts to the set finds its sources up to date; the announcement of new
// activity comes last.
void TNAudioProcessManager::applyUpdate(const UpdateResult& result)
{
    std::lock_guard lock(m_updateLock);
    TNAudioProcessSet current = m_processes.get();
    // Includes the published sources that the build no longer has, so that they too lose a device
    // assigned earlier.
    TNAudioProcessSet known = unite(current, result.updated);
    assignDevices(result.hoggingAssignments, known, true);
    assignDevices(result.unmixableAssignments, known, false);

    TNAudioProcessSet becameActive;
    for (const auto& [source, active] : result.activeMap) {
        if (source->updateActive(active))
            becameActive.insert(source);
    }
    for (const auto& [source, devices] : result.activeDevicesMap) {
        // Read before the update overwrites it, as the comparison below needs the old devices.
        HDXDeviceSet previous = source->activeDevices();
        source->updateActiveDevices(devices);
        // A source with unlisted output shows no start of its own: a new device stands for one.
        bool newDevice = !std::includes(previous.begin(), previous.end(), devices.begin(), devices.end());
        if (source->playsOnUnlistedOutput() && newDevice)
            becameActive.insert(source);
    }
    publish(result);
    endReplacedSources(result.replaced);
    // Must follow the two calls above: they mark sources as not running, and this one collects
    // what they marked.
    retireEndedSources();
    setPollingAssertions(result.shouldPollAssertions);
    setHasActiveScreenCapture(result.hasScreenCapture);

    TNAudioProcessSet published = m_processes.get();
    TNAudioProcessSet announced;
    // Leaves out a source that became active but was removed or replaced in the same pass, so
    // subscribers hear of sources they can find in the published set.
    std::set_intersection(becameActive.begin(), becameActive.end(), published.begin(), published.end(),
        std::inserter(announced, announced.end()));
    if (!announced.empty())
        m_processesBecameActive.send(announced);
    // Cleared once the whole result is in place. The gathering step set it, so it also covers the
    // wait for the main queue.
    m_state.managerIsUpdating = false;
}

void TNAudioProcessManager::publish(const UpdateResult& result)
{
    TNAudioProcessSet current = m_processes.get();
    // The replaced ones too, though a step still in flight when they were made may have published them since.
    TNAudioProcessSet next = difference(difference(unite(current, result.updated), result.removed), result.replaced);
    // Most passes change activity alone, and the unchanged set is not sent again.
    if (next == current)
        return;
    TNAudioProcessSet vanished = difference(current, result.updated);
    TNAudioProcessSet added = difference(next, current);
    // Ended before the new set is sent, so a subscriber that sees a source disappear finds it no
    // longer running. The recent-activity flag is not cleared here, unlike for replaced sources,
    // so an ended source can live out its grace.
    for (const auto& source : vanished) {
        source->setIsRunning(false);
        source->updateActive(false);
        source->updateActiveDevices({});
        source->setHoggingDevice(nullptr);
        source->setUnmixableDevice(nullptr);
        TNAudioDebugLog([&] { return source->description() + "-terminated"; });
    }
    TNAudioDebugLog([&] { return "TNAudioProcessManager: new=" + describe(added) + " old=" + describe(vanished); });
    m_processes.set(next);
    // Taken after the set is sent, so subscribers do not run under this lock. It guards just the
    // copy that other threads read.
    std::lock_guard lock(m_processesSnapshotLock);
    m_processesSnapshotCache = next;
}

// Its process runs on under the source that replaced it, which has its activity: the replaced one is left not
// running and not recently active, so that nothing keeps it (or what was made for it) for the recent-activity
// grace of a process that ended.
void TNAudioProcessManager::endReplacedSources(const TNAudioProcessSet& replaced)
{
    for (const auto& source : replaced) {
        source->setIsRunning(false);
        source->updateActive(false);
        source->updateActiveDevices({});
        source->setHoggingDevice(nullptr);
        source->setUnmixableDevice(nullptr);
        source->setRecentlyActive(false);
    }
}

// Moves sources that have stopped running out of the pid map into deadProcesses and lets them go
// from there once they are no longer recently active. Expects m_updateLock held, as applyUpdate()
// does.
void TNAudioProcessManager::retireEndedSources()
{
    for (auto entry = m_state.PIDToTNAudioProcessMap.begin(); entry != m_state.PIDToTNAudioProcessMap.end();) {
        auto& sources = entry->second;
        for (auto source = sources.begin(); source != sources.end();) {
            if ((*source)->isRunning()) {
                ++source;
                continue;
            }
            // Inserted before the erase, which destroys the element this refers to.
            m_state.deadProcesses.insert(*source);
            source = sources.erase(source);
        }
        if (!sources.empty()) {
            ++entry;
            continue;
        }
        // The parent entry goes with the last source of its process, and before the map entry,
        // whose key is needed here.
        m_state.parentPIDMap.erase(entry->first);
        entry = m_state.PIDToTNAudioProcessMap.erase(entry);
    }
    // Ended sources keep hearing that they are inactive until their recent activity has passed.
    for (auto source = m_state.deadProcesses.begin(); source != m_state.deadProcesses.end();) {
        (*source)->updateActive(false);
        if (!(*source)->isRunning() && !(*source)->recentlyActive())
            source = m_state.deadProcesses.erase(source);
        else
            ++source;
    }
}

// For callers that do not hold m_updateLock; code already under it uses processLocked(). The set
// is returned by value, so it stays valid after the lock is released.
TNAudioProcessSet TNAudioProcessManager::process(const std::shared_ptr<HDXProcess>& process)
{
    std::lock_guard lock(m_updateLock);
    return processLocked(process);
}

TNAudioProcessSet TNAudioProcessManager::processLocked(const std::shared_ptr<HDXProcess>& process)
{
    // None, exempt processes, this program's own process and virtual ones that do not run have no
    // source. The null test must stay first, as the others use the pointer.
    if (!process || process->isExempt() || process->processID() == platform::system::ProcessInfo::shared()->ownPID() || (process->isVirtual() && !process->isRunning()))
        return {};
    // The map is searched by the identity of the owning application, not by the process's own pid,
    // so a helper process leads to the sources of the application it belongs to.
    ProcessIdentity owner = m_lookups->owningApplication(*this, process->processID());
    if (owner.isGone())
        return {};
    auto found = m_state.PIDToTNAudioProcessMap.find(owner);
    // find() rather than the index operator, which would leave an empty entry behind for an
    // unknown owner.
    return found == m_state.PIDToTNAudioProcessMap.end() ? TNAudioProcessSet{} : found->second;
}

// Works on the snapshot and does not take m_updateLock, so it need not wait for a pass in
// progress. The answer is as of the last published set.
TNAudioProcessPtr TNAudioProcessManager::process(MWApplicationReference& application)
{
    TNAudioProcessSet sources;
    {
        std::lock_guard lock(m_processesSnapshotLock);
        sources = m_processesSnapshotCache;
    }
    std::vector<HDXProcessReference> references = hdxReferences(application);
    for (const auto& source : sources) {
        // The source must hold all of the application's references; sharing one is not enough. If
        // several qualify, the first in pointer order is returned.
        if (source->matchesAllReferences(references))
            return source;
    }
    return nullptr;
}

// Reads the manager's own state rather than the snapshot, so unlike the lookup above it can wait
// while a pass gathers or applies.
bool TNAudioProcessManager::hasRunningApplication(const std::string& bundleID)
{
    std::lock_guard lock(m_updateLock);
    return m_state.parentApplicationBundleIDs.count(bundleID) != 0;
}
