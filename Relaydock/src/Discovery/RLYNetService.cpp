// RLYNetService: resolve and stop on the service thread, and the three delegate entries.
#include "RLYNetService.h"

#include "RLYLocalServices.h"
#include "platform/Dispatch/Queue.h"

std::shared_ptr<RLYNetService> RLYNetService::create(RLYServicePtr netService)
{
    return std::make_shared<RLYNetService>(PassKey{}, std::move(netService));
}

RLYNetService::RLYNetService(PassKey, RLYServicePtr netService) : m_netService(std::move(netService)) { }

RLYNetService::~RLYNetService()
{
    m_netService->setDelegate({});
}

bool RLYNetService::isResolving() const
{
    std::lock_guard lock(m_stateLock);
    return m_isResolving;
}

bool RLYNetService::isStopping() const
{
    std::lock_guard lock(m_stateLock);
    return m_isStopping;
}

bool RLYNetService::markStopping()
{
    std::lock_guard lock(m_stateLock);
    if (m_isStopping)
        return false;
    m_isStopping = true;
    m_isResolving = false;
    return true;
}

void RLYNetService::resolve()
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_isStopping || m_isResolving)
            return;
        m_isResolving = true;
    }
    m_operationSelfRetain = shared_from_this();
    m_netService->setDelegate(weak_from_this());
    m_netService->scheduleOnQueue(platform::dispatch::Queue::current());
    m_netService->resolveWithTimeout(0.0);
}

void RLYNetService::stop()
{
    {
        std::lock_guard lock(m_stateLock);
        m_isStopping = true;
        m_isResolving = false;
    }
    m_netService->setDelegate({});
    m_netService->stopMonitoring();
    m_netService->stop();
    m_netService->removeFromQueue();
    auto self = shared_from_this();
    if (didStop)
        didStop(self);
    m_operationSelfRetain = nullptr;
    didResolve = nullptr;
    didNotResolve = nullptr;
    didUpdateTXTRecord = nullptr;
    didStop = nullptr;
}

void RLYNetService::netServiceDidResolveAddress(const RLYServicePtr& service)
{
    if (auto data = service->TXTRecordData())
        setRlyTxtRecord(*service, parseTXTRecord(*data));
    else
        setRlyTxtRecord(*service, std::nullopt);
    setLocalServiceFlag(*service, isLocalService(*service));
    {
        std::lock_guard lock(m_stateLock);
        m_isResolving = false;
    }
    auto self = shared_from_this();
    m_operationSelfRetain = nullptr;
    if (didResolve)
        didResolve(self);
}

void RLYNetService::netServiceDidNotResolve(const RLYServicePtr&, const platform::network::NetServiceErrorDictionary& error)
{
    {
        std::lock_guard lock(m_stateLock);
        m_isResolving = false;
    }
    auto self = shared_from_this();
    m_operationSelfRetain = nullptr;
    if (didNotResolve)
        didNotResolve(self, error);
}

void RLYNetService::netServiceDidUpdateTXTRecordData(const RLYServicePtr&, const std::vector<uint8_t>& data)
{
    if (didUpdateTXTRecord)
        didUpdateTXTRecord(shared_from_this(), data);
}
