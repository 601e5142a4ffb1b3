// HDXDispatchSource: the queue, handler and two-step cancellation that receivers and timers share.
#pragma once

#include "HDXLockFreeReference.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HDXDispatchQueue;

// Base of HDXDispatchReceiver and HDXDispatchTimer (`Source`), whose handler
// type is `Handler`. Queue and handler sit in lock-free references, so any
// thread may set or read them; the handler is called on the attached queue's
// thread, and a handler replaced during a call takes effect with the next one.
//
// Cancelling takes two steps: cancel() marks the source at once and posts the
// step that drops the handler and detaches it to the queue's control lane, so
// a call already running on the queue finishes first.
template<typename Source, typename Handler>
class HDXDispatchSource : public std::enable_shared_from_this<Source> {
public:
    // Attaching a cancelled source to a queue stops the process.
    void setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue);
    // For good; after the cancel step ran on the queue's thread the handler is
    // never called again. On the queue's own thread, or with no queue, it takes
    // effect at once.
    void cancel();

    std::shared_ptr<HDXDispatchQueue> queue() const;
    Handler handler() const;

protected:
    void setHandler(Handler handler);
    // The queue's thread. The handler to call now; null once cancelled or when none is set.
    std::shared_ptr<Handler> handlerToCall() const;

private:
    void cancelStep();

    HDXLockFreeReference m_queue;
    HDXLockFreeReference m_handler;
    // Bit 0: cancel() was called; bit 1: the cancel step ran.
    std::atomic<uint32_t> m_cancelled{0};
};
