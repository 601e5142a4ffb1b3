// WLReceiverPort and WLSenderPort: how receiver and sender nodes meet the graph transport between processes.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "HDXGraphEndpoints.h"
#include "WLIONodes.h"

class HDXAudioBuffer;
class HDXDispatchQueue;
class HDXGraphRegistry;

// A single-producer, single-consumer ring of interleaved frames, sized once.
class WLFrameRing {
public:
    WLFrameRing(uint32_t channels, uint32_t capacityFrames);

    uint32_t channels() const { return m_channels; }
    // Frames that can be read now.
    uint32_t available() const noexcept;
    // Writes what fits; the rest is dropped and counted.
    uint32_t write(const float* interleaved, uint32_t sourceChannels, uint32_t frames) noexcept;
    uint32_t writeDeinterleaved(const float* const* channels, uint32_t sourceChannels, uint32_t frames) noexcept;
    // Adds up to `frames` frames to the channels; answers how many were there.
    uint32_t mixInto(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept;
    // Moves up to `frames` frames out, interleaved in this ring's channel count.
    uint32_t read(float* interleaved, uint32_t frames) noexcept;
    uint64_t droppedFrames() const noexcept { return m_dropped.load(std::memory_order_relaxed); }
    // Every frame written since the ring was made.
    uint64_t writtenFrames() const noexcept { return m_written.load(std::memory_order_acquire); }

private:
    const uint32_t m_channels;
    const uint32_t m_capacity;
    std::vector<float> m_samples;
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_read{0};
    std::atomic<uint64_t> m_dropped{0};
};

// A receiver node's port: the transport's receiver at the node's address,
// registered with the process's graph registry while the graph runs. Only
// processes of this user reach the receiver: the transport's connections
// are refused to peers of other users.
//
// Several senders may feed one receiver. Every buffer comes with its sender's
// name, and each sender's buffers go to a ring of its own, which the cycle adds
// up with the others, so that two senders' cycles are heard together rather
// than one after the other. Buffers arrive on a sender's own thread for a
// sender in this process, named by the sender, and on the receiver's queue for
// senders in other processes, named by their process (the wire names no
// sender), so two senders of one other process share a ring. The rings are
// made off the real-time thread, when a sender is first heard; one left empty
// by a sender that no longer sends is given to the next new one. Buffers that
// find no ring are dropped and counted.
class WLReceiverPort : public WLAudioPort {
public:
    static constexpr size_t kMaxFeeds = 8;
    static constexpr uint32_t kFeedFrames = 16384;

    static std::shared_ptr<WLReceiverPort> open(const std::string& uid, const std::string& address, uint32_t channels,
        std::shared_ptr<HDXGraphRegistry> registry);
    ~WLReceiverPort() override;

    // Real-time: adds every feed's next frames to the channels.
    void pull(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;
    void push(const float* const*, uint32_t, uint32_t) noexcept override { }
    // Frames waiting in the fullest feed: what the next cycles can hear.
    uint32_t availableFrames() const noexcept;
    // Frames handed to the port, placed in a feed or not; those counted are in place.
    uint64_t receivedFrames() const { return m_received.load(std::memory_order_acquire); }
    // Frames that arrived while every feed was taken.
    uint64_t unplacedFrames() const { return m_unplaced.load(std::memory_order_relaxed); }
    const std::string& address() const;
    void close();

    // The transport's thread of one buffer of `sender`: `interleaved` holds frames × `sourceChannels`
    // samples.
    void deliver(HDXGraphSenderID sender, const float* interleaved, uint32_t sourceChannels, uint32_t frames);

    struct PassKey { };
    WLReceiverPort(PassKey, uint32_t channels) : m_channels(channels) { }

private:
    struct Feed {
        HDXGraphSenderID sender = 0;
        uint64_t lastWrite = 0;
        std::unique_ptr<WLFrameRing> ring;
    };
    WLFrameRing* feedFor(HDXGraphSenderID sender);

    const uint32_t m_channels;
    std::mutex m_writersLock;                    // Writers only; the cycle never takes it.
    std::array<Feed, kMaxFeeds> m_feeds;         // Guarded by m_writersLock.
    uint64_t m_writes = 0;                       // Guarded by m_writersLock.
    // What the cycle reads: a ring, once made, stays until the port goes.
    std::array<std::atomic<WLFrameRing*>, kMaxFeeds> m_liveFeeds{};
    std::atomic<uint64_t> m_received {0};
    std::atomic<uint64_t> m_unplaced{0};
    std::shared_ptr<HDXGraphRegistry> m_registry;
    std::shared_ptr<HDXGraphReceiverServer> m_server;
    // The server's; given back when the port closes, or its thread stays for good.
    std::shared_ptr<HDXDispatchQueue> m_queue;
};

// A sender node's port: the cycle puts its frames in a ring and wakes the
// port's thread, which hands them as buffers to the receiver at the address,
// in this process or another one as the registry finds it.
class WLSenderPort : public WLAudioPort {
public:
    static std::shared_ptr<WLSenderPort> open(const std::string& uid, const std::string& address, uint32_t channels, double sampleRate,
        std::shared_ptr<HDXGraphRegistry> registry, std::function<bool()> isRunning);
    ~WLSenderPort() override;

    void pull(float* const*, uint32_t, uint32_t) noexcept override { }
    void push(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;
    // Buffers handed to a receiver, and frames that found none.
    uint64_t sentBuffers() const { return m_sent.load(std::memory_order_relaxed); }
    uint64_t sentFrames() const { return m_sentFrames.load(std::memory_order_relaxed); }
    uint64_t unsentFrames() const { return m_unsent.load(std::memory_order_relaxed); }
    // Controlling thread, while the graph runs: from its return, every frame
    // the port has not handed on yet goes to the receiver at `address`, as
    // another sender, and none to the one before. Waits for a buffer being
    // handed over, never for the cycle.
    void moveTo(const std::string& address);
    // Frames the cycles gave the port that its thread has not accounted for yet.
    uint64_t queuedFrames() const noexcept { return m_ring.writtenFrames() - sentFrames() - unsentFrames(); }
    void close();

    struct PassKey { };
    WLSenderPort(PassKey, uint32_t channels, double sampleRate) : m_ring(channels, 16384), m_sampleRate(sampleRate) { }

private:
    void run();

    WLFrameRing m_ring;
    const double m_sampleRate;
    std::string m_uid;
    std::function<bool()> m_isRunning;
    std::shared_ptr<HDXGraphRegistry> m_registry;
    // Held by the port's thread while it hands a buffer over, and by moveTo(); never by the cycle.
    std::mutex m_targetLock;
    std::string m_address;                   // Guarded by m_targetLock.
    std::shared_ptr<HDXGraphSender> m_sender; // Guarded by m_targetLock.
    std::counting_semaphore<> m_wake{0};
    std::atomic<bool> m_closing{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_sentFrames{0};
    std::atomic<uint64_t> m_unsent{0};
    std::thread m_thread;
};
