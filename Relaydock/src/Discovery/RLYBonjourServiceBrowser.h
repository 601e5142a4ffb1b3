// RLYBonjourServiceBrowser: the receivers found by Bonjour, resolved on a service thread and revalidated at each start.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RLYNetService.h"
#include "platform/Network/ServiceBrowser.h"

namespace platform::dispatch {
class Queue;
}

// What the browser asks of the device list that owns it. Main thread.
class RLYBonjourBrowserHost {
public:
    virtual ~RLYBonjourBrowserHost() = default;
    // Whether the service-device map holds a connected device under `uid`.
    virtual bool hasConnectedDeviceForUID(const std::string& uid) = 0;
    // Whether a connected device among the available ones carries `mac` as its device id.
    virtual bool hasConnectedDeviceForMac(const std::string& mac) = 0;
    // Works the device of a service out again after its TXT record changed.
    virtual void refreshDevice(const RLYServicePtr& service) = 0;
    // Whether the older "_raop._tcp" browser is used too.
    virtual bool legacyAirPlay() = 0;
};

// Main thread, except the wrappers' callbacks (service thread), which write
// only the service's own values and hop back to the main thread holding the
// browser weakly. `services` is the observable list of resolved services: the
// observer hears every assignment, changed or not.
class RLYBonjourServiceBrowser : public std::enable_shared_from_this<RLYBonjourServiceBrowser> {
public:
    using ServicesObserver = std::function<void(const std::vector<RLYServicePtr>&)>;

    static std::shared_ptr<RLYBonjourServiceBrowser> create();
    ~RLYBonjourServiceBrowser();

    void setHost(std::weak_ptr<RLYBonjourBrowserHost> host) { m_host = std::move(host); }
    void setServicesObserver(ServicesObserver observer) { m_servicesObserver = std::move(observer); }

    void startBrowsing();
    void stopBrowsing();
    void removeAllServices();

    const std::vector<RLYServicePtr>& services() const { return m_services; }
    void setServices(std::vector<RLYServicePtr> services);
    const std::vector<RLYServicePtr>& unresolved() const { return m_unresolved; }
    bool isBrowsing() const { return m_isBrowsing; }
    bool browsesRAOP() const { return m_browsesRAOP; }
    const std::optional<std::string>& activeValidationToken() const { return m_activeValidationToken; }
    bool hasValidationTask() const { return m_validationTask != nullptr; }
    // The outside browsers in use: the AirPlay one, then the RAOP one when used.
    std::vector<std::shared_ptr<platform::network::ServiceBrowser>> browsers() const;
    const std::shared_ptr<platform::dispatch::Queue>& serviceThread() const { return m_serviceThread; }
    std::shared_ptr<RLYNetService> existingWrapper(const RLYService& service) const;

    // Handlers of the outside browsers (main thread).
    void didFindService(const std::shared_ptr<platform::network::ServiceBrowser>& browser, const RLYServicePtr& service);
    void didRemoveService(const std::shared_ptr<platform::network::ServiceBrowser>& browser, const RLYServicePtr& service);

    void resolve(const RLYServicePtr& service, const std::string& reason);
    void stop(const std::vector<RLYServicePtr>& services);
    bool isKnown(const RLYService& service) const;
    std::shared_ptr<RLYNetService> wrapper(const RLYServicePtr& service);

    // Resolve outcomes, TXT updates and revalidation.
    void serviceDidResolve(const std::shared_ptr<RLYNetService>& wrapper);                   // Service thread.
    void completeResolve(const RLYServicePtr& service);
    void serviceDidNotResolve(const std::shared_ptr<RLYNetService>& wrapper,
        const platform::network::NetServiceErrorDictionary& error);                          // Service thread.
    void completeResolveFailure(const RLYServicePtr& service, const std::string& key);
    void serviceDidUpdateTXTRecord(const std::shared_ptr<RLYNetService>& wrapper, const std::vector<uint8_t>& data);  // Service thread.
    void completeTXTRecordUpdate(const RLYServicePtr& service);
    void revalidate(double delay);
    void finishRevalidation(const std::string& token);
    void startMonitoringBackground(const std::shared_ptr<RLYNetService>& wrapper);

    struct PassKey { };
    explicit RLYBonjourServiceBrowser(PassKey);

private:
    struct ValidationTask;

    void rebuildBrowsers();
    void observe(const std::shared_ptr<platform::network::ServiceBrowser>& browser);
    void forgetWrapper(const std::shared_ptr<RLYNetService>& wrapper);
    std::vector<std::shared_ptr<RLYNetService>> wrappers(const std::vector<RLYServicePtr>& services);

    std::shared_ptr<platform::network::ServiceBrowser> m_airplayBrowser;
    std::shared_ptr<platform::network::ServiceBrowser> m_raopBrowser;
    bool m_browsesRAOP = false;
    std::shared_ptr<ValidationTask> m_validationTask;
    std::optional<std::string> m_activeValidationToken;
    std::map<const RLYService*, std::shared_ptr<RLYNetService>> m_serviceWrappers;
    std::vector<RLYServicePtr> m_services;
    std::vector<RLYServicePtr> m_unresolved;
    std::shared_ptr<platform::dispatch::Queue> m_serviceThread;
    bool m_isBrowsing = false;
    std::weak_ptr<RLYBonjourBrowserHost> m_host;
    ServicesObserver m_servicesObserver;
};

// Whether a failed resolve's error is the platform's "already in progress" in its own domain.
bool isTransientResolveError(const platform::network::NetServiceErrorDictionary& error);
