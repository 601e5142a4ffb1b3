// platform::network ServiceBrowser: the objects a browser holds and its reports on the main queue.
#include "ServiceBrowser.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"
#include "platform/Network/SimulatedNetwork.h"

namespace platform::network {

// Keeps a list of service objects for the receivers of one type and passes each find and removal
// to a handler on the main queue. After start() registers the browser, SimulatedNetwork calls
// receiverAnnounced() and receiverWithdrawn(); both change the list and copy the handler under
// m_mutex, then call post() once the lock is released. Objects are matched for removal by the
// joined key, such as "local.|_airplay._tcp.|Kitchen".
std::string simulatedReceiverKey(const std::string& domain, const std::string& type, const std::string& name)
{
    return domain + "|" + type + "|" + name;
}

std::shared_ptr<ServiceBrowser> ServiceBrowser::create(std::string type)
{
    return std::make_shared<ServiceBrowser>(PassKey{}, std::move(type));
}

ServiceBrowser::ServiceBrowser(PassKey, std::string type) : m_type(std::move(type)) { }

void ServiceBrowser::setHandlers(Handler didFind, Handler didRemove)
{
    std::lock_guard lock(m_mutex);
    m_didFind = std::move(didFind);
    m_didRemove = std::move(didRemove);
}

void ServiceBrowser::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return;
        m_running = true;
    }
    // The lock is released first because addBrowser() calls receiverAnnounced() on this thread,
    // which takes m_mutex again; m_running is already true, or those first reports would be
    // dropped.
    SimulatedNetwork::shared().addBrowser(shared_from_this());
}

void ServiceBrowser::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool ServiceBrowser::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::vector<std::shared_ptr<NetService>> ServiceBrowser::netServices() const
{
    std::lock_guard lock(m_mutex);
    return m_services;
}

void ServiceBrowser::receiverAnnounced(const std::string& domain, const std::string& type, const std::string& name)
{
    // A browser made for "_airplay._tcp" accepts "_airplay._tcp.", the dotted form that receivers
    // carry.
    if (type != m_type + ".")
        return;
    auto service = NetService::create(domain, type, name);
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_services.push_back(service);
        handler = m_didFind;
    }
    post(handler, std::move(service));
}

void ServiceBrowser::receiverWithdrawn(const std::string& key)
{
    std::vector<std::shared_ptr<NetService>> removed;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // Two announcements of one receiver leave two objects under one key, so every match is
        // collected and gets its own removal report.
        std::erase_if(m_services, [&](const std::shared_ptr<NetService>& service) {
            const bool matches = simulatedReceiverKey(service->domain(), service->type(), service->name()) == key;
            if (matches)
                removed.push_back(service);
            return matches;
        });
        handler = m_didRemove;
    }
    for (auto& service : removed)
        post(handler, std::move(service));
}

void ServiceBrowser::post(const Handler& handler, std::shared_ptr<NetService> service)
{
    if (!handler)
        return;
    // The captured pointers keep the browser and the service alive until the task runs.
    dispatch::Queue::main()->async([handler, browser = shared_from_this(), service = std::move(service)] {
        handler(browser, service);
    });
}

} // namespace platform::network
