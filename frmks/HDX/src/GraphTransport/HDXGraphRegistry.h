// HDXGraphRegistry: the process's directory of graph endpoints, published to the daemon's graph registrar, with
// mirrors of every other process's endpoints.
#pragma once

#include "HDXGraphEndpoints.h"
#include "HDXSynchronization.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HDXDispatchQueue;
class HDXDispatchReceiver;
class KSAudiodClient;

// Registration and look-ups from any thread, under the registry's recursive
// lock; every registrar message, status evaluation and mirror update on the
// registry's serial queue. Updates coalesce: however many arrive while one
// synchronisation runs, one more runs after it. This process's state is sent
// again until the registrar has taken it (a failed send is retried), so the
// other processes never lose this process's endpoints to one failure.
class HDXGraphRegistry : public std::enable_shared_from_this<HDXGraphRegistry> {
public:
    // The process's registry, following KSAudiodClient::sharedClient().
    static const std::shared_ptr<HDXGraphRegistry>& sharedGraphRegistry();
    // A registry of its own following `client` (for tests).
    static std::shared_ptr<HDXGraphRegistry> create(std::shared_ptr<KSAudiodClient> client);
    ~HDXGraphRegistry();

    static bool isRegistryStateValid(const platform::foundation::Value* state);

    void registerReceiver(const std::shared_ptr<HDXGraphReceiver>& receiver);
    void unregisterReceiver(const std::shared_ptr<HDXGraphReceiver>& receiver);
    void registerSender(const std::shared_ptr<HDXGraphSender>& sender);
    void unregisterSender(const std::shared_ptr<HDXGraphSender>& sender);

    std::vector<std::shared_ptr<HDXGraphReceiver>> receivers() const;
    template<typename Kind>
    std::vector<std::shared_ptr<Kind>> receiversWithClass() const
    {
        std::vector<std::shared_ptr<Kind>> found;
        for (const auto& receiver : receivers())
            if (auto kind = std::dynamic_pointer_cast<Kind>(receiver))
                found.push_back(kind);
        return found;
    }
    std::shared_ptr<HDXGraphReceiver> receiverWithAddress(const std::string& address) const;
    std::shared_ptr<HDXGraphReceiver> receiverWithUID(const std::string& uid) const;
    std::vector<std::shared_ptr<HDXGraphSender>> sendersWithAddress(const std::string& address) const;
    std::shared_ptr<HDXGraphSender> senderWithUID(const std::string& uid) const;

    void receiverConfigWithAddressDidUpdate(const std::string& address);
    void clientRegistryDidUpdate();
    platform::foundation::Dictionary clientRegistryState() const;

    void checkInRegistryPort(platform::mach::PortName port, const std::string& name);
    platform::mach::PortName lookUpRegistryPortWithName(const std::string& name);

    void setClientRegistryDidUpdateCallBack(std::function<void()> callback);
    static void setLookUpPortWithNameBlock(std::function<platform::mach::PortName(const std::string&)> block);

    // Inside the daemon, which is no client of itself, the registry follows
    // the daemon's own registrar through `connect`: given a send right to the
    // registry's notifier, it answers a send right to a registrar port of the
    // registry's own, as request 4896 does for a client. From then on the
    // daemon's graphs reach the receivers of every client, and the clients
    // those of the daemon's graphs. Once; any thread.
    using RegistrarConnector = std::function<platform::Result<platform::mach::PortName>(platform::mach::PortName notifier)>;
    void followRegistrar(RegistrarConnector connect);

    // Evaluates the daemon's status (on the queue).
    void _audiodStatusDidChange();
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }

    struct PassKey { };
    HDXGraphRegistry(PassKey, std::shared_ptr<KSAudiodClient> client);

private:
    void start();
    void runUpdate();
    void _audiodDidConnect();
    void _audiodDidDisconnect();
    void _synchronize();
    platform::foundation::Array fetchStates();
    bool sendState(const platform::foundation::Dictionary& state);
    void updateReceivers(const platform::foundation::Array& previous, const platform::foundation::Array& next);
    void updateSenders(const platform::foundation::Array& previous, const platform::foundation::Array& next);
    bool anySenderRunningLocked(const std::string& address) const;
    void checkOnQueue(const char* what) const;

    const std::shared_ptr<KSAudiodClient> m_client;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    mutable HDXRecursiveLock m_lock;
    std::map<std::string, std::shared_ptr<HDXGraphReceiver>> m_addressToReceiver;              // Guarded by m_lock.
    std::map<std::string, std::shared_ptr<HDXGraphReceiver>> m_uidToReceiver;                  // Guarded by m_lock.
    std::map<std::string, std::set<std::shared_ptr<HDXGraphSender>>> m_addressToSenders;       // Guarded by m_lock.
    std::map<std::string, std::shared_ptr<HDXGraphSender>> m_uidToSender;                      // Guarded by m_lock.
    uint64_t m_updateCheckCount = 0;                                                           // Guarded by m_lock.
    platform::mach::PortName m_serverPort = platform::mach::MACH_PORT_NULL;                    // Guarded by m_lock.
    std::function<void()> m_didUpdateCallBack;                                                 // Guarded by m_lock.

    // Queue only.
    int32_t m_daemonProcessID = -1;
    RegistrarConnector m_registrarConnector;   // The queue only.
    std::shared_ptr<HDXDispatchReceiver> m_notifier;
    std::string m_stateSignature;
    uint32_t m_failedSends = 0;
    platform::foundation::Array m_receiverStates;
    platform::foundation::Array m_senderStates;
    std::shared_ptr<void> m_statusObserver;
};
