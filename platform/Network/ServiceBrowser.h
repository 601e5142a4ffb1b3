// platform::network ServiceBrowser: finds the services of one type on the simulated network and reports them on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Network/NetService.h"

namespace platform::network {

// The handlers are set before start() and called on the main queue with the
// browser that reports and the service object; an event is bound to the
// handlers set when it was posted, so a browser that was stopped meanwhile
// may still deliver one (its receivers tell it by the browser). Any thread.
class ServiceBrowser : public std::enable_shared_from_this<ServiceBrowser> {
public:
    using Handler = std::function<void(const std::shared_ptr<ServiceBrowser>& browser, const std::shared_ptr<NetService>& service)>;

    // `type` without its final dot ("_airplay._tcp").
    static std::shared_ptr<ServiceBrowser> create(std::string type);

    const std::string& type() const { return m_type; }
    void setHandlers(Handler didFind, Handler didRemove);
    // Reports every receiver of the type already on the network, then follows it.
    void start();
    void stop();
    bool isRunning() const;
    // The service objects the browser holds now, in the order found.
    std::vector<std::shared_ptr<NetService>> netServices() const;

    // The network's side.
    void receiverAnnounced(const std::string& domain, const std::string& type, const std::string& name);
    void receiverWithdrawn(const std::string& key);

    struct PassKey { };
    ServiceBrowser(PassKey, std::string type);

private:
    void post(const Handler& handler, std::shared_ptr<NetService> service);

    const std::string m_type;
    mutable std::mutex m_mutex;
    Handler m_didFind;                                     // Guarded by m_mutex.
    Handler m_didRemove;                                   // Guarded by m_mutex.
    bool m_running = false;                                // Guarded by m_mutex.
    std::vector<std::shared_ptr<NetService>> m_services;   // Guarded by m_mutex.
};

// The key the network files a receiver under: domain "|" type "|" name.
std::string simulatedReceiverKey(const std::string& domain, const std::string& type, const std::string& name);

} // namespace platform::network
