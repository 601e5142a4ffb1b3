// Source: handlers on a queue for file-descriptor readiness and for signals.
#pragma once

// One event thread waits on every source with epoll; handlers run on the
// source's queue, one at a time per source: while a handler is queued or
// running, further readiness waits (level-triggered, so nothing is lost).
// A read source made without a queue runs its handler on the event thread
// itself, as soon as the descriptor is ready: no hand-off to a worker first.
// Such a handler must never wait: it reads what is there and hands it on.
//
//     platform::dispatch::blockSignalsForSources({SIGTERM, SIGINT, SIGHUP});   // first thing in main()
//     auto term = Source::createSignal(SIGTERM, Queue::main(), [] { ... });
//     auto input = Source::createRead(fd, queue, [] { ... read(fd) ... });
//     input->cancel();   // the cancel handler then runs on the queue
//
// Readiness is a real event: under a test World it is not ordered with the
// virtual clock (wait for it with World::runUntil).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class Queue;

// Blocks `signals` in the calling thread, so that every thread started after
// it inherits the block and the signals reach signal sources instead of
// their default actions. Call it before any thread starts; later it stops the
// process, since earlier threads would still take the signals.
void blockSignalsForSources(std::initializer_list<int> signals);

// Any thread; handlers run on the queue.
class Source : public std::enable_shared_from_this<Source> {
public:
    enum class Kind { Read, Write, Signal };

    // The descriptor stays the caller's: cancel() does not close it.
    static std::shared_ptr<Source> createRead(int fd, std::shared_ptr<Queue> queue, std::function<void()> handler);
    // The handler runs on the event thread; the cancel handler runs once the
    // descriptor is out of the event thread's watch and no handler runs: inside
    // cancel(), or on the event thread as the running handler returns.
    static std::shared_ptr<Source> createReadOnEventThread(int fd, std::function<void()> handler);
    static std::shared_ptr<Source> createWrite(int fd, std::shared_ptr<Queue> queue, std::function<void()> handler);
    // The signal must be blocked (blockSignalsForSources). An ignored signal
    // is reset to its default action first: Linux discards ignored signals
    // before a signal descriptor can see them, and blocked, the default
    // action never runs.
    static std::shared_ptr<Source> createSignal(int signal, std::shared_ptr<Queue> queue, std::function<void()> handler);

    void setCancelHandler(Work handler);
    // No handler starts after this returns; the cancel handler runs on the
    // queue after any handler already queued (without a queue: once the
    // running handler returns).
    void cancel();
    bool isCancelled() const;

    Kind kind() const { return m_kind; }
    // Inside the handler: signals received since the last call, or bytes
    // readable (read sources), or 0.
    uint64_t data() const;

    struct PassKey { };
    Source(PassKey, Kind kind, int fd, bool ownsFd, std::shared_ptr<Queue> queue, std::function<void()> handler);
    ~Source();

private:
    friend class EventThread;
    static std::shared_ptr<Source> make(Kind kind, int fd, bool ownsFd, std::shared_ptr<Queue> queue,
        std::function<void()> handler);
    void ready();
    std::function<void()> takeReadiness();  // Under m_mutex.
    void runHandler();
    void runHandlerHere();

    const Kind m_kind;
    const int m_fd;
    const bool m_ownsFd;
    const std::shared_ptr<Queue> m_queue;  // Null: the handler runs on the event thread.
    uint64_t m_id = 0;
    mutable std::mutex m_mutex;
    std::function<void()> m_handler;  // Guarded by m_mutex.
    Work m_cancelHandler;             // Guarded by m_mutex.
    bool m_cancelled = false;         // Guarded by m_mutex.
    bool m_removed = false;           // Guarded by m_mutex: cancelled and out of epoll.
    bool m_handlerQueued = false;     // Guarded by m_mutex; without a queue, while the handler runs.
    uint64_t m_data = 0;              // Guarded by m_mutex.
};

} // namespace platform::dispatch
