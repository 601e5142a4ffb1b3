// platform::network SimulatedNetwork: receivers by key, the browsers and service objects that follow them.
#include "SimulatedNetwork.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Network/ServiceBrowser.h"

namespace platform::network {

// Holds the scripted receivers in a map by key and tells browsers and service objects about
// changes to them. A change is made under m_mutex, then browsers() or services() takes a snapshot
// of strong pointers, and the listeners are called with the lock released. Browsers are called
// directly and do their own posting, while answers for a service are queued on the queue it is
// scheduled on. Listeners are held weakly, so registering does not keep them alive.
SimulatedNetwork& SimulatedNetwork::shared()
{
    // Allocated and not deleted, so a queued task that captured `this` can still use the object
    // while the process's statics are destroyed.
    static SimulatedNetwork& network = *new SimulatedNetwork;
    return network;
}

void SimulatedNetwork::announce(SimulatedReceiver receiver)
{
    // The names are copied out because the receiver is moved into the map before the browsers are
    // told.
    const std::string domain = receiver.domain;
    const std::string type = receiver.type;
    const std::string name = receiver.name;
    {
        std::lock_guard lock(m_mutex);
        m_receivers[simulatedReceiverKey(domain, type, name)] = std::move(receiver);
    }
    // browsers() locks m_mutex itself, so the block above has to end first.
    for (const auto& browser : browsers())
        browser->receiverAnnounced(domain, type, name);
}

void SimulatedNetwork::withdraw(const std::string& domain, const std::string& type, const std::string& name)
{
    const std::string key = simulatedReceiverKey(domain, type, name);
    {
        std::lock_guard lock(m_mutex);
        m_receivers.erase(key);
    }
    // This runs even if no receiver had the key; a browser that holds no matching object then
    // posts nothing.
    for (const auto& browser : browsers())
        browser->receiverWithdrawn(key);
}

void SimulatedNetwork::updateTXT(const std::string& domain, const std::string& type, const std::string& name, std::vector<uint8_t> txt)
{
    const std::string key = simulatedReceiverKey(domain, type, name);
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_receivers.find(key);
        if (found == m_receivers.end())
            return;
        found->second.txt = txt;
    }
    for (const auto& service : services(key)) {
        auto queue = service->scheduledQueue();
        // A service skipped here can still get the new record later, since resolve() copies the
        // stored one.
        if (!service->isMonitoring() || !queue)
            continue;
        queue->async([service, txt] {
            // The record is stored before the delegate is called, so a delegate that reads it back
            // from the service sees the new bytes.
            service->setTXTRecordData(txt);
            if (auto delegate = service->delegate())
                delegate->netServiceDidUpdateTXTRecordData(service, txt);
        });
    }
}

void SimulatedNetwork::setResolveError(
    const std::string& domain, const std::string& type, const std::string& name, std::optional<NetServiceErrorDictionary> error)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_receivers.find(simulatedReceiverKey(domain, type, name));
    // An unknown receiver is ignored, and nullopt clears an earlier error. A later announce()
    // replaces the whole receiver, its error included.
    if (found != m_receivers.end())
        found->second.resolveError = std::move(error);
}

void SimulatedNetwork::reset()
{
    std::lock_guard lock(m_mutex);
    m_receivers.clear();
    // A browser that is still running has to be stopped and started again to be followed, because
    // its start() returns early while m_running is true.
    m_browsers.clear();
    m_services.clear();
}

std::optional<SimulatedReceiver> SimulatedNetwork::receiver(
    const std::string& domain, const std::string& type, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_receivers.find(simulatedReceiverKey(domain, type, name));
    if (found == m_receivers.end())
        return std::nullopt;
    return found->second;
}

void SimulatedNetwork::resolve(const std::shared_ptr<NetService>& service)
{
    // Without a queue there is nowhere to answer, so the delegate hears neither success nor
    // failure.
    auto queue = service->scheduledQueue();
    if (!queue)
        return;
    // The number is read now and compared when the task runs; if it changed in between, this
    // answer is dropped without a call.
    const uint64_t generation = service->resolveGeneration();
    queue->async([this, service, generation] {
        if (service->resolveGeneration() != generation)
            return;
        // The lookup happens when the task runs, so a withdrawal made after resolve() was called
        // still leads to the not-found error.
        auto found = receiver(service->domain(), service->type(), service->name());
        auto delegate = service->delegate();
        if (!found || found->resolveError) {
            const NetServiceErrorDictionary error = found ? *found->resolveError
                : NetServiceErrorDictionary{{NetServicesErrorCode, NetServicesNotFoundError},
                      {NetServicesErrorDomain, NetServicesErrorDomainValue}};
            if (delegate)
                delegate->netServiceDidNotResolve(service, error);
            return;
        }
        std::vector<SocketAddressBytes> addresses;
        for (const std::string& text : found->addresses) {
            // A text that does not parse is left out and the resolve still succeeds, even with an
            // empty address list. A zero or negative port is written into the addresses as 0,
            // while setResolved() gets it unchanged.
            if (auto bytes = socketAddressFromNumericText(text, static_cast<uint16_t>(found->port > 0 ? found->port : 0)))
                addresses.push_back(std::move(*bytes));
        }
        service->setResolved(found->hostName, found->port, std::move(addresses), found->txt);
        // A resolved service keeps hearing of its record's changes until stopMonitoring().
        service->startMonitoring();
        if (delegate)
            delegate->netServiceDidResolveAddress(service);
    });
}

void SimulatedNetwork::registerService(const std::shared_ptr<NetService>& service)
{
    std::lock_guard lock(m_mutex);
    // Entries of destroyed services are purged on each registration, which keeps the multimap from
    // growing without end. It is a multimap because several live objects may stand for one
    // receiver.
    std::erase_if(m_services, [](const auto& entry) { return entry.second.expired(); });
    m_services.emplace(simulatedReceiverKey(service->domain(), service->type(), service->name()), service);
}

void SimulatedNetwork::addBrowser(const std::shared_ptr<ServiceBrowser>& browser)
{
    std::vector<SimulatedReceiver> present;
    {
        std::lock_guard lock(m_mutex);
        // An earlier entry of the same browser is dropped too, so stopping and starting it does
        // not make each announcement reach it twice.
        std::erase_if(m_browsers, [&](const std::weak_ptr<ServiceBrowser>& weak) {
            auto existing = weak.lock();
            return !existing || existing == browser;
        });
        m_browsers.push_back(browser);
        // The copy is taken under the same lock that adds the browser, so a receiver is either in
        // this copy or its announcement finds the browser in the list.
        for (const auto& [key, receiver] : m_receivers)
            present.push_back(receiver);
    }
    for (const auto& receiver : present)
        browser->receiverAnnounced(receiver.domain, receiver.type, receiver.name);
}

std::vector<std::shared_ptr<ServiceBrowser>> SimulatedNetwork::browsers()
{
    std::vector<std::shared_ptr<ServiceBrowser>> result;
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_browsers) {
        if (auto browser = weak.lock())
            result.push_back(std::move(browser));
    }
    return result;
}

std::vector<std::shared_ptr<NetService>> SimulatedNetwork::services(const std::string& key)
{
    std::vector<std::shared_ptr<NetService>> result;
    std::lock_guard lock(m_mutex);
    // An unknown key gives an empty range, and so an empty result.
    const auto [first, last] = m_services.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (auto service = it->second.lock())
            result.push_back(std::move(service));
    }
    return result;
}

} // namespace platform::network
