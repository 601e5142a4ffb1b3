// RunLoopTests: modes, timers, idle observers and nested runs of the main run loop.
#include "platform/Dispatch/RunLoop.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

TEST(RunLoop, TimersFireOnlyInTheirModes)
{
    struct Row {
        const char* name;
        const char* timerMode;
        const char* runMode;
        bool fires;
    };
    const Row rows[] = {
        {"default timer, default run", RunLoop::kDefaultMode, RunLoop::kDefaultMode, true},
        {"default timer, modal run", RunLoop::kDefaultMode, RunLoop::kModalPanelMode, false},
        {"common timer, modal run", RunLoop::kCommonModes, RunLoop::kModalPanelMode, true},
        {"common timer, event tracking", RunLoop::kCommonModes, RunLoop::kEventTrackingMode, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        int fires = 0;
        auto timer = RunLoopTimer::create(MonotonicClock::now() + 10ms, 0ms, [&](RunLoopTimer&) { ++fires; });
        RunLoop::main().addTimer(timer, row.timerMode);
        // A nested run on the main thread moves the virtual clock by itself.
        RunLoop::main().runInMode(row.runMode, MonotonicClock::now() + 20ms);
        EXPECT_EQ(fires, row.fires ? 1 : 0);
        timer->invalidate();
    }
}

TEST(RunLoop, RepeatingTimerSkipsPeriodsMissedInAnotherMode)
{
    World world;
    int fires = 0;
    auto timer = RunLoopTimer::create(MonotonicClock::now() + 10ms, 10ms, [&](RunLoopTimer&) { ++fires; });
    RunLoop::main().addTimer(timer, RunLoop::kDefaultMode);
    RunLoop::main().runInMode(RunLoop::kModalPanelMode, MonotonicClock::now() + 55ms);
    EXPECT_EQ(fires, 0);
    world.runUntilIdle();
    EXPECT_EQ(fires, 1);
    // The next period is the first one after now (60 ms), not a replay of 20..50.
    world.advance(4ms);
    EXPECT_EQ(fires, 1);
    world.advance(1ms);
    EXPECT_EQ(fires, 2);
    timer->invalidate();
    world.advance(100ms);
    EXPECT_EQ(fires, 2);
}

TEST(RunLoop, IdleObserverRunsWhenTheLoopIsAboutToWait)
{
    World world;
    std::vector<std::string> log;
    RunLoop::main().addIdleObserver([&] {
        if (log.empty() || log.back() != "idle")
            log.push_back("idle");
    });
    Queue::main()->async([&] { log.push_back("work"); });
    world.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"work", "idle"}));
}

TEST(RunLoop, StopEndsANestedRun)
{
    World world;
    Queue::main()->after(30ms, [] { RunLoop::main().stop(); });
    TimePoint start = MonotonicClock::now();
    EXPECT_EQ(RunLoop::main().runInMode(RunLoop::kDefaultMode, kDistantFuture), RunLoop::Result::Stopped);
    EXPECT_EQ(MonotonicClock::now() - start, 30ms);
}

TEST(RunLoop, MainQueueWorkRunsInOrderOnTheMainThread)
{
    World world;
    std::vector<int> order;
    bool allOnMain = true;
    auto background = Queue::createSerial("test.poster");
    for (int i = 0; i < 5; ++i)
        background->async([&, i] { Queue::main()->async([&, i] {
            allOnMain = allOnMain && isMainThread();
            order.push_back(i);
        }); });
    world.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

// A peer may stop or post to a thread's loop just as that thread ends: the
// ended thread's record must not be reached (a sanitized build catches it).
TEST(RunLoop, AThreadsLoopCanBeWokenAfterItsThreadEnded)
{
    World world;
    RunLoop* loop = nullptr;
    bool ran = false;
    auto thread = Thread::start("test.loop-owner", [&] {
        loop = &RunLoop::current();
        loop->perform([&] { ran = true; });
        loop->runInMode(RunLoop::kDefaultMode, kDistantFuture, true);
    });
    thread->join();
    ASSERT_TRUE(ran);
    loop->stop();
    loop->perform([] { });
    loop->reset();
}

// Observers with an order run lowest first, ties and plain observers in the
// order they were added; a one-shot observer runs once; one removed by an
// earlier observer of the same pass is not called.
TEST(RunLoop, IdleObserversRunInTheirOrder)
{
    World world;
    std::vector<std::string> log;
    RunLoop& loop = RunLoop::main();
    uint64_t late = 0;
    loop.addIdleObserver([&] { log.push_back("late"); }, RunLoop::kCommonModes, 2000001, true);
    loop.addIdleObserver([&] { log.push_back("plain"); });
    loop.addIdleObserver([&] { log.push_back("first"); }, RunLoop::kCommonModes, -10, true);
    loop.addIdleObserver([&] { log.push_back("once"); }, RunLoop::kCommonModes, 5, false);
    loop.addIdleObserver([&] {
        log.push_back("remover");
        loop.removeIdleObserver(late);
    }, RunLoop::kCommonModes, 2000000, true);
    late = loop.addIdleObserver([&] { log.push_back("removed"); }, RunLoop::kCommonModes, 3000000, true);

    loop.notifyIdle(RunLoop::kDefaultMode);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "plain", "once", "remover", "late"}));
    log.clear();
    loop.notifyIdle(RunLoop::kDefaultMode);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "plain", "remover", "late"}));
}

// An observer of the exit hears every run of the loop return, whether it
// waited or not; one of both activities that does not repeat hears the first.
TEST(RunLoop, ExitObserversHearARunReturnAndAOneShotHearsTheFirstActivity)
{
    World world;
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> log;
    loop.addObserver([&] { log.push_back("exit"); }, RunLoop::kCommonModes, 0, true, RunLoop::kExit);
    auto oneShot = [&](const char* name) {
        loop.addObserver([&log, name] { log.push_back(name); }, RunLoop::kCommonModes, 1999999, false,
            RunLoop::kBeforeWaiting | RunLoop::kExit);
    };

    // Stopped by its first perform, the run never waits: the one-shot hears the exit.
    oneShot("stopped at once");
    Queue::main()->async([&] { loop.stop(); });
    loop.runInMode(RunLoop::kDefaultMode, kDistantFuture);
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "stopped at once"}));

    // A run that waits: the one-shot goes at the first wait, the exit comes alone.
    log.clear();
    oneShot("waited");
    loop.runInMode(RunLoop::kDefaultMode, MonotonicClock::now() + 10ms);
    EXPECT_EQ(log, (std::vector<std::string>{"waited", "exit"}));

    // Before-waiting alone calls no exit observer.
    log.clear();
    loop.notifyIdle(RunLoop::kDefaultMode);
    EXPECT_TRUE(log.empty());
}

TEST(RunLoop, CommonModeObserversRunInEveryCommonMode)
{
    World world;
    std::vector<std::string> seen;
    RunLoop::main().addIdleObserver([&] { seen.push_back(RunLoop::main().currentMode()); },
        RunLoop::kCommonModes, 2000001, true);
    for (const char* mode : {RunLoop::kDefaultMode, RunLoop::kEventTrackingMode, RunLoop::kModalPanelMode}) {
        seen.clear();
        RunLoop::main().runInMode(mode, MonotonicClock::now() + 10ms);
        ASSERT_FALSE(seen.empty()) << mode;
        EXPECT_EQ(seen.front(), mode);
    }
    seen.clear();
    RunLoop::main().runInMode("private", MonotonicClock::now() + 10ms);
    EXPECT_TRUE(seen.empty());
}

// Waking a waiting loop sends it round once more: its observers run again
// although nothing was posted.
TEST(RunLoop, WakeUpRunsTheObserversOfAWaitingLoopAgain)
{
    World world;
    std::atomic<int> passes{0};
    RunLoop* loop = nullptr;
    std::atomic<bool> ready{false};
    auto thread = Thread::start("test.waker", [&] {
        loop = &RunLoop::current();
        loop->addIdleObserver([&] {
            if (++passes == 2)
                loop->stop();
        }, RunLoop::kCommonModes, 1, true);
        ready = true;
        loop->runInMode(RunLoop::kDefaultMode, kDistantFuture);
    });
    ASSERT_TRUE(world.advanceUntil([&] { return ready.load() && passes.load() == 1; }, 1s));
    world.advance(100ms);
    EXPECT_EQ(passes.load(), 1);
    loop->wakeUp();
    thread->join();
    EXPECT_EQ(passes.load(), 2);
    loop->reset();
}

namespace {

// A pipe whose read end a loop watches; closed with the test.
struct WatchedPipe {
    int ends[2] = {-1, -1};
    WatchedPipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
    ~WatchedPipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
    void put(const char* bytes) { EXPECT_EQ(write(ends[1], bytes, strlen(bytes)), ssize_t(strlen(bytes))); }
    int reader() const { return ends[0]; }
};

size_t openDescriptors()
{
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

} // namespace

// A thread's loop calls a watch's handler on its own thread in the common modes, again while something is left to
// read, and not at all in a mode of its own, where its performs still run; a removed watch is called no more.
TEST(RunLoop, AReadWatchIsServedOnTheLoopsThreadInTheCommonModes)
{
    struct Row {
        const char* mode;
        bool served;
    };
    for (const Row& row : {Row{RunLoop::kDefaultMode, true}, Row{RunLoop::kModalPanelMode, true}, Row{"test.private", false}}) {
        SCOPED_TRACE(row.mode);
        World world;
        WatchedPipe pipe;
        std::mutex mutex;
        std::string read;
        std::set<pid_t> threads;
        std::atomic<RunLoop*> loop {nullptr};
        std::atomic<pid_t> loopThread {0};
        std::atomic<uint64_t> token {0};
        auto thread = Thread::start("test.watcher", [&] {
            loopThread = currentThreadID();
            RunLoop& mine = RunLoop::current();
            token = mine.addReadWatch(pipe.reader(), [&] {
                char byte;
                // One byte a call: the rest must bring the handler back.
                if (::read(pipe.reader(), &byte, 1) == 1) {
                    std::lock_guard lock(mutex);
                    read += byte;
                    threads.insert(currentThreadID());
                }
            });
            loop = &mine;
            mine.runInMode(row.mode, kDistantFuture);
        });
        world.runUntil([&] { return loop.load() != nullptr; });
        ASSERT_NE(token.load(), 0u);
        pipe.put("abc");
        std::atomic<bool> passed {false};
        if (row.served) {
            world.runUntil([&] {
                std::lock_guard lock(mutex);
                return read == "abc";
            });
        } else {
            // A perform of that mode wakes the loop; the pass it runs in would have read the pipe.
            loop.load()->perform([&] { passed = true; }, row.mode);
            world.runUntil([&] { return passed.load(); });
        }
        loop.load()->removeReadWatch(token);
        pipe.put("d");
        passed = false;
        loop.load()->perform([&] { passed = true; }, row.mode);
        world.runUntil([&] { return passed.load(); });
        loop.load()->stop();
        thread->join();
        std::lock_guard lock(mutex);
        EXPECT_EQ(read, row.served ? "abc" : "") << "the removed watch, or one of another mode, was called";
        if (row.served) {
            EXPECT_EQ(threads, std::set<pid_t>{loopThread.load()});
        }
        loop.load()->reset();
    }
}

// While a thread's loop waits on its descriptors it counts as idle, so the virtual clock moves, and its deadline,
// a perform and a stop each still end the wait.
TEST(RunLoop, ALoopWaitingOnDescriptorsWakesForItsDeadlineAPerformAndAStop)
{
    World world;
    WatchedPipe pipe;
    std::atomic<RunLoop*> loop {nullptr};
    std::atomic<int> performs {0};
    std::vector<RunLoop::Result> results;
    TimePoint timedOutAt {};
    auto thread = Thread::start("test.waiter", [&] {
        RunLoop& mine = RunLoop::current();
        (void)mine.addReadWatch(pipe.reader(), [] { });
        loop = &mine;
        const TimePoint start = MonotonicClock::now();
        results.push_back(mine.runInMode(RunLoop::kDefaultMode, start + 50ms));
        timedOutAt = MonotonicClock::now();
        EXPECT_EQ(timedOutAt - start, 50ms);
        results.push_back(mine.runInMode(RunLoop::kDefaultMode, kDistantFuture, true));
        results.push_back(mine.runInMode(RunLoop::kDefaultMode, kDistantFuture));
    });
    ASSERT_TRUE(world.advanceUntil([&] { return timedOutAt != TimePoint {}; }, 1s));
    loop.load()->perform([&] { ++performs; });
    world.runUntil([&] { return performs.load() == 1; });
    loop.load()->stop();
    thread->join();
    EXPECT_EQ(results, (std::vector<RunLoop::Result>{RunLoop::Result::TimedOut, RunLoop::Result::HandledSource,
        RunLoop::Result::Stopped}));
    loop.load()->reset();
}

// The main loop under the virtual clock, with nothing scheduled, waits on its descriptors rather than declaring
// that nothing can happen, and a readable one ends a run that returns after a source.
TEST(RunLoop, TheMainLoopWithNothingScheduledWaitsOnItsDescriptors)
{
    World world;
    WatchedPipe pipe;
    int calls = 0;
    const uint64_t token = RunLoop::main().addReadWatch(pipe.reader(), [&] {
        char byte;
        while (::read(pipe.reader(), &byte, 1) == 1)
            ++calls;
    });
    ASSERT_NE(token, 0u);
    std::thread writer([&] { pipe.put("x"); });
    EXPECT_EQ(RunLoop::main().runInMode(RunLoop::kDefaultMode, kDistantFuture, true), RunLoop::Result::HandledSource);
    writer.join();
    EXPECT_EQ(calls, 1);
    RunLoop::main().removeReadWatch(token);
}

// A thread's loop outlives the thread, its descriptors do not: threads that watched something and ended leave no
// descriptor open, and their loops take no watch any more.
TEST(RunLoop, ThreadsWhoseLoopsWatchedDescriptorsLeaveNoneOpen)
{
    World world;
    WatchedPipe pipe;
    const size_t before = openDescriptors();
    std::vector<RunLoop*> loops;
    for (int i = 0; i < 8; ++i) {
        RunLoop* loop = nullptr;
        Thread::start("test.short-lived", [&] {
            loop = &RunLoop::current();
            EXPECT_NE(loop->addReadWatch(pipe.reader(), [] { }), 0u);
        })->join();
        loops.push_back(loop);
    }
    EXPECT_EQ(openDescriptors(), before);
    for (RunLoop* loop : loops)
        EXPECT_EQ(loop->addReadWatch(pipe.reader(), [] { }), 0u);
}
