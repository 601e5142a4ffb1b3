// RunLoopTests: modes, timers, idle observers and nested runs of the main run loop.
#include "platform/Dispatch/RunLoop.h"

#include <atomic>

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
