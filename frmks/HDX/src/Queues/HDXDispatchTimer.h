// HDXDispatchTimer: a one-shot or periodic timer served on an HDXDispatchQueue's thread.
#pragma once

#include "HDXDispatchSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class HDXDispatchTimer;

using HDXDispatchTimerHandler = std::function<void(const std::shared_ptr<HDXDispatchTimer>&)>;

// The handler always runs on the attached queue's thread; everything else may
// be called from any thread (queue, handler and cancellation behave as
// HDXDispatchSource says). Times are host time (HDXTimeBase), so a test
// World's virtual clock drives them.
class HDXDispatchTimer : public HDXDispatchSource<HDXDispatchTimer, HDXDispatchTimerHandler> {
public:
    using Handler = HDXDispatchTimerHandler;

    static std::shared_ptr<HDXDispatchTimer> init();

    void setTimeoutHandler(Handler handler) { setHandler(std::move(handler)); }
    // Fires at `deadline` (host time), then every `interval` ticks; 0 means once.
    void setTimeoutAbsolute(uint64_t deadline, uint64_t interval);
    // Now + ticks, then every `ticks`.
    void setTimeoutAbsolute(uint64_t ticks);
    // Now + seconds, then every `seconds`.
    void setTimeout(double seconds);
    // First one interval after `moment` (seconds since 2001-01-01), then every interval.
    void setTimeout(double moment, double interval);

    uint64_t deadline() const { return m_deadline.load(); }
    uint64_t interval() const { return m_interval.load(); }

    // The queue's thread, with the queue's owner set.
    void fire();

private:
    struct PassKey { };

public:
    explicit HDXDispatchTimer(PassKey) { }

private:
    std::atomic<uint64_t> m_deadline{0};
    std::atomic<uint64_t> m_interval{0};
};
