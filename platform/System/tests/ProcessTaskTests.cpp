// ProcessTaskTests: a child set up field by field, how it ended (exit or signal), its handler replaced while it runs.
#include "platform/System/ProcessTask.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>

using platform::system::ProcessTask;
using namespace std::chrono_literals;

namespace {

// Launches real child processes and checks how ProcessTask reports their end. Most tests build a
// shell child with shellTask, set a handler, launch, and then wait for the handler or for
// waitForExit. Handlers pass results back through a promise or an atomic counter. Waits stop at 10
// seconds, well short of the 30 second sleeps, so a signal that failed to end its child shows as a
// failure and cannot pass as a normal end.
std::shared_ptr<ProcessTask> shellTask(const std::string& script)
{
    auto task = ProcessTask::create();
    task->setLaunchPath("/bin/sh");
    task->setArguments({"-c", script});
    return task;
}

TEST(ProcessTask, AnEndIsReadAsAnExitStatusOrASignalNeverBoth)
{
    struct Case {
        const char* name;
        std::string script;
        int signal;   // Sent once it runs; 0 for none.
        int status;
        ProcessTask::TerminationReason reason;
    };
    // 143 is 128 + 15, the number a shell reports for a command killed by SIGTERM, so that row
    // shows that an exit code is not decoded back into a signal. SIGHUP is signal 1, so its status
    // equals that of "exit 1" and the reason alone tells them apart. The exec makes sleep take
    // over the shell's process, so the signal reaches the process the task launched.
    const Case cases[] = {
        {"exit 0", "exit 0", 0, 0, ProcessTask::TerminationReason::exit},
        {"exit 3", "exit 3", 0, 3, ProcessTask::TerminationReason::exit},
        {"exit 143 is an exit, not SIGTERM", "exit 143", 0, 143, ProcessTask::TerminationReason::exit},
        {"SIGTERM", "exec sleep 30", SIGTERM, SIGTERM, ProcessTask::TerminationReason::uncaughtSignal},
        {"SIGHUP is no exit code 1", "exec sleep 30", SIGHUP, SIGHUP, ProcessTask::TerminationReason::uncaughtSignal},
        {"SIGKILL", "exec sleep 30", SIGKILL, SIGKILL, ProcessTask::TerminationReason::uncaughtSignal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = shellTask(c.script);
        std::promise<std::pair<int, ProcessTask::TerminationReason>> ended;
        // Both optionals are dereferenced, so status and reason must be set before the handler is
        // called. A promise takes one value, so a second call of the handler would throw.
        task->setTerminationHandler([&ended](ProcessTask& t) { ended.set_value({*t.terminationStatus(), *t.terminationReason()}); });
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->processIdentifier(), 0);
        ASSERT_TRUE(task->launch());
        EXPECT_GT(task->processIdentifier(), 0);
        // No delay is needed after the launch: exec keeps the process id, so the signal finds the
        // child whether or not sleep has started.
        if (c.signal)
            task->sendSignal(c.signal);
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        const auto [status, reason] = future.get();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reason, c.reason);
        // The future becomes ready inside the handler, so these checks need the task to have
        // recorded its end before it calls the handler.
        EXPECT_FALSE(task->isRunning());
        EXPECT_EQ(task->terminationStatus(), c.status);
    }
}

TEST(ProcessTask, TheChildInheritsTheEnvironmentAndGetsItsArguments)
{
    ::setenv("PROCESS_TASK_TEST_VALUE", "inherited", 1);
    auto task = ProcessTask::create();
    task->setLaunchPath("/bin/sh");
    // With -c, sh takes the first argument after the script as $0 and the next as $1. "two words"
    // matches $1 only if it arrives as one argument, unsplit. Any failed test makes the script
    // exit nonzero.
    task->setArguments({"-c", "test \"$PROCESS_TASK_TEST_VALUE\" = inherited && test \"$0\" = named && test \"$1\" = 'two words'",
        "named", "two words"});
    ASSERT_TRUE(task->launch());
    ASSERT_TRUE(task->waitForExit(10s));
    EXPECT_EQ(task->terminationStatus(), 0);
    EXPECT_EQ(task->terminationReason(), ProcessTask::TerminationReason::exit);
    ::unsetenv("PROCESS_TASK_TEST_VALUE");
}

TEST(ProcessTask, AReplacedOrClearedHandlerNeverRunsAndASecondLaunchFails)
{
    auto task = shellTask("exec sleep 30");
    std::atomic<int> early = 0;
    std::promise<int> late;
    task->setTerminationHandler([&early](ProcessTask&) { ++early; });
    ASSERT_TRUE(task->launch());
    EXPECT_TRUE(task->isRunning());
    // Set while the child runs, so the task must use the handler it holds when the child ends, not
    // the one it had at launch.
    task->setTerminationHandler([&late](ProcessTask& t) { late.set_value(*t.terminationStatus()); });
    // The refused launch must leave the running child attached, because terminate() on the next
    // line still has to reach it.
    EXPECT_FALSE(task->launch()) << "one launch per task";
    task->terminate();
    auto future = late.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), SIGTERM);
    EXPECT_EQ(early.load(), 0);

    auto cleared = shellTask("exit 0");
    cleared->setTerminationHandler([&early](ProcessTask&) { ++early; });
    cleared->setTerminationHandler(nullptr);
    ASSERT_TRUE(cleared->launch());
    ASSERT_TRUE(cleared->waitForExit(10s));
    EXPECT_EQ(early.load(), 0);
}

TEST(ProcessTask, AMissingExecutableFailsTheLaunchAndLeavesNoChild)
{
    auto task = ProcessTask::create();
    task->setLaunchPath("/nonexistent/RLYNothing");
    // The failure comes back from launch() itself, not later as the exit status of a child that
    // could not start.
    auto launched = task->launch();
    ASSERT_FALSE(launched);
    EXPECT_NE(launched.error().message.find("/nonexistent/RLYNothing"), std::string::npos) << launched.error().message;
    EXPECT_FALSE(task->isLaunched());
    EXPECT_FALSE(task->isRunning());
    EXPECT_FALSE(task->terminationStatus());
    task->terminate();   // Nothing to reach.
}

} // namespace
