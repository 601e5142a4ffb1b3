// RLYBonjourServiceBrowser: resolve outcomes, TXT updates, and the revalidation that prunes services that stopped answering.
#include "RLYBonjourServiceBrowser.h"

#include <chrono>
#include <set>

#include "RLYDebugLog.h"
#include "RLYLocalServices.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/UUID.h"

using platform::dispatch::Queue;
using platform::network::NetServiceErrorDictionary;

// The waiting revalidation; cancelling it only makes its last step do nothing.
struct RLYBonjourServiceBrowser::ValidationTask {
    bool cancelled = false;
};

namespace {

std::string describeErrorMap(const NetServiceErrorDictionary& error)
{
    std::string text = "[";
    for (const auto& [key, value] : error) {
        if (text.size() > 1)
            text += ", ";
        text += "\"" + key + "\": " + std::to_string(value);
    }
    return text + "]";
}

} // namespace

bool isTransientResolveError(const NetServiceErrorDictionary& error)
{
    const auto code = error.find(platform::network::NetServicesErrorCode);
    const auto domain = error.find(platform::network::NetServicesErrorDomain);
    return code != error.end() && domain != error.end() && code->second == platform::network::NetServicesActivityInProgress
        && domain->second == platform::network::NetServicesErrorDomainValue;
}

void RLYBonjourServiceBrowser::serviceDidResolve(const std::shared_ptr<RLYNetService>& wrapper)
{
    const RLYServicePtr& service = wrapper->netService();
    const auto addresses = service->addresses();
    RLYDebugLog(ZLLogLevelInfo, "RLYBonjourServiceBrowser netServiceDidResolveAddress key=" + serviceKey(*service)
        + " host=" + service->hostName().value_or("nil") + " addresses=" + std::to_string(addresses ? addresses->size() : 0)
        + " " + rlyTxtKeySummary(*service));
    Queue::main()->async([weak = weak_from_this(), service] {
        if (auto self = weak.lock())
            self->completeResolve(service);
    });
}

void RLYBonjourServiceBrowser::completeResolve(const RLYServicePtr& service)
{
    const std::string key = serviceKey(*service);
    if (!isKnown(*service)) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser ignoring stale resolve completion key=" + key);
        return;
    }
    const auto withKey = [&](const RLYServicePtr& known) { return serviceKey(*known) == key; };
    if (isSkippedAsLocal(*service)) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser ignoring local service key=" + key);
        stop({service});
        std::erase_if(m_unresolved, withKey);
        return;
    }
    setValidationToken(*service, m_activeValidationToken);
    setValidationMisses(*service, 0);
    std::erase_if(m_unresolved, withKey);
    if (!containsServiceKey(key, m_services)) {
        auto services = m_services;
        services.push_back(service);
        setServices(std::move(services));
    }
}

void RLYBonjourServiceBrowser::serviceDidNotResolve(const std::shared_ptr<RLYNetService>& wrapper, const NetServiceErrorDictionary& error)
{
    const RLYServicePtr& service = wrapper->netService();
    const std::string key = serviceKey(*service);
    if (isTransientResolveError(error))
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser didNotResolve transient key=" + key + " error=" + describeErrorMap(error));
    else
        RLYDebugLog(ZLLogLevelError, "RLYBonjourServiceBrowser didNotResolve key=" + key + " error=" + describeErrorMap(error));
    Queue::main()->async([weak = weak_from_this(), service, key] {
        if (auto self = weak.lock())
            self->completeResolveFailure(service, key);
    });
}

void RLYBonjourServiceBrowser::completeResolveFailure(const RLYServicePtr& service, const std::string& key)
{
    if (!isKnown(*service))
        return;
    stop({service});
    std::erase_if(m_unresolved, [&](const RLYServicePtr& known) { return serviceKey(*known) == key; });
}

void RLYBonjourServiceBrowser::serviceDidUpdateTXTRecord(const std::shared_ptr<RLYNetService>& wrapper, const std::vector<uint8_t>& data)
{
    const RLYServicePtr& service = wrapper->netService();
    RLYDebugLog(ZLLogLevelInfo, "RLYBonjourServiceBrowser netServiceDidUpdateTXTRecord key=" + serviceKey(*service));
    setRlyTxtRecord(*service, parseTXTRecord(data));
    setRlyDeviceUID(*service, std::nullopt);
    setLocalServiceFlag(*service, isLocalService(*service));
    Queue::main()->async([weak = weak_from_this(), service] {
        if (auto self = weak.lock())
            self->completeTXTRecordUpdate(service);
    });
}

void RLYBonjourServiceBrowser::completeTXTRecordUpdate(const RLYServicePtr& service)
{
    if (!isKnown(*service))
        return;
    const std::string key = serviceKey(*service);
    if (isSkippedAsLocal(*service)) {
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser skipping txt update for local service key=" + key);
        return;
    }
    setValidationToken(*service, m_activeValidationToken);
    setValidationMisses(*service, 0);
    clearRlyPrimaryMemo(*service);
    const auto record = rlyTxtRecord(*service);
    if (!record)
        return;
    RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser txt key=" + key + " " + rlyTxtKeySummary(*record));
    if (auto host = m_host.lock())
        host->refreshDevice(service);
}

void RLYBonjourServiceBrowser::revalidate(double delay)
{
    if (m_services.empty()) {
        if (m_validationTask)
            m_validationTask->cancelled = true;
        m_validationTask = nullptr;
        m_activeValidationToken.reset();
        return;
    }
    const std::string token = platform::foundation::UUID::random().uuidString();
    m_activeValidationToken = token;
    if (m_validationTask)
        m_validationTask->cancelled = true;
    for (const auto& service : m_services) {
        clearRlyPrimaryMemo(*service);
        setValidationToken(*service, std::nullopt);
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser revalidate start " + serviceKey(*service));
        resolve(service, "revalidate token=" + token);
    }
    auto task = std::make_shared<ValidationTask>();
    m_validationTask = task;
    const auto wait = std::chrono::nanoseconds(static_cast<int64_t>(delay * 1e9));
    Queue::main()->after(wait, [weak = weak_from_this(), task, token] {
        auto self = weak.lock();
        if (!self || task->cancelled)
            return;
        self->finishRevalidation(token);
    });
}

void RLYBonjourServiceBrowser::finishRevalidation(const std::string& token)
{
    if (!m_activeValidationToken || *m_activeValidationToken != token)
        return;
    std::vector<RLYServicePtr> stale;
    for (const auto& service : m_services) {
        if (validationToken(*service) != token)
            stale.push_back(service);
    }
    if (stale.empty())
        return;
    RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser revalidate stale count=" + std::to_string(stale.size()));
    auto host = m_host.lock();
    std::vector<RLYServicePtr> pruned;
    for (const auto& service : stale) {
        const std::string key = serviceKey(*service);
        if (auto uid = rlyStoredDeviceUID(*service); uid && host && host->hasConnectedDeviceForUID(*uid)) {
            setValidationMisses(*service, 0);
            RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser keeping stale service for connected device uid=" + *uid + " key=" + key);
            continue;
        }
        if (auto mac = rlyStoredMacAddress(*service); mac && host && host->hasConnectedDeviceForMac(*mac)) {
            setValidationMisses(*service, 0);
            RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser keeping stale service for connected mac=" + *mac + " key=" + key);
            continue;
        }
        const int64_t misses = validationMisses(*service) + 1;
        setValidationMisses(*service, misses);
        RLYDebugLog(ZLLogLevelDebug, "RLYBonjourServiceBrowser revalidate miss " + key + " misses=" + std::to_string(misses));
        if (misses >= 2)
            pruned.push_back(service);
    }
    if (pruned.empty())
        return;
    std::string list = "[";
    std::set<std::string> prunedKeys;
    for (const auto& service : pruned) {
        if (list.size() > 1)
            list += ", ";
        list += "\"" + serviceKey(*service) + "\"";
        prunedKeys.insert(serviceKey(*service));
    }
    RLYDebugLog(ZLLogLevelInfo, "RLYBonjourServiceBrowser pruning stale services: " + list + "]");
    for (const auto& service : pruned)
        stop({service});
    std::vector<RLYServicePtr> remaining;
    for (const auto& service : m_services) {
        if (!prunedKeys.contains(serviceKey(*service)))
            remaining.push_back(service);
    }
    setServices(std::move(remaining));
    std::erase_if(m_unresolved, [&](const RLYServicePtr& service) { return prunedKeys.contains(serviceKey(*service)); });
}

void RLYBonjourServiceBrowser::startMonitoringBackground(const std::shared_ptr<RLYNetService>& wrapper)
{
    wrapper->netService()->stopMonitoring();
    wrapper->netService()->startMonitoring();
}
