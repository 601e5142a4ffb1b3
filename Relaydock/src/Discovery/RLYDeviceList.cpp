// RLYDeviceList: construction, counted browsing, the browse loop, bounded scans, the path, sleep and clearing.
#include "RLYDeviceList.h"

#include <chrono>

#include "RLYDebugLog.h"
#include "RLYUserDefaults.h"
#include "RLYValueText.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/WorkspaceNotifications.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::TimePoint;
using platform::dispatch::durationFromSeconds;
using platform::network::PathStatus;
using namespace std::chrono_literals;

// A main-queue task that can be cancelled: its steps look at the mark and stop.
struct RLYDeviceList::LoopTask {
    bool cancelled = false;
    bool started = false;
    bool ended = false;
};

struct RLYDeviceList::ClearTask {
    bool cancelled = false;
};

struct RLYDeviceList::Observer {
    std::function<void()> willChange;
    std::function<void(const RLYDeviceSet&)> didPublish;
};

namespace {

struct SharedList {
    std::mutex mutex;
    std::shared_ptr<RLYDeviceList> list;   // Guarded by mutex.
};

// Queue threads may read it while the process exits, so it is never destroyed.
SharedList& sharedList()
{
    static SharedList& shared = *new SharedList;
    return shared;
}


bool isTrusted()
{
    return platform::system::AccessibilityTrust::shared().isProcessTrusted();
}

} // namespace

std::shared_ptr<RLYDeviceList> RLYDeviceList::shared()
{
    SharedList& shared = sharedList();
    std::lock_guard lock(shared.mutex);
    if (!shared.list)
        shared.list = create();
    return shared.list;
}

std::shared_ptr<RLYDeviceList> RLYDeviceList::create()
{
    auto list = std::make_shared<RLYDeviceList>(PassKey{});
    list->start();
    return list;
}

void RLYDeviceList::install(std::shared_ptr<RLYDeviceList> list)
{
    SharedList& shared = sharedList();
    std::shared_ptr<RLYDeviceList> previous;
    {
        std::lock_guard lock(shared.mutex);
        previous = std::move(shared.list);
        shared.list = std::move(list);
    }
}

RLYDeviceList::RLYDeviceList(PassKey)
    : m_monitor(platform::network::PathMonitor::create())
    , m_publishedSnapshot(std::make_shared<const std::set<const HDXDevice*>>())
    , m_bonjourBrowser(RLYBonjourServiceBrowser::create())
{
}

void RLYDeviceList::start()
{
    RLYRegisterDeviceKeys();
    std::weak_ptr<RLYDeviceList> weak = weak_from_this();
    m_bonjourBrowser->setHost(weak);
    m_monitor->setPathUpdateHandler([weak](platform::network::Path path) {
        Queue::main()->async([weak, path] {
            auto self = weak.lock();
            if (!self)
                return;
            self->networkStatusChanged(path.status);
            if (path.status == PathStatus::Satisfied)
                self->performScan(30);
        });
    });
    m_monitor->start(Queue::global(platform::dispatch::QoS::Utility));
    auto& workspace = platform::system::workspaceNotificationCenter();
    m_cancellable.push_back(workspace.addObserver(std::string(platform::system::kWorkspaceDidWakeNotification), nullptr, nullptr,
        [weak](const platform::observation::Notification&) {
            if (!weak.lock())
                return;
            Queue::main()->async([weak] {
                if (auto self = weak.lock())
                    self->performScan(30);
            });
        }));
    m_cancellable.push_back(workspace.addObserver("NSWorkspaceWillSleepNotification", nullptr, nullptr,
        [weak](const platform::observation::Notification&) {
            if (!weak.lock())
                return;
            Queue::main()->async([weak] {
                if (auto self = weak.lock())
                    self->handleWillSleep();
            });
        }));
    m_bonjourBrowser->setServicesObserver([weak](const std::vector<RLYServicePtr>&) {
        if (auto self = weak.lock())
            self->noteServicesChanged();
    });
}

RLYDeviceList::~RLYDeviceList()
{
    if (m_pendingUnavailableClearTask)
        m_pendingUnavailableClearTask->cancelled = true;
    m_cancellable.clear();
    m_monitor->cancel();
    m_bonjourBrowser->setServicesObserver(nullptr);
}

void RLYDeviceList::noteServicesChanged()
{
    // Changes within 300 ms of each other make one scan.
    const uint64_t change = ++m_servicesChangeCount;
    Queue::main()->after(300ms, [weak = weak_from_this(), change] {
        auto self = weak.lock();
        if (!self || self->m_servicesChangeCount != change)
            return;
        Queue::main()->async([weak] {
            if (auto self = weak.lock())
                self->performScan(30);
        });
    });
}

void RLYDeviceList::applicationActiveDidChange(bool active)
{
    if (!active)
        return;
    Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->performScan(30);
    });
}

void RLYDeviceList::setScanningEnabled(bool enabled)
{
    m_scanningEnabled = enabled;
    if (!enabled)
        return;
    Queue::main()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->resumeBrowsingIfNeeded();
        self->performScan(30);
    });
}

std::shared_ptr<RLYDeviceList::Observer> RLYDeviceList::observeAvailableDevices(
    std::function<void()> willChange, std::function<void(const RLYDeviceSet&)> didPublish)
{
    auto observer = std::make_shared<Observer>(Observer{std::move(willChange), std::move(didPublish)});
    m_observers.push_back(observer);
    return observer;
}

void RLYDeviceList::publish(RLYDeviceSet devices)
{
    std::vector<std::shared_ptr<Observer>> observers;
    std::erase_if(m_observers, [&](const std::weak_ptr<Observer>& weak) {
        auto observer = weak.lock();
        if (observer)
            observers.push_back(observer);
        return !observer;
    });
    for (const auto& observer : observers) {
        if (observer->willChange)
            observer->willChange();
    }
    m_availableDevices = std::move(devices);
    auto snapshot = std::make_shared<std::set<const HDXDevice*>>();
    for (const auto& device : m_availableDevices)
        snapshot->insert(device.get());
    {
        std::lock_guard lock(m_snapshotLock);
        m_publishedSnapshot = std::move(snapshot);
    }
    for (const auto& observer : observers) {
        if (observer->didPublish)
            observer->didPublish(m_availableDevices);
    }
}

bool RLYDeviceList::isPublished(const HDXDevice& device) const
{
    std::shared_ptr<const std::set<const HDXDevice*>> snapshot;
    {
        std::lock_guard lock(m_snapshotLock);
        snapshot = m_publishedSnapshot;
    }
    return snapshot->contains(&device);
}

bool RLYDeviceList::isPathSatisfied() const
{
    return m_monitor->currentPath().status == PathStatus::Satisfied;
}

void RLYDeviceList::networkStatusChanged(PathStatus status)
{
    if (m_pendingUnavailableClearTask)
        m_pendingUnavailableClearTask->cancelled = true;
    m_pendingUnavailableClearTask = nullptr;
    if (status == PathStatus::Satisfied)
        return;
    auto task = std::make_shared<ClearTask>();
    m_pendingUnavailableClearTask = task;
    Queue::main()->after(durationFromSeconds(unavailableClearDelay), [weak = weak_from_this(), task] {
        auto self = weak.lock();
        if (!self || task->cancelled)
            return;
        if (!self->isPathSatisfied())
            self->clearDiscoveredDevices("network unavailable for " + RLYValueText(unavailableClearDelay) + "s");
    });
}

void RLYDeviceList::clearDiscoveredDevices(const std::string& reason)
{
    RLYDebugLog(ZLLogLevelInfo, "Clearing discovered devices. reason=" + reason);
    for (auto& [key, task] : m_reachabilityProbeTasks)
        task->cancel();
    m_reachabilityProbeTasks.clear();
    RLYDeviceSet affected = m_availableDevices;
    for (const auto& [uid, pair] : m_serviceDeviceMap)
        affected.insert(pair.second);
    for (const auto& device : affected)
        device->willChangeValueForKey("isReachable");
    m_bonjourBrowser->removeAllServices();
    m_serviceDeviceMap.clear();
    m_pickerLastSeen.clear();
    {
        std::lock_guard lock(m_probeLock);
        m_lastSuccessfulReachabilityProbe.clear();
        m_failedReachabilityProbes.clear();
    }
    publish({});
    for (const auto& device : affected)
        device->didChangeValueForKey("isReachable");
}

void RLYDeviceList::handleWillSleep()
{
    ++m_browsingGeneration;
    cancelBrowseTask();
    // Scans end with the sleep; the callers' own requests stay theirs to
    // return, so a later stopBrowsing() cannot take someone else's.
    m_browsingCount = m_browseRequests;
    m_bonjourBrowser->stopBrowsing();
    m_bonjourBrowser->removeAllServices();
}

void RLYDeviceList::startBrowsing()
{
    ++m_browseRequests;
    ++m_browsingCount;
    resumeBrowsingIfNeeded();
}

uint64_t RLYDeviceList::beginScan()
{
    ++m_browsingCount;
    resumeBrowsingIfNeeded();
    return m_browsingGeneration;
}

void RLYDeviceList::resumeBrowsingIfNeeded()
{
    if (m_browseTask || m_browsingCount < 1)
        return;
    const uint64_t generation = ++m_browsingGeneration;
    auto task = std::make_shared<LoopTask>();
    m_browseTask = task;
    Queue::main()->async([weak = weak_from_this(), generation, task] {
        if (auto self = weak.lock())
            self->browse(generation, task);
    });
}

void RLYDeviceList::returnBrowseRequest()
{
    --m_browsingCount;
    if (m_browsingCount == 0) {
        ++m_browsingGeneration;
        cancelBrowseTask();
        m_bonjourBrowser->stopBrowsing();
    }
}

void RLYDeviceList::stopBrowsing()
{
    // A stop without a start of its own would return another caller's request.
    if (m_browseRequests == 0 || m_browsingCount <= 0)
        return;
    --m_browseRequests;
    returnBrowseRequest();
}

void RLYDeviceList::endScan(uint64_t generation)
{
    if (generation != m_browsingGeneration || m_browsingCount <= 0)
        return;
    returnBrowseRequest();
}

void RLYDeviceList::cancelBrowseTask()
{
    auto task = std::move(m_browseTask);
    m_browseTask = nullptr;
    if (!task || task->cancelled)
        return;
    task->cancelled = true;
    // A cancelled sleep ends at once: the loop ends on the next turn.
    if (task->started) {
        const uint64_t generation = m_browsingGeneration;
        Queue::main()->async([weak = weak_from_this(), generation, task] {
            if (auto self = weak.lock())
                self->browseEnded(generation, task);
        });
    }
}

void RLYDeviceList::browse(uint64_t generation, std::shared_ptr<LoopTask> task)
{
    if (m_browsingGeneration == generation && m_browsingCount >= 1 && m_scanningEnabled && isTrusted()) {
        task->started = true;
        RLYDebugLog(ZLLogLevelDebug, "Start browsing...");
        m_bonjourBrowser->startBrowsing();
        browseTick(generation, task);
        return;
    }
    if (m_browsingGeneration == generation) {
        if (m_browseTask == task)
            m_browseTask = nullptr;
        if (m_scanningEnabled && isTrusted())
            resumeBrowsingIfNeeded();
    }
}

void RLYDeviceList::browseTick(uint64_t generation, std::shared_ptr<LoopTask> task)
{
    if (task->cancelled)
        return;
    updateDevices();
    Queue::main()->after(1s, [weak = weak_from_this(), generation, task] {
        auto self = weak.lock();
        if (!self || task->cancelled)
            return;
        self->browseTick(generation, task);
    });
}

void RLYDeviceList::browseEnded(uint64_t loopGeneration, std::shared_ptr<LoopTask> task)
{
    if (task->ended)
        return;
    task->ended = true;
    // Cancellation comes with a new generation, so this normally leaves the state alone.
    if (m_browsingGeneration == loopGeneration && m_browseTask == task) {
        m_browseTask = nullptr;
        m_browsingCount = 0;
        m_browseRequests = 0;
        m_bonjourBrowser->stopBrowsing();
    }
    RLYDebugLog(ZLLogLevelDebug, "Stop browsing...");
}

void RLYDeviceList::performScan(double timeout)
{
    if (!m_scanningEnabled)
        return;
    RLYDebugLog(ZLLogLevelInfo, "Performing scan...");
    Queue::main()->async([weak = weak_from_this(), timeout] {
        auto self = weak.lock();
        if (!self)
            return;
        const uint64_t generation = self->beginScan();
        Queue::main()->after(durationFromSeconds(std::max(timeout, 0.0)), [weak, generation] {
            if (auto self = weak.lock())
                self->endScan(generation);
        });
    });
}

std::shared_ptr<RLYDeviceList::ScanHandle> RLYDeviceList::scan(double duration, std::function<void(RLYScanOutcome)> completion)
{
    auto handle = std::make_shared<ScanHandle>();
    const auto anyReachable = [this] {
        for (const auto& device : m_availableDevices) {
            if (isReachable(device))
                return true;
        }
        return false;
    };
    if (!m_scanningEnabled || !isPathSatisfied() || anyReachable()) {
        Queue::main()->async([completion] { completion(RLYScanOutcome::Succeeded); });
        return handle;
    }
    const uint64_t generation = beginScan();
    const TimePoint deadline = MonotonicClock::now() + durationFromSeconds(duration);
    scanStep(generation, deadline, handle, std::move(completion));
    return handle;
}

void RLYDeviceList::scanStep(uint64_t generation, TimePoint deadline, std::shared_ptr<ScanHandle> handle,
    std::function<void(RLYScanOutcome)> completion)
{
    if (handle->cancelled) {
        endScan(generation);
        completion(RLYScanOutcome::Cancelled);
        return;
    }
    // The look is made at the deadline too: a receiver found then is found,
    // not a time-out.
    bool found = false;
    for (const auto& device : m_availableDevices)
        found = found || isReachable(device);
    if (!found && MonotonicClock::now() < deadline) {
        Queue::main()->after(100ms, [weak = weak_from_this(), generation, deadline, handle, completion] {
            if (auto self = weak.lock())
                self->scanStep(generation, deadline, handle, completion);
        });
        return;
    }
    endScan(generation);
    completion(found ? RLYScanOutcome::Succeeded : RLYScanOutcome::TimedOut);
}

bool RLYDeviceList::isWithinPickerGrace(const RLYDevicePtr& device, TimePoint now)
{
    const std::string uid = device->deviceUID().value_or("");
    const auto found = m_pickerLastSeen.find(uid);
    if (found == m_pickerLastSeen.end())
        return false;
    if (std::chrono::duration<double>(now - found->second).count() <= pickerVisibilityGraceInterval)
        return true;
    m_pickerLastSeen.erase(found);
    return false;
}

void RLYDeviceList::logServiceNamesIfChanged()
{
    std::vector<std::string> raw;
    std::vector<std::string> display;
    for (const auto& service : m_bonjourBrowser->services()) {
        raw.push_back(service->name());
        display.push_back(rlyDisplayName(*service));
    }
    if (raw != m_lastServiceNamesRaw || display != m_lastServiceNamesNonUnique) {
        const auto listText = [](const std::vector<std::string>& names) {
            std::string text = "[";
            for (const std::string& name : names) {
                if (text.size() > 1)
                    text += ", ";
                text += '"';
                for (char c : name) {
                    if (c == '"' || c == '\\')
                        text += '\\';
                    text += c;
                }
                text += '"';
            }
            return text + "]";
        };
        RLYDebugLog(ZLLogLevelInfo, "Service names raw: " + listText(raw));
        RLYDebugLog(ZLLogLevelInfo, "Service names non-unique: " + listText(display));
    }
    m_lastServiceNamesRaw = std::move(raw);
    m_lastServiceNamesNonUnique = std::move(display);
}

void RLYDeviceList::devicesAvailableInPickerNoNetworkPermissions(std::function<void(bool)> answer)
{
    if (m_pickerHasSeenAirplayDevices || !m_pickerQuestion) {
        Queue::main()->async([answer, seen = m_pickerHasSeenAirplayDevices] { answer(seen); });
        return;
    }
    auto once = std::make_shared<bool>(false);
    m_pickerQuestion([weak = weak_from_this(), answer, once](bool reply) {
        Queue::main()->async([weak, answer, once, reply] {
            if (*once)
                return;
            *once = true;
            if (auto self = weak.lock())
                self->m_pickerHasSeenAirplayDevices = self->m_pickerHasSeenAirplayDevices || reply;
            answer(reply);
        });
    });
}

bool RLYDeviceList::legacyAirPlay()
{
    if (m_legacyAirPlay)
        return m_legacyAirPlay();
    return RLYUserDefaults::shared().legacyAirPlay();
}
