// TNAudioTapContext: the engine's IO context for one process tap: gated until IO starts, capture-boosted, processed directly or through rings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "HDXTapIOContext.h"

class HDXBuffer;
class HDXDispatchQueue;
class TNAudioVolumeSmoother;
struct rbuffer;

// Each cycle of the tap (on the tap's real-time queue) is silent until IO
// has started, is raised by the capture boost when the tap is on the stereo
// mix-down device, and goes to `onProcess` on the context queue: directly,
// the tap's thread waiting, for as long as a cycle takes at most a quarter of
// a buffer; after the first slower one (or from the start on Bluetooth, in
// high latency mode, at 176.4 kHz and up) through a pair of rings with one
// buffer of delay, for good. Buffered mode needs the IO's channel count to be
// the tap's, since the rings are written in one and drained in the other: a
// context whose counts differ stays direct and says so in the debug log.
//
// The closures and every state change run on the context queue; `started`
// and `bufferedMode` are read on the tap's queue without a lock (a cycle that
// reads an old value behaves as the cycle before). The capture boost is one
// process-wide gain, followed from the default output's channel count.
class TNAudioTapContext : public HDXTapIOContext {
public:
    using Block = std::function<void()>;
    using ProcessBlock = std::function<void(HDXBuffer&)>;

    // A context, or null when the tap's format and the daemon's cannot be converted.
    static std::shared_ptr<TNAudioTapContext> create(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config,
        std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<HDXDispatchQueue> contextQueue);
    TNAudioTapContext(const std::shared_ptr<HDXTap>& tap, HDXTapIOContextConfig config, std::shared_ptr<HDXDispatchQueue> queue,
        std::shared_ptr<HDXDispatchQueue> contextQueue);
    ~TNAudioTapContext() override;

    // Context queue.
    void setOnWillStart(Block block) { m_onWillStart = std::move(block); }
    void setOnDidStop(Block block) { m_onDidStop = std::move(block); }
    void setOnDidInvalidate(Block block) { m_onDidInvalidate = std::move(block); }
    void setOnProcess(ProcessBlock block) { m_onProcess = std::move(block); }

    const std::shared_ptr<HDXDispatchQueue>& contextQueue() const { return m_contextQueue; }
    const std::shared_ptr<HDXBuffer>& mixBuffer() const { return m_mixBuffer; }
    bool started() const noexcept { return m_started.load(std::memory_order_relaxed); }
    bool bufferedMode() const noexcept { return m_bufferedMode.load(std::memory_order_relaxed); }
    bool needsCaptureBoost() const noexcept { return m_needsCaptureBoost; }
    // Seconds: a quarter of one buffer of mixBuffer().
    double allowedNonBufferedProcessingTime() const { return m_allowedNonBufferedProcessingTime; }

    // Called by the tap manager when it stops the tap: ends IO (when
    // started) and the context's life, even when the daemon never does.
    void invalidateContext();
    void reportInvalidateDuration(double seconds);
    // Context queue: a direct cycle's duration; a slow one switches to buffered mode for good.
    void checkProcessingTime(double seconds);
    // Context queue: processes every whole chunk waiting in the rings.
    void drainBufferedSamples();

    // Called by the base class on the tap's queue; the timed steps hop onto the context queue.
    void willStartIO() override;
    void didStopIO() override;
    void didInvalidate() override;
    void processIO(int64_t sampleTime, HDXBuffer& buffer) override;

    // Process-wide; 1 until the default output is known.
    static float captureBoostGain() noexcept { return s_captureBoostGain.load(std::memory_order_relaxed); }
    static void setCaptureBoostGain(float gain) noexcept { s_captureBoostGain.store(gain, std::memory_order_relaxed); }
    // Half the output's channel count, at least 1; an aggregate counts its
    // widest output sub-device, up to its own count.
    static float captureBoostGainFor(uint32_t channelCount, bool isAggregate, const std::vector<uint32_t>& outputSubdeviceChannels);
    // Main queue: from the device manager's current default output; unchanged without one.
    static void updateCaptureBoostGain();

private:
    // Whether the rings carry whole frames: written in the IO's channel count, drained in the tap's.
    bool canBuffer() const;
    void switchToBufferedMode(double seconds);
    void timed(const char* what, const Block& step);
    static void startCaptureBoostObservation();

    static std::atomic<float> s_captureBoostGain;

    Block m_onWillStart = [] { };
    Block m_onDidStop = [] { };
    Block m_onDidInvalidate = [] { };
    ProcessBlock m_onProcess = [](HDXBuffer&) { };
    const std::shared_ptr<HDXDispatchQueue> m_contextQueue;
    rbuffer* m_samplesToProcess = nullptr;
    rbuffer* m_processedSamples = nullptr;
    std::shared_ptr<HDXBuffer> m_mixBuffer;
    std::atomic<bool> m_started{false};
    double m_allowedNonBufferedProcessingTime = 0;
    std::atomic<bool> m_bufferedMode{false};
    // Set while a drain waits on the context queue, so a cycle queues at most one.
    std::atomic<bool> m_drainQueued{false};
    bool m_needsCaptureBoost = false;
    std::unique_ptr<TNAudioVolumeSmoother> m_captureBoostSmoother;
};
