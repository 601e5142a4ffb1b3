// HDXGraphEndpoints: the endpoints of audio links between graphs in different processes: senders, receivers and the
// mirrors of the other processes' endpoints.
#pragma once

#include "HDXSynchronization.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class HDXAudioBuffer;
class HDXDispatchQueue;
class HDXDispatchReceiver;

// Names one sender among every process of this user: the sender's process in the
// upper half, a number the process gives each of its senders in the lower. It
// goes with each buffer a receiver is handed, so that a receiver fed by several
// senders can keep their cycles apart. 6001 carries no such name: a buffer from
// another process is named by the process the transport's audit trailer gives
// in the upper half, the lower half 0, so the senders of one other process into
// one receiver share a name (and a ring).
using HDXGraphSenderID = uint64_t;

// What a graph hands a sender; an empty block does nothing (answers false).
struct HDXGraphSenderCallbacks {
    std::function<bool()> isRunning;
    std::function<void()> receiverConfigDidUpdate;
};

// What a graph hands a receiver; the class calls only the blocks it needs.
struct HDXGraphReceiverCallbacks {
    std::function<platform::foundation::Dictionary()> senderConfigOverride;
    std::function<std::string()> senderConfigOverrideSignature;
    std::function<void()> senderStateDidUpdate;
    std::function<void(const std::shared_ptr<HDXAudioBuffer>&, HDXGraphSenderID)> processSenderIOBuffer;
    std::function<void(const std::shared_ptr<HDXAudioBuffer>&, HDXGraphSenderID)> processSenderIOBypass;
    std::function<platform::mach::PortName(const std::string& address)> lookUpServerPort;
    std::function<void(platform::mach::PortName port, const std::string& address)> checkInServerPort;
};

// A local sender: declares that it feeds `address` and whether it runs.
// Identity objects: shared, never copied. Any thread.
class HDXGraphSender {
public:
    // `callbacks` is copied; null gives none.
    HDXGraphSender(std::string uid, std::string address, const HDXGraphSenderCallbacks* callbacks);
    virtual ~HDXGraphSender();

    virtual bool isRunning() const;
    virtual void receiverConfigDidUpdate();
    // The owner calls it whenever isRunning() changes: this process's state is published again.
    void runningStateDidChange();
    virtual void invalidate() { }

    const std::string& address() const { return m_address; }
    const std::string& uid() const { return m_uid; }
    // Names this sender's buffers to the receivers of this process it feeds.
    HDXGraphSenderID senderID() const { return m_senderID; }
    virtual std::string description() const;

protected:
    HDXGraphSenderCallbacks m_callbacks;
    std::string m_uid;
    std::string m_address;

private:
    const HDXGraphSenderID m_senderID;
};

// Another process's sender, as its published entry says.
class HDXGraphSenderClient : public HDXGraphSender {
public:
    // {"uid", "address", "isRunning"}.
    explicit HDXGraphSenderClient(const platform::foundation::Dictionary& state);
    void updateFromState(const platform::foundation::Dictionary& state);
    bool isRunning() const override;
    void receiverConfigDidUpdate() override { }
    std::string description() const override;

private:
    mutable HDXLock m_lock;
    bool m_running = false; // Guarded by m_lock.
};

// The common base of receivers: the blocks, UID and address.
class HDXGraphReceiver : public std::enable_shared_from_this<HDXGraphReceiver> {
public:
    HDXGraphReceiver(std::string uid, std::string address, const HDXGraphReceiverCallbacks* callbacks);
    virtual ~HDXGraphReceiver() = default;

    virtual platform::foundation::Dictionary senderConfigOverride() const;
    virtual std::string senderConfigOverrideSignature() const;
    virtual void senderStateDidUpdate();
    // One buffer of the sender `sender` (HDXGraphSender::senderID()).
    virtual void processSenderIOBuffer(
        const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID sender);
    // Through its own block when there is one, else processSenderIOBuffer().
    virtual void processSenderIOBypass(
        const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID sender);
    virtual void invalidate() { }

    const std::string& address() const { return m_address; }
    const std::string& uid() const { return m_uid; }
    virtual std::string description() const;

protected:
    HDXGraphReceiverCallbacks m_callbacks;
    std::string m_uid;
    std::string m_address;
};

// Another process's receiver: holds a send right to its port and sends to it.
class HDXGraphReceiverClient : public HDXGraphReceiver {
public:
    // {"uid", "address", "senderConfigOverride", "senderConfigOverrideSignature"};
    // the port comes from the lookUpServerPort block.
    HDXGraphReceiverClient(const platform::foundation::Dictionary& state, const HDXGraphReceiverCallbacks* callbacks);
    ~HDXGraphReceiverClient() override;

    // Takes the override only when its signature changed; true when it did.
    bool updateFromState(const platform::foundation::Dictionary& state);
    platform::foundation::Dictionary senderConfigOverride() const override;
    std::string senderConfigOverrideSignature() const override;
    // 6000, one-way.
    void senderStateDidUpdate() override;
    // 6001 without waiting: a full receiver queue drops the buffer and counts it,
    // logging the count at the first drop and every thousandth after it. The
    // receiver knows the sender by this process, not by `sender`.
    void processSenderIOBuffer(
        const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID sender) override;
    void invalidate() override;

    platform::mach::PortName serverPort() const;
    uint32_t droppedBufferCount() const { return m_dropped.load(std::memory_order_relaxed); }
    std::string description() const override;

private:
    mutable HDXLock m_lock;
    platform::mach::PortName m_serverPort = platform::mach::MACH_PORT_NULL; // Guarded by m_lock.
    platform::foundation::Dictionary m_override;                           // Guarded by m_lock.
    std::string m_overrideSignature;                                       // Guarded by m_lock.
    std::atomic<uint32_t> m_dropped {0};
};

// A local receiver: serves a port of its own on `queue`; its blocks run there.
class HDXGraphReceiverServer : public HDXGraphReceiver {
public:
    static std::shared_ptr<HDXGraphReceiverServer> create(std::string uid, std::string address,
        std::shared_ptr<HDXDispatchQueue> queue, const HDXGraphReceiverCallbacks* callbacks);
    ~HDXGraphReceiverServer() override;

    // Publishes the port under the address through the checkInServerPort block.
    void checkInServerPort();
    // Stops serving; messages still queued reach nobody.
    void invalidate() override;

    platform::mach::PortName port() const;
    std::string description() const override;

    struct PassKey { };
    HDXGraphReceiverServer(PassKey, std::string uid, std::string address, std::shared_ptr<HDXDispatchQueue> queue,
        const HDXGraphReceiverCallbacks* callbacks);

private:
    void handle(const platform::mach::MessageHeader* message);

    std::shared_ptr<HDXDispatchQueue> m_queue;
    mutable HDXLock m_lock;
    std::shared_ptr<HDXDispatchReceiver> m_receiver; // Guarded by m_lock.
};
