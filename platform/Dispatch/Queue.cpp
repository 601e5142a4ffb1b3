// Queue: serial draining, synchronous hand-over, the pool and the well-known queues.
#include "platform/Dispatch/Queue.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

namespace {

// The queues the calling thread is inside, innermost first.
struct Frame {
    // Not owning: the queue must outlive the frame. The closures built in enqueue() and
    // scheduleDrain() hold a shared reference for that.
    const Queue* queue;
    Frame* previous;
};
thread_local Frame* t_frames = nullptr;

class FrameScope {
public:
    explicit FrameScope(const Queue* queue) : m_frame{queue, t_frames} { t_frames = &m_frame; }
    ~FrameScope() { t_frames = m_frame.previous; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Frame m_frame;
};

// Worker threads for every queue. A submission that finds no idle worker
// starts one, so blocks that block never starve the others. A submission
// wakes the worker that went idle last, so that the others stay idle, and a
// worker idle for kRetireAfter ends: a burst of blocks leaves no threads
// behind once it is over. Its wait is on the MonotonicClock, which under test
// is virtual.
class Pool {
public:
    static constexpr Duration kRetireAfter = std::chrono::seconds(10);

    static Pool& shared()
    {
        static Pool* pool = new Pool;
        return *pool;
    }

    void submit(Work work)
    {
        std::unique_lock lock(m_lock);
        // The task is not tied to the worker woken or started for it: one that has just finished
        // other work may take it first.
        m_tasks.push_back(std::move(work));
        if (m_idle.empty()) {
            lock.unlock();
            Thread::start("dispatch.worker", [this] { serve(); })->detach();
            return;
        }
        // Off the stack, it is no longer idle: a second submission before it
        // runs wakes or starts another one. It cannot end before it is woken.
        Worker* worker = m_idle.back();
        m_idle.pop_back();
        lock.unlock();
        Monitor::Wakeups wakeups;
        auto wait = worker->monitor.lock();
        worker->woken = true;
        worker->monitor.notifyOne(wakeups);
    }

private:
    struct Worker {
        Monitor monitor;
        // Stays set until waitToBeWoken() clears it, so a wake-up that lands after the worker is
        // on m_idle but before it begins to wait is not lost.
        bool woken = false; // Guarded by monitor.
    };

    void serve()
    {
        Worker me;
        for (;;) {
            std::unique_lock lock(m_lock);
            if (!m_tasks.empty()) {
                Work work = std::move(m_tasks.front());
                m_tasks.pop_front();
                lock.unlock();
                work();
                continue;
            }
            m_idle.push_back(&me);
            lock.unlock();
            if (waitToBeWoken(me, MonotonicClock::now() + kRetireAfter))
                continue;
            lock.lock();
            // Still listed means no submission chose this worker. It must leave the list before
            // returning, since the list points at `me` on this stack. If tasks are waiting it
            // loops and takes one instead of ending.
            if (auto idle = std::find(m_idle.begin(), m_idle.end(), &me); idle != m_idle.end()) {
                m_idle.erase(idle);
                if (m_tasks.empty())
                    return;
                continue;
            }
            // A submission took it off the stack as its wait ran out: its wake-up is coming.
            lock.unlock();
            (void)waitToBeWoken(me, kDistantFuture);
        }
    }

    static bool waitToBeWoken(Worker& worker, TimePoint deadline)
    {
        auto wait = worker.monitor.lock();
        const bool woken = worker.monitor.waitUntil(wait, deadline, [&] { return worker.woken; }, "work for the pool");
        worker.woken = false;
        return woken;
    }

    std::mutex m_lock;
    std::deque<Work> m_tasks;     // Guarded by m_lock.
    std::vector<Worker*> m_idle;  // Guarded by m_lock: the waiting workers, the last to go idle last.
};

constexpr int kDrainBatch = 64;

const char* qosLabel(QoS qos)
{
    switch (qos) {
    case QoS::Background: return "dispatch.global.background";
    case QoS::Utility: return "dispatch.global.utility";
    case QoS::Default: return "dispatch.global.default";
    case QoS::UserInitiated: return "dispatch.global.user-initiated";
    case QoS::UserInteractive: return "dispatch.global.user-interactive";
    }
    return "dispatch.global";
}

} // namespace

struct Queue::SyncGrant {
    bool granted = false;  // Guarded by the queue's monitor.
};

// Carries a callable, a WorkItem or a sync caller's place in line. drain() handles the last itself
// and never calls run() on it.
struct Queue::Item {
    Work work;
    std::shared_ptr<WorkItem> workItem;
    SyncGrant* sync = nullptr;

    void run()
    {
        if (workItem)
            workItem->perform();
        else if (work)
            work();
    }
};

Queue::Queue(PassKey, Kind kind, std::string label, QoS qos, std::shared_ptr<Queue> target)
    : m_kind(kind), m_label(std::move(label)), m_qos(qos), m_target(std::move(target))
{
}

Queue::~Queue() = default;

std::shared_ptr<Queue> Queue::createSerial(std::string label, QoS qos, std::shared_ptr<Queue> target)
{
    if (target && target->kind() == Kind::Main)
        platform::fail("a queue cannot target the main queue");
    if (target && !target->isSerial())
        target = nullptr;  // Concurrent targets only lend their threads: the pool.
    return std::make_shared<Queue>(PassKey{}, Kind::Serial, std::move(label), qos, std::move(target));
}

std::shared_ptr<Queue> Queue::createConcurrent(std::string label, QoS qos)
{
    return std::make_shared<Queue>(PassKey{}, Kind::Concurrent, std::move(label), qos, nullptr);
}

const std::shared_ptr<Queue>& Queue::main()
{
    static auto* queue = new std::shared_ptr<Queue>(
        std::make_shared<Queue>(PassKey{}, Kind::Main, "dispatch.main", QoS::UserInteractive, nullptr));
    return *queue;
}

const std::shared_ptr<Queue>& Queue::global(QoS qos)
{
    static auto* queues = [] {
        auto* made = new std::array<std::shared_ptr<Queue>, 5>;
        // Slot i holds the queue whose QoS converts to i, and global() indexes the same way
        // without a bounds check, so a QoS must convert to 0 to 4.
        for (int i = 0; i < 5; ++i) {
            QoS each = static_cast<QoS>(i);
            (*made)[i] = std::make_shared<Queue>(PassKey{}, Kind::Concurrent, qosLabel(each), each, nullptr);
        }
        return made;
    }();
    return (*queues)[static_cast<int>(qos)];
}

std::shared_ptr<Queue> Queue::current()
{
    if (t_frames)
        return const_cast<Queue*>(t_frames->queue)->shared_from_this();
    if (isMainThread())
        return main();
    return nullptr;
}

std::string Queue::currentLabel()
{
    if (t_frames)
        return t_frames->queue->label();
    if (isMainThread())
        return main()->label();
    return std::string();
}

// Goes by the thread for the main queue and by frames for the others. Outer frames count too: a
// block on A that syncs onto B has frames B, then A, so both report true and a sync back onto A is
// stopped rather than left waiting for itself.
bool Queue::isCurrent() const
{
    if (m_kind == Kind::Main)
        return isMainThread();
    for (Frame* frame = t_frames; frame; frame = frame->previous) {
        for (const Queue* queue = frame->queue; queue; queue = queue->m_target.get()) {
            if (queue == this)
                return true;
        }
    }
    return false;
}

void Queue::setSpecific(const void* key, std::shared_ptr<void> value)
{
    // Takes the previous value out so that its destructor runs after the unlock; it could
    // otherwise call back into this queue while the monitor is held.
    std::shared_ptr<void> old;
    auto lock = m_monitor.lock();
    auto& slot = m_specifics[key];
    old = std::move(slot);
    slot = std::move(value);
    if (!slot)
        m_specifics.erase(key);
    lock.unlock();
}

std::shared_ptr<void> Queue::specific(const void* key) const
{
    auto lock = m_monitor.lock();
    auto found = m_specifics.find(key);
    return found == m_specifics.end() ? nullptr : found->second;
}

std::shared_ptr<void> Queue::currentSpecific(const void* key)
{
    // Starts at the innermost frame only and follows targets; unlike isCurrent(), it does not look
    // at outer frames.
    const Queue* start = t_frames ? t_frames->queue : (isMainThread() ? main().get() : nullptr);
    for (const Queue* queue = start; queue; queue = queue->m_target.get()) {
        if (auto value = queue->specific(key))
            return value;
    }
    return nullptr;
}

// Counts items not yet started, including sync callers waiting their turn. Main and concurrent
// queues hand work straight on without filling m_items, so they give 0.
size_t Queue::pendingCount() const
{
    auto lock = m_monitor.lock();
    return m_items.size();
}

void Queue::async(Work work)
{
    if (!work)
        return;
    enqueue(Item{std::move(work), nullptr, nullptr});
}

void Queue::async(std::shared_ptr<WorkItem> item)
{
    if (!item)
        return;
    enqueue(Item{Work(), std::move(item), nullptr});
}

void Queue::after(TimePoint deadline, Work work)
{
    if (!work)
        return;
    Scheduler::shared().schedule(deadline, [self = shared_from_this(), work = std::move(work)]() mutable {
        self->async(std::move(work));
    });
}

void Queue::after(TimePoint deadline, std::shared_ptr<WorkItem> item)
{
    if (!item)
        return;
    WorkItem::scheduleOn(item, deadline, shared_from_this());
}

void Queue::enqueue(Item item)
{
    switch (m_kind) {
    case Kind::Main:
        RunLoop::main().perform([self = shared_from_this(), item = std::move(item)]() mutable {
            FrameScope frame(self.get());
            item.run();
        }, RunLoop::kCommonModes);
        return;
    case Kind::Concurrent:
        Pool::shared().submit([self = shared_from_this(), item = std::move(item)]() mutable {
            FrameScope frame(self.get());
            item.run();
        });
        return;
    case Kind::Serial: {
        auto lock = m_monitor.lock();
        m_items.push_back(std::move(item));
        // Whoever holds the queue looks at m_items again before giving it up, in drain() or
        // releaseExclusive(), so this item needs no drain of its own.
        if (m_busy)
            return;
        m_busy = true;
        lock.unlock();
        scheduleDrain();
        return;
    }
    }
}

void Queue::scheduleDrain()
{
    Work drainer = [self = shared_from_this()] { self->drain(); };
    // With a target, the whole drain is one block of the target: up to 64 items run in a row
    // before the target's next block gets its turn.
    if (m_target)
        m_target->async(std::move(drainer));
    else
        Pool::shared().submit(std::move(drainer));
}

void Queue::drain()
{
    FrameScope frame(this);
    for (int ran = 0;; ++ran) {
        auto lock = m_monitor.lock();
        // Checked before the batch limit: 64 items end in one pass, while 100 run as 64 and then
        // 36. Emptiness is tested and m_busy cleared under one lock, so a concurrent enqueue()
        // either is seen here or starts a new drain.
        if (m_items.empty()) {
            m_busy = false;
            return;
        }
        if (ran == kDrainBatch) {
            // Give the pool thread back now and then; the queue stays busy.
            lock.unlock();
            scheduleDrain();
            return;
        }
        Item item = std::move(m_items.front());
        m_items.pop_front();
        if (item.sync) {
            // The waiting sync caller now holds the queue; it drains again
            // when it is done.
            item.sync->granted = true;
            // Several sync callers can wait on this monitor, each for its own grant, so all are
            // woken and the others wait again.
            m_monitor.notifyAll();
            // m_busy stays true, which passes the queue to the caller. Returning also frees the
            // serial target this drain may run in, which that caller needs next in runInside().
            return;
        }
        lock.unlock();
        item.run();
    }
}

// An idle queue is taken at once, with no thread switch. Otherwise the caller queues a
// placeholder: with two blocks pending it is third, and drain() grants it after both have run.
void Queue::acquireExclusive()
{
    auto lock = m_monitor.lock();
    if (!m_busy) {
        m_busy = true;
        return;
    }
    SyncGrant grant;
    m_items.push_back(Item{Work(), nullptr, &grant});
    m_monitor.wait(lock, [&] { return grant.granted; }, m_label.c_str());
}

// Items that arrived meanwhile are left to a new drain rather than run on the sync caller's
// thread. m_busy stays true in between, so no other sync caller can slip in ahead of them.
void Queue::releaseExclusive()
{
    auto lock = m_monitor.lock();
    if (m_items.empty()) {
        m_busy = false;
        return;
    }
    lock.unlock();
    scheduleDrain();
}

// Called with this queue held. Targets are taken one level per recursion, and frames are pushed
// from the outermost target inwards, so this queue is the innermost frame when the block runs.
void Queue::runInside(void (*function)(void*), void* context)
{
    if (m_target) {
        // Hold the target as well, so the block is ordered with its other work.
        struct Inner {
            const Queue* queue;
            void (*function)(void*);
            void* context;
        } inner{this, function, context};
        m_target->syncInvoke([](void* raw) {
            auto* in = static_cast<Inner*>(raw);
            FrameScope frame(in->queue);
            in->function(in->context);
        }, &inner);
        return;
    }
    FrameScope frame(this);
    function(context);
}

// The context pointer is borrowed: a return or a throw comes only after the function has ended, so
// callers may keep the context on their stack.
void Queue::syncInvoke(void (*function)(void*), void* context)
{
    if (m_kind == Kind::Main) {
        platform::check(!isMainThread(), "sync onto the main queue from the main thread");
        Monitor monitor;
        bool done = false;            // Guarded by monitor.
        std::exception_ptr failure;   // Guarded by monitor.
        RunLoop::main().perform([&, self = shared_from_this()] {
            FrameScope frame(self.get());
            std::exception_ptr caught;
            try {
                function(context);
            } catch (...) {
                // Carried across threads: the waiting thread rethrows it, so the exception reaches
                // the sync() caller and not the run loop.
                caught = std::current_exception();
            }
            auto lock = monitor.lock();
            failure = caught;
            done = true;
            monitor.notifyAll();
        }, RunLoop::kCommonModes);
        auto lock = monitor.lock();
        monitor.wait(lock, [&] { return done; }, "a synchronous block on the main queue");
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    platform::check(!isCurrent(), "sync onto a queue from a block running on it");
    if (m_kind == Kind::Concurrent) {
        FrameScope frame(this);
        function(context);
        return;
    }
    acquireExclusive();
    // A destructor, so the queue is given up when the block throws as well; otherwise m_busy would
    // stay set and later items would never run.
    struct Release {
        Queue* queue;
        ~Release() { queue->releaseExclusive(); }
    } release{this};
    runInside(function, context);
}

} // namespace platform::dispatch
