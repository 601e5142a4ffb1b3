// QueueTests: ordering, sync hand-over, queue-specific values and cancellation on the virtual clock.
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/QueueLocalKey.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Group.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

namespace {

// A log that any queue may append to.
struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    // Empties the log as it reads it, so each call returns only what was added since the one
    // before. The result is built before the guard unlocks.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::move(entries);
    }
};

} // namespace

TEST(Queue, EqualDeadlinesRunInSubmissionOrder)
{
    struct Row {
        const char* name;
        bool mainQueue;
    };
    const Row rows[] = {{"main queue", true}, {"serial queue", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        // The main queue is served by the test's own pump, the serial queue by another thread;
        // both must keep the same order.
        auto queue = row.mainQueue ? Queue::main() : Queue::createSerial("test.order");
        Log log;
        // Taken once as an absolute time: four separate delays would not state as plainly that the
        // deadlines are equal.
        TimePoint deadline = MonotonicClock::now() + 50ms;
        for (const char* name : {"a", "b", "c", "d"})
            queue->after(deadline, [&log, name] { log.add(name); });
        // Submitted last but due first, at 49 ms: submission order only breaks ties between equal
        // deadlines.
        queue->after(deadline - 1ms, [&log] { log.add("earlier"); });
        world.advance(49ms);
        EXPECT_EQ(log.take(), std::vector<std::string>{"earlier"});
        world.advance(1ms);
        EXPECT_EQ(log.take(), (std::vector<std::string>{"a", "b", "c", "d"}));
    }
}

TEST(Queue, WorkRunsOnlyOnceItsDeadlineComes)
{
    struct Row {
        const char* name;
        Duration delay;
        Duration advance;
        bool ran;
    };
    // A deadline equal to the clock counts as due, so the last row runs although advance(0) moves
    // no time.
    const Row rows[] = {
        {"before the deadline", 100ms, 99ms, false},
        {"at the deadline", 100ms, 100ms, true},
        {"no delay, no advance", 0ms, 0ms, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        bool ran = false;
        // The handle to the queue is a temporary, gone after this statement; the pending block
        // must still run without it.
        Queue::createSerial("test.after")->after(row.delay, [&] { ran = true; });
        world.advance(row.advance);
        EXPECT_EQ(ran, row.ran);
    }
}

TEST(Queue, CancelledWorkItemNeverRuns)
{
    struct Row {
        const char* name;
        Duration cancelAt;  // Negative: not cancelled.
        bool ran;
    };
    // In the last row the blocker takes the queue at 50 ms and the item comes due behind it at 100
    // ms. The cancel then finds it no longer waiting on the clock but not yet started.
    const Row rows[] = {
        {"not cancelled", -1ms, true},
        {"cancelled before its deadline", 10ms, false},
        {"cancelled while queued behind a busy block", 100ms, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto queue = Queue::createSerial("test.cancel");
        Semaphore release;
        bool ran = false;
        auto item = WorkItem::create([&] { ran = true; });
        // A block that holds the queue from 50 ms until released.
        queue->after(50ms, [&] { release.wait(); });
        queue->after(100ms, item);
        if (row.cancelAt >= 0ms) {
            world.advance(row.cancelAt);
            item->cancel();
        }
        // Ends at 200, 210 or 300 ms, past the item's deadline in every row, so only a cancel can
        // explain an item that did not run.
        world.advance(200ms);
        // Signalled only now, so that the blocker holds the queue through every advance. Without
        // it the block would still be waiting on a local of this test when the row ends.
        release.signal();
        world.runUntilIdle();
        EXPECT_EQ(ran, row.ran);
        // Having run does not mark an item cancelled, and a cancelled one keeps its mark.
        EXPECT_EQ(item->isCancelled(), row.cancelAt >= 0ms);
    }
}

namespace {

// The clock's next deadline once the World rests: what the items below must
// leave as it was (a pool worker's retirement may be pending from earlier tests).
std::optional<TimePoint> restingNextDeadline(World& world)
{
    // Settling first matters: a thread still on its way to rest could add a deadline of its own
    // after the reading.
    world.runUntilIdle();
    return Scheduler::shared().nextDeadline();
}

} // namespace

TEST(Queue, ACancelledWorkItemTakesItsDeadlineOutOfTheClock)
{
    struct Row {
        const char* name;
        int schedulings;      // How many times each item is handed to after().
        bool cancelFirst;     // Cancelled before after() sees it.
    };
    // The second row gives one item two deadlines, and a single cancel must take out both. The
    // third must add none, as the item is already cancelled when after() gets it.
    const Row rows[] = {
        {"scheduled once, then cancelled", 1, false},
        {"scheduled twice, then cancelled", 2, false},
        {"cancelled, then scheduled", 1, true},
    };
    // Far beyond anything else pending, one deadline apart each: a request's time-out.
    constexpr int kItems = 500;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto queue = Queue::createSerial("test.cancel.deadlines");
        const std::optional<TimePoint> before = restingNextDeadline(world);
        const TimePoint first = MonotonicClock::now() + 1h;
        std::atomic<int> ran{0};
        std::vector<std::shared_ptr<WorkItem>> items;
        for (int i = 0; i < kItems; ++i) {
            auto item = WorkItem::create([&] { ++ran; });
            if (row.cancelFirst)
                item->cancel();
            // Item i is due at first + i ms, and in the second row again an hour later, so all
            // first deadlines come before any second one.
            for (int each = 0; each < row.schedulings; ++each)
                queue->after(first + each * 1h + i * 1ms, item);
            items.push_back(std::move(item));
        }
        if (!row.cancelFirst) {
            ASSERT_TRUE(Scheduler::shared().nextDeadline());
            // An older deadline, if there is one, may come before ours, hence the minimum.
            EXPECT_EQ(*Scheduler::shared().nextDeadline(), before ? std::min(*before, first) : first);
        }
        // Every item but the last: the last one's deadline is the next of ours.
        for (int i = 0; i + 1 < kItems; ++i)
            items[i]->cancel();
        if (!row.cancelFirst) {
            // With 500 items this is first + 499 ms. It shows that the cancels took out their own
            // deadlines and left the one item not cancelled in place.
            const TimePoint last = first + (kItems - 1) * 1ms;
            EXPECT_EQ(*Scheduler::shared().nextDeadline(), before ? std::min(*before, last) : last);
        }
        items.back()->cancel();
        EXPECT_EQ(Scheduler::shared().nextDeadline(), before);
        // Nothing is left to hold an item either.
        int held = 0;
        // The vector holds one reference to each item; a higher count means that a deadline or the
        // queue still holds one.
        for (const auto& item : items)
            held += item.use_count() > 1;
        EXPECT_EQ(held, 0);
        // The latest deadline, in the second row, was 2 h and 499 ms from the start, so three
        // hours pass them all.
        world.advance(3h);
        EXPECT_EQ(ran.load(), 0);
    }
}

// Its deadline may hold the last reference to an item: the cancel that takes
// the deadline out then ends the item within the cancel (a fault here is one
// the address sanitizer sees).
TEST(Queue, AWorkItemHeldOnlyByItsDeadlineMayBeCancelled)
{
    World world;
    auto queue = Queue::createSerial("test.cancel.last");
    // Sets the flag when the block that captured it is destroyed. The shared_ptr lets copies of
    // the block share one Watch, so copying cannot set the flag early.
    struct Watch {
        explicit Watch(std::atomic<bool>* flag) : released(flag) { }
        ~Watch() { *released = true; }
        std::atomic<bool>* released;
    };
    std::atomic<bool> released{false};
    bool ran = false;
    auto item = WorkItem::create([&ran, watch = std::make_shared<Watch>(&released)] { ran = true; });
    // Taken before the move below empties the handle. It adds no reference, so it is valid only as
    // long as the deadline keeps the item.
    WorkItem* raw = item.get();
    queue->after(1s, std::move(item));
    // The item may be gone when this returns, so raw must not be used after it.
    raw->cancel();
    EXPECT_TRUE(released.load()) << "the cancel released the item's work";
    world.advance(2s);
    EXPECT_FALSE(ran);
}

TEST(Queue, WorkItemsCancelledWhileOtherThreadsScheduleThemLeaveNoDeadline)
{
    World world;
    auto queue = Queue::createSerial("test.cancel.race");
    constexpr int kItems = 2000;
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<WorkItem>> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(WorkItem::create([&] { ++ran; }));
    // One block schedules each item while another cancels it, in parallel:
    // whichever comes first, no deadline of an item may stay behind.
    auto group = Group::create();
    // Both blocks only read the vector, which is complete by now, so it needs no lock; the race is
    // confined to the items and the clock.
    group->async(Queue::global(), [&] {
        for (int i = 0; i < kItems; ++i)
            queue->after(1h + i * 1ms, items[i]);
    });
    group->async(Queue::global(), [&] {
        for (int i = 0; i < kItems; ++i)
            items[i]->cancel();
    });
    bool done = false;
    group->notify(Queue::main(), [&] { done = true; });
    // The notification runs on the main queue, which this call pumps, so the plain bool is written
    // and read on one thread.
    world.runUntil([&] { return done; });
    world.runUntilIdle();
    // A deadline left in the clock would hold its item (the pool's threads,
    // idle now, have deadlines of their own there).
    int held = 0;
    for (const auto& item : items)
        held += item.use_count() > 1;
    EXPECT_EQ(held, 0);
    // The latest deadline would be 1 h and 1999 ms away, so any work that slipped past its cancel
    // would run here.
    world.advance(2h);
    EXPECT_EQ(ran.load(), 0);
}

TEST(Queue, SyncOntoMainFromABackgroundQueueIsServedByThePump)
{
    World world;
    auto queue = Queue::createSerial("test.background");
    bool ranOnMain = false;
    int answer = 0;
    // The background thread blocks until the main queue has run the inner block. The main thread
    // must therefore pump and not just wait, or neither would go on. The inner block's result
    // comes back through sync().
    queue->async([&] { answer = Queue::main()->sync([&] {
                            ranOnMain = isMainThread() && Queue::main()->isCurrent();
                            return 42;
                        }); });
    world.runUntilIdle();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(answer, 42);
}

TEST(Queue, SyncOntoMainFromAnUnmanagedThread)
{
    World world;
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread other([&] {
        Queue::main()->sync([&] { ranOnMain = isMainThread(); });
        done = true;
    });
    // runUntilIdle() would not do: the World does not count this thread, so it could be idle
    // before the sync is even posted.
    world.runUntil([&] { return done.load(); });
    // Joined only once the sync is over: a join before the pump would block the one thread that
    // can serve it.
    other.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(Queue, SyncOntoAnIdleSerialQueueRunsOnTheCallersThread)
{
    World world;
    auto queue = Queue::createSerial("HDXDeviceManager");
    static const QueueLocalKey<int> tag;
    tag.set(*queue, 7);
    // Shows which thread runs the block: try_lock() succeeds on a held recursive mutex only for
    // the thread that holds it.
    std::recursive_mutex held;
    std::lock_guard lock(held);
    pid_t caller = currentThreadID();
    pid_t ranOn = 0;
    std::shared_ptr<const int> seen;
    std::string label;
    bool relocked = false;
    queue->sync([&] {
        ranOn = currentThreadID();
        seen = tag.current();
        label = Queue::currentLabel();
        // The caller's recursive lock is usable inside, as on the caller's thread.
        relocked = held.try_lock();
        if (relocked)
            held.unlock();
    });
    // An idle queue needs no thread of its own for a sync, yet inside the block its label and
    // specific value must be in force.
    EXPECT_EQ(ranOn, caller);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen, 7);
    EXPECT_EQ(label, "HDXDeviceManager");
    EXPECT_TRUE(relocked);
    // The queue stops being current when the sync returns, though the value is still set on it.
    EXPECT_EQ(tag.current(), nullptr);
}

TEST(Queue, SyncWaitsForEarlierBlocksAndHoldsTheQueue)
{
    World world;
    auto queue = Queue::createSerial("test.sync");
    Log log;
    Semaphore gate;
    // Keeps the queue busy until 10 ms, so the sync has to wait its turn and cannot take an idle
    // queue at once.
    queue->async([&] {
        gate.wait();
        log.add("first");
    });
    queue->async([&] { log.add("second"); });
    // The sync below waits behind both; the gate opens from the main queue.
    Queue::main()->after(10ms, [&] { gate.signal(); });
    auto caller = Thread::start("test.caller", [&] {
        // The thread's name in the log proves that even a sync that had to wait runs on the
        // caller's thread, not on the one that ran the earlier blocks.
        queue->sync([&] { log.add(std::string("sync on ") + currentThreadName()); });
        queue->async([&] { log.add("after"); });
    });
    world.advance(10ms);
    // Once the caller has ended, its last block is surely submitted, and the run until idle below
    // finishes it.
    caller->join();
    world.runUntilIdle();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"first", "second", "sync on test.caller", "after"}));
}

TEST(Queue, SpecificValuesFollowTheTargetChain)
{
    World world;
    static const QueueLocalKey<std::string> key;
    auto root = Queue::createSerial("test.root");
    auto leaf = Queue::createSerial("test.leaf", QoS::Default, root);
    // Only the root has a value, so a block on the leaf can find one only by way of the leaf's
    // target.
    key.set(*root, "root");
    std::string fromAsync;
    std::string fromSync;
    bool rootIsCurrent = false;
    leaf->async([&] {
        fromAsync = key.current() ? *key.current() : "none";
        rootIsCurrent = root->isCurrent();
    });
    world.runUntilIdle();
    // The same lookup on the other path: here the block comes from the test's thread by sync, not
    // from the queue's own turn.
    leaf->sync([&] { fromSync = key.current() ? *key.current() : "none"; });
    EXPECT_EQ(fromAsync, "root");
    EXPECT_EQ(fromSync, "root");
    EXPECT_TRUE(rootIsCurrent);
    EXPECT_EQ(key.current(), nullptr);
}

TEST(Queue, ASpecificValueReadStaysWholeWhenTheKeyIsSetAnew)
{
    World world;
    static const QueueLocalKey<std::string> key;
    auto queue = Queue::createSerial("test.specific");
    key.set(*queue, "first");
    std::string readAfterTheSet;
    queue->sync([&] {
        // What current() returns shares ownership of the value, so setting the key anew replaces
        // the queue's value without changing the one read here.
        auto seen = key.current();
        key.set(*queue, "second");
        readAfterTheSet = seen ? *seen : "none";
    });
    EXPECT_EQ(readAfterTheSet, "first");
    // on() reads the value of a given queue from outside any of its blocks, where current() would
    // find none.
    EXPECT_EQ(*key.on(*queue), "second");
}

TEST(Queue, TargetedQueuesShareTheTargetsOrder)
{
    World world;
    auto root = Queue::createSerial("test.root");
    auto a = Queue::createSerial("test.a", QoS::Default, root);
    auto b = Queue::createSerial("test.b", QoS::Default, root);
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    auto block = [&] {
        // fetch_add() returns the count before this block came in; anything but 0 means that
        // another block was still inside.
        if (inside.fetch_add(1) != 0)
            ++overlap;
        // Gives other threads a chance to run while this block is inside, so a missing exclusion
        // is more likely to show.
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    for (int i = 0; i < 200; ++i) {
        a->async(block);
        b->async(block);
    }
    world.runUntilIdle();
    EXPECT_EQ(overlap.load(), 0);
}

TEST(QueueDeathTest, SyncOntoItsOwnQueueStops)
{
    // This style runs the test anew in a fresh process. A plain fork would copy only the calling
    // thread, while earlier tests may have left pool threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The World is made inside the statement, so it exists only in the process that is to die. The
    // inner sync would wait for the outer block, which itself waits for the inner one; the queue
    // must stop with this message instead of hanging.
    EXPECT_DEATH(
        {
            World world;
            auto queue = Queue::createSerial("test.self");
            queue->sync([&] { queue->sync([] {}); });
        },
        "sync onto a queue from a block running on it");
}

TEST(Queue, GlobalBlocksThatWaitForEachOtherBothFinish)
{
    World world;
    Semaphore first;
    Semaphore second;
    std::atomic<int> finished{0};
    // Each block needs the other to run at the same time: a pool that did not
    // grow would deadlock here.
    Queue::highPriority()->async([&] {
        // Signals before it waits, as the other block does; if both waited first, no number of
        // threads would help.
        second.signal();
        first.wait();
        ++finished;
    });
    Queue::highPriority()->async([&] {
        first.signal();
        second.wait();
        ++finished;
    });
    world.runUntilIdle();
    EXPECT_EQ(finished.load(), 2);
}

namespace {

// The pool's threads now: those named as its workers are.
size_t poolWorkers()
{
    size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and this read; the read then fails and the thread
        // is not counted.
        if (std::getline(comm, name) && name == "dispatch.worker")
            ++count;
    }
    return count;
}

} // namespace

TEST(Queue, PoolThreadsStartedForABurstOfBlockingBlocksEndOnceIdleForTenSecondsThoughATrickleOfWorkGoesOn)
{
    World world;
    // Workers from earlier tests may still be there, so the counts at the end are compared with
    // this one and not with zero.
    const size_t before = poolWorkers();
    // Eight blocks that each wait until all eight run: eight threads at once.
    constexpr int kBlocks = 8;
    std::atomic<int> running {0};
    Semaphore together;
    for (int block = 0; block < kBlocks; ++block) {
        Queue::global(QoS::Default)->async([&] {
            // The eighth block to arrive does not wait but signals seven times, once for each of
            // the others. None can finish before all eight run, which takes eight threads.
            if (++running == kBlocks) {
                for (int other = 1; other < kBlocks; ++other)
                    together.signal();
            } else {
                together.wait();
            }
        });
    }
    world.runUntilIdle();
    ASSERT_EQ(running.load(), kBlocks);
    const size_t burst = poolWorkers();
    EXPECT_GE(burst, size_t(kBlocks));

    // A block a second: the thread that went idle last takes each, and the others stay idle. Nine seconds on, every
    // thread is still there; at ten, those idle since the burst end, however the trickle goes on.
    std::atomic<int> trickled {0};
    // Block n is submitted n - 1 seconds after the burst, and the check at 9 comes after nine full
    // seconds, just short of the limit.
    for (int second = 1; second <= 12; ++second) {
        Queue::global(QoS::Default)->async([&] { ++trickled; });
        world.runUntilIdle();
        world.advance(1s);
        if (second == 9) {
            EXPECT_EQ(poolWorkers(), burst);
        }
    }
    EXPECT_EQ(trickled.load(), 12);
    // A thread leaves the kernel's list in real time, perhaps a little after the World is idle, so
    // this polls. The one thread allowed beyond the first count is the one the trickle keeps busy.
    world.runUntil([&] { return poolWorkers() <= before + 1; });
    EXPECT_LE(poolWorkers(), before + 1);

    // Ten seconds with nothing to do: the last one ends too, and work still finds a thread.
    world.advance(11s);
    world.runUntil([&] { return poolWorkers() <= before; });
    std::atomic<bool> ran {false};
    Queue::global(QoS::Default)->async([&] { ran = true; });
    // Shows that a pool whose idle threads have ended starts or finds one again when work comes.
    world.runUntil([&] { return ran.load(); });
}

TEST(Group, NotifiesOnceEveryBlockIsDone)
{
    World world;
    auto group = Group::create();
    auto queue = Queue::createSerial("test.group");
    Log log;
    group->async(queue, [&] { log.add("one"); });
    // Holds the group open for the delayed block, which is not submitted through the group.
    // Without it the group would be done after the first block and notify too early.
    group->enter();
    queue->after(20ms, [&] {
        log.add("late");
        group->leave();
    });
    group->notify(Queue::main(), [&] { log.add("notified"); });
    world.advance(19ms);
    EXPECT_EQ(log.take(), std::vector<std::string>{"one"});
    // At 20 ms the leave() ends the last entry, and the notification then reaches the main queue
    // within the same advance.
    world.advance(1ms);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"late", "notified"}));
}

TEST(Semaphore, TimedWaitOnABackgroundQueueEndsAtItsVirtualDeadline)
{
    struct Row {
        const char* name;
        Duration signalAfter;  // Negative: never signalled.
        Duration advance;
        int expected;          // 0 still waiting, 1 acquired, 2 timed out
    };
    const Row rows[] = {
        {"just before the deadline", -1ms, 99ms, 0},
        {"at the deadline", -1ms, 100ms, 2},
        {"signalled in time", 60ms, 100ms, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        Semaphore semaphore;
        std::atomic<int> outcome{0};
        // The wait starts at the World's start time, because advance() runs until idle before it
        // moves the clock. Its deadline is thus exactly 100 ms on.
        Queue::createSerial("test.waiter")->async([&] {
            outcome = semaphore.wait(100ms) ? 1 : 2;
        });
        if (row.signalAfter >= 0ms)
            Queue::main()->after(row.signalAfter, [&] { semaphore.signal(); });
        world.advance(row.advance);
        EXPECT_EQ(outcome.load(), row.expected);
        // In the first row the block still waits on locals of this row. It is let go here and
        // finishes in the run below, before they are destroyed.
        if (outcome == 0)
            semaphore.signal();
        world.runUntilIdle();
    }
}

TEST(Semaphore, TimedWaitOnTheMainThreadMovesTheVirtualClock)
{
    World world;
    Semaphore semaphore;
    TimePoint start = MonotonicClock::now();
    Queue::createSerial("test.late")->after(300ms, [&] { semaphore.signal(); });
    // No one else advances the clock while the main thread waits, so the wait itself moves it: to
    // 200 ms, where it times out, as the signal is due only at 300.
    EXPECT_FALSE(semaphore.wait(200ms));
    EXPECT_EQ(MonotonicClock::now() - start, 200ms);
    // This wait could last until 400 ms, but the signal at 300 ends it, and the clock must stop
    // there and not run on to the deadline.
    EXPECT_TRUE(semaphore.wait(200ms));
    EXPECT_EQ(MonotonicClock::now() - start, 300ms);
}

TEST(Thread, SleepOnABackgroundQueueEndsWhenTheVirtualClockGetsThere)
{
    World world;
    std::atomic<bool> woke{false};
    Queue::createSerial("test.sleeper")->async([&] {
        sleepFor(2s);
        woke = true;
    });
    // One nanosecond short of the deadline, so a sleep that ended early by any rounding would
    // show.
    world.advance(2s - 1ns);
    EXPECT_FALSE(woke.load());
    world.advance(1ns);
    EXPECT_TRUE(woke.load());
}
