// TNOutputGroup: identity, name, icon, members and selection, the observers of the device, the members and the
// engine, the update-request rule and the members' volumes within the group.
#include "TNOutputGroup.h"

#include <algorithm>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "MWAppThemeCenter.h"
#include "MWDebugCenter.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNDeviceVolumeController.h"
#include "ObservedPublishers.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

using platform::combine::AnyCancellable;
using platform::combine::Publisher;
using platform::combine::Void;
using platform::combine::keyValuePublisher;
using platform::combine::notificationPublisher;
using platform::concurrency::Async;
using platform::dispatch::Queue;
using platform::observation::AnyValue;

namespace {

// Atomic, so modelVersion() and setModelVersion() need no lock and may run on different threads.
std::atomic<int64_t> g_modelVersion{1};

// Debug lines go to the application's debugger only, asked once per process whether it is active.
bool debugging()
{
    // A function-local static is initialised once even when threads race here, so the answer is
    // fixed by the first call; a debugger that becomes active later does not change it in this
    // process.
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger && debugger->isActive();
    }();
    return active;
}

void debugLog(const std::string& line)
{
    if (debugging())
        MWLogDebuggerMessage("Tonara", line);
}

std::string describe(const HDXDevice& device)
{
    return device.name() + " (" + device.deviceUID().value_or("no UID") + ")";
}

// Drops the value and keeps the event, so publishers of different value types can be merged into
// one. Nothing is filtered: a repeated value still gives an event.
Publisher<Void> signal(Publisher<AnyValue> values)
{
    return values.map([](const AnyValue&) { return Void(); });
}

Publisher<Void> signal(Publisher<bool> values)
{
    return values.map([](const bool&) { return Void(); });
}

// "deviceConfigChanged" always reads true: its will- and did-change tell graph control that the group's virtual
// device was described anew.
void registerDeviceConfigChangedKey()
{
    // The static makes the registration happen once, however many groups are made. Both make()
    // functions call this before they build the group and its observers.
    static const bool registered = [] {
        HDXDevice::addExtensionKey("deviceConfigChanged",
            {[](const std::shared_ptr<HDXDevice>&) { return AnyValue(true); }, nullptr, {}});
        return true;
    }();
    (void)registered;
}

} // namespace

// The steps after make_shared cannot move into the constructor: setName() and
// installDeviceObservers() reach weakSelf(), and shared_from_this() works only once a shared_ptr
// owns the group.
std::shared_ptr<TNOutputGroup> TNOutputGroup::make()
{
    const std::string uid = std::string(TNOutputGroupUIDPrefix) + platform::foundation::UUID::random().uuidString();
    registerDeviceConfigChangedKey();
    auto group = std::make_shared<TNOutputGroup>(PassKey(), RLYCreateDevice(kNewDeviceName, uid, false));
    group->m_uuid = uid;
    // Falls back to the constant when no device came back, so the group is named either way. This
    // call also starts the first update task, through nameDidChange().
    group->setName(group->m_device ? group->m_device->name() : std::string(kNewDeviceName));
    group->installDeviceObservers();
    return group;
}

// Without a device the uuid stays empty, and the empty name set below ends as "Output Group"
// through nameDidChange(). A device that has no UID also leaves the uuid empty.
std::shared_ptr<TNOutputGroup> TNOutputGroup::make(DevicePtr device)
{
    registerDeviceConfigChangedKey();
    auto group = std::make_shared<TNOutputGroup>(PassKey(), std::move(device));
    if (group->m_device) {
        group->m_uuid = group->m_device->deviceUID().value_or("");
        group->setName(group->m_device->name());
    } else {
        group->setName("");
    }
    group->installDeviceObservers();
    return group;
}

TNOutputGroup::TNOutputGroup(PassKey, DevicePtr device)
    : m_device(std::move(device))
    , m_route(TNOutputGroupRoute::empty())
{
    // Written by key, as the Output Groups window and the Shortcuts actions do, the name and the members follow
    // the same rules as through their setters.
    setRegisteringClass(kClassName);
    // The return value tells whether the written value had the right type; a value of another type
    // changes nothing and returns false. The other writable keys below follow the same rule.
    registerKey("name", [this] { return AnyValue(name()); }, [this](const AnyValue& value) {
        const std::string* name = value.get<std::string>();
        if (name)
            setName(*name);
        return name != nullptr;
    }, false);
    registerKey("devices", [this] { return AnyValue(m_devices); }, [this](const AnyValue& value) {
        if (const Members* members = value.get<Members>()) {
            setDevices(*members);
            return true;
        }
        // A set is accepted as well as a list; the members then take the set's iteration order,
        // since setDevices() keeps the order it is given.
        if (const HDXDeviceSet* members = value.get<HDXDeviceSet>()) {
            setDevices(Members(members->begin(), members->end()));
            return true;
        }
        return false;
    }, false);
    // What the Output Groups window's rows and header bind: the row's toggle selects, the header's field edits.
    registerKey("selected", [this] { return AnyValue(selected()); }, [this](const AnyValue& value) {
        // Writing false is accepted and returns true, yet changes nothing, because setSelected()
        // acts on true alone.
        const bool* selected = value.get<bool>();
        if (selected)
            setSelected(*selected);
        return selected != nullptr;
    });
    registerKey("editingName", [this] { return AnyValue(editingName()); }, [this](const AnyValue& value) {
        const bool* editing = value.get<bool>();
        if (editing)
            setEditingName(*editing);
        return editing != nullptr;
    });
    registerKey("iconImage", [this] { return AnyValue(iconImage()); });
    registerKey("deviceConnecting", [this] { return AnyValue(deviceConnecting()); });
}

// m_cancellable is walked without its lock, since no owner of the group is left to call
// volumeControllerWithDevice(). A handler already on its way finds its weak pointer expired and
// returns.
TNOutputGroup::~TNOutputGroup()
{
    for (AnyCancellable& subscription : m_primaryDeviceCancellable)
        subscription.cancel();
    for (AnyCancellable& subscription : m_subdeviceCancellable)
        subscription.cancel();
    for (AnyCancellable& subscription : m_cancellable)
        subscription.cancel();
}

// Built by make() on the first call, so it has a device, a random uuid and observers like other
// groups, and lives until the process ends. Its uuid therefore differs from run to run.
const std::shared_ptr<TNOutputGroup>& TNOutputGroup::none()
{
    static const std::shared_ptr<TNOutputGroup> group = make();
    return group;
}

int64_t TNOutputGroup::modelVersion()
{
    return g_modelVersion.load();
}

void TNOutputGroup::setModelVersion(int64_t version)
{
    g_modelVersion.store(version);
}

// One subject shared by all groups; installDeviceObservers() subscribes to it and reads the
// latency again on each send.
platform::combine::PassthroughSubject<Void>& TNOutputGroup::systemOutputEffectsChanged()
{
    static platform::combine::PassthroughSubject<Void> subject;
    return subject;
}

std::string TNOutputGroup::description() const
{
    return "<TNOutputGroup " + m_uuid + " \"" + name() + "\" with " + std::to_string(m_devices.size()) + " members>";
}

// The link is read on each call, so a list installed later is picked up. Null when the link holds
// no function for it.
platform::undo::UndoManager* TNOutputGroup::undoManager() const
{
    const TNOutputGroupListLink list = TNOutputGroupListLink::current();
    return list.undoManager ? list.undoManager() : nullptr;
}

std::optional<platform::graphics::Image> TNOutputGroup::iconImage() const
{
    if (!m_device)
        return std::nullopt;
    return templateIcon(*m_device, CGSize{20, 16});
}

// Asks for an update even when the name is the same as before. For setName("") the empty string is
// stored first, then "Output Group" replaces it, and only the inner call asks for the update.
void TNOutputGroup::setName(std::string name)
{
    m_name.set(std::move(name), *this);
    nameDidChange();
}

void TNOutputGroup::nameDidChange()
{
    // The recursion is one level deep because kDefaultName is not empty; an empty default would
    // make it endless. The return keeps the outer call from asking for a second update.
    if (m_name.get().empty()) {
        setName(kDefaultName);
        return;
    }
    vadNeedsUpdate(false);
}

bool TNOutputGroup::selected() const
{
    // With no list linked, or nothing selected in it, the group counts as not selected.
    const TNOutputGroupListLink list = TNOutputGroupListLink::current();
    const std::optional<std::string> selected = list.selectedUUID ? list.selectedUUID() : std::nullopt;
    return selected && *selected == m_uuid;
}

void TNOutputGroup::setSelected(bool selected)
{
    const TNOutputGroupListLink list = TNOutputGroupListLink::current();
    if (selected && list.select)
        list.select(self());
}

std::vector<std::string> TNOutputGroup::styles() const
{
    if (selected())
        return {"selected"};
    return {};
}

// With no name given and a current icon "a", "a" is written back; with no current icon, the
// default is written. Once the observers are installed, the write reaches them as a change of
// "deviceIconName", which asks for an update and commits the model.
void TNOutputGroup::setIcon(std::optional<std::string> name)
{
    if (!m_device)
        return;
    setDefaultSymbolName(*m_device, std::string(kDefaultIcon));
    if (!name) {
        const std::string current = m_device->deviceIconName().value_or("");
        name = current.empty() ? std::string(kDefaultIcon) : current;
    }
    m_device->setDeviceIconName(std::move(name));
}

// Given A, B, A and a null, the members become A, B. The linear search keeps the given order,
// which a set would lose.
void TNOutputGroup::setDevices(Members devices)
{
    Members unique;
    for (DevicePtr& device : devices) {
        if (device && std::find(unique.begin(), unique.end(), device) == unique.end())
            unique.push_back(std::move(device));
    }
    // The comparison includes the order, so B, A after A, B counts as a change. An equal list
    // returns here and keeps the existing subscriptions and pending connections.
    if (unique == m_devices)
        return;
    // The new members must be in place before setDevicesDiff() runs: it finds the removed ones by
    // looking for the old ones in m_devices.
    Members previous = std::exchange(m_devices, std::move(unique));
    modelChanged();
    setDevicesDiff(previous);
}

void TNOutputGroup::setDevicesDiff(const Members& previous)
{
    TNConnectionTasks& pending = connectionTasks();
    for (const DevicePtr& device : previous) {
        // A member that stays keeps its pending connection; only those missing from the new set
        // have theirs cancelled.
        if (std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end())
            continue;
        if (auto entry = pending.find(device); entry != pending.end()) {
            // Copied out because erase() destroys the entry that holds the task. The entry is gone
            // before cancel(), so code that runs on the cancellation does not find it in the map.
            const auto task = entry->second;
            pending.erase(entry);
            task.cancel();
        }
    }
    observeMembers();
}

namespace {

// The arguments are taken by value because they must outlive the suspension in co_await;
// references to the caller's variables could dangle by then.
struct UserSetDevices {
    static Async<void> run(std::weak_ptr<TNOutputGroup> weak, TNOutputGroup::Members devices,
        std::function<void(std::optional<platform::Error>)> completion)
    {
        std::optional<platform::Error> failure;
        // The strong pointer keeps the group alive until its update ends. If the group is already
        // gone, the completion still runs, with no failure.
        if (auto group = weak.lock()) {
            group->setDevices(std::move(devices));
            try {
                co_await group->requestUpdate(true);
            } catch (const TNTextFailure& error) {
                // TNTextFailure already carries a full error, which is passed on unchanged. Its
                // handler comes first so that the general one below cannot take it and reduce it
                // to its text with code 0.
                failure = error.error;
            } catch (const std::exception& error) {
                failure = platform::Error{TNErrorDomain, 0, error.what()};
            }
        }
        if (completion)
            completion(failure);
    }
};

} // namespace

void TNOutputGroup::userSetDevices(Members devices, std::function<void(std::optional<platform::Error>)> completion)
{
    (void)platform::concurrency::runTask(&UserSetDevices::run, weakSelf(), std::move(devices), std::move(completion));
}

// The flags are set before the check for a running task, because runUpdateTask() clears them
// before a pass and reads them after it. Three requests during one pass raise m_updateRequests by
// 3 and start no task, but make the running one go round once more.
void TNOutputGroup::vadNeedsUpdate(bool devicesChanged)
{
    ++m_updateRequests;
    m_needsVADUpdate = true;
    if (devicesChanged)
        m_devicesChanged = true;
    if (m_updateRequest)
        return;
    // The number tells a replaced task from the current one. If task 4 is cancelled and task 5
    // started, task 4 may still reach its end; it sees that 5 is current and leaves
    // m_updateRequest alone.
    const uint64_t generation = ++m_updateRequestGeneration;
    m_updateRequest = platform::concurrency::runTask(&TNOutputGroup::runUpdateTask, weakSelf(), generation);
}

// The old subscriptions are cancelled first, so a second call does not double the handlers. A
// group without a device observes nothing, not even the engine.
void TNOutputGroup::installDeviceObservers()
{
    for (AnyCancellable& subscription : m_primaryDeviceCancellable)
        subscription.cancel();
    m_primaryDeviceCancellable.clear();
    if (!m_device)
        return;
    const std::weak_ptr<TNOutputGroup> weak = weakSelf();
    const auto& main = Queue::main();
    // Takes any value type and ignores it, so one handler serves publishers of different kinds.
    const auto request = [weak](const auto&) {
        if (auto group = weak.lock())
            group->vadNeedsUpdate(false);
    };
    auto& subscriptions = m_primaryDeviceCancellable;

    // Not moved to the main queue, unlike the subscriptions below: the handler only starts a
    // detached task, which hops to the main actor itself. Only a change to active matters, so
    // false is filtered out.
    subscriptions.push_back(keyValuePublisher<bool>(m_device, "isAudioActive")
                                .filter([](const bool& active) { return active; })
                                .sink([weak](const bool&) {
                                    if (auto group = weak.lock())
                                        group->connectMembersForActivity();
                                }));
    // Keeps the initial value on purpose: it gives a new group its first commit of the model. The
    // next subscription watches the same key but drops that value, so icons are reset only on a
    // real change.
    subscriptions.push_back(keyValuePublisher(m_device, "deviceIconName").receiveOn(main).sink([weak](const AnyValue&) {
        if (auto group = weak.lock()) {
            group->vadNeedsUpdate(false);
            group->commitModel();
        }
    }));
    subscriptions.push_back(keyValuePublisher(m_device, "deviceIconName").dropFirst().receiveOn(main).sink([weak](const AnyValue&) {
        if (auto group = weak.lock())
            group->iconDidChange();
    }));
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    subscriptions.push_back(notificationPublisher(center, MWAppThemeDidChangeNotification).receiveOn(main).sink(request));

    const std::shared_ptr<TNAudio>& engine = TNAudio::shared();
    for (const char* key : {"isActiveSession", "frames", "sampleRate"})
        subscriptions.push_back(keyValuePublisher(engine, key).receiveOn(main).sink(request));
    subscriptions.push_back(
        keyValuePublisher(HDXDeviceManager::sharedDeviceManager(), "currentSystemOutput").dropFirst().receiveOn(main).sink(request));

    // Looks the link up on each call, so a graph control installed after this subscription is
    // still heard. Without one the latency is 0.
    const auto effectsLatency = [] {
        const TNOutputGroupGraphLink graph = TNOutputGroupGraphLink::current();
        return graph.systemOutputEffectsLatency ? graph.systemOutputEffectsLatency() : 0.0;
    };
    // Sends the latency at the time of subscription, then a fresh reading for each event of the
    // subject. removeDuplicates() must come before dropFirst(), so that the dropped starting value
    // still serves for comparison: readings of 0, 0, 0.02, 0.02 give one request, at the first
    // 0.02.
    subscriptions.push_back(Publisher<double>([effectsLatency](platform::combine::Subscriber<double> subscriber) {
        subscriber.receive(effectsLatency());
        return systemOutputEffectsChanged().publisher().map([effectsLatency](const Void&) { return effectsLatency(); }).subscribe(subscriber);
    })
                                .removeDuplicates()
                                .dropFirst()
                                .receiveOn(main)
                                .sink(request));

    const auto processes = TNAudioProcessManager::shared();
    // Each of the five sources delivers its current value on subscription, and dropFirst(5)
    // discards just those. The number must follow the number of merged sources: with a sixth and
    // the 5 unchanged, subscribing would itself ask for an update.
    subscriptions.push_back(signal(keyValuePublisher(engine, "directOutputGroupFanout"))
                                .merge(signal(keyValuePublisher(engine, "tapsEnabled")))
                                .merge(signal(keyValuePublisher(engine, "allowDoubleCapture")))
                                .merge(signal(processes->hasActiveScreenCapturePublisher()))
                                .merge(signal(keyValuePublisher(m_device, "isIgnored")))
                                .dropFirst(5)
                                .receiveOn(main)
                                .sink(request));
}

void TNOutputGroup::iconDidChange()
{
    // When the device has its own observers installed, neither the reset nor the notification is
    // done here.
    if (observersInstalled(m_device))
        return;
    // The cached icons go before the notification is posted, so a listener that asks for the icon
    // at once does not get the old one.
    resetTemplateIcons(*m_device);
    platform::observation::NotificationCenter::defaultCenter().post(TNDeviceIconDidChangeNotification, m_device);
}

namespace {

Async<void> connectForActivity(std::weak_ptr<TNOutputGroup> weak)
{
    // The hop comes before the group is locked and its members are read, since the model belongs
    // to the main thread. A group released meanwhile ends the task; otherwise the strong pointer
    // holds it until the connections finish.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::shared_ptr<TNOutputGroup> group = weak.lock();
    if (!group)
        co_return;
    debugLog("device audio is active [" + group->description() + "]");
    // A failed connection is only logged, since nobody waits for this task. concurrentMap() throws
    // the first failure in member order, and the tasks of later members go on.
    try {
        (void)co_await TNOutputGroup::concurrentMap<TNOutputGroup::DevicePtr>(group->devices(), std::nullopt,
            [](TNOutputGroup::DevicePtr device) { return connectIfNeeded(std::move(device), true, false); });
    } catch (const std::exception& error) {
        debugLog(std::string("isAudioActive=true connectDevices failed with error: ") + error.what() + " ["
            + group->description() + "]");
    }
}

} // namespace

void TNOutputGroup::connectMembersForActivity()
{
    // The activity arrives on whatever thread the monitor writes it; the connection runs on the main actor.
    (void)platform::concurrency::runDetached(&connectForActivity, weakSelf());
}

// Subscribes anew for all members, including those that stayed. Each member takes seven
// subscriptions, so three members make 21. The first values are dropped, so that subscribing asks
// for no update by itself.
void TNOutputGroup::observeMembers()
{
    for (AnyCancellable& subscription : m_subdeviceCancellable)
        subscription.cancel();
    m_subdeviceCancellable.clear();
    const std::weak_ptr<TNOutputGroup> weak = weakSelf();
    const auto& main = Queue::main();
    // Builds a handler for one value of the flag: true also marks the members as changed, false
    // only marks the virtual device stale.
    const auto request = [weak](bool devicesChanged) {
        return [weak, devicesChanged](const AnyValue&) {
            if (auto group = weak.lock())
                group->vadNeedsUpdate(devicesChanged);
        };
    };
    for (const DevicePtr& member : m_devices) {
        // Has its own handler because the connecting flag must be worked out again before the
        // update is asked for.
        m_subdeviceCancellable.push_back(keyValuePublisher(member, "connectionState").dropFirst().receiveOn(main).sink([weak](const AnyValue&) {
            if (auto group = weak.lock()) {
                group->updateConnecting();
                group->vadNeedsUpdate(false);
            }
        }));
        for (const char* key : {"latency", "isHidden", "virtualVolume", "balance"})
            m_subdeviceCancellable.push_back(keyValuePublisher(member, key).dropFirst().receiveOn(main).sink(request(false)));
        // dropFirst() stands before filter() so that it removes the starting value, whatever it
        // is. A member that starts unreachable and returns gives false, true, and the true gets
        // through; with the filter first, that true would be the one dropped.
        m_subdeviceCancellable.push_back(
            keyValuePublisher<bool>(member, "isReachable")
                .removeDuplicates()
                .receiveOn(main)
                .dropFirst()
                .filter([](const bool& reachable) { return reachable; })
                .sink([weak, held = std::weak_ptr<HDXDevice>(member)](const bool& reachable) {
                    // The member is held weakly too, so a subscription to a device does not keep
                    // that device alive.
                    auto group = weak.lock();
                    auto device = held.lock();
                    if (group && device)
                        group->memberReachabilityChanged(device, reachable);
                }));
        m_subdeviceCancellable.push_back(keyValuePublisher(member, "hiddenFromUI").dropFirst().receiveOn(main).sink(request(true)));
    }
    // Needed because the starting states were dropped above, and because the member that was
    // connecting may just have left the set.
    updateConnecting();
}

void TNOutputGroup::memberReachabilityChanged(const DevicePtr& member, bool reachable)
{
    debugLog(std::string("reachability changed reachable=") + (reachable ? "true" : "false") + " [" + describe(*member)
        + ", " + description() + "]");
    // True, because a member that is back has to be connected again, not just described.
    vadNeedsUpdate(true);
}

void TNOutputGroup::updateConnecting()
{
    // One connecting member is enough; an empty set gives false, which clears the flag after the
    // last member is removed. The result goes both to the device and to the group's own model
    // value.
    const bool connecting = std::any_of(m_devices.begin(), m_devices.end(),
        [](const DevicePtr& member) { return connectionState(*member) == RLYDeviceConnectionState::connecting; });
    if (m_device)
        setConnecting(*m_device, connecting);
    m_deviceConnecting.set(connecting, *this);
}

TNOutputGroupRoute TNOutputGroup::route() const
{
    std::lock_guard lock(m_routeLock);
    return m_route;
}

void TNOutputGroup::setRoute(TNOutputGroupRoute route)
{
    // Readers copy under the same lock, so they get the old route or the new one, never a mix.
    std::lock_guard lock(m_routeLock);
    m_route = std::move(route);
}

// Collects everything into plain settings and facts first and leaves the decisions to
// fillOutputGroupRoute(). It returns the result without storing it; the caller passes the route to
// setRoute().
TNOutputRouteFilling TNOutputGroup::fillRoute(const Members& members, double reportedLatency)
{
    const TNOutputGroupGraphLink graph = TNOutputGroupGraphLink::current();
    const std::shared_ptr<TNAudio>& engine = TNAudio::shared();
    TNOutputRouteSettings settings;
    // The device's own rate wins over the engine's, and framesForRate() below is asked for this
    // same rate, so the two settings agree.
    const double rate = m_device ? m_device->sampleRate() : engine->sampleRate();
    settings.sampleRate = rate;
    settings.frames = engine->frames();
    settings.framesForRate = engine->framesForRate(rate);
    settings.directFanout = engine->directOutputGroupFanout();
    // Each function of the link is tested before it is called; a missing one counts as not
    // available, or as zero latency further down.
    settings.tapCaptureAvailable = graph.tapCaptureAvailable && graph.tapCaptureAvailable();
    settings.groupIgnored = m_device && isIgnored(*m_device);
    settings.workgroupsEnabled = graph.workgroupsEnabled && graph.workgroupsEnabled();
    settings.viaSystemOutput = m_device && isDefaultTN(m_device);
    settings.systemOutputEffectsLatency = graph.systemOutputEffectsLatency ? graph.systemOutputEffectsLatency() : 0;
    settings.reportedLatency = reportedLatency;

    std::vector<TNOutputRouteMemberFacts> facts;
    for (const DevicePtr& member : members) {
        // Null entries are skipped, so there can be fewer facts than members, and positions in the
        // two lists need not match.
        if (!member)
            continue;
        TNOutputRouteMemberFacts fact;
        fact.device = member;
        fact.hiddenFromUI = hiddenFromUI(*member);
        fact.network = isRLYDevice(*member);
        fact.reachable = RLYIsReachable(*member);
        fact.bluetooth = member->isBluetooth();
        fact.latency = member->latency();
        fact.syncOffset = syncOffset(*member);
        // The member's volume within the group is scaled by the device's virtual volume: 0.5 and
        // 0.8 give 0.4. The call may create the controller and takes m_volumeControllerLock, so
        // the caller must not hold that lock.
        fact.volume = volumeControllerWithDevice(member)->effectiveVolume() * virtualVolume(*member);
        facts.push_back(std::move(fact));
    }
    return fillOutputGroupRoute(facts, settings);
}

// One offset per device, at the same position. A device with an offset of 0.02 gives 0.12 over
// Bluetooth and 0.02 otherwise. Null devices are not allowed here, unlike in fillRoute().
std::vector<double> TNOutputGroup::alignmentOffsets(const Members& devices)
{
    std::vector<double> offsets;
    for (const DevicePtr& device : devices)
        offsets.push_back(syncOffset(*device) + (device->isBluetooth() ? TNOutputGroupBluetoothDelay : 0));
    return offsets;
}

TNOutputGroup::DevicePtr TNOutputGroup::highestLatencyDevice(const Members& devices)
{
    DevicePtr highest;
    for (const DevicePtr& device : devices) {
        // The strict comparison keeps the first of equals: latencies of 10, 30, 30 give the second
        // device.
        if (!highest || device->latency() > highest->latency())
            highest = device;
    }
    return highest;
}

// Looks under the lock, builds the controller without it, then looks again under it. The mutex is
// not recursive, so building under the lock would deadlock if that work led back here.
// setDevices() does not touch the map, so a member removed and added again finds its controller
// and volume unchanged.
std::shared_ptr<TNDeviceVolumeController> TNOutputGroup::volumeControllerWithDevice(const DevicePtr& device)
{
    {
        std::lock_guard lock(m_volumeControllerLock);
        if (auto found = m_volumeControllers.find(device); found != m_volumeControllers.end())
            return found->second;
    }
    auto controller = TNDeviceVolumeController::initWithDevice(device);
    AnyCancellable subscription
        = observedDoublePublisher([](TNDeviceVolumeController& volume) { return volume.effectiveVolume(); }, controller)
              .receiveOn(Queue::main())
              .sink([weak = weakSelf()](const double&) {
                  if (auto group = weak.lock()) {
                      group->vadNeedsUpdate(false);
                      group->commitModel();
                  }
              });
    std::lock_guard lock(m_volumeControllerLock);
    // Another thread may have added a controller for this device in the meantime. The first one
    // stored wins: this thread cancels its own subscription and returns the stored controller, so
    // all callers share one per device.
    if (auto found = m_volumeControllers.find(device); found != m_volumeControllers.end()) {
        subscription.cancel();
        return found->second;
    }
    m_volumeControllers.emplace(device, controller);
    // Without being stored here the subscription would be lost with this function's locals; the
    // destructor cancels it.
    m_cancellable.push_back(std::move(subscription));
    return controller;
}

std::vector<std::shared_ptr<TNDeviceVolumeController>> TNOutputGroup::sortedVolumeControllers() const
{
    std::vector<std::shared_ptr<TNDeviceVolumeController>> controllers;
    {
        // The lock covers only the copying; the sort, which calls into the devices, runs without
        // it.
        std::lock_guard lock(m_volumeControllerLock);
        for (const auto& [device, controller] : m_volumeControllers)
            controllers.push_back(controller);
    }
    // The map is ordered by pointer, which differs between runs, so sorting by UID gives a
    // repeatable order. Devices without a UID compare as empty strings and come first, in map
    // order among themselves.
    std::stable_sort(controllers.begin(), controllers.end(), [](const auto& a, const auto& b) {
        return a->device()->deviceUID().value_or("") < b->device()->deviceUID().value_or("");
    });
    return controllers;
}
