// TNAudioDummyTapRunner: keeps a tap's dummy processor running without a device: a session runner's cycles mix the tap's audio and process it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "HDXSessionRunner.h"

class HDXBuffer;
class HDXDispatchQueue;
class TNAudioMixBuffer;
class TNAudioTapProcessor;

// Each cycle silences the runner's buffer, adds the audio of every mix
// buffer into it and runs the dummy processor's graph over the result, which
// goes nowhere else: effects that need to keep running (meters, analysers)
// keep running while no device plays the tap. The session runner runs on the
// tap manager's context queue, which it does not own; the mix-buffer set is
// changed there too, so the cycle reads it without a lock.
class TNAudioDummyTapRunner : public HDXSessionRunnerDelegate, public std::enable_shared_from_this<TNAudioDummyTapRunner> {
public:
    // A runner on `queue` for `frames` at `rate`, its buffer of `channels`, and `processor` (may be null).
    static std::shared_ptr<TNAudioDummyTapRunner> create(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames,
        uint32_t channels, double rate, std::shared_ptr<TNAudioTapProcessor> processor);
    TNAudioDummyTapRunner(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames, uint32_t channels, double rate,
        std::shared_ptr<TNAudioTapProcessor> processor);

    const std::shared_ptr<HDXSessionRunner>& runner() const { return m_runner; }
    const std::shared_ptr<TNAudioTapProcessor>& processor() const { return m_processor; }
    const std::shared_ptr<HDXBuffer>& buffer() const { return m_buffer; }
    uint32_t frames() const { return m_frames; }
    uint32_t channels() const { return m_channels; }
    double rate() const { return m_rate; }
    bool started() const { return m_started; }
    bool invalidated() const { return m_invalidated; }

    // Context queue.
    void addMixBuffer(std::shared_ptr<TNAudioMixBuffer> mixBuffer) { m_mixBuffers.insert(std::move(mixBuffer)); }
    void removeMixBuffer(const std::shared_ptr<TNAudioMixBuffer>& mixBuffer) { m_mixBuffers.erase(mixBuffer); }
    const std::set<std::shared_ptr<TNAudioMixBuffer>>& mixBuffers() const { return m_mixBuffers; }

    void start();
    void stop();
    // Once, when the owner discards it: stops the runner and invalidates the processor.
    void invalidate();

    // HDXSessionRunnerDelegate.
    void sessionRunnerPerformIOCycle(HDXSessionRunner& runner, uint64_t sampleTime) noexcept override;
    void sessionRunnerDidStart(HDXSessionRunner& runner, uint32_t frameCount, double sampleRate) override;
    void sessionRunnerDidStop(HDXSessionRunner& runner) override;

private:
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const uint32_t m_frames;
    const uint32_t m_channels;
    const double m_rate;
    const std::shared_ptr<HDXBuffer> m_buffer;
    const std::shared_ptr<TNAudioTapProcessor> m_processor;
    std::shared_ptr<HDXSessionRunner> m_runner;
    bool m_started = false;
    bool m_invalidated = false;
    std::set<std::shared_ptr<TNAudioMixBuffer>> m_mixBuffers;
};
