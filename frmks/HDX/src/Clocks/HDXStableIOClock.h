// HDXStableIOClock: a stable clock that drives a periodic IO callback from a timer on a serial queue.
#pragma once

#include "HDXStableClock.h"

#include <functional>
#include <memory>

class HDXDispatchQueue;
class HDXDispatchTimer;

// Each period fires once, on the clock's queue, at the host time of the next
// period boundary computed from the clock itself, so the callback's sample
// times are consecutive multiples of frameCount() unless the queue is late by
// a whole period (then the boundary that contains "now" is reported and the
// missed ones are skipped). The timer and the callable change only on the queue.
class HDXStableIOClock final : public HDXStableClock {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using IOCallback = std::function<void(int64_t sampleTime)>;

    static std::shared_ptr<HDXStableIOClock> create(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frameCount,
        double sampleRate);
    HDXStableIOClock(PassKey, std::shared_ptr<HDXDispatchQueue> queue, uint32_t frameCount, double sampleRate);
    ~HDXStableIOClock() override;

    // Any thread but a callback: runs synchronously on the queue. Starting
    // without a callable, or while running, is a programming fault that stops
    // the process.
    void startIO(IOCallback callback);
    // Any thread: once this returns no further period starts.
    void stopIO();

    uint32_t frameCount() const { return m_frameCount; }
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    const char* className() const noexcept override { return "HDXStableIOClock"; }

private:
    void timeout(const std::shared_ptr<HDXDispatchTimer>& timer);
    int64_t periodStart(int64_t sampleTime) const;

    IOCallback m_callback;                     // The queue only.
    std::shared_ptr<HDXDispatchTimer> m_timer; // The queue only.
    uint32_t m_frameCount;
    std::shared_ptr<HDXDispatchQueue> m_queue;
};
