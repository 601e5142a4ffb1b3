// HDXTap: the application's handle on one tap of the audio daemon, and the server of the tap's port.
#pragma once

#include "HDXTapConfig.h"

#include "KSAudiodLinkedObject.h"
#include "KSTapServer.h"

#include "HDXSynchronization.h"

#include "platform/Mach/MachTypes.h"

#include <memory>
#include <string>
#include <vector>

class HDXDispatchQueue;
class HDXDispatchReceiver;
class HDXTap;
class HDXTapIOContext;
class HDXTapIOContextConfig;
class KSAudiodClient;

// Asked on the tap's queue whenever the daemon wants a stream of the tap.
class HDXTapDelegate {
public:
    virtual ~HDXTapDelegate() = default;
    // A context for `config` (HDXTapIOContext::initWithTap), or null to refuse.
    virtual std::shared_ptr<HDXTapIOContext> tapCreateIOContext(
        const std::shared_ptr<HDXTap>& tap, const HDXTapIOContextConfig& config) = 0;
};

// start() registers the tap with the daemon client, which connects it to a
// fresh receive right and sends the daemon a send right to it; the daemon
// then asks for IO contexts there (5000), served one at a time on the tap's
// queue. stop() deletes it, which disconnects it. The config and the receiver
// are guarded by a recursive lock; any thread. The tap keeps the contexts it
// made until the daemon drops them.
class HDXTap : public KSAudiodLinkedObject, public std::enable_shared_from_this<HDXTap>, private KSTapServing {
public:
    // With no queue, the tap makes a real-time one of its own. With no client,
    // the process's daemon client.
    static std::shared_ptr<HDXTap> initWithConfig(const HDXTapConfig& config,
        std::shared_ptr<HDXDispatchQueue> queue = nullptr, std::shared_ptr<KSAudiodClient> client = nullptr);

    HDXTap(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<KSAudiodClient> client);
    ~HDXTap() override;
    HDXTap(const HDXTap&) = delete;
    HDXTap& operator=(const HDXTap&) = delete;

    HDXTapConfig config() const;
    // A config of another uid is a programming fault. Sends the update to the daemon.
    void updateWithConfig(const HDXTapConfig& config);
    virtual void start();
    virtual void stop();

    // KSAudiodLinkedObject, called by the daemon client.
    std::string uid() const override { return m_uid; }
    platform::foundation::Dictionary configArchive() const override { return config().archive(); }
    bool isConnected() const override;
    void connect(platform::mach::PortName port) override;
    void disconnect() override;
    std::string description() const override;

    // Serves one message of the tap's port; on the tap's queue.
    void dispatchMessage(const platform::mach::MessageHeader* message);

    std::shared_ptr<HDXTapDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<HDXTapDelegate>& delegate);
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    // The contexts made and not yet invalidated.
    std::vector<std::shared_ptr<HDXTapIOContext>> contexts() const;

    // Called by a context once the daemon dropped it.
    void contextDidInvalidate(const HDXTapIOContext& context);

private:
    int32_t createIOContext(std::span<const uint8_t> config, KSTapIOContextPorts& ports) override;
    platform::Result<std::shared_ptr<HDXTapIOContext>> makeContext(std::span<const uint8_t> archive);
    KSAudiodClient& client() const;

    mutable HDXRecursiveLock m_lock;
    HDXTapConfig m_config;                                     // Guarded by m_lock.
    std::shared_ptr<HDXDispatchReceiver> m_receiver;            // Guarded by m_lock.
    std::weak_ptr<HDXTapDelegate> m_delegate;                   // Guarded by m_lock.
    std::vector<std::shared_ptr<HDXTapIOContext>> m_contexts;   // Guarded by m_lock.
    std::shared_ptr<HDXDispatchQueue> m_queue;
    bool m_ownsQueue = false;
    const std::shared_ptr<KSAudiodClient> m_client;
    const std::string m_uid;
};
