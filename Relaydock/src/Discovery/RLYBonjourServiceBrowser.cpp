// RLYBonjourServiceBrowser: finds, removals, resolves and stops of wrappers, the outside browsers' rebuild.
#include "RLYBonjourServiceBrowser.h"

#include <algorithm>
#include <set>

#include "RLYDebugLog.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"

using platform::dispatch::Queue;
using platform::network::ServiceBrowser;

namespace {

// Keeps the list of Bonjour services that two browsers report, one for AirPlay and an optional one
// for RAOP. A found service enters m_unresolved and is resolved through a wrapper on a serial
// queue; m_services is the list handed to the observer. Services are matched by key when browsers
// report them, but wrappers are kept by object address. startBrowsing replaces the browsers before
// it starts them, and stopBrowsing leaves both lists as they are.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::shared_ptr<RLYBonjourServiceBrowser> RLYBonjourServiceBrowser::create()
{
    // The object must be owned by a shared_ptr, because the browser and wrapper callbacks are
    // built from weak_from_this.
    return std::make_shared<RLYBonjourServiceBrowser>(PassKey{});
}

// No handlers are attached yet: weak_from_this is still empty in a constructor. rebuildBrowsers
// attaches them to fresh browsers at the start of browsing.
RLYBonjourServiceBrowser::RLYBonjourServiceBrowser(PassKey)
    : m_airplayBrowser(ServiceBrowser::create("_airplay._tcp"))
    , m_raopBrowser(ServiceBrowser::create("_raop._tcp"))
    , m_serviceThread(Queue::createSerial("ServiceRunLoopThread"))
{
}

RLYBonjourServiceBrowser::~RLYBonjourServiceBrowser()
{
    // Both browsers are cleared directly, not through browsers(), which leaves out the RAOP one
    // when it is not in use.
    for (const auto& browser : {m_airplayBrowser, m_raopBrowser})
        browser->setHandlers(nullptr, nullptr);
}

std::vector<std::shared_ptr<ServiceBrowser>> RLYBonjourServiceBrowser::browsers() const
{
    if (m_browsesRAOP)
        return {m_airplayBrowser, m_raopBrowser};
    return {m_airplayBrowser};
}

void RLYBonjourServiceBrowser::setServices(std::vector<RLYServicePtr> services)
{
    // The list is replaced before the observer runs, so an observer that looks back at this object
    // sees the new state. It is called on each set, even when the contents are the same.
    m_services = std::move(services);
    if (m_servicesObserver)
        m_servicesObserver(m_services);
}

void RLYBonjourServiceBrowser::startBrowsing()
{
    if (m_isBrowsing)
        return;
    // Set before the work below, so a repeated call returns early. The browsers start last, once
    // their handlers are attached, so that early finds are not missed.
    m_isBrowsing = true;
    rebuildBrowsers();
    revalidate(4.0);
    for (const auto& browser : browsers())
        browser->start();
}

void RLYBonjourServiceBrowser::rebuildBrowsers()
{
    // Taken before m_browsesRAOP is read again below; otherwise a RAOP browser that was just
    // switched off would be left out and keep running.
    const auto oldBrowsers = browsers();
    for (const auto& browser : oldBrowsers)
        browser->setHandlers(nullptr, nullptr);
    // Resolved services outlive the rebuild, so they are kept off the stop list. Raw pointers are
    // enough, as m_services owns the objects throughout.
    std::set<const RLYService*> listed;
    for (const auto& service : m_services)
        listed.insert(service.get());
    // A copy, because m_unresolved is cleared before the stops are issued. With A resolved, B
    // unresolved and a browser listing A, B and C, the list becomes B, B, C, and uniqueByIdentity
    // reduces it to B and C.
    std::vector<RLYServicePtr> stopList = m_unresolved;
    for (const auto& browser : oldBrowsers) {
        for (const auto& service : browser->netServices()) {
            if (!listed.contains(service.get()))
                stopList.push_back(service);
        }
    }
    stopList = uniqueByIdentity(stopList);
    for (const auto& service : m_unresolved)
        clearRlyPrimaryMemo(*service);
    m_unresolved.clear();
    for (const auto& browser : oldBrowsers)
        browser->stop();
    stop(stopList);
    auto host = m_host.lock();
    // The setting is read once per rebuild, so a change takes effect at the next start. Without a
    // host, only AirPlay is browsed. Both browsers are still created, but just those that
    // browsers() returns are observed.
    m_browsesRAOP = host ? host->legacyAirPlay() : false;
    m_airplayBrowser = ServiceBrowser::create("_airplay._tcp");
    m_raopBrowser = ServiceBrowser::create("_raop._tcp");
    for (const auto& browser : browsers())
        observe(browser);
}

void RLYBonjourServiceBrowser::observe(const std::shared_ptr<ServiceBrowser>& browser)
{
    // Weak, because this object owns the browser: a strong capture would form a cycle and keep
    // both alive. Once the object is gone, a late callback does nothing.
    std::weak_ptr<RLYBonjourServiceBrowser> weak = weak_from_this();
    browser->setHandlers(
        [weak](const std::shared_ptr<ServiceBrowser>& from, const RLYServicePtr& service) {
            if (auto self = weak.lock())
                self->didFindService(from, service);
        },
        [weak](const std::shared_ptr<ServiceBrowser>& from, const RLYServicePtr& service) {
            if (auto self = weak.lock())
                self->didRemoveService(from, service);
        });
}

void RLYBonjourServiceBrowser::stopBrowsing()
{
    m_validationTask = nullptr;
    m_activeValidationToken.reset();
    for (const auto& browser : browsers()) {
        // Handlers go first, so that stopping cannot report finds or removals back into the lists.
        browser->setHandlers(nullptr, nullptr);
        browser->stop();
    }
    m_isBrowsing = false;
}

void RLYBonjourServiceBrowser::removeAllServices()
{
    // A copy of both lists, needed because they are emptied below while the services must still be
    // stopped and their memos cleared.
    std::vector<RLYServicePtr> all = m_services;
    all.insert(all.end(), m_unresolved.begin(), m_unresolved.end());
    stop(all);
    for (const auto& service : all)
        clearRlyPrimaryMemo(*service);
    // Emptied before setServices, so the observer never runs while old unresolved entries remain.
    m_unresolved.clear();
    setServices({});
}

void RLYBonjourServiceBrowser::didFindService(const std::shared_ptr<ServiceBrowser>&, const RLYServicePtr& service)
{
    if (!service)
        return;
    const std::string key = serviceKey(*service);
    // The comparison is by key, so a different object for a service already listed counts as a
    // duplicate. It is dropped and not resolved again.
    const bool inUnresolved = containsServiceKey(key, m_unresolved);
    const bool inServices = containsServiceKey(key, m_services);
    if (inUnresolved || inServices) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser: didFindService duplicate key=" + key + " unresolved="
            + boolText(inUnresolved) + " resolved=" + boolText(inServices));
        for (const auto* list : {&m_services, &m_unresolved}) {
            for (const auto& known : *list) {
                if (serviceKey(*known) != key)
                    continue;
                // Being reported again counts as proof of presence: the known entry takes the
                // current validation token and its misses return to 0. Both lists are walked, as
                // either may hold the key.
                setValidationToken(*known, m_activeValidationToken);
                setValidationMisses(*known, 0);
            }
        }
        return;
    }
    RLYDebugLog(ZLLogLevelInfo, "RLYBonjourServiceBrowser: didFindService key=" + key + " service=" + service->description());
    // Listed before resolving starts, so the service is already known when a result arrives from
    // the queue.
    m_unresolved.push_back(service);
    for (const auto& known : m_services)
        clearRlyPrimaryMemo(*known);
    resolve(service, "didFindService");
}

void RLYBonjourServiceBrowser::didRemoveService(const std::shared_ptr<ServiceBrowser>& browser, const RLYServicePtr& service)
{
    const auto current = browsers();
    // Compared by identity: after a rebuild, a late removal from a replaced browser must not drop
    // a service that the current one still reports.
    if (!browser || std::find(current.begin(), current.end(), browser) == current.end()) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser ignoring removal from stale browser");
        return;
    }
    if (!service)
        return;
    const std::string key = serviceKey(*service);
    RLYDebugLog(ZLLogLevelInfo, "RLYBonjourServiceBrowser: didRemoveService key=" + key + " service=" + service->description());
    // Gathered by key, since the removal may carry a different object from the listed one. The
    // wrappers to stop belong to the listed objects.
    std::vector<RLYServicePtr> matches;
    for (const auto* list : {&m_unresolved, &m_services}) {
        for (const auto& known : *list) {
            if (serviceKey(*known) == key)
                matches.push_back(known);
        }
    }
    matches = uniqueByIdentity(matches);
    if (matches.empty()) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser ignoring stale didRemoveService key=" + key);
        return;
    }
    stop(matches);
    for (const auto& known : m_services)
        clearRlyPrimaryMemo(*known);
    const size_t unresolvedBefore = m_unresolved.size();
    const size_t servicesBefore = m_services.size();
    // Unresolved entries go before setServices notifies the observer, so both lists agree by then.
    // Removing one unresolved service while three are resolved logs "unresolved 1->0 services
    // 3->3" and still notifies.
    std::erase_if(m_unresolved, [&](const RLYServicePtr& known) { return serviceKey(*known) == key; });
    std::vector<RLYServicePtr> remaining;
    for (const auto& known : m_services) {
        if (serviceKey(*known) != key)
            remaining.push_back(known);
    }
    setServices(std::move(remaining));
    RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser: didRemoveService key=" + key + " unresolved "
        + std::to_string(unresolvedBefore) + "->" + std::to_string(m_unresolved.size()) + " services "
        + std::to_string(servicesBefore) + "->" + std::to_string(m_services.size()));
}

std::shared_ptr<RLYNetService> RLYBonjourServiceBrowser::existingWrapper(const RLYService& service) const
{
    // Looked up by address, so two objects with the same service key have separate wrappers.
    const auto found = m_serviceWrappers.find(&service);
    return found == m_serviceWrappers.end() ? nullptr : found->second;
}

std::shared_ptr<RLYNetService> RLYBonjourServiceBrowser::wrapper(const RLYServicePtr& service)
{
    if (auto existing = existingWrapper(*service))
        return existing;
    auto made = RLYNetService::create(service);
    // The map owns the wrapper and the wrapper owns these callbacks, so a strong capture would
    // keep the browser alive through its own map. They are set before the wrapper is returned,
    // hence before a resolve can be queued on it.
    std::weak_ptr<RLYBonjourServiceBrowser> weak = weak_from_this();
    made->didResolve = [weak](const std::shared_ptr<RLYNetService>& wrapper) {
        if (auto self = weak.lock())
            self->serviceDidResolve(wrapper);
    };
    made->didNotResolve = [weak](const std::shared_ptr<RLYNetService>& wrapper, const platform::network::NetServiceErrorDictionary& error) {
        if (auto self = weak.lock())
            self->serviceDidNotResolve(wrapper, error);
    };
    made->didUpdateTXTRecord = [weak](const std::shared_ptr<RLYNetService>& wrapper, const std::vector<uint8_t>& data) {
        if (auto self = weak.lock())
            self->serviceDidUpdateTXTRecord(wrapper, data);
    };
    made->didStop = [weak](const std::shared_ptr<RLYNetService>& wrapper) {
        if (auto self = weak.lock())
            self->forgetWrapper(wrapper);
    };
    m_serviceWrappers[service.get()] = made;
    return made;
}

std::vector<std::shared_ptr<RLYNetService>> RLYBonjourServiceBrowser::wrappers(const std::vector<RLYServicePtr>& services)
{
    std::vector<std::shared_ptr<RLYNetService>> result;
    for (const auto& service : uniqueByIdentity(services))
        result.push_back(wrapper(service));
    return result;
}

void RLYBonjourServiceBrowser::resolve(const RLYServicePtr& service, const std::string& reason)
{
    const std::string key = serviceKey(*service);
    auto made = wrapper(service);
    if (made->isResolving()) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser resolve skipped key=" + key + " reason=" + reason + " inFlight=true");
        return;
    }
    RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser resolve start key=" + key + " reason=" + reason);
    // The lambda holds the wrapper, so it survives until the call has run even if the map forgets
    // it. The queue is serial: a stop queued later runs after this resolve.
    m_serviceThread->async([made] { made->resolve(); });
}

void RLYBonjourServiceBrowser::stop(const std::vector<RLYServicePtr>& services)
{
    // A service without a wrapper gets one here, so a service that was never resolved is stopped
    // the same way.
    for (const auto& each : wrappers(services)) {
        // Marked at once on the calling side, before the stop is queued; a wrapper that refuses
        // the mark gets no further stop.
        if (!each->markStopping())
            continue;
        m_serviceThread->async([each] { each->stop(); });
    }
}

bool RLYBonjourServiceBrowser::isKnown(const RLYService& service) const
{
    // Identity, not key: another object for the same service is not known here.
    const auto same = [&](const RLYServicePtr& known) { return known.get() == &service; };
    return std::any_of(m_unresolved.begin(), m_unresolved.end(), same) || std::any_of(m_services.begin(), m_services.end(), same);
}

void RLYBonjourServiceBrowser::forgetWrapper(const std::shared_ptr<RLYNetService>& wrapper)
{
    // The erase is put off to the main queue, so the map does not drop the wrapper in the middle
    // of its own stop callback. The captured pointer keeps it alive until then.
    Queue::main()->async([weak = weak_from_this(), wrapper] {
        auto self = weak.lock();
        if (!self)
            return;
        const auto found = self->m_serviceWrappers.find(wrapper->netService().get());
        // By the time this runs, the same service may have a newer wrapper under its address; the
        // comparison makes sure only the one that stopped is erased.
        if (found != self->m_serviceWrappers.end() && found->second == wrapper)
            self->m_serviceWrappers.erase(found);
    });
}
