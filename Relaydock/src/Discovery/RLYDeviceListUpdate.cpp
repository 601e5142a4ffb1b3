// RLYDeviceList: the update of the published set, direct probes and their memory, and the reachability of devices.
#include "RLYDeviceList.h"

#include <chrono>

#include "RLYDebugLog.h"
#include "RLYDeviceIdentity.h"
#include "RLYOverrideKeys.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::TimePoint;

namespace {

// Selects the devices that are probed directly. A device without a UID is tested as an empty
// string.
bool isNetworkDevice(const HDXDevice& device)
{
    return device.deviceUID().value_or("").starts_with(RLYDeviceUIDPrefix) && !device.isAirPlay();
}

std::string uidList(const RLYDeviceSet& devices)
{
    std::string text = "[";
    for (const auto& device : devices) {
        if (text.size() > 1)
            text += ", ";
        text += "\"" + device->deviceUID().value_or("") + "\"";
    }
    return text + "]";
}

// Compares pointers, so two device objects with the same UID count as different.
RLYDeviceSet without(const RLYDeviceSet& from, const RLYDeviceSet& removed)
{
    RLYDeviceSet result;
    for (const auto& device : from) {
        if (!removed.contains(device))
            result.insert(device);
    }
    return result;
}

} // namespace

std::optional<std::string> rlyMacAddress(const HDXDevice& device)
{
    const auto value = device.overrideForKey(RLYDeviceID);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<std::string> defaultSymbolName(const HDXDevice& device)
{
    const auto value = device.overrideForKey(RLYDefaultSymbolName);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

// The order of the tests matters for network receivers: an unsatisfied path outweighs everything,
// and a failed probe outweighs being published. A recent success covers a receiver that is not in
// the published set.
bool RLYIsReachable(const HDXDevice& device)
{
    const std::string uid = device.deviceUID().value_or("");
    if (uid.starts_with(RLYDeviceUIDPrefix) && !device.isAirPlay()) {
        const auto list = RLYDeviceList::shared();
        if (list->monitor()->currentPath().status != platform::network::PathStatus::Satisfied)
            return false;
        if (list->hasFailedProbe(device))
            return false;
        if (list->isPublished(device))
            return true;
        return list->hasRecentSuccessfulProbe(device);
    }
    // These devices must also not be hidden; for the remaining ones a connection is enough.
    if ((uid.starts_with(RLYDeviceUIDPrefix) && device.isAirPlay()) || device.isBluetooth())
        return device.isConnected() && !device.isHidden();
    return device.isConnected();
}

void RLYRegisterDeviceKeys()
{
    // A static local is initialised once, even when several threads call at the same time. The
    // getter computes the value on each read, so code that changes the outcome must send the
    // change notices itself, as updateDevices() and applyProbeResult() do.
    static const bool registered = [] {
        HDXDevice::addExtensionKey("isReachable",
            {[](const std::shared_ptr<HDXDevice>& device) { return platform::observation::AnyValue(RLYIsReachable(*device)); }, nullptr, {}});
        return true;
    }();
    (void)registered;
}

bool RLYDeviceList::isConnected(const HDXDevice& device) const
{
    return m_connectedTest ? m_connectedTest(device) : device.isConnected();
}

bool RLYDeviceList::isReachable(const RLYDevicePtr& device) const
{
    return RLYIsReachable(*device);
}

// Devices with the same MAC address share one key, and so one probe and one remembered result,
// even when their UIDs differ.
std::string RLYDeviceList::probeKey(const HDXDevice& device) const
{
    if (auto mac = rlyMacAddress(device))
        return *mac;
    return device.deviceUID().value_or("");
}

bool RLYDeviceList::hasFailedProbe(const HDXDevice& device) const
{
    // The key is built before locking, so the lock covers the look-up alone.
    const std::string key = probeKey(device);
    std::lock_guard lock(m_probeLock);
    return m_failedReachabilityProbes.contains(key);
}

bool RLYDeviceList::hasRecentSuccessfulProbe(const HDXDevice& device) const
{
    const std::string key = probeKey(device);
    std::optional<TimePoint> stamp;
    {
        std::lock_guard lock(m_probeLock);
        const auto found = m_lastSuccessfulReachabilityProbe.find(key);
        if (found != m_lastSuccessfulReachabilityProbe.end())
            stamp = found->second;
    }
    if (!stamp)
        return false;
    // The limit is inclusive: a success 12.0 seconds old still counts, one 12.1 seconds old does
    // not.
    return std::chrono::duration<double>(MonotonicClock::now() - *stamp).count() <= probeResultTTL;
}

// Runs in a fixed order: collect devices, set aside failed ones, keep missing ones within their
// grace, publish, then probe. For example, with A, B and C published, A and B discovered and B
// failed, the listed set is A and the missing set is C. If C is within its grace, A and C are
// published and B is removed and probed.
void RLYDeviceList::updateDevices()
{
    logServiceNamesIfChanged();
    RLYDeviceSet discovered;
    // Several services may give the same device; the set holds it once.
    for (const auto& service : std::vector<RLYServicePtr>(m_bonjourBrowser->services())) {
        if (auto made = device(service))
            discovered.insert(made);
    }
    RLYDeviceSet failed;
    for (const auto& made : discovered) {
        if (hasFailedProbe(*made))
            failed.insert(made);
    }
    const RLYDeviceSet listed = without(discovered, failed);
    const TimePoint now = MonotonicClock::now();
    // Only listed devices are stamped, so a receiver that vanishes has its grace measured from the
    // last time it was listed or answered a probe.
    for (const auto& made : listed)
        m_pickerLastSeen[made->deviceUID().value_or("")] = now;
    const RLYDeviceSet published = m_availableDevices;
    // Subtracts everything discovered, not just what is listed. A discovered device with a failed
    // probe is therefore not missing and gets no grace.
    const RLYDeviceSet missing = without(published, discovered);
    RLYDeviceSet kept;
    for (const auto& made : missing) {
        if (!hasFailedProbe(*made) && isWithinPickerGrace(made, now))
            kept.insert(made);
    }
    RLYDeviceSet next = listed;
    next.insert(kept.begin(), kept.end());
    const RLYDeviceSet removed = without(published, next);
    const RLYDeviceSet added = without(next, published);
    if (!added.empty() || !removed.empty()) {
        RLYDebugLog(ZLLogLevelInfo, "RLYDeviceList updateDevices discovered=" + std::to_string(discovered.size())
            + " grace=" + std::to_string(kept.size()) + " connected=" + uidList(added) + " disconnected=" + uidList(removed));
    }
    RLYDeviceSet changed = added;
    changed.insert(removed.begin(), removed.end());
    // The notice goes out before publishing, while a reader still gets the old value; its
    // counterpart follows once the new set is in place.
    for (const auto& made : changed)
        made->willChangeValueForKey("isReachable");
    // An unchanged set is not published again, so observers are not woken on every pass.
    if (m_availableDevices != next)
        publish(next);
    for (const auto& made : changed)
        made->didChangeValueForKey("isReachable");
    // Failed receivers are probed again on each pass, since a successful probe is what clears the
    // failure and lets them be listed again. Removed devices join them only if they still count as
    // connected.
    RLYDeviceSet toProbe = failed;
    for (const auto& made : removed) {
        if (isConnected(*made))
            toProbe.insert(made);
    }
    startProbes(toProbe);
}

void RLYDeviceList::startProbes(const RLYDeviceSet& devices)
{
    for (const auto& made : devices) {
        if (!isNetworkDevice(*made))
            continue;
        const std::string key = probeKey(*made);
        // probeTask() stores its task at once, so a second device with the same key in this very
        // set is skipped too.
        if (m_reachabilityProbeTasks.contains(key))
            continue;
        probeTask(made);
    }
}

std::shared_ptr<RLYDeviceList::ProbeTask> RLYDeviceList::probeTask(const RLYDevicePtr& made)
{
    const std::string key = probeKey(*made);
    if (const auto found = m_reachabilityProbeTasks.find(key); found != m_reachabilityProbeTasks.end())
        return found->second;
    auto task = std::make_shared<ProbeTask>();
    // Stored before any of its steps runs, so one probe per key is in flight.
    m_reachabilityProbeTasks[key] = task;
    // The probe starts in a later turn of the main queue, so a caller can add its waiter first.
    // The weak reference does not keep the list alive; if the list is gone, the waiters hear
    // false.
    Queue::main()->async([weak = weak_from_this(), made, key, task] {
        if (auto self = weak.lock())
            self->runProbe(made, key, task);
        else
            task->finish(false);
    });
    return task;
}

void RLYDeviceList::checkReachability(const RLYDevicePtr& made, std::function<void(bool)> answer)
{
    // A device that is not probed is answered before this call returns; the others are answered
    // when their probe finishes.
    if (!isNetworkDevice(*made)) {
        answer(isReachable(made));
        return;
    }
    probeTask(made)->await(std::move(answer));
}

void RLYDeviceList::runProbe(const RLYDevicePtr& made, const std::string& key, std::shared_ptr<ProbeTask> task)
{
    // A cancelled probe still answers its waiters, but leaves the probe memory and the published
    // set untouched.
    if (task->cancelled) {
        task->finish(false);
        return;
    }
    probeReachability(made, [weak = weak_from_this(), made, key, task](bool answered) {
        auto self = weak.lock();
        if (!self || task->cancelled) {
            task->finish(false);
            return;
        }
        // The path is tested again because it may have dropped while connecting; an answer that
        // arrives then is recorded as a failure.
        const bool result = answered && self->isPathSatisfied();
        self->applyProbeResult(result, made);
        // The key may by now belong to a newer task, so the entry is removed only if it is this
        // one.
        if (const auto found = self->m_reachabilityProbeTasks.find(key); found != self->m_reachabilityProbeTasks.end() && found->second == task)
            self->m_reachabilityProbeTasks.erase(found);
        RLYDebugLog(ZLLogLevelDebug, "Direct reachability probe key=" + key + " connected="
            + (self->isConnected(*made) ? "true" : "false") + " result=" + (result ? "true" : "false"));
        // Waiters run last, when the memory and the published set are up to date and the key is
        // free, so a waiter may start a new probe at once.
        task->finish(result);
    });
}

void RLYDeviceList::applyProbeResult(bool result, const RLYDevicePtr& made)
{
    const std::string key = probeKey(*made);
    // Published and mapped devices can differ, and the probed one may be in neither, so all three
    // sources are joined before matching by key.
    RLYDeviceSet candidates = m_availableDevices;
    for (const auto& [uid, pair] : m_serviceDeviceMap)
        candidates.insert(pair.second);
    candidates.insert(made);
    RLYDeviceSet matching;
    for (const auto& candidate : candidates) {
        if (probeKey(*candidate) == key)
            matching.insert(candidate);
    }
    // Must be worked out before the memory changes, because isReachable() reads that memory. Only
    // devices whose present answer differs from the result get change notices.
    RLYDeviceSet flipping;
    for (const auto& candidate : matching) {
        if (isReachable(candidate) != result)
            flipping.insert(candidate);
    }
    for (const auto& candidate : flipping)
        candidate->willChangeValueForKey("isReachable");
    {
        // Held for the memory alone. The mutex is not recursive, so a notice sent under it would
        // deadlock as soon as an observer read the reachability. Each branch also clears the
        // opposite record, so a key is not left both successful and failed.
        std::lock_guard lock(m_probeLock);
        if (result) {
            m_lastSuccessfulReachabilityProbe[key] = MonotonicClock::now();
            m_failedReachabilityProbes.erase(key);
        } else {
            m_lastSuccessfulReachabilityProbe.erase(key);
            m_failedReachabilityProbes.insert(key);
        }
    }
    // A success publishes only the probed device, while a failure withdraws each candidate that
    // shares its key.
    if (result) {
        m_pickerLastSeen[made->deviceUID().value_or("")] = MonotonicClock::now();
        RLYDeviceSet next = m_availableDevices;
        next.insert(made);
        publish(std::move(next));
    } else {
        // Without a last-seen time a failed receiver has no earlier sighting on which a picker
        // grace could rest.
        for (const auto& candidate : matching)
            m_pickerLastSeen.erase(candidate->deviceUID().value_or(""));
        publish(without(m_availableDevices, matching));
    }
    for (const auto& candidate : flipping)
        candidate->didChangeValueForKey("isReachable");
}

// Without a satisfied path or an endpoint, the completion runs with false before this call
// returns, and runProbe() records that as a failure.
void RLYDeviceList::probeReachability(const RLYDevicePtr& made, std::function<void(bool)> completion)
{
    if (!isPathSatisfied()) {
        completion(false);
        return;
    }
    const auto endpoint = probeEndpoint(made);
    if (!endpoint) {
        completion(false);
        return;
    }
    // The result is passed on through the main queue, because the completion changes fields that
    // belong to the main thread.
    RLYProbeTCP(endpoint->host, endpoint->port, RLYProbeTimeout,
        [completion](bool result) { Queue::main()->async([completion, result] { completion(result); }); },
        m_connectionFactory);
}

std::optional<RLYProbeEndpoint> RLYDeviceList::probeEndpoint(const RLYDevicePtr& made)
{
    const auto found = service(made);
    if (!found)
        return std::nullopt;
    return RLYProbeEndpointFor(found->hostName(), rlyAddressTexts(*found), found->port());
}

// The map is walked in UID order and the first match wins. Matching by MAC address lets a device
// object that is no longer in the map still find the service of its receiver.
RLYServicePtr RLYDeviceList::service(const RLYDevicePtr& made) const
{
    const auto mac = rlyMacAddress(*made);
    for (const auto& [uid, pair] : m_serviceDeviceMap) {
        if (pair.second == made)
            return pair.first;
        // Two devices that both lack a device id are not the same receiver.
        if (mac && rlyMacAddress(*pair.second) == mac)
            return pair.first;
    }
    return nullptr;
}

// For a group, the addresses of the subdevices are added to the service's own before sorting. A
// device without a mapped service gives an empty list.
std::vector<std::string> RLYDeviceList::bonjourAddresses(const RLYDevicePtr& made)
{
    const auto found = service(made);
    if (!found)
        return {};
    std::vector<std::string> texts = rlyAddressTexts(*found);
    for (const auto& subdevice : subdeviceServices(found)) {
        const auto more = rlyAddressTexts(*subdevice);
        texts.insert(texts.end(), more.begin(), more.end());
    }
    return RLYSortedAddressTexts(texts);
}

// Looks in the service map, so a connected device counts even when it is not published.
bool RLYDeviceList::hasConnectedDeviceForUID(const std::string& uid)
{
    const auto found = m_serviceDeviceMap.find(uid);
    return found != m_serviceDeviceMap.end() && isConnected(*found->second.second);
}

// Unlike the look-up by UID, this one covers published devices only. A device without a MAC
// override does not match.
bool RLYDeviceList::hasConnectedDeviceForMac(const std::string& mac)
{
    for (const auto& made : m_availableDevices) {
        if (rlyMacAddress(*made) == mac && isConnected(*made))
            return true;
    }
    return false;
}

// The call is made for its effects on the map and the overrides. The published set changes only
// with a later update or probe result.
void RLYDeviceList::refreshDevice(const RLYServicePtr& service)
{
    (void)device(service);
}
