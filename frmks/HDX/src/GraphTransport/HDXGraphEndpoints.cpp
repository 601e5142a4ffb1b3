// HDXGraphEndpoints: senders and receivers, their mirrors, and the receiver's serving of 6000 and 6001.
#include "HDXGraphEndpoints.h"

#include "HDXGraphRegistry.h"

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXSignatureCoder.h"
#include "ZLDebug.h"

#include "KSGraphReceiverClient.h"
#include "KSGraphReceiverServer.h"

#include "platform/Foundation/Format.h"
#include "platform/Mach/AuditTrailer.h"
#include "platform/Mach/Mach.h"

#include <unistd.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace mach = platform::mach;

namespace {

// A missing key and a value that is not a string both give an empty string, so a mirror can be
// built from any dictionary.
std::string textOf(const Dictionary& state, const char* key)
{
    const Value* value = state.find(key);
    return value && value->string() ? *value->string() : std::string();
}

std::string endpointDescription(const char* className, const std::string& uid, const std::string& address)
{
    return platform::foundation::format("<%@: %@ %@>", className, uid, address);
}

HDXGraphSenderID nextSenderID()
{
    // A process identifier fits 32 bits on Linux (at most 2^22), so the halves never overlap.
    static std::atomic<uint32_t> s_senders {0};
    // The count starts at 1, which leaves a lower half of 0 to buffers from other processes. The
    // first sender of process 5 gets 0x0000000500000001, the second 0x0000000500000002.
    return uint64_t(uint32_t(::getpid())) << 32 | (s_senders.fetch_add(1, std::memory_order_relaxed) + 1);
}

// Hands one served message of the graph receiver family to its receiver, named
// by the process its audit trailer gives in the upper half; the lower half
// stays 0, a number no sender has, since 6001 names no sender.
class ReceiverTarget final : public KSGraphReceiverServing {
public:
    // The process goes through uint32_t before it is widened, so a negative value would not spread
    // its sign bit over the upper half. Process 5 gives 0x0000000500000000.
    ReceiverTarget(HDXGraphReceiver& receiver, int32_t senderProcess)
        : m_receiver(receiver)
        , m_sender(uint64_t(uint32_t(senderProcess)) << 32)
    {
    }

    int32_t senderStateDidUpdate() override
    {
        m_receiver.senderStateDidUpdate();
        return 0;
    }
    int32_t processSenderIOBuffer(const KSGraphReceiverBuffer6001& message, std::span<const float> samples) override
    {
        auto buffer = HDXAudioBuffer::create(message.channelCount, message.frameCount, message.sampleRate, true, false);
        // copyFromInterleavedFloats() gets a bare pointer and no length, so the counts in the
        // message must agree with the samples that really came. The product is taken in size_t,
        // since two 32-bit counts can overflow 32 bits. A message that does not fit is dropped and
        // still answered with 0.
        if (!buffer || size_t(message.channelCount) * message.frameCount != samples.size())
            return 0;
        buffer->copyFromInterleavedFloats(samples.data());
        buffer->setAbsoluteTime(message.absoluteTime);
        buffer->setSampleTime(message.sampleTime);
        m_receiver.processSenderIOBuffer(buffer, m_sender);
        return 0;
    }

private:
    HDXGraphReceiver& m_receiver;
    const HDXGraphSenderID m_sender;
};

} // namespace

// Senders.

HDXGraphSender::HDXGraphSender(std::string uid, std::string address, const HDXGraphSenderCallbacks* callbacks)
    : m_callbacks(callbacks ? *callbacks : HDXGraphSenderCallbacks {})
    , m_uid(std::move(uid))
    , m_address(std::move(address))
    , m_senderID(nextSenderID())
{
}

HDXGraphSender::~HDXGraphSender() = default;

// The registry calls this with its own lock held, both to find running senders and to build the
// published state, so the block should answer quickly.
bool HDXGraphSender::isRunning() const
{
    return m_callbacks.isRunning && m_callbacks.isRunning();
}

void HDXGraphSender::receiverConfigDidUpdate()
{
    if (m_callbacks.receiverConfigDidUpdate)
        m_callbacks.receiverConfigDidUpdate();
}

// This only asks for an update: the registry folds such requests together and does the work later
// on its queue, so the caller does not wait for the registrar.
void HDXGraphSender::runningStateDidChange()
{
    HDXGraphRegistry::sharedGraphRegistry()->clientRegistryDidUpdate();
}

std::string HDXGraphSender::description() const
{
    return endpointDescription("HDXGraphSender", m_uid, m_address);
}

HDXGraphSenderClient::HDXGraphSenderClient(const Dictionary& state)
    : HDXGraphSender(textOf(state, "uid"), textOf(state, "address"), nullptr)
{
    // The UID and address were fixed by the base constructor; this call, like later ones, takes in
    // the running flag alone.
    updateFromState(state);
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", description());
}

void HDXGraphSenderClient::updateFromState(const Dictionary& state)
{
    const Value* running = state.find("isRunning");
    std::lock_guard locker(m_lock);
    // A missing entry, or one that gives no boolean, counts as not running.
    m_running = running && running->boolValue().value_or(false);
}

bool HDXGraphSenderClient::isRunning() const
{
    std::lock_guard locker(m_lock);
    return m_running;
}

std::string HDXGraphSenderClient::description() const
{
    return endpointDescription("HDXGraphSenderClient", m_uid, m_address);
}

// Receivers.

HDXGraphReceiver::HDXGraphReceiver(std::string uid, std::string address, const HDXGraphReceiverCallbacks* callbacks)
    : m_callbacks(callbacks ? *callbacks : HDXGraphReceiverCallbacks {})
    , m_uid(std::move(uid))
    , m_address(std::move(address))
{
}

Dictionary HDXGraphReceiver::senderConfigOverride() const
{
    return m_callbacks.senderConfigOverride ? m_callbacks.senderConfigOverride() : Dictionary {};
}

// Without a block the answer is the signature of nothing encoded, the counterpart of the empty
// dictionary above. A new HDXGraphReceiverClient starts from the same signature, so a receiver
// without an override causes no change in its mirrors.
std::string HDXGraphReceiver::senderConfigOverrideSignature() const
{
    return m_callbacks.senderConfigOverrideSignature ? m_callbacks.senderConfigOverrideSignature()
                                                     : HDXSignatureCoder().finalize();
}

void HDXGraphReceiver::senderStateDidUpdate()
{
    if (m_callbacks.senderStateDidUpdate)
        m_callbacks.senderStateDidUpdate();
}

void HDXGraphReceiver::processSenderIOBuffer(
    const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID sender)
{
    if (m_callbacks.processSenderIOBuffer)
        m_callbacks.processSenderIOBuffer(buffer, sender);
}

// The fallback is a virtual call: a receiver client has no bypass of its own, so without a bypass
// block its bypassed buffers are sent to the other process like the rest.
void HDXGraphReceiver::processSenderIOBypass(
    const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID sender)
{
    if (m_callbacks.processSenderIOBypass)
        m_callbacks.processSenderIOBypass(buffer, sender);
    else
        processSenderIOBuffer(buffer, sender);
}

std::string HDXGraphReceiver::description() const
{
    return endpointDescription("HDXGraphReceiver", m_uid, m_address);
}

HDXGraphReceiverClient::HDXGraphReceiverClient(const Dictionary& state, const HDXGraphReceiverCallbacks* callbacks)
    : HDXGraphReceiver(textOf(state, "uid"), textOf(state, "address"), callbacks)
    , m_overrideSignature(HDXSignatureCoder().finalize())
{
    // The port is looked up once, here, and the right then belongs to this object until
    // invalidate(). The block may take the registry's lock, so a mirror must be made without that
    // lock held.
    if (m_callbacks.lookUpServerPort)
        m_serverPort = m_callbacks.lookUpServerPort(m_address);
    updateFromState(state);
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", description());
}

HDXGraphReceiverClient::~HDXGraphReceiverClient()
{
    // The owner may have invalidated the mirror before; the port is then already null and this
    // second call frees nothing.
    invalidate();
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
}

bool HDXGraphReceiverClient::updateFromState(const Dictionary& state)
{
    const Value* signature = state.find("senderConfigOverrideSignature");
    const Value* override = state.find("senderConfigOverride");
    std::lock_guard locker(m_lock);
    // The signature stands for the whole override: the same signature means that the dictionary is
    // not even looked at. A state without a text signature changes nothing.
    if (!signature || !signature->string() || *signature->string() == m_overrideSignature)
        return false;
    m_overrideSignature = *signature->string();
    // A new signature without a usable dictionary clears the old override, so that the signature
    // and the override kept here stay a pair.
    m_override = override && override->dictionary() ? *override->dictionary() : Dictionary {};
    return true;
}

Dictionary HDXGraphReceiverClient::senderConfigOverride() const
{
    std::lock_guard locker(m_lock);
    return m_override;
}

std::string HDXGraphReceiverClient::senderConfigOverrideSignature() const
{
    std::lock_guard locker(m_lock);
    return m_overrideSignature;
}

mach::PortName HDXGraphReceiverClient::serverPort() const
{
    std::lock_guard locker(m_lock);
    return m_serverPort;
}

// Replaces the base's call to a block: the news goes to the receiver's process, where
// ReceiverTarget passes it to the real receiver. Without a port nothing is sent.
void HDXGraphReceiverClient::senderStateDidUpdate()
{
    mach::PortName port = serverPort();
    if (mach::isValidName(port))
        (void)KSGraphReceiverSenderStateDidUpdate(port);
}

void HDXGraphReceiverClient::processSenderIOBuffer(const std::shared_ptr<HDXAudioBuffer>& buffer, HDXGraphSenderID)
{
    mach::PortName port = serverPort();
    if (!buffer || !mach::isValidName(port))
        return;
    const uint32_t channels = buffer->channelCount();
    const uint32_t frames = buffer->frameCount();
    int32_t status = KSGraphReceiverProcessSenderIOBuffer(port, buffer->interleavedSamples(), channels * frames,
        buffer->absoluteTime(), buffer->sampleTime(), channels, frames, buffer->sampleRate(), 0);
    // Only a timed-out send counts as a drop; any other result, success or failure, ends here
    // without a log line.
    if (status != mach::MACH_SEND_TIMED_OUT)
        return;
    // fetch_add() gives the value before the addition, hence the + 1. Lines are logged at drops 1,
    // 1001, 2001 and so on, so a receiver that stays behind does not flood the log.
    uint32_t dropped = m_dropped.fetch_add(1, std::memory_order_relaxed) + 1;
    if (dropped % 1000 == 1)
        ZLLogf(ZLLogLevelWarning, "Receiver behind, dropped %u buffers [%@]\n", dropped, description());
}

void HDXGraphReceiverClient::invalidate()
{
    std::lock_guard locker(m_lock);
    if (mach::isValidName(m_serverPort))
        (void)mach::deallocate(m_serverPort);
    // Clearing the name keeps a later call from freeing the right twice, and makes later sends
    // return early.
    m_serverPort = mach::MACH_PORT_NULL;
}

std::string HDXGraphReceiverClient::description() const
{
    return endpointDescription("HDXGraphReceiverClient", m_uid, m_address);
}

std::shared_ptr<HDXGraphReceiverServer> HDXGraphReceiverServer::create(std::string uid, std::string address,
    std::shared_ptr<HDXDispatchQueue> queue, const HDXGraphReceiverCallbacks* callbacks)
{
    auto server = std::make_shared<HDXGraphReceiverServer>(
        PassKey {}, std::move(uid), std::move(address), std::move(queue), callbacks);
    auto receiver = HDXDispatchReceiver::init(mach::MACH_PORT_NULL, HDXDispatchReceiver::kOwnsReceiveRight);
    // The server owns the receiver and the receiver owns this block, so a strong reference here
    // would be a cycle that keeps both alive.
    std::weak_ptr<HDXGraphReceiverServer> weak = server;
    // A message that arrives while the receiver is being released reaches no block.
    receiver->setMessageHandler([weak](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader* message) {
        if (auto self = weak.lock())
            self->handle(message);
    });
    // The queue is given after the handler, so that messages delivered on it find a block in
    // place.
    receiver->setDispatchQueue(server->m_queue);
    server->m_receiver = receiver;
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", server->description());
    return server;
}

HDXGraphReceiverServer::HDXGraphReceiverServer(PassKey, std::string uid, std::string address,
    std::shared_ptr<HDXDispatchQueue> queue, const HDXGraphReceiverCallbacks* callbacks)
    : HDXGraphReceiver(std::move(uid), std::move(address), callbacks)
    , m_queue(std::move(queue))
{
}

HDXGraphReceiverServer::~HDXGraphReceiverServer()
{
    invalidate();
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
}

void HDXGraphReceiverServer::handle(const mach::MessageHeader* message)
{
    // A Mach header's size does not include the trailer behind the message. The span therefore
    // ends before the trailer, and the sender's process is read from the message itself.
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(message), message->size);
    // The target lives for one message and refers to this server, which the strong reference in
    // the handler keeps alive meanwhile.
    ReceiverTarget target(*this, mach::senderProcessOf(message));
    KSServedReply reply;
    (void)KSGraphReceiver_server(bytes, target, reply);
    (void)reply.deliver(bytes);
}

// Does nothing without the block or after invalidate(), when port() is null. The registry calls it
// at registration and again for each new registrar connection.
void HDXGraphReceiverServer::checkInServerPort()
{
    mach::PortName served = port();
    if (m_callbacks.checkInServerPort && mach::isValidName(served))
        m_callbacks.checkInServerPort(served, m_address);
}

void HDXGraphReceiverServer::invalidate()
{
    std::shared_ptr<HDXDispatchReceiver> receiver;
    {
        std::lock_guard locker(m_lock);
        // The receiver is moved out under the lock and cancelled after it is released, so cancel()
        // does not run with m_lock held. The move leaves m_receiver null, so a second call has
        // nothing to cancel.
        receiver = std::move(m_receiver);
    }
    if (receiver)
        receiver->cancel();
}

mach::PortName HDXGraphReceiverServer::port() const
{
    std::lock_guard locker(m_lock);
    return m_receiver ? m_receiver->port() : mach::MACH_PORT_NULL;
}

std::string HDXGraphReceiverServer::description() const
{
    return endpointDescription("HDXGraphReceiverServer", m_uid, m_address);
}
