// HDXDispatchQueueTests: lanes, inline dispatch, cancellation, the pool, timers, receivers and notifiers.
#include "HDXDispatchNotifier.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXDispatchTimer.h"
#include "HDXTimeBase.h"
#include "HDXTimeConstraint.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace mach = platform::mach;

namespace {

// Events recorded from queue threads, read on the test's thread.
struct Log {
    // Guards events: handlers append on a queue's thread while the test's thread polls, so both
    // sides go through add() or snapshot().
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event)
    {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
    }
    // Returns a copy taken under the lock, so a caller can compare it at leisure while the queue
    // goes on appending.
    std::vector<std::string> snapshot()
    {
        std::lock_guard guard(lock);
        return events;
    }
};

// Gives a duration in the units of HDXTimeBase::absoluteTime(), usable as an offset to a deadline
// or as a period. The count is cast to unsigned, so a negative duration would turn into a huge
// one.
uint64_t ticks(std::chrono::nanoseconds duration)
{
    return HDXTimeBase::nanosecondsToAbsolute(uint64_t(duration.count()));
}

// Takes the queue off the pool before a test sees it, so cancelling it later leaves nothing parked
// with an expiry check on a World that is about to go. Tests of the pool itself call
// initWithName() directly.
std::shared_ptr<HDXDispatchQueue> unpooledQueue(const char* name)
{
    auto queue = HDXDispatchQueue::initWithName(name);
    queue->setPool(nullptr);
    return queue;
}

// The scheduling policy (without the reset-on-fork flag) and priority of the queue's thread.
std::pair<int, int> policyOf(HDXDispatchQueue& queue)
{
    std::pair<int, int> policy;
    // Process id 0 means the calling thread for both sched calls, so they have to run in a block
    // on the queue. Capturing by reference works because dispatchSync() returns only after the
    // block has run. On a cancelled queue the block is refused and the pair stays {0, 0}.
    queue.dispatchSync([&] {
        sched_param parameters {};
        sched_getparam(0, &parameters);
        policy = {sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, parameters.sched_priority};
    });
    return policy;
}

} // namespace

TEST(HDXDispatchQueue, ControlLaneOvertakesWaitingWork)
{
    platform::testing::World world;
    auto queue = unpooledQueue("lanes");
    Log log;
    // Everything else is submitted from inside this block. While it runs it occupies the queue's
    // thread, so all eleven later blocks are waiting together when it ends. Submitted from the
    // test's thread, some work could run before the control block arrived.
    queue->dispatchAsync([&] {
        log.add("first");
        for (int index = 0; index < 10; ++index)
            queue->dispatchAsync([&, index] { log.add("work " + std::to_string(index)); });
        // Submitted last but expected second, right after the block that is already running; the
        // ten others keep their order among themselves.
        queue->dispatchAsync(HDXDispatchQueue::kControlLane, [&] { log.add("control"); });
    });
    // Twelve events: "first", ten pieces of work and "control".
    world.runUntil([&] { return log.snapshot().size() == 12; });
    std::vector<std::string> expected{"first", "control"};
    for (int index = 0; index < 10; ++index)
        expected.push_back("work " + std::to_string(index));
    EXPECT_EQ(log.snapshot(), expected);
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, ImmediateFormsRunInlineOnTheOwnerThread)
{
    platform::testing::World world;
    auto queue = unpooledQueue("inline");
    bool inlineSync = false;
    bool inlineAsync = false;
    bool ranSync = false;
    std::atomic<bool> owner{false};
    // The outer dispatch brings the test onto the owner thread. A nested synchronous dispatch that
    // queued its block there would wait for a thread that is busy waiting, so it has to run
    // inline.
    queue->dispatchSync([&] {
        owner = queue->isDispatchedOnCurrentThread();
        // The result tells whether the block ran inline; ranSync proves separately that it ran at
        // all.
        inlineSync = queue->dispatchSyncImmed([&] { ranSync = true; });
        inlineAsync = queue->dispatchAsyncImmed([] {});
    });
    EXPECT_TRUE(owner);
    EXPECT_TRUE(inlineSync);
    EXPECT_TRUE(ranSync);
    EXPECT_TRUE(inlineAsync);
    EXPECT_FALSE(queue->isDispatchedOnCurrentThread());
    EXPECT_FALSE(queue->dispatchSyncImmed([] {})) << "from another thread it is a plain dispatch";
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, BypassRunsAnIdleQueueOnTheCallersThread)
{
    platform::testing::World world;
    auto queue = unpooledQueue("bypass");
    std::thread::id ranOn;
    // Nothing has been submitted yet, so the queue is idle and the block can run right here, as
    // the thread id shows.
    queue->dispatchSyncBypass([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The contrast: an ordinary synchronous dispatch to the same idle queue still goes to the
    // queue's own thread.
    queue->dispatchSync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    queue->cancel();
    world.runUntilIdle();
}

// Another exchange of this thread that gave up waiting may leave its answer on
// the thread's reply port; a synchronous dispatch made afterwards must still
// wait for its own block, and leave nothing behind on the port.
TEST(HDXDispatchQueue, SyncDispatchWaitsForItsOwnReplyPastStrayMessages)
{
    struct Case {
        const char* name;
        // The number of bytes sent, header included. It may be less than the struct below holds,
        // in which case only the front of it goes out.
        uint32_t size;
        mach::MessageId id;
        // Whether the message also names a local port, from which a send-once right is made for
        // the receiver.
        bool carriesReplyRight;
    };
    const Case cases[] = {
        {"an empty answer", sizeof(mach::MessageHeader), 0, false},
        {"an answer with a reply right", sizeof(mach::MessageHeader), 1100, true},
        {"an answer with a body", sizeof(mach::MessageHeader) + 8, 1100, false},
        {"an answer too large for a reply", 256, 1100, false},
    };
    platform::testing::World world;
    auto queue = unpooledQueue("stray replies");
    // Belongs to the calling thread, so it has to be fetched here, on the thread that makes the
    // synchronous dispatches below.
    mach::PortName replyPort = mach::threadReplyPort();
    // Exists so that the case with a reply right has a real port to make that right from.
    mach::PortName strayReplies = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &strayReplies), mach::KERN_SUCCESS);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        struct {
            mach::MessageHeader header;
            // Pads the struct to 256 bytes in all, so that the largest case is still backed by
            // storage.
            char payload[256 - sizeof(mach::MessageHeader)];
        } stray{};
        // The first disposition makes a send-once right to the reply port out of this thread's
        // receive right. The second is 0 when there is no reply right, to go with the null local
        // port.
        stray.header.bits = mach::machMsghBits(
            mach::MACH_MSG_TYPE_MAKE_SEND_ONCE, row.carriesReplyRight ? mach::MACH_MSG_TYPE_MAKE_SEND_ONCE : 0);
        stray.header.size = row.size;
        stray.header.remotePort = replyPort;
        stray.header.localPort = row.carriesReplyRight ? strayReplies : mach::MACH_PORT_NULL;
        stray.header.id = row.id;
        // Posted before the dispatch, so it is already first in line on the port when
        // dispatchSync() starts to wait.
        ASSERT_EQ(mach::send(&stray.header, mach::kNoWait), mach::MACH_MSG_SUCCESS);

        // Atomic because a wait that ended too early would let this thread read the flag while the
        // block is still to run on the other.
        std::atomic<bool> ran{false};
        queue->dispatchSync([&] { ran = true; });
        EXPECT_TRUE(ran.load()) << "the wait ended on the stray message";

        // Everything the queue sends has been sent once a later block has run.
        std::promise<void> drained;
        // Waits with a promise and not with another dispatchSync(), which would use the same reply
        // port and could itself consume the leftover message that the check is looking for.
        queue->dispatchAsync([&] { drained.set_value(); });
        drained.get_future().wait();
        mach::PortStatus status;
        ASSERT_EQ(mach::getStatus(replyPort, &status), mach::KERN_SUCCESS);
        EXPECT_EQ(status.messageCount, 0u) << "a reply was left for the thread's next wait";
    }
    EXPECT_EQ(mach::modRefs(strayReplies, mach::Right::Receive, -1), mach::KERN_SUCCESS);
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, CancelledQueuesRefuseWithAWarning)
{
    platform::testing::World world;
    auto queue = unpooledQueue("cancelled");
    queue->cancel();
    // Started after cancel(), so the records come from the two refused dispatches and nothing
    // earlier.
    ZLLogCapture capture;
    bool ran = false;
    queue->dispatchAsync([&] { ran = true; });
    queue->dispatchSync([&] { ran = true; });
    world.runUntilIdle();
    EXPECT_FALSE(ran);
    auto records = capture.records();
    // One warning for each refused call, the asynchronous and the synchronous one. The synchronous
    // call also has to return although its block never runs.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, 3);
    // rfind() from position 0 is a prefix test; whatever follows the first line of the text is
    // left open.
    EXPECT_EQ(records[0].text.rfind("Aborting dispatch after cancellation...\n", 0), 0u);
}

TEST(HDXDispatchQueue, RenamingAStoppedQueueIsRefusedInsteadOfWaitingForEver)
{
    platform::testing::World world;
    auto queue = unpooledQueue("stopped");
    queue->cancel();
    world.runUntilIdle();
    ZLLogCapture capture;
    // Waited for apart, so that a rename that never returns fails the test instead of hanging it.
    auto renamed = std::make_shared<std::promise<void>>();
    // The thread is detached and may outlive the test if setName() hangs, so it holds its own
    // shared pointers to the queue and the promise instead of references to locals.
    std::thread([queue, renamed] {
        queue->setName("late");
        renamed->set_value();
    }).detach();
    // These are five real seconds, as std::future knows nothing of the World's clock.
    ASSERT_EQ(renamed->get_future().wait_for(5s), std::future_status::ready);
    // The refused rename must leave the old name in place.
    EXPECT_EQ(queue->name(), std::optional<std::string>("stopped"));
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text.rfind("Aborting dispatch after cancellation...\n", 0), 0u);
}

TEST(HDXDispatchQueue, RealTimeIsAFixedPriorityThatAParkedQueueGivesUp)
{
    platform::testing::World world;
    auto queue = HDXDispatchQueue::initWithName("realtime");
    ZLLogCapture capture;
    // A refusal shows up as a log record, so the capture has to exist before this call. Any record
    // at all skips the test, as some machines do not grant real-time scheduling.
    queue->setRealTime();
    if (!capture.records().empty())
        GTEST_SKIP() << "real-time scheduling is refused here: " << capture.records()[0].text;
    // A fixed priority, not a deadline server's budget, which would throttle the work to its computation.
    EXPECT_EQ(policyOf(*queue), std::make_pair(int(SCHED_RR), kHDXRealTimePriority));

    // Kept only to compare addresses later. The test drops its own reference below, so it must not
    // be used to reach the queue.
    HDXDispatchQueue* address = queue.get();
    queue->cancel();
    queue.reset();
    // Within the pool's lifetime the parked queue is handed out again under the new name.
    auto reused = HDXDispatchQueue::initWithName("plain");
    // Must hold before the next check means anything: a brand-new queue would have a plain thread
    // anyway.
    ASSERT_EQ(reused.get(), address);
    EXPECT_EQ(policyOf(*reused), std::make_pair(int(SCHED_OTHER), 0)) << "the next user gets a plain thread";
    // Off the pool before it is cancelled, so that it is not parked a second time.
    reused->setPool(nullptr);
    reused->cancel();
    // The shared pool's expiry check was set on this test's clock: let it run
    // here, or the pool waits for it for ever in the tests after this one.
    world.advance(5s);
    world.runUntilIdle();
}

// The child of the test below: 0 when the refusal was logged as one level-4 line.
int refuseRealTimeAndCheckTheLog()
{
    // Without the privilege and with no real-time allowance the kernel says no.
    rlimit none {0, 0};
    // The limit holds for the whole process and is not restored, which is why this runs in the
    // child of a death test.
    setrlimit(RLIMIT_RTPRIO, &none);
    // Root is not bound by the limit, so it has to be given up. The group goes first, because
    // after setuid() the process may no longer change it. Exit code 2 tells this failure from a
    // wrong log, which gives 1.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        return 2;
    platform::testing::World world;
    auto queue = unpooledQueue("refused");
    ZLLogCapture capture;
    queue->setRealTime();
    // The period in the message is one millisecond in absolute units, converted here the same way
    // so that the text matches on any time base.
    std::string expected = "thread_policy_set() failed: " + std::to_string(EPERM) + " (for period "
        + std::to_string(unsigned(HDXTimeBase::nanosecondsToAbsolute(1000000))) + ")\n";
    auto records = capture.records();
    // The count is tested first, so records[0] is read only when it exists.
    bool logged = records.size() == 1 && records[0].level == 4 && records[0].text == expected;
    queue->cancel();
    world.runUntilIdle();
    return logged ? 0 : 1;
}

TEST(HDXDispatchQueueDeathTest, RefusedRealTimeIsLoggedAsALineOfItsOwn)
{
    // In this style the child starts the test binary afresh, so it does not inherit a fork of a
    // process whose other threads are gone. The child needs working threads for its own World and
    // queue.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _exit() carries the result out as the exit code without running exit handlers in the child.
    EXPECT_EXIT(_exit(refuseRealTimeAndCheckTheLog()), ::testing::ExitedWithCode(0), "");
}

TEST(HDXDispatchQueue, PooledQueuesAreReusedWithinFiveSeconds)
{
    platform::testing::World world;
    auto first = HDXDispatchQueue::initWithName("first");
    HDXDispatchQueue* address = first.get();
    // Watches the queue without keeping it alive: it expires once the test, the pool and the
    // queue's thread have all let go.
    std::weak_ptr<HDXDispatchQueue> parked = first;
    first->cancel();
    first.reset();
    // A tenth of a second short of the five-second lifetime, on the World's clock.
    world.advance(4900ms);
    auto again = HDXDispatchQueue::initWithName("again");
    EXPECT_EQ(again.get(), address) << "the parked queue, renamed";
    EXPECT_EQ(again->name(), std::optional<std::string>("again"));
    bool ran = false;
    again->dispatchSync([&] { ran = true; });
    EXPECT_TRUE(ran) << "a parked queue keeps running";

    // Parks the same queue a second time. From here a full lifetime passes with nobody asking for
    // it.
    again->cancel();
    again.reset();
    world.advance(5s);
    // Idle for the lifetime, the parked queue was stopped: its thread ends
    // and lets it go, and the next queue is a new one.
    world.runUntil([&] { return parked.expired(); });
    // Only the name is checked here; that the old queue is gone was already proved by the expired
    // weak pointer.
    auto fresh = HDXDispatchQueue::initWithName("fresh");
    EXPECT_EQ(fresh->name(), std::optional<std::string>("fresh"));
    fresh->setPool(nullptr);
    fresh->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, PeriodicTimersSkipMissedPeriods)
{
    platform::testing::World world;
    auto queue = unpooledQueue("timers");
    std::atomic<int> fires{0};
    auto timer = HDXDispatchTimer::init();
    // The sleep is on the World's clock and holds the queue's thread, so no timer of this queue
    // can fire until it returns.
    timer->setTimeoutHandler([&](const std::shared_ptr<HDXDispatchTimer>&) {
        // The first firing is held up for three periods.
        if (fires++ == 0)
            platform::dispatch::sleepFor(300ms);
    });
    // First deadline 100 ms from now, then a period of 100 ms. Handler and deadline are set before
    // the queue is attached, so the timer is complete when the queue first gets it.
    timer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + ticks(100ms), ticks(100ms));
    timer->setDispatchQueue(queue);
    struct Step {
        std::chrono::milliseconds advance;
        // The total so far, not the firings within this step.
        int fires;
    };
    // Fires at 100 and returns at 400: the periods at 200, 300 and 400 come
    // as one firing at 400, then the boundaries go on at 500 and 600.
    const Step steps[] = {{99ms, 0}, {1ms, 1}, {299ms, 1}, {1ms, 2}, {99ms, 2}, {1ms, 3}, {100ms, 4}};
    // The advances add up to 99, 100, 399, 400, 499, 500 and 600 ms. Each pair stops just before a
    // boundary and then on it, so a firing one millisecond early would be caught too.
    for (const Step& step : steps) {
        world.advance(step.advance);
        EXPECT_EQ(fires.load(), step.fires);
    }
    timer->cancel();
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, TimersWithOneFireTimeKeepTheirOrderAndReArm)
{
    platform::testing::World world;
    auto queue = unpooledQueue("order");
    Log log;
    // Read once and shared, so that all three deadlines are equal to the tick and only the order
    // of attaching can decide.
    uint64_t at = HDXTimeBase::absoluteTime() + ticks(50ms);
    std::vector<std::shared_ptr<HDXDispatchTimer>> timers;
    for (const char* name : {"a", "b", "c"}) {
        auto timer = HDXDispatchTimer::init();
        timer->setTimeoutHandler([&log, name](const std::shared_ptr<HDXDispatchTimer>&) { log.add(name); });
        // A period of 0 makes a one-shot timer.
        timer->setTimeoutAbsolute(at, 0);
        timer->setDispatchQueue(queue);
        timers.push_back(timer);
    }
    // A one-shot that re-arms itself from its handler, once.
    auto again = HDXDispatchTimer::init();
    // armed lives in the handler itself and survives from one firing to the next, hence mutable.
    // It lets the handler re-arm at the first firing and not at the second.
    again->setTimeoutHandler([&, armed = false](const std::shared_ptr<HDXDispatchTimer>& self) mutable {
        log.add("again");
        if (!armed) {
            armed = true;
            self->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + ticks(20ms), 0);
        }
    });
    // Due at 60 ms. It re-arms for 20 ms later, so it fires again at 80 ms.
    again->setTimeoutAbsolute(at + ticks(10ms), 0);
    again->setDispatchQueue(queue);
    world.advance(50ms);
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"a", "b", "c"}));
    // Now at 79 ms: a, b, c and the first "again" make four, and the second is one millisecond
    // away.
    world.advance(29ms);
    EXPECT_EQ(log.snapshot().size(), 4u);
    world.advance(1ms);
    EXPECT_EQ(log.snapshot().size(), 5u) << "fired again at the new deadline";
    // Long past every deadline, to show that a one-shot timer without a new deadline stays quiet.
    world.advance(1s);
    EXPECT_EQ(log.snapshot().size(), 5u);
    for (auto& timer : timers)
        timer->cancel();
    again->cancel();
    queue->cancel();
    world.runUntilIdle();
}

// A queue kept busy never waits with its timers' timeout: a due timer must
// still fire between two steps of whatever keeps it busy.
TEST(HDXDispatchQueue, DueTimersOvertakeTheWorkOfABusyQueue)
{
    enum class Feed { Callables, Messages };
    for (Feed feed : {Feed::Callables, Feed::Messages}) {
        SCOPED_TRACE(feed == Feed::Callables ? "callables" : "messages");
        platform::testing::World world;
        auto queue = unpooledQueue("busy");
        Log log;
        auto start = world.now();
        // Stamps events in whole milliseconds of World time since the start, so the expected log
        // can fix both order and time.
        auto stamp = [&](const std::string& what) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(world.now() - start);
            log.add(what + " at " + std::to_string(elapsed.count()));
        };
        auto timer = HDXDispatchTimer::init();
        timer->setTimeoutHandler([&](const std::shared_ptr<HDXDispatchTimer>&) { stamp("timer"); });
        // Due in the middle of step 2, which runs from 20 to 30 ms. The earliest gap between steps
        // is therefore at 30.
        timer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + ticks(25ms), 0);
        timer->setDispatchQueue(queue);
        // Steps of 10 ms, each submitting the next before it works, so the
        // next is always waiting when one ends.
        int steps = 0;
        // Declared ahead of step because the two refer to each other: a step submits the next
        // through this function, which is filled in once the feed is known. Both have to outlive
        // the last step.
        std::function<void()> submitStep;
        auto step = [&] {
            stamp("step " + std::to_string(steps));
            // Counts before comparing, so steps 0 to 5 run and the last one submits nothing.
            if (++steps < 6)
                submitStep();
            platform::dispatch::sleepFor(10ms);
        };
        std::shared_ptr<HDXDispatchReceiver> receiver;
        if (feed == Feed::Callables) {
            submitStep = [&] { queue->dispatchAsync(step); };
        } else {
            // With a null port and both ownership flags the receiver comes with a port of its own,
            // which port() returns below.
            receiver = HDXDispatchReceiver::init(
                mach::MACH_PORT_NULL, HDXDispatchReceiver::kOwnsReceiveRight | HDXDispatchReceiver::kOwnsSendRight);
            receiver->setMessageHandler([&](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader*) { step(); });
            receiver->setDispatchQueue(queue);
            submitStep = [port = receiver->port()] {
                mach::MessageHeader header;
                // COPY_SEND leaves the receiver's send right where it is, so the same port name
                // can be used for each step.
                header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0);
                header.size = sizeof header;
                header.remotePort = port;
                ASSERT_EQ(mach::send(&header), mach::MACH_MSG_SUCCESS);
            };
        }
        submitStep();
        world.advance(100ms);
        // The timer must come before step 3 although that step was submitted at 20 ms and both are
        // ready at 30.
        EXPECT_EQ(log.snapshot(),
            (std::vector<std::string>{"step 0 at 0", "step 1 at 10", "step 2 at 20", "timer at 30", "step 3 at 30",
                "step 4 at 40", "step 5 at 50"}));
        timer->cancel();
        if (receiver) {
            // A cancel from this thread takes effect in a later step of the queue. The empty
            // synchronous block after it waits until that step is past.
            receiver->cancel();
            queue->dispatchSync([] {});
        }
        queue->cancel();
        world.runUntilIdle();
    }
}

// Steps of 10 ms, each submitting the next before it works: the queue never runs dry until the last. Each step
// but the last sends a message to one port of two first (step 0 to both), and the messages must not wait for the
// whole chain.
TEST(HDXDispatchQueue, PortMessagesOvertakeTheWorkOfABusyQueue)
{
    platform::testing::World world;
    auto queue = unpooledQueue("busy ports");
    Log log;
    auto start = world.now();
    // Runs on the queue's thread from both the steps and the message handlers, in the order in
    // which the queue picks them.
    auto stamp = [&](const std::string& what) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(world.now() - start);
        log.add(what + " at " + std::to_string(elapsed.count()));
    };
    std::vector<std::shared_ptr<HDXDispatchReceiver>> receivers;
    for (const char* name : {"a", "b"}) {
        auto receiver = HDXDispatchReceiver::init(
            mach::MACH_PORT_NULL, HDXDispatchReceiver::kOwnsReceiveRight | HDXDispatchReceiver::kOwnsSendRight);
        receiver->setMessageHandler([&stamp, name](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader*) {
            stamp(std::string("message ") + name);
        });
        receiver->setDispatchQueue(queue);
        receivers.push_back(receiver);
    }
    auto sendTo = [](const std::shared_ptr<HDXDispatchReceiver>& receiver) {
        mach::MessageHeader header;
        header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0);
        header.size = sizeof header;
        header.remotePort = receiver->port();
        ASSERT_EQ(mach::send(&header), mach::MACH_MSG_SUCCESS);
    };
    int steps = 0;
    // A std::function because the block has to name itself to submit the next step; it is captured
    // by reference and must live until the chain ends.
    std::function<void()> step = [&] {
        stamp("step " + std::to_string(steps));
        if (steps == 0)
            sendTo(receivers[1]);
        // Port a gets a message from steps 0, 1 and 2, and port b from step 0 only. Each is sent
        // while its step runs, so it can be delivered at 10, 20 or 30 ms at the earliest.
        if (steps < 3)
            sendTo(receivers[0]);
        // Submits the next step before sleeping, so a callable is waiting whenever a message is;
        // steps 0 to 4 run.
        if (++steps < 5)
            queue->dispatchAsync(step);
        platform::dispatch::sleepFor(10ms);
    };
    queue->dispatchAsync(step);
    world.advance(100ms);
    auto events = log.snapshot();
    // Sorts the three entries stamped 10 ms, which then read message a, message b, step 1. The
    // entries from 20 ms on are compared in the order they were logged.
    std::sort(events.begin() + 1, events.begin() + 4);  // the port set's turn decides which port comes first
    EXPECT_EQ(events,
        (std::vector<std::string>{"step 0 at 0", "message a at 10", "message b at 10", "step 1 at 10",
            "message a at 20", "step 2 at 20", "message a at 30", "step 3 at 30", "step 4 at 40"}));
    for (auto& receiver : receivers)
        receiver->cancel();
    queue->dispatchSync([] {});
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchQueue, CancellingAQueueCancelsItsTimers)
{
    platform::testing::World world;
    auto queue = unpooledQueue("cancelled timers");
    std::atomic<int> fires{0};
    auto timer = HDXDispatchTimer::init();
    timer->setTimeoutHandler([&](const std::shared_ptr<HDXDispatchTimer>&) { ++fires; });
    timer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + ticks(100ms), ticks(100ms));
    timer->setDispatchQueue(queue);
    // Only the queue is cancelled; the timer is left for it to deal with.
    queue->cancel();
    // Enough for ten periods, had the timer stayed armed.
    world.advance(1s);
    EXPECT_EQ(fires.load(), 0);
    EXPECT_FALSE(timer->handler()) << "the timer let go of its handler";
    EXPECT_EQ(timer->queue(), nullptr) << "and of its queue";
}

TEST(HDXDispatchSource, CancelOnItsOwnQueueTakesEffectAtOnce)
{
    platform::testing::World world;
    auto queue = unpooledQueue("inline cancel");
    auto timer = HDXDispatchTimer::init();
    timer->setTimeoutHandler([](const std::shared_ptr<HDXDispatchTimer>&) { });
    timer->setDispatchQueue(queue);
    // Starts as true so that a block that never ran would fail the test.
    bool handlerKept = true;
    queue->dispatchSync([&] {
        timer->cancel();
        // Read in the same block right after cancel(), before the queue can take another step.
        handlerKept = bool(timer->handler());
    });
    EXPECT_FALSE(handlerKept) << "no later step of the queue is waited for";
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchReceiver, DeliversMessagesLargerThanTheFirstBuffer)
{
    platform::testing::World world;
    auto queue = unpooledQueue("receiver");
    auto receiver = HDXDispatchReceiver::init(
        mach::MACH_PORT_NULL, HDXDispatchReceiver::kOwnsReceiveRight | HDXDispatchReceiver::kOwnsSendRight);
    // Kept apart from the receiver, as the name is looked up again after the receiver is gone.
    mach::PortName port = receiver->port();
    uint32_t refs = 0;
    // One send reference shows that the receiver made the send right itself; the message below is
    // sent with a copy of it.
    ASSERT_EQ(mach::getRefs(port, mach::Right::Send, &refs), mach::KERN_SUCCESS);
    EXPECT_EQ(refs, 1u);
    std::atomic<int> received{0};
    std::atomic<uint32_t> size{0};
    receiver->setMessageHandler([&](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader* message) {
        // Stored before the counter goes up: the test waits for the counter and then reads the
        // size.
        size = message->size;
        ++received;
    });
    receiver->setDispatchQueue(queue);
    struct Big {
        mach::MessageHeader header;
        char payload[200];
    } big{};
    big.header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0);
    big.header.size = sizeof big;
    big.header.remotePort = port;
    ASSERT_EQ(mach::send(&big.header), mach::MACH_MSG_SUCCESS);
    world.runUntil([&] { return received.load() == 1; });
    EXPECT_EQ(size.load(), sizeof big);
    receiver->cancel();
    queue->dispatchSync([] {});
    // Drops the last reference the test holds, after the cancel has gone through the queue, so the
    // rights are released by the time the name is looked up.
    receiver.reset();
    uint32_t type = 0;
    EXPECT_EQ(mach::typeOf(port, &type), mach::KERN_INVALID_NAME) << "the receiver's rights go with it";
    queue->cancel();
    world.runUntilIdle();
}

TEST(HDXDispatchNotifier, ReportsDeadNamesAndNoSenders)
{
    platform::testing::World world;
    auto queue = unpooledQueue("notifier");
    mach::PortName port = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &port), mach::KERN_SUCCESS);
    // Makes a send right from the receive right under the same name; it is the only one the port
    // has.
    ASSERT_EQ(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);

    std::atomic<int> noSenders{0};
    auto senders = HDXDispatchNotifier::init(port, mach::MACH_NOTIFY_NO_SENDERS);
    senders->setNotificationHandler([&](const std::shared_ptr<HDXDispatchNotifier>&) { ++noSenders; });
    senders->setDispatchQueue(queue);
    // Gives up one reference to the send right. The receive right stays, so the port lives on
    // without senders, which is what the first notifier reports.
    ASSERT_EQ(mach::deallocate(port), mach::KERN_SUCCESS);
    world.runUntil([&] { return noSenders.load() == 1; });

    // A new send right, so that the name outlives the port: when the receive right goes, this
    // right turns into a dead name.
    ASSERT_EQ(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
    std::atomic<int> dead{0};
    std::atomic<uint32_t> deadRefsSeen{0};
    auto deadName = HDXDispatchNotifier::init(port, mach::MACH_NOTIFY_DEAD_NAME);
    deadName->setNotificationHandler([&](const std::shared_ptr<HDXDispatchNotifier>& notifier) {
        uint32_t refs = 0;
        (void)mach::getRefs(notifier->port(), mach::Right::DeadName, &refs);
        // Stored before the counter the test waits on. A dead-name notification brings an extra
        // reference to the name, so a count of 1 means it has already been given back.
        deadRefsSeen = refs;
        ++dead;
    });
    deadName->setDispatchQueue(queue);
    // Dropping the receive right destroys the port.
    ASSERT_EQ(mach::modRefs(port, mach::Right::Receive, -1), mach::KERN_SUCCESS);
    world.runUntil([&] { return dead.load() == 1; });
    EXPECT_EQ(deadRefsSeen.load(), 1u) << "the notification's reference went before the handler ran";
    // Releases the remaining reference, now to a dead name.
    ASSERT_EQ(mach::deallocate(port), mach::KERN_SUCCESS);
    senders->cancel();
    deadName->cancel();
    queue->cancel();
    world.runUntilIdle();
}
