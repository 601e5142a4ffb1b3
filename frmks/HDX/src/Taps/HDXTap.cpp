// HDXTap: the tap's configuration, its link to the daemon client and the 5000 request that makes IO contexts.
#include "HDXTap.h"

#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXError.h"
#include "HDXTapIOContext.h"
#include "HDXTapIOContextConfig.h"
#include "NSData+HDX.h"
#include "ZLDebug.h"

#include "KSAudiodClient.h"
#include "KSServedReply.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Mach/Mach.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mach = platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Connects one tap to the daemon client and answers the requests that arrive on its port. Messages
// reach dispatchMessage() on the tap's queue, KSTap_server turns them into createIOContext()
// calls, and makeContext() asks the delegate for the context, which stays in m_contexts until
// contextDidInvalidate() takes it out. Config, receiver, delegate and context list share m_lock,
// which is released before calling the client, the delegate or a receiver. The tap must be owned
// by a shared_ptr, because updating, starting, connecting and making contexts use
// shared_from_this() or weak_from_this().
std::shared_ptr<HDXTap> HDXTap::initWithConfig(
    const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<KSAudiodClient> client)
{
    return std::make_shared<HDXTap>(config, std::move(queue), std::move(client));
}

// m_uid is held apart from m_config, so uid() and description() read it without the lock and no
// later config can change it.
HDXTap::HDXTap(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<KSAudiodClient> client)
    : m_config(config.copy())
    , m_queue(std::move(queue))
    , m_client(std::move(client))
    , m_uid(config.uid())
{
    if (!m_queue) {
        m_queue = HDXDispatchQueue::initWithName(platform::foundation::format("%@: %@", "HDXTap", m_uid));
        // Runs on the new queue and waits, so the queue is real-time before it serves a message.
        // The raw pointer suffices because the queue outlives the synchronous call.
        m_queue->dispatchSync([queue = m_queue.get()] { queue->setRealTime(); });
        // Only a queue made here is cancelled by the destructor; a caller's queue may have other
        // users.
        m_ownsQueue = true;
    }
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", description());
}

HDXTap::~HDXTap()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    // The receiver delivers on m_queue, so it is cancelled before the queue.
    disconnect();
    if (m_ownsQueue)
        m_queue->cancel();
}

KSAudiodClient& HDXTap::client() const
{
    return m_client ? *m_client : *KSAudiodClient::sharedClient();
}

HDXTapConfig HDXTap::config() const
{
    std::lock_guard locker(m_lock);
    return m_config;
}

void HDXTap::updateWithConfig(const HDXTapConfig& config)
{
    // stop() deletes the tap by m_uid, so a config with another uid would no longer match the tap
    // it belongs to.
    platform::check(config.uid() == m_uid, "a tap's config keeps the tap's uid");
    {
        std::lock_guard locker(m_lock);
        m_config = config.copy();
    }
    // The client gets the tap, not the config, so the new config has to be stored first for
    // configArchive() to return it.
    client().updateTap(shared_from_this());
}

void HDXTap::start()
{
    client().createTap(shared_from_this());
}

void HDXTap::stop()
{
    client().deleteTap(m_uid);
}

bool HDXTap::isConnected() const
{
    std::lock_guard locker(m_lock);
    return m_receiver != nullptr;
}

void HDXTap::connect(mach::PortName port)
{
    auto receiver = HDXDispatchReceiver::init(port, HDXDispatchReceiver::kOwnsReceiveRight);
    // The tap owns the receiver and the receiver owns the handler, so a strong pointer here would
    // be a cycle that keeps the tap alive forever.
    std::weak_ptr<HDXTap> weak = weak_from_this();
    receiver->setMessageHandler([weak](const auto&, const mach::MessageHeader* message) {
        if (auto self = weak.lock())
            self->dispatchMessage(message);
    });
    // The queue is attached after the handler, so no message can be delivered without one.
    receiver->setDispatchQueue(m_queue);
    std::shared_ptr<HDXDispatchReceiver> previous;
    {
        std::lock_guard locker(m_lock);
        // Swapped under the lock but cancelled outside it, so cancel() never runs with m_lock
        // held.
        previous = std::exchange(m_receiver, std::move(receiver));
    }
    if (previous)
        previous->cancel();
}

void HDXTap::disconnect()
{
    std::shared_ptr<HDXDispatchReceiver> receiver;
    {
        std::lock_guard locker(m_lock);
        // The move leaves m_receiver null, so a second call, such as the destructor's after an
        // earlier disconnect, does nothing.
        receiver = std::move(m_receiver);
    }
    if (receiver)
        receiver->cancel();
}

std::string HDXTap::description() const
{
    return platform::foundation::format("<%@: %p, %@>", "HDXTap", static_cast<const void*>(this), m_uid);
}

std::shared_ptr<HDXTapDelegate> HDXTap::delegate() const
{
    std::lock_guard locker(m_lock);
    return m_delegate.lock();
}

void HDXTap::setDelegate(const std::shared_ptr<HDXTapDelegate>& delegate)
{
    std::lock_guard locker(m_lock);
    m_delegate = delegate;
}

std::vector<std::shared_ptr<HDXTapIOContext>> HDXTap::contexts() const
{
    std::lock_guard locker(m_lock);
    return m_contexts;
}

void HDXTap::contextDidInvalidate(const HDXTapIOContext& context)
{
    // Declared outside the locked block so that, if this is the last reference, the context is
    // destroyed after the lock is released.
    std::shared_ptr<HDXTapIOContext> dropped;
    {
        std::lock_guard locker(m_lock);
        auto found = std::find_if(
            m_contexts.begin(), m_contexts.end(), [&](const auto& held) { return held.get() == &context; });
        if (found == m_contexts.end())
            return;
        dropped = std::move(*found);
        m_contexts.erase(found);
    }
}

void HDXTap::dispatchMessage(const mach::MessageHeader* message)
{
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(message), message->size);
    KSServedReply reply;
    (void)KSTap_server(bytes, *this, reply);
    (void)reply.deliver(bytes);
}

platform::Result<std::shared_ptr<HDXTapIOContext>> HDXTap::makeContext(std::span<const uint8_t> archive)
{
    auto request = hdx_unarchiveDictionaryMIG(archive.data(), uint32_t(archive.size()));
    if (!request)
        return request.error();
    auto config = HDXTapIOContextConfig::initWithArchive(request.value().find("config"));
    if (!config)
        return config.error();
    // The strong reference keeps the delegate alive through the call below, and the lock is
    // already released, so the delegate may call back into the tap.
    std::shared_ptr<HDXTapDelegate> delegate = this->delegate();
    if (!delegate)
        return hdx_errorWithString("delegate not valid");
    std::shared_ptr<HDXTapIOContext> context = delegate->tapCreateIOContext(shared_from_this(), config.value());
    if (!context)
        return hdx_errorWithString("IO context not valid");
    return context;
}

// Failures to make the context or its ports travel as an "error" entry in the archived reply, with
// a result of 0 and the ports left unset. KERN_FAILURE is returned only when the reply itself
// cannot be archived or allocated.
int32_t HDXTap::createIOContext(std::span<const uint8_t> archive, KSTapIOContextPorts& ports)
{
    auto context = makeContext(archive);
    Dictionary reply;
    if (context) {
        mach::PortName server = mach::MACH_PORT_NULL;
        mach::PortName signal = mach::MACH_PORT_NULL;
        // Stops at the first failure. If the second allocate fails, server holds a name and signal
        // is still MACH_PORT_NULL, which the cleanup below skips.
        const bool made = mach::allocate(mach::Right::Receive, &server) == mach::KERN_SUCCESS
            && mach::allocate(mach::Right::Receive, &signal) == mach::KERN_SUCCESS
            && mach::insertRight(server, server, mach::MACH_MSG_TYPE_MAKE_SEND) == mach::KERN_SUCCESS
            && mach::insertRight(signal, signal, mach::MACH_MSG_TYPE_MAKE_SEND) == mach::KERN_SUCCESS;
        if (made) {
            context.value()->setServerPort(server, signal);
            ports.serverPort = server;
            ports.signalPort = signal;
            // Taken only after setServerPort(), which waits for the context's queue. An
            // invalidation on that queue takes m_lock in contextDidInvalidate(), so holding the
            // lock across the wait could deadlock.
            std::lock_guard locker(m_lock);
            m_contexts.push_back(context.value());
        } else {
            for (mach::PortName port : {server, signal}) {
                if (mach::isValidName(port))
                    (void)mach::modRefs(port, mach::Right::Receive, -1);
            }
            reply.set(Value("error"), Value(platform::foundation::ErrorValue(hdx_errorWithString("ports not available"))));
        }
    } else {
        reply.set(Value("error"), Value(platform::foundation::ErrorValue(context.error())));
    }
    auto data = platform::foundation::KeyedArchiver::archivedData(Value(std::move(reply)));
    if (!data)
        return mach::KERN_FAILURE;
    // The reply's bytes need memory of their own, as data is gone when this method returns. The
    // address and size leave through ports, and nothing here frees them after that.
    void* address = nullptr;
    const auto& bytes = data.value();
    if (mach::vmAllocate(&address, bytes.size()) != mach::KERN_SUCCESS)
        return mach::KERN_FAILURE;
    std::memcpy(address, bytes.begin(), bytes.size());
    ports.dataAddress = reinterpret_cast<uintptr_t>(address);
    ports.dataSize = uint32_t(bytes.size());
    return 0;
}
