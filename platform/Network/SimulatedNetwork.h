// platform::network SimulatedNetwork: the receivers on the simulated local network and the browsers that see them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Network/NetService.h"

namespace platform::network {

class ServiceBrowser;

// One announced service. Types carry their final dot ("_airplay._tcp.").
struct SimulatedReceiver {
    std::string domain = "local.";
    std::string type;
    std::string name;
    std::optional<std::string> hostName;
    int64_t port = 7000;
    std::vector<std::string> addresses;    // Numeric texts.
    std::optional<std::vector<uint8_t>> txt;
    // When set, every resolve of the receiver fails with it.
    std::optional<NetServiceErrorDictionary> resolveError;
};

// The process's one simulated network, scripted by tests and the scenario
// player. Any thread. Browsers hear of announcements and withdrawals on the
// main queue; resolves and TXT updates reach services on their own queues.
class SimulatedNetwork {
public:
    static SimulatedNetwork& shared();

    // Adds or replaces the receiver; running browsers of its type report a new
    // service object for it (a replacement is reported again, as a repeat).
    void announce(SimulatedReceiver receiver);
    // Running browsers of its type report the removal of their object for it.
    void withdraw(const std::string& domain, const std::string& type, const std::string& name);
    // Replaces the TXT record; every monitoring service object of the receiver hears of it.
    void updateTXT(const std::string& domain, const std::string& type, const std::string& name, std::vector<uint8_t> txt);
    void setResolveError(const std::string& domain, const std::string& type, const std::string& name,
        std::optional<NetServiceErrorDictionary> error);
    // Forgets every receiver (browsers are told nothing).
    void reset();

    std::optional<SimulatedReceiver> receiver(const std::string& domain, const std::string& type, const std::string& name) const;

    // The service side.
    void resolve(const std::shared_ptr<NetService>& service);
    void registerService(const std::shared_ptr<NetService>& service);
    void addBrowser(const std::shared_ptr<ServiceBrowser>& browser);

private:
    SimulatedNetwork() = default;
    std::vector<std::shared_ptr<ServiceBrowser>> browsers();
    std::vector<std::shared_ptr<NetService>> services(const std::string& key);

    mutable std::mutex m_mutex;
    std::map<std::string, SimulatedReceiver> m_receivers;                // Guarded by m_mutex.
    std::vector<std::weak_ptr<ServiceBrowser>> m_browsers;               // Guarded by m_mutex.
    std::multimap<std::string, std::weak_ptr<NetService>> m_services;    // Guarded by m_mutex.
};

} // namespace platform::network
