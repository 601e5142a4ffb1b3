// Queue: serial, concurrent, global and main dispatch queues.
#pragma once

// The contract:
// - A serial queue runs its blocks one at a time in submission order, on pool
//   threads (or inside its target queue when that is serial). Global and
//   concurrent queues run blocks on pool threads in parallel; the pool grows
//   when every worker is busy, so a block may block without starving others.
// - The main queue is the main run loop's queue: its blocks run on the main
//   thread, in order, in the run loop's common modes. Under test the World's
//   pump serves it.
// - sync() onto a serial queue runs the block on the *calling* thread while
//   the queue is held exclusively (so a recursive lock the caller holds stays
//   usable inside), after every block submitted before it. Queue-specific
//   lookups inside see that queue. sync() onto the main queue from another
//   thread runs the block on the main thread and waits for it. sync() onto a
//   queue the caller is already running on stops the process (it would never
//   return).
// - after() submits at a MonotonicClock deadline; equal deadlines keep their
//   submission order. A WorkItem cancelled before its deadline takes the
//   deadline out of the clock with it (WorkItem.h).
//
//     auto queue = Queue::createSerial("HDXDeviceManager");
//     queue->async([] { ... });
//     int answer = queue->sync([] { return 42; });
//     Queue::main()->after(500ms, [] { ... });
//     static QueueLocalKey<int> tag;   // QueueLocalKey.h
//     tag.set(*queue, 7);  ...  if (auto value = tag.current()) { on the queue }

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Work.h"
#include "platform/Dispatch/WorkItem.h"

namespace platform::dispatch {

class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { Serial, Concurrent, Main };

    // A serial queue; with a serial `target`, its blocks run inside that queue's order.
    static std::shared_ptr<Queue> createSerial(std::string label, QoS qos = QoS::Default,
        std::shared_ptr<Queue> target = nullptr);
    static std::shared_ptr<Queue> createConcurrent(std::string label, QoS qos = QoS::Default);
    static const std::shared_ptr<Queue>& main();
    // The process-wide concurrent queue of a QoS class.
    static const std::shared_ptr<Queue>& global(QoS qos = QoS::Default);
    // The global queue of high priority.
    static const std::shared_ptr<Queue>& highPriority() { return global(QoS::UserInitiated); }

    // The innermost queue the calling thread runs on (the main queue on the
    // main thread outside any other queue), or null.
    static std::shared_ptr<Queue> current();
    // The label of current(), or "" when none.
    static std::string currentLabel();

    const std::string& label() const { return m_label; }
    QoS qos() const { return m_qos; }
    Kind kind() const { return m_kind; }
    bool isSerial() const { return m_kind != Kind::Concurrent; }
    const std::shared_ptr<Queue>& target() const { return m_target; }

    // Any thread.
    void async(Work work);
    void async(std::shared_ptr<WorkItem> item);
    void after(TimePoint deadline, Work work);
    void after(Duration delay, Work work) { after(MonotonicClock::now() + delay, std::move(work)); }
    void after(TimePoint deadline, std::shared_ptr<WorkItem> item);
    void after(Duration delay, std::shared_ptr<WorkItem> item) { after(MonotonicClock::now() + delay, std::move(item)); }

    // Any thread but this queue's own. Returns what the callable returns.
    template<typename F>
    auto sync(F&& callable) -> std::invoke_result_t<F&>
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            syncInvoke([](void* context) { (*static_cast<std::remove_reference_t<F>*>(context))(); }, &callable);
        } else {
            struct Call {
                std::remove_reference_t<F>* callable;
                std::optional<R> result;
            } call{&callable, std::nullopt};
            syncInvoke([](void* context) {
                auto* c = static_cast<Call*>(context);
                c->result.emplace((*c->callable)());
            }, &call);
            return std::move(*call.result);
        }
    }

    // True when the calling thread runs on this queue, directly or through a
    // queue that targets it.
    bool isCurrent() const;

    // Values attached to the queue under a key's identity. currentSpecific()
    // looks at the current queue, then along its target chain.
    void setSpecific(const void* key, std::shared_ptr<void> value);
    std::shared_ptr<void> specific(const void* key) const;
    static std::shared_ptr<void> currentSpecific(const void* key);

    // Blocks waiting on this queue, for dumps and tests.
    size_t pendingCount() const;

    struct PassKey { };
    Queue(PassKey, Kind kind, std::string label, QoS qos, std::shared_ptr<Queue> target);
    ~Queue();

private:
    struct Item;
    struct SyncGrant;
    void syncInvoke(void (*function)(void*), void* context);
    void enqueue(Item item);
    void scheduleDrain();
    void drain();
    void acquireExclusive();
    void releaseExclusive();
    void runInside(void (*function)(void*), void* context);

    const Kind m_kind;
    const std::string m_label;
    const QoS m_qos;
    const std::shared_ptr<Queue> m_target;

    mutable Monitor m_monitor;
    std::deque<Item> m_items;    // Guarded by m_monitor.
    // A drain is scheduled or running, or a sync caller holds the queue.
    bool m_busy = false;         // Guarded by m_monitor.
    std::unordered_map<const void*, std::shared_ptr<void>> m_specifics;  // Guarded by m_monitor.
};

} // namespace platform::dispatch
