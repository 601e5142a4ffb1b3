// VLAUInstanceAudioPorts: the host's receive port and the visualizer tap of one instance.
#include "VLAUInstanceAudioPorts.h"

#include "VLAUAudioMessages.h"
#include "VLAUDebugLog.h"
#include "VLAUHelpers.h"
#include "VLAUInstance.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"
#include "platform/Notify/DistributedNotificationCenter.h"

#include <unistd.h>

#include <algorithm>

using platform::foundation::format;
using platform::notify::DistributedNotificationCenter;

namespace {

// Connects an instance to other processes through named ports along two paths. Blocks arriving on
// a receive port go through one shared handler, are deinterleaved, rendered by the instance and
// interleaved back into the same memory. On the sending path the render thread gathers samples
// into fixed blocks and sends each full one to a visualizer port. The two sides of the tap find
// each other by distributed notification: opening a receive port announces its name, and a sender
// observing that name renews its port. Port pointers and names change under m_audioPortLock, while
// ports are mostly closed after it is released.
bool isNonEmpty(const std::optional<std::string>& name)
{
    return name && !name->empty();
}

std::string pointerText(const void* pointer)
{
    return pointer ? format("%p", pointer) : std::string("(null)");
}

} // namespace

std::shared_ptr<VLAUInstanceAudioPorts> VLAUInstanceAudioPorts::create(const std::shared_ptr<VLAUInstance>& instance)
{
    // The object must live in a shared_ptr, because the handlers and the notification observer are
    // built from weak_from_this().
    return std::make_shared<VLAUInstanceAudioPorts>(PassKey {}, instance);
}

// The uid is copied here, so announcements and observers can use it without the instance being
// alive.
VLAUInstanceAudioPorts::VLAUInstanceAudioPorts(PassKey, const std::shared_ptr<VLAUInstance>& instance)
    : m_instance(instance), m_uid(instance ? instance->uid() : std::string())
{
}

// The last reference may be the one a handler took for the block it is processing, so this can run
// on a port's own thread. Waiting here for that thread to exit would then never end.
VLAUInstanceAudioPorts::~VLAUInstanceAudioPorts()
{
    m_notificationToken.reset();
    for (auto* port : {&m_audioProcessingReceivePort, &m_visualizerTapReceivePort})
        if (*port)
            (*port)->invalidateWithoutWaitingForThreadExit();
    if (m_visualizerTapSendPort)
        m_visualizerTapSendPort->invalidate();
}

VLAUMessagePortHandler VLAUInstanceAudioPorts::receivedAudioHandler()
{
    // Used by both receive ports. The weak capture keeps a port from prolonging the life of this
    // object; a block that arrives after its end is left as it came.
    return [weak = weak_from_this()](float* samples, int32_t channels, int32_t frames, double rate) {
        if (auto self = weak.lock())
            self->processReceivedAudioSamples(samples, channels, frames, rate);
    };
}

// The host's receive port.

bool VLAUInstanceAudioPorts::enableAudioProcessingReceivePortWithName(const std::string& name)
{
    std::lock_guard lock(m_audioPortLock);
    // An open port is kept even if its name differs from the one asked for; a change of name needs
    // a disable first.
    if (m_audioProcessingReceivePort)
        return true;
    std::shared_ptr<VLAUMessagePortRecieve> port = VLAUMessagePortRecieve::initWithPortName(name);
    if (!port)
        return false;
    m_audioProcessingReceivePort = port;
    port->resume(receivedAudioHandler());
    return true;
}

void VLAUInstanceAudioPorts::disableAudioProcessingReceivePort()
{
    std::shared_ptr<VLAUMessagePortRecieve> port;
    {
        // The pointer is moved out under the lock, but the wait for the port's thread happens
        // without it, so other users of the lock are not held up meanwhile.
        std::lock_guard lock(m_audioPortLock);
        port = std::move(m_audioProcessingReceivePort);
    }
    if (port)
        port->invalidate();
}

void VLAUInstanceAudioPorts::processReceivedAudioSamples(float* samples, int32_t channels, int32_t frames, double rate)
{
    // A reconfiguration elsewhere holds the lock: this block passes unprocessed.
    std::unique_lock lock(m_audioProcessingLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    auto instance = m_instance.lock();
    // A peer's block of more channels than a hosted unit takes would split it into sub-units by the thousand.
    if (channels <= 0 || uint32_t(channels) > kVLAUMaximumHostedChannels || frames <= 0 || !instance || !instance->valid())
        return;
    // The rate is compared exactly, so any difference leads to a reconfiguration, which runs on
    // this receiving thread before the block is rendered.
    if (uint32_t(channels) != instance->channels() || rate != instance->rate())
        instance->setRateIfNecessary(rate, uint32_t(channels));
    auto& buffer = m_audioProcessingBuffer;
    // The buffer only grows for the same format: a first block of 512 frames allocates 16384, and
    // a later one of 20000 replaces it with 20000. A different channel count or rate replaces it
    // too.
    if (!buffer || buffer->channels() != channels || buffer->frames() < frames || buffer->rate() != rate)
        buffer = std::make_unique<VLAUScratchBuffer>(std::max<int64_t>(frames, kBufferFrames), channels, rate, true);
    VLAUDeinterleaveBuffer(samples, channels, frames, buffer->deinterleavedSamples());
    // When no result is returned, the work buffer itself is interleaved back, so the sender still
    // gets a block of the size it sent.
    float* const* rendered = instance->renderSamples(buffer->deinterleavedSamples(), uint32_t(channels), frames, rate);
    VLAUInterleaveBuffer(rendered ? rendered : buffer->deinterleavedSamples(), channels, frames, samples);
}

// The tap's receiving side.

void VLAUInstanceAudioPorts::announce(const std::string& name) const
{
    (void)DistributedNotificationCenter::defaultCenter().post(name, m_uid, std::nullopt);
}

void VLAUInstanceAudioPorts::setVisualizerRecievePortName(const std::optional<std::string>& name)
{
    // The instance is asked before the lock is taken, so no call into it is made while
    // m_audioPortLock is held.
    auto instance = m_instance.lock();
    const bool wrapped = instance && instance->isWrapped();
    std::unique_lock lock(m_audioPortLock);
    if (wrapped) {
        // The editor lives in the host, which is asked for visualizer mode instead.
        m_visualizerRecievePortName = name;
        return;
    }
    // The same name on an open port leaves the port alone and only announces it again, which lets
    // a sender that started late or lost its connection renew its port.
    if (isNonEmpty(name) && m_visualizerTapReceivePort && m_visualizerTapReceivePort->portName() == *name) {
        const std::string port = pointerText(m_visualizerTapReceivePort.get());
        lock.unlock();
        VLAUDebugLog(format("setVisualizerRecievePortName name=%@ _visualizerTapReceivePort=%@ [%@]", *name, port,
            pointerText(instance.get())));
        announce(*name);
        return;
    }
    if (isNonEmpty(name)) {
        if (auto old = std::move(m_visualizerTapReceivePort))
            old->invalidateWithoutWaitingForThreadExit();
        // The name stays set even if the port cannot be made. A later call with the same name then
        // finds no port and tries to open it again.
        m_visualizerRecievePortName = name;
        std::shared_ptr<VLAUMessagePortRecieve> port = VLAUMessagePortRecieve::initWithPortName(*name);
        m_visualizerTapReceivePort = port;
        if (port)
            port->resume(receivedAudioHandler());
        VLAUDebugLog(format("setVisualizerRecievePortName name=%@ _visualizerTapReceivePort=%@ [%@]", *name,
            pointerText(port.get()), pointerText(instance.get())));
        // The announcement comes after the port exists, since a sender reacts to it by looking the
        // port up by name.
        lock.unlock();
        announce(*name);
        return;
    }
    auto old = std::move(m_visualizerTapReceivePort);
    m_visualizerRecievePortName.reset();
    lock.unlock();
    if (old)
        old->invalidateWithoutWaitingForThreadExit();
}

std::optional<std::string> VLAUInstanceAudioPorts::visualizerRecievePortName() const
{
    std::lock_guard lock(m_audioPortLock);
    return m_visualizerRecievePortName;
}

void VLAUInstanceAudioPorts::disableVisualizerTapReceivePort()
{
    // The stored name is left as it is; setVisualizerRecievePortName without a name or
    // instanceDestroyed clears it.
    std::shared_ptr<VLAUMessagePortRecieve> port;
    {
        std::lock_guard lock(m_audioPortLock);
        port = std::move(m_visualizerTapReceivePort);
    }
    if (port)
        port->invalidateWithoutWaitingForThreadExit();
}

// The tap's sending side.

void VLAUInstanceAudioPorts::setVisualizerSendPortNotificationName(const std::optional<std::string>& name)
{
    // Callers hold m_audioPortLock. The old observer is dropped first, even for an unchanged name,
    // so there is at most one registration at a time.
    if (m_visualizerSendPortNotificationName) {
        VLAUDebugLog(format("Remove distributed notification observer name=%@ _visualizerTapSendPort=[%@]",
            *m_visualizerSendPortNotificationName, pointerText(m_visualizerTapSendPort.get())));
        m_notificationToken.reset();
        m_visualizerSendPortNotificationName.reset();
    }
    if (!isNonEmpty(name))
        return;
    m_visualizerSendPortNotificationName = name;
    VLAUDebugLog(format("Add distributed notification observer name=%@ [%@]", *name, pointerText(this)));
    const uid_t user = getuid();
    m_notificationToken = DistributedNotificationCenter::defaultCenter().addObserver(*name, m_uid,
        platform::dispatch::Queue::global(platform::dispatch::QoS::UserInteractive),
        [weak = weak_from_this(), user](const platform::notify::DistributedNotification& notice) {
            // Another user's process must not make the sender renew its port.
            if (notice.senderUID != user)
                return;
            // This arrives on a global queue and may find the object gone, hence the weak
            // reference.
            if (auto self = weak.lock())
                self->visualizerReceivePortDidRegister(notice.name);
        });
}

void VLAUInstanceAudioPorts::setVisualizerSendPortName(const std::optional<std::string>& name)
{
    std::unique_lock lock(m_audioPortLock);
    if (isNonEmpty(name)) {
        // A valid port of the same name is kept together with the cursor, so a partly filled block
        // is not lost; only the observer is registered anew.
        if (m_visualizerTapSendPort && m_visualizerTapSendPort->isValid() && m_visualizerTapSendPort->portName() == *name) {
            setVisualizerSendPortNotificationName(name);
            return;
        }
        // Observing starts before the port is looked up. A receiver that announces itself in
        // between is not missed: its notice waits for the lock and then renews the port.
        setVisualizerSendPortNotificationName(name);
        if (m_visualizerTapSendPort)
            m_visualizerTapSendPort->invalidate();
        // The name is kept whether or not a receiver exists yet, because a later announcement is
        // matched against it.
        m_visualizerSendPortName = name;
        m_visualizerTapSendPort = VLAUMessagePortSend::initWithPortName(*name);
        m_visualizerTapSendBufferFrameCursor = 0;
        VLAUDebugLog(format("setVisualizerSendPortName name=%@ _visualizerTapSendPort=%@ [%@]", *name,
            pointerText(m_visualizerTapSendPort.get()), pointerText(this)));
        return;
    }
    setVisualizerSendPortNotificationName(std::nullopt);
    auto old = std::move(m_visualizerTapSendPort);
    m_visualizerTapSendBufferFrameCursor = 0;
    m_visualizerSendPortName.reset();
    lock.unlock();
    if (old)
        old->invalidate();
}

std::optional<std::string> VLAUInstanceAudioPorts::visualizerSendPortName() const
{
    std::lock_guard lock(m_audioPortLock);
    return m_visualizerSendPortName;
}

void VLAUInstanceAudioPorts::visualizerReceivePortDidRegister(const std::string& name)
{
    std::unique_lock lock(m_audioPortLock);
    // An announcement may still be under way when the name is changed or cleared, so one for
    // another name is ignored.
    if (!m_visualizerSendPortName || *m_visualizerSendPortName != name)
        return;
    VLAUDebugLog(format("_visualizerReceivePortDidRegister: portName=%@ [%@]", name, pointerText(this)));
    auto old = std::move(m_visualizerTapSendPort);
    m_visualizerTapSendBufferFrameCursor = 0;
    // Closing the old port and looking up the new one happen without the lock, so the render
    // thread does not wait for them. Full blocks are discarded in the meantime.
    lock.unlock();
    if (old)
        old->invalidate();
    std::shared_ptr<VLAUMessagePortSend> renewed = VLAUMessagePortSend::initWithPortName(name);
    lock.lock();
    // The name may have changed while the lock was released. Only a port for the current name is
    // stored; otherwise the new one is closed below.
    if (m_visualizerSendPortName && *m_visualizerSendPortName == name) {
        m_visualizerTapSendPort = std::move(renewed);
        m_visualizerTapSendBufferFrameCursor = 0;
        return;
    }
    lock.unlock();
    if (renewed)
        renewed->invalidate();
}

void VLAUInstanceAudioPorts::sendSamplesToRemoteVisualizer(
    float* const* channels, uint32_t channelCount, int32_t frames, double rate) noexcept
{
    {
        std::lock_guard lock(m_audioPortLock);
        // An instance that receives a tap only shows it; it has nothing of its own to send.
        if (m_visualizerRecievePortName || !m_visualizerSendPortName)
            return;
    }
    if (!channels || channelCount == 0 || frames <= 0)
        return;
    auto& buffer = m_visualizerTapSendBuffer;
    // A new channel count or rate starts an empty block, because one message carries a single
    // count and rate for all its frames.
    if (!buffer || buffer->channels() != int64_t(channelCount) || buffer->frames() < kTapBlockFrames || buffer->rate() != rate) {
        buffer = std::make_unique<VLAUScratchBuffer>(kBufferFrames, channelCount, rate, true);
        m_visualizerTapSendBufferFrameCursor = 0;
    }
    int32_t cursor = m_visualizerTapSendBufferFrameCursor.load();
    if (cursor > kTapBlockFrames - 1)
        cursor = 0;
    int32_t taken = 0;
    while (taken < frames) {
        // With the cursor at 1536 and 1024 new frames, the first pass copies 512 and completes the
        // block of 2048; the second copies the other 512 to the start, and the cursor ends at 512.
        const int32_t count = std::min(frames - taken, kTapBlockFrames - cursor);
        float** block = buffer->deinterleavedSamples();
        for (uint32_t c = 0; c < channelCount; ++c) {
            if (!channels[c] || !block[c]) {
                // The cursor stays where this piece began, so channels already copied for it are
                // overwritten by the next call and the channels stay aligned.
                m_visualizerTapSendBufferFrameCursor = cursor;
                return;
            }
            std::copy_n(channels[c] + taken, count, block[c] + cursor);
        }
        cursor += count;
        taken += count;
        if (cursor == kTapBlockFrames) {
            std::shared_ptr<VLAUMessagePortSend> port;
            {
                std::lock_guard lock(m_audioPortLock);
                // A dead port is dropped but the name remains, so the receiver's next announcement
                // brings a new one.
                if (m_visualizerTapSendPort && !m_visualizerTapSendPort->isValid()) {
                    VLAUDebugLog(format("_visualizerSendPortName invalid %@ [%@]", m_visualizerSendPortName.value_or(""),
                        pointerText(this)));
                    m_visualizerTapSendPort.reset();
                }
                // The copy keeps the port alive during the send, which runs without the lock even
                // if another thread replaces the port.
                port = m_visualizerTapSendPort;
            }
            if (port) {
                VLAUInterleaveBuffer(block, int32_t(channelCount), kTapBlockFrames, buffer->interleavedSamples());
                (void)port->sendMessageWithTimeoutSeconds(0, buffer->interleavedSamples(), int32_t(channelCount),
                    kTapBlockFrames, rate);
            }
            // The block counts as used whether it was sent, refused or had no port, so old audio
            // never piles up for a receiver.
            cursor = 0;
        }
    }
    m_visualizerTapSendBufferFrameCursor = cursor;
}

void VLAUInstanceAudioPorts::instanceDestroyed()
{
    // The lock is not held here, because this call waits for the port's thread to end.
    disableAudioProcessingReceivePort();
    disableVisualizerTapReceivePort();
    setVisualizerSendPortName(std::nullopt);
    std::lock_guard lock(m_audioPortLock);
    m_visualizerRecievePortName.reset();
}

const VLAUMessagePortSend* VLAUInstanceAudioPorts::visualizerTapSendPortForTesting() const
{
    // The pointer returned does not keep the port alive; it is good only while this object still
    // holds that port.
    std::lock_guard lock(m_audioPortLock);
    return m_visualizerTapSendPort.get();
}

const VLAUMessagePortRecieve* VLAUInstanceAudioPorts::visualizerTapReceivePortForTesting() const
{
    std::lock_guard lock(m_audioPortLock);
    return m_visualizerTapReceivePort.get();
}

const VLAUMessagePortRecieve* VLAUInstanceAudioPorts::audioProcessingReceivePortForTesting() const
{
    std::lock_guard lock(m_audioPortLock);
    return m_audioProcessingReceivePort.get();
}

int32_t VLAUInstanceAudioPorts::tapCursorForTesting() const
{
    return m_visualizerTapSendBufferFrameCursor.load();
}
