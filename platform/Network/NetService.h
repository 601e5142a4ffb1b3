// platform::network NetService: one Bonjour service of the simulated network, resolved on the queue it is scheduled on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Network/HostAddresses.h"
#include "platform/Observation/AssociatedObjects.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::network {

class NetService;

// The keys and values of a failed resolve's error dictionary.
inline constexpr const char* NetServicesErrorCode = "NSNetServicesErrorCode";
inline constexpr const char* NetServicesErrorDomain = "NSNetServicesErrorDomain";
inline constexpr int64_t NetServicesErrorDomainValue = 10;
inline constexpr int64_t NetServicesNotFoundError = -72002;
inline constexpr int64_t NetServicesActivityInProgress = -72003;
inline constexpr int64_t NetServicesTimeoutError = -72007;

using NetServiceErrorDictionary = std::map<std::string, int64_t>;

// Called on the queue the service is scheduled on. The service does not own
// its delegate.
class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(const std::shared_ptr<NetService>& service) = 0;
    virtual void netServiceDidNotResolve(const std::shared_ptr<NetService>& service, const NetServiceErrorDictionary& error) = 0;
    virtual void netServiceDidUpdateTXTRecordData(const std::shared_ptr<NetService>& service, const std::vector<uint8_t>& data) = 0;
};

// Identity is the object: two services with the same domain, type and name
// are two objects. The resolved values may be read on any thread; each is
// replaced whole. Values attached by other layers live as long as the object
// (AssociatedObjects).
class NetService : public observation::AssociatedObjects, public std::enable_shared_from_this<NetService> {
public:
    static std::shared_ptr<NetService> create(std::string domain, std::string type, std::string name);

    const std::string& domain() const { return m_domain; }
    const std::string& type() const { return m_type; }
    const std::string& name() const { return m_name; }
    // "<NetService 0x…> local. _airplay._tcp. Kitchen"
    std::string description() const;

    std::optional<std::string> hostName() const;
    int64_t port() const;   // -1 until resolved.
    std::optional<std::vector<SocketAddressBytes>> addresses() const;
    std::optional<std::vector<uint8_t>> TXTRecordData() const;

    void setDelegate(std::weak_ptr<NetServiceDelegate> delegate);
    std::shared_ptr<NetServiceDelegate> delegate() const;
    // The queue stands for the run loop the platform schedules a service in.
    void scheduleOnQueue(std::shared_ptr<dispatch::Queue> queue);
    void removeFromQueue();

    // Asks the simulated network; the answer comes on the scheduled queue.
    // Without a queue nothing is answered. The timeout is the platform's.
    void resolveWithTimeout(double timeout);
    // Drops the answer of a resolve still on its way.
    void stop();
    // TXT changes of a receiver reach the delegate while monitoring.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;

    // The simulated network's side.
    void setResolved(std::optional<std::string> hostName, int64_t port, std::vector<SocketAddressBytes> addresses,
        std::optional<std::vector<uint8_t>> txt);
    void setTXTRecordData(std::vector<uint8_t> txt);
    std::shared_ptr<dispatch::Queue> scheduledQueue() const;
    // A counter that stop() and each resolve advance; an answer carries the
    // one it was asked under and is dropped when it changed.
    uint64_t resolveGeneration() const;

    struct PassKey { };
    NetService(PassKey, std::string domain, std::string type, std::string name);

private:
    const std::string m_domain;
    const std::string m_type;
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_hostName;                   // Guarded by m_mutex.
    int64_t m_port = -1;                                     // Guarded by m_mutex.
    std::optional<std::vector<SocketAddressBytes>> m_addresses; // Guarded by m_mutex.
    std::optional<std::vector<uint8_t>> m_txt;               // Guarded by m_mutex.
    std::weak_ptr<NetServiceDelegate> m_delegate;            // Guarded by m_mutex.
    std::shared_ptr<dispatch::Queue> m_queue;                // Guarded by m_mutex.
    uint64_t m_generation = 0;                               // Guarded by m_mutex.
    bool m_monitoring = false;                               // Guarded by m_mutex.
};

} // namespace platform::network
