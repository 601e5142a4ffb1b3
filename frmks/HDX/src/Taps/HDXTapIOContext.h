// HDXTapIOContext: the real-time end of one tapped stream: the daemon's requests 5200/5201 and its IO cycles.
#pragma once

#include "HDXTapIOContextConfig.h"
#include "HDXTapIOConverter.h"
#include "HDXTapIOSequence.h"

#include "KSTapIOContextServer.h"

#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HDXBuffer;
class HDXDispatchQueue;
class HDXDispatchReceiver;
class HDXRemoteIOBuffer;
class HDXTap;

// The application's per-cycle hook: the cycle's sample time (in frames, as
// the daemon wrote it) and the samples in the tap's format, changed in place.
using HDXTapIOBlock = std::function<void(int64_t sampleTime, HDXBuffer& buffer)>;

// Made by a tap's delegate when the daemon asks for a stream (5000). The
// daemon then hands it the shared area (5200), signals it once per cycle on
// its signal port (queue limit 1, the message id the sequence number), stops
// it (5201), and drops it by giving up the server port's send right, which
// invalidates it for good. Everything runs on the context's one serial queue,
// real-time when the context made it; the cycle takes no lock and allocates
// nothing. The tap keeps its contexts until they are invalidated.
class HDXTapIOContext : public std::enable_shared_from_this<HDXTapIOContext>, private KSTapIOContextServing {
public:
    // A context, or null when its two formats cannot be converted (the
    // daemon's counts and rate, and the tap's, are outside input).
    // `Context` may be a subclass taking the same arguments.
    template<typename Context = HDXTapIOContext>
    static std::shared_ptr<Context> initWithTap(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
        std::shared_ptr<HDXDispatchQueue> queue, HDXTapIOBlock ioBlock)
    {
        auto context = std::make_shared<Context>(tap, std::move(config), std::move(queue), std::move(ioBlock));
        return context->isUsable() ? context : nullptr;
    }

    HDXTapIOContext(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
        std::shared_ptr<HDXDispatchQueue> queue, HDXTapIOBlock ioBlock);
    virtual ~HDXTapIOContext();
    HDXTapIOContext(const HDXTapIOContext&) = delete;
    HDXTapIOContext& operator=(const HDXTapIOContext&) = delete;

    // Takes both receive rights and serves them, synchronously on the queue.
    void setServerPort(platform::mach::PortName serverPort, platform::mach::PortName signalPort);

    std::shared_ptr<HDXTap> tap() const { return m_tap.lock(); }
    // The config as the IO block sees it: frame count and rate are the tap's.
    const HDXTapIOContextConfig& config() const { return m_config; }
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    const HDXTapIOConverter* converter() const { return m_converter.get(); }
    uint32_t contextFrameCount() const { return m_contextFrameCount; }
    double contextSampleRate() const { return m_contextSampleRate; }
    bool isInvalidated() const { return m_invalidated.load(); }
    bool isRunning() const { return m_running.load(); }
    std::string description() const { return m_description; }

protected:
    // False when the two formats could not be converted: such a context must not be handed out.
    bool isUsable() const { return m_usable; }

    // Hooks, empty here; on the queue.
    virtual void willStartIO() { }
    virtual void didStopIO() { }
    virtual void didInvalidate() { }
    // Each cycle's hook when there is no IO block; on the real-time queue.
    virtual void processIO(int64_t sampleTime, HDXBuffer& buffer) { (void)sampleTime; (void)buffer; }

private:
    std::string makeDescription() const;

    // KSTapIOContextServing, on the queue.
    int32_t start(uint32_t memoryEntry, uint64_t size) override;
    int32_t stop() override;

    void startIO(std::shared_ptr<HDXRemoteIOBuffer> remoteIO);
    void stopIO();
    void processCycle(uint32_t sequenceNumber);
    void invalidate();
    void dispatchMessage(const platform::mach::MessageHeader* message);
    void runBlock(int64_t sampleTime, HDXBuffer& buffer);
    void checkOnQueue(const char* what) const;

    HDXTapIOContextConfig m_config;
    const HDXTapIOBlock m_ioBlock;
    std::shared_ptr<HDXDispatchQueue> m_queue;
    bool m_ownsQueue = false;
    const std::weak_ptr<HDXTap> m_tap;
    uint32_t m_contextFrameCount;
    double m_contextSampleRate;
    std::unique_ptr<HDXTapIOConverter> m_converter;
    std::shared_ptr<HDXBuffer> m_convertedBuffer;
    bool m_usable = true;
    std::string m_description;

    // The queue's own; the flags are read elsewhere for tests and descriptions.
    std::atomic<bool> m_invalidated {false};
    std::atomic<bool> m_running {false};
    std::shared_ptr<HDXDispatchReceiver> m_serverReceiver;
    std::shared_ptr<HDXDispatchReceiver> m_signalReceiver;
    HDXTapIOSequence m_sequence;
    std::shared_ptr<HDXRemoteIOBuffer> m_remoteIO;
    std::shared_ptr<HDXBuffer> m_remoteBuffer;
};
