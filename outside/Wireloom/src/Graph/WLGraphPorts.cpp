/*
 * Carries audio frames between a graph's real-time cycle and the threads that exchange buffers
 * with other graphs. On the receiving side, transport threads deliver buffers into one ring per
 * sender and the cycle mixes those rings into its channels. On the sending side, the cycle writes
 * into a single ring and a thread of the port's own drains it towards whatever receiver the
 * registry finds at the address. The cycle meets the other threads through atomics and a
 * semaphore, while the mutexes order the remaining threads among themselves. Closing a port
 * unregisters its endpoint and ends its queue or thread.
 */
#include "WLGraphPorts.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "HDXGraphRegistry.h"

using platform::foundation::Dictionary;

// Zero channels become one, so a frame always has a stride; m_samples is sized from the already
// clamped m_channels.
WLFrameRing::WLFrameRing(uint32_t channels, uint32_t capacityFrames)
    : m_channels(std::max<uint32_t>(channels, 1)), m_capacity(capacityFrames), m_samples(size_t(m_channels) * capacityFrames, 0.0f)
{
}

uint32_t WLFrameRing::available() const noexcept
{
    // Both counters only grow and are reduced to a slot only when indexing, so their difference is
    // the fill: 16400 written and 16000 read leave 400 frames.
    return static_cast<uint32_t>(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

uint32_t WLFrameRing::write(const float* interleaved, uint32_t sourceChannels, uint32_t frames) noexcept
{
    // Only the writer changes m_written, so its own load needs no ordering.
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    // The acquire pairs with the reader's release: a slot counts as room only after the reader has
    // finished copying from it.
    const uint32_t room = m_capacity - static_cast<uint32_t>(written - m_read.load(std::memory_order_acquire));
    // With a capacity of 16384 and 16000 frames waiting, a write of 512 takes 384 and drops the
    // last 128; frames already waiting are never overwritten.
    const uint32_t taken = std::min(room, frames);
    for (uint32_t i = 0; i < taken; ++i) {
        float* frame = m_samples.data() + size_t((written + i) % m_capacity) * m_channels;
        // Channels the source lacks are written as silence, since the slot still holds old
        // samples; surplus source channels are ignored.
        for (uint32_t c = 0; c < m_channels; ++c)
            frame[c] = c < sourceChannels ? interleaved[size_t(i) * sourceChannels + c] : 0.0f;
    }
    // Published after the samples are in place, or the reader could copy slots that are still
    // being filled.
    m_written.store(written + taken, std::memory_order_release);
    if (taken < frames)
        m_dropped.fetch_add(frames - taken, std::memory_order_relaxed);
    return taken;
}

// Same protocol as write() for planar input; a change to the counters or their ordering belongs in
// both.
uint32_t WLFrameRing::writeDeinterleaved(const float* const* channels, uint32_t sourceChannels, uint32_t frames) noexcept
{
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint32_t room = m_capacity - static_cast<uint32_t>(written - m_read.load(std::memory_order_acquire));
    const uint32_t taken = std::min(room, frames);
    for (uint32_t i = 0; i < taken; ++i) {
        float* frame = m_samples.data() + size_t((written + i) % m_capacity) * m_channels;
        for (uint32_t c = 0; c < m_channels; ++c)
            frame[c] = c < sourceChannels ? channels[c][i] : 0.0f;
    }
    m_written.store(written + taken, std::memory_order_release);
    if (taken < frames)
        m_dropped.fetch_add(frames - taken, std::memory_order_relaxed);
    return taken;
}

// Adds instead of overwriting, so several rings can be summed into the same channels. Frames past
// the returned count and channels the ring lacks are left untouched.
uint32_t WLFrameRing::mixInto(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint32_t taken = std::min(frames, static_cast<uint32_t>(m_written.load(std::memory_order_acquire) - read));
    for (uint32_t i = 0; i < taken; ++i) {
        const float* frame = m_samples.data() + size_t((read + i) % m_capacity) * m_channels;
        for (uint32_t c = 0; c < std::min(channelCount, m_channels); ++c)
            channels[c][i] += frame[c];
    }
    // Hands the slots back to the writer, so it must follow the last access to them.
    m_read.store(read + taken, std::memory_order_release);
    return taken;
}

// The destination needs room for `frames` times the ring's channel count, not the caller's.
uint32_t WLFrameRing::read(float* interleaved, uint32_t frames) noexcept
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint32_t taken = std::min(frames, static_cast<uint32_t>(m_written.load(std::memory_order_acquire) - read));
    for (uint32_t i = 0; i < taken; ++i) {
        const float* frame = m_samples.data() + size_t((read + i) % m_capacity) * m_channels;
        std::copy_n(frame, m_channels, interleaved + size_t(i) * m_channels);
    }
    m_read.store(read + taken, std::memory_order_release);
    return taken;
}

// Receiver.

std::shared_ptr<WLReceiverPort> WLReceiverPort::open(const std::string& uid, const std::string& address, uint32_t channels,
    std::shared_ptr<HDXGraphRegistry> registry)
{
    auto port = std::make_shared<WLReceiverPort>(PassKey{}, channels);
    // The port owns the server, so a callback holding the port strongly could keep both alive for
    // good.
    std::weak_ptr<WLReceiverPort> weakPort = port;
    std::weak_ptr<HDXGraphRegistry> weakRegistry = registry;
    HDXGraphReceiverCallbacks callbacks;
    callbacks.senderConfigOverride = [] { return Dictionary{}; };
    callbacks.senderConfigOverrideSignature = [] { return std::string("none"); };
    callbacks.processSenderIOBuffer = [weakPort](const std::shared_ptr<HDXAudioBuffer>& buffer,
                                          HDXGraphSenderID sender) {
        // The locked pointer keeps the port alive during the delivery. Empty buffers leave here,
        // before they could claim a feed.
        auto self = weakPort.lock();
        if (!self || !buffer || buffer->channelCount() == 0 || buffer->frameCount() == 0)
            return;
        // The block's shape comes from the sender: only its own samples are read.
        self->deliver(sender, buffer->interleavedSamples(), buffer->channelCount(), buffer->frameCount());
    };
    callbacks.checkInServerPort = [weakRegistry](platform::mach::PortName name, const std::string& at) {
        if (auto self = weakRegistry.lock())
            self->checkInRegistryPort(name, at);
    };
    port->m_registry = std::move(registry);
    port->m_queue = HDXDispatchQueue::initWithName("WLGraph.receiver");
    port->m_server = HDXGraphReceiverServer::create(uid, address, port->m_queue, &callbacks);
    if (port->m_registry)
        port->m_registry->registerReceiver(port->m_server);
    return port;
}

WLReceiverPort::~WLReceiverPort()
{
    close();
}

const std::string& WLReceiverPort::address() const
{
    return m_server->address();
}

// Unregisters first, so the registry stops offering the receiver before it is invalidated. A
// second call finds no server and returns; address() must not be called after the first.
void WLReceiverPort::close()
{
    if (!m_server)
        return;
    if (m_registry)
        m_registry->unregisterReceiver(m_server);
    m_server->invalidate();
    m_server.reset();
    m_queue->cancel();
    m_queue.reset();
}

void WLReceiverPort::pull(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // The acquire pairs with the release in feedFor(), so the cycle sees a complete ring or null.
    // A feed that runs short just adds fewer frames.
    for (const auto& live : m_liveFeeds)
        if (WLFrameRing* ring = live.load(std::memory_order_acquire))
            (void)ring->mixInto(channels, channelCount, frames);
}

uint32_t WLReceiverPort::availableFrames() const noexcept
{
    // Feeds play at the same time, so the largest counts and not the sum: 512 and 300 waiting
    // frames give 512.
    uint32_t most = 0;
    for (const auto& live : m_liveFeeds)
        if (const WLFrameRing* ring = live.load(std::memory_order_acquire))
            most = std::max(most, ring->available());
    return most;
}

void WLReceiverPort::deliver(
    HDXGraphSenderID sender, const float* interleaved, uint32_t sourceChannels, uint32_t frames)
{
    // Writers wait for each other here, never for the cycle: a feed's sender
    // changes only under this lock, so each ring keeps one writer at a time.
    std::lock_guard locker(m_writersLock);
    // Frames a full ring turns away count in that ring's dropped frames, not in m_unplaced.
    if (WLFrameRing* ring = feedFor(sender))
        (void)ring->write(interleaved, sourceChannels, frames);
    else
        m_unplaced.fetch_add(frames, std::memory_order_relaxed);
    // Counted once the frames are in place: whoever sees the count can hear them.
    m_received.fetch_add(frames, std::memory_order_release);
}

// Call with m_writersLock held. The order is the sender's own ring, the first slot without a ring,
// then the empty ring written longest ago: of two empty rings last written at 40 and 25, the
// second is taken.
WLFrameRing* WLReceiverPort::feedFor(HDXGraphSenderID sender)
{
    Feed* own = nullptr;
    Feed* unmade = nullptr;
    Feed* idle = nullptr;
    for (auto& feed : m_feeds) {
        if (!feed.ring) {
            unmade = unmade ? unmade : &feed;
            continue;
        }
        // Compared only for slots with a ring, because an unused slot's sender is 0 and says
        // nothing.
        if (feed.sender == sender)
            own = &feed;
        // Only a ring the cycle has emptied changes hands: what it holds is another sender's.
        else if (feed.ring->available() == 0 && (!idle || feed.lastWrite < idle->lastWrite))
            idle = &feed;
    }
    Feed* chosen = own ? own : unmade ? unmade : idle;
    if (!chosen)
        return nullptr;
    if (!chosen->ring) {
        chosen->ring = std::make_unique<WLFrameRing>(m_channels, kFeedFrames);
        // Slot numbers match in both arrays; storing the pointer last is what lets the cycle see
        // the ring.
        m_liveFeeds[size_t(chosen - m_feeds.data())].store(chosen->ring.get(), std::memory_order_release);
    }
    chosen->sender = sender;
    // Counts deliveries, not time, which is enough to order the feeds by last use.
    chosen->lastWrite = ++m_writes;
    return chosen->ring.get();
}

// Sender.

std::shared_ptr<WLSenderPort> WLSenderPort::open(const std::string& uid, const std::string& address, uint32_t channels, double sampleRate,
    std::shared_ptr<HDXGraphRegistry> registry, std::function<bool()> isRunning)
{
    auto port = std::make_shared<WLSenderPort>(PassKey{}, channels, sampleRate);
    port->m_uid = uid;
    port->m_isRunning = std::move(isRunning);
    port->m_registry = std::move(registry);
    // Sets sender and address before the thread starts, so run() never meets a null m_sender.
    port->moveTo(address);
    // The raw pointer stays valid because close(), which the destructor calls, joins the thread
    // before the members go.
    port->m_thread = std::thread([raw = port.get()] { raw->run(); });
    return port;
}

WLSenderPort::~WLSenderPort()
{
    close();
}

void WLSenderPort::moveTo(const std::string& address)
{
    // A sender of its own at each address: the registry publishes where this
    // process sends, and a receiver keeps each sender's frames apart.
    HDXGraphSenderCallbacks callbacks;
    callbacks.isRunning = m_isRunning;
    auto sender = std::make_shared<HDXGraphSender>(m_uid, address, &callbacks);
    std::shared_ptr<HDXGraphSender> left;
    {
        // Only the switch itself is locked; the registry calls below do not hold up a hand-over.
        std::lock_guard locker(m_targetLock);
        left = std::exchange(m_sender, sender);
        m_address = address;
    }
    if (!m_registry)
        return;
    if (left)
        m_registry->unregisterSender(left);
    m_registry->registerSender(sender);
}

void WLSenderPort::close()
{
    if (m_closing.exchange(true))
        return;
    // Wakes the thread at once instead of leaving it to its timeout. The join must come before
    // m_targetLock is taken, as run() needs that lock to finish.
    m_wake.release();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard locker(m_targetLock);
    if (m_registry && m_sender)
        m_registry->unregisterSender(m_sender);
}

void WLSenderPort::push(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // When nothing fitted there is nothing new to announce.
    if (m_ring.writeDeinterleaved(channels, channelCount, frames) != 0)
        m_wake.release();
}

void WLSenderPort::run()
{
    using namespace std::chrono_literals;
    constexpr uint32_t kChunk = 4096;
    std::vector<float> chunk(size_t(kChunk) * m_ring.channels());
    while (!m_closing.load()) {
        (void)m_wake.try_acquire_for(100ms);
        // Drains the ring whatever the number of wake-ups, so surplus ones only cost an empty
        // pass: 10000 frames go as 4096, 4096 and 1808. The lock is released between chunks, which
        // lets moveTo() in.
        for (;;) {
            // Read and handed over under the lock, so that a move finds no buffer on its way to the old address.
            std::lock_guard locker(m_targetLock);
            const uint32_t frames = m_ring.read(chunk.data(), kChunk);
            if (frames == 0)
                break;
            // Looked up for each chunk, so a receiver that appears later is found without
            // reopening the port.
            auto receiver = m_registry ? m_registry->receiverWithAddress(m_address) : nullptr;
            if (!receiver) {
                // These frames have already left the ring: they are counted and lost, not kept for
                // a later receiver.
                m_unsent.fetch_add(frames, std::memory_order_relaxed);
                continue;
            }
            auto buffer = HDXAudioBuffer::create(m_ring.channels(), frames, m_sampleRate, true, false);
            buffer->copyFromInterleavedFloats(chunk.data());
            receiver->processSenderIOBuffer(buffer, m_sender->senderID());
            m_sent.fetch_add(1, std::memory_order_relaxed);
            // Added after the hand-over, so queuedFrames() still includes a chunk that is on its
            // way.
            m_sentFrames.fetch_add(frames, std::memory_order_release);
        }
    }
}
