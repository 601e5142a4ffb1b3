// HDXDispatchQueue: a serial queue with a thread of its own that waits on a Mach port set.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HDXDispatchQueuePool;
class HDXDispatchReceiver;
class HDXDispatchTimer;

// The thread sleeps on a port set and wakes for submitted callables (a
// wake-up message on the signal port, queue limit 1, so wake-ups coalesce),
// for messages on receivers' ports, and for the earliest of its timers.
// Callables, receiver handlers and timer handlers never run concurrently:
// owner() names the one thread running them. Lane 0 (control: receivers,
// timers, real time, cancellation) overtakes waiting lane-1 work (user
// callables) between two user callables; due timers fire there and before
// every wait, and each port's first waiting message is served there, so no
// stream of work or messages holds them back (a bypassing submitter leaves
// both to the thread). Any thread may submit.
class HDXDispatchQueue : public std::enable_shared_from_this<HDXDispatchQueue> {
public:
    using Block = std::function<void()>;

    static constexpr uint32_t kControlLane = 0;
    static constexpr uint32_t kWorkLane = 1;
    // Added to a lane, skips the check for cancellation.
    static constexpr uint32_t kSkipCancellationCheck = 256;

    static std::shared_ptr<HDXDispatchQueue> init();
    // A parked queue of the default pool, renamed, or a new queue.
    static std::shared_ptr<HDXDispatchQueue> initWithName(std::optional<std::string> name);
    ~HDXDispatchQueue();

    // "<HDXDispatchQueue: 0x…, name>".
    std::string description() const;
    // The full name (the kernel's thread name keeps only 15 bytes of it).
    std::optional<std::string> name() const;
    // On the queue's thread: stores the name and names the thread.
    void setName(std::optional<std::string> name);
    std::shared_ptr<HDXDispatchQueuePool> pool() const;
    void setPool(std::shared_ptr<HDXDispatchQueuePool> pool);

    // On the queue's thread: 1 ms period, a tenth of it to compute. A refusal
    // is logged and the thread keeps its normal priority.
    void setRealTime();
    // Back to its pool, or stopped for good (no further dispatch accepted).
    void cancel();

    bool isDispatchedOnCurrentThread() const;
    std::thread::id owner() const { return m_owner.load(); }

    // A synchronous dispatch from the queue's own thread stops the process.
    void dispatchSync(Block block) { dispatchSync(kWorkLane, std::move(block)); }
    void dispatchAsync(Block block) { dispatchAsync(kWorkLane, std::move(block)); }
    // On the owner thread these run the block at once and return true.
    bool dispatchSyncImmed(Block block) { return dispatchSyncImmed(kWorkLane, std::move(block)); }
    bool dispatchAsyncImmed(Block block) { return dispatchAsyncImmed(kWorkLane, std::move(block)); }
    void dispatchSync(uint32_t lane, Block block);
    void dispatchAsync(uint32_t lane, Block block);
    bool dispatchSyncImmed(uint32_t lane, Block block);
    bool dispatchAsyncImmed(uint32_t lane, Block block);
    // Control-lane synchronous dispatch that runs the queue on the caller's
    // thread when it finds the queue idle (once: for a single pass).
    void dispatchSyncBypass(Block block);
    void dispatchSyncBypassOnce(Block block);

    // Used by receivers and timers.
    void addReceiver(const std::shared_ptr<HDXDispatchReceiver>& receiver);
    void removeReceiver(const std::shared_ptr<HDXDispatchReceiver>& receiver);
    void addTimer(const std::shared_ptr<HDXDispatchTimer>& timer);
    void removeTimer(const std::shared_ptr<HDXDispatchTimer>& timer);
    void updateTimer(const std::shared_ptr<HDXDispatchTimer>& timer);

    struct Entry;
    struct TimerEntry;

private:
    struct PassKey { };

public:
    explicit HDXDispatchQueue(PassKey);

private:
    static std::shared_ptr<HDXDispatchQueue> make();
    bool refused(uint32_t lane);
    void checkIn(Entry* entry);
    void signal();
    // `onThread`: the queue's own thread, which also fires timers and serves ports.
    void checkout(bool once, bool onThread);
    platform::mach::KernReturn receiveFromPortSet(platform::mach::Timeout timeout);
    void serveReceived();
    void serveWaitingMessages();
    void invoke(Entry* entry);
    void workLoop();
    void schedule(TimerEntry* entry);
    void unlink(TimerEntry* entry);
    void fireTimers();
    void submitSync(uint32_t lane, Block block, uint64_t flags);

    mutable std::mutex m_nameLock;
    std::optional<std::string> m_name;             // Guarded by m_nameLock.
    std::shared_ptr<HDXDispatchQueuePool> m_pool;  // Guarded by m_nameLock.
    std::atomic<std::thread::id> m_owner{};
    std::atomic<Entry*> m_queue{nullptr};
    platform::mach::PortName m_signal = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName m_portset = platform::mach::MACH_PORT_NULL;
    std::atomic<uint32_t> m_cancelled{0};
    // Held by whoever runs the queue's work: its thread or a bypassing submitter.
    std::mutex m_running;
    // The rest belongs to whoever holds m_running.
    std::deque<Entry*> m_controlList;
    std::deque<Entry*> m_workList;
    std::map<const HDXDispatchTimer*, std::shared_ptr<TimerEntry>> m_timerMap;
    std::list<TimerEntry*> m_timers;
    std::map<platform::mach::PortName, std::shared_ptr<HDXDispatchReceiver>> m_receivers;
    bool m_threadRunning = false;
    std::vector<std::byte> m_receiveBuffer = std::vector<std::byte>(32);  // The queue's thread only.
};
