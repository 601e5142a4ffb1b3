// platform::network NetService: resolved values, scheduling and the requests it hands to the simulated network.
#include "NetService.h"

#include <cstdio>

#include "platform/Dispatch/Queue.h"
#include "platform/Network/SimulatedNetwork.h"

namespace platform::network {

std::shared_ptr<NetService> NetService::create(std::string domain, std::string type, std::string name)
{
    auto service = std::make_shared<NetService>(PassKey{}, std::move(domain), std::move(type), std::move(name));
    SimulatedNetwork::shared().registerService(service);
    return service;
}

NetService::NetService(PassKey, std::string domain, std::string type, std::string name)
    : m_domain(std::move(domain))
    , m_type(std::move(type))
    , m_name(std::move(name))
{
}

std::string NetService::description() const
{
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
    return "<NetService " + std::string(address) + "> " + m_domain + " " + m_type + " " + m_name;
}

std::optional<std::string> NetService::hostName() const
{
    std::lock_guard lock(m_mutex);
    return m_hostName;
}

int64_t NetService::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

std::optional<std::vector<SocketAddressBytes>> NetService::addresses() const
{
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

std::optional<std::vector<uint8_t>> NetService::TXTRecordData() const
{
    std::lock_guard lock(m_mutex);
    return m_txt;
}

void NetService::setDelegate(std::weak_ptr<NetServiceDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<NetServiceDelegate> NetService::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void NetService::scheduleOnQueue(std::shared_ptr<dispatch::Queue> queue)
{
    std::lock_guard lock(m_mutex);
    m_queue = std::move(queue);
}

void NetService::removeFromQueue()
{
    std::lock_guard lock(m_mutex);
    m_queue = nullptr;
}

std::shared_ptr<dispatch::Queue> NetService::scheduledQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

void NetService::resolveWithTimeout(double)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
    }
    SimulatedNetwork::shared().resolve(shared_from_this());
}

void NetService::stop()
{
    std::lock_guard lock(m_mutex);
    ++m_generation;
}

uint64_t NetService::resolveGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void NetService::startMonitoring()
{
    std::lock_guard lock(m_mutex);
    m_monitoring = true;
}

void NetService::stopMonitoring()
{
    std::lock_guard lock(m_mutex);
    m_monitoring = false;
}

bool NetService::isMonitoring() const
{
    std::lock_guard lock(m_mutex);
    return m_monitoring;
}

void NetService::setResolved(std::optional<std::string> hostName, int64_t port, std::vector<SocketAddressBytes> addresses,
    std::optional<std::vector<uint8_t>> txt)
{
    std::lock_guard lock(m_mutex);
    m_hostName = std::move(hostName);
    m_port = port;
    m_addresses = std::move(addresses);
    m_txt = std::move(txt);
}

void NetService::setTXTRecordData(std::vector<uint8_t> txt)
{
    std::lock_guard lock(m_mutex);
    m_txt = std::move(txt);
}

} // namespace platform::network
