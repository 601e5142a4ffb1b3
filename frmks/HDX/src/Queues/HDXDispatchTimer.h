// HDXDispatchTimer: a one-shot or periodic timer served on an HDXDispatchQueue's thread.
#pragma once

#include "HDXSynchronization.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class HDXDispatchQueue;

// The handler always runs on the attached queue's thread. Everything else may
// be called from any thread: queue and handler sit in lock-free references.
// Times are host time (HDXTimeBase), so a test World's virtual clock drives them.
class HDXDispatchTimer : public std::enable_shared_from_this<HDXDispatchTimer> {
public:
    using Handler = std::function<void(const std::shared_ptr<HDXDispatchTimer>&)>;

    static std::shared_ptr<HDXDispatchTimer> init();

    void setTimeoutHandler(Handler handler);
    void setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue);
    // Fires at `deadline` (host time), then every `interval` ticks; 0 means once.
    void setTimeoutAbsolute(uint64_t deadline, uint64_t interval);
    // Now + ticks, then every `ticks`.
    void setTimeoutAbsolute(uint64_t ticks);
    // Now + seconds, then every `seconds`.
    void setTimeout(double seconds);
    // First one interval after `moment` (seconds since 2001-01-01), then every interval.
    void setTimeout(double moment, double interval);
    // Detaches for good: once the cancel step ran, no further firing starts.
    void cancel();

    uint64_t deadline() const { return m_deadline.load(); }
    uint64_t interval() const { return m_interval.load(); }
    std::shared_ptr<HDXDispatchQueue> queue() const;
    Handler handler() const;

    // The queue's thread, with the queue's owner set.
    void fire();

private:
    struct PassKey { };

public:
    explicit HDXDispatchTimer(PassKey) { }

private:
    void cancelStep();

    HDXLockFreeReference m_queue;
    HDXLockFreeReference m_handler;
    std::atomic<uint64_t> m_deadline{0};
    std::atomic<uint64_t> m_interval{0};
    std::atomic<uint32_t> m_cancelled{0};
};
