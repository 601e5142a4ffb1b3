// ProcessExitWatchTests: exits of children and of processes that are no children, processes already gone, and cancelled watches.
#include "platform/System/ProcessExitWatch.h"

#include "platform/Dispatch/Queue.h"
#include "platform/System/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using platform::dispatch::Queue;
using platform::system::ChildProcess;
using platform::system::ProcessExitWatch;
using namespace std::chrono_literals;

namespace {

// Gives null after a failed launch, since EXPECT_TRUE records the failure and carries on. The 600
// seconds far outlast the waits here, so the exit comes from the test's own signal.
std::shared_ptr<ChildProcess> launchSleeper()
{
    auto child = ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"600"}});
    EXPECT_TRUE(child) << child.error().message;
    return child ? child.value() : nullptr;
}

// A process that is not ours: the grandchild a shell leaves running when it exits.
pid_t launchOrphanSleeper()
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return -1;
    // The shell prints the pid of its background sleep and exits, which leaves the sleep running
    // without it.
    auto shell = ChildProcess::launch({.executable = "/bin/sh", .arguments = {"-c", "sleep 600 & echo $!"}, .standardOutput = output[1]});
    ::close(output[1]);
    if (!shell) {
        ::close(output[0]);
        return -1;
    }
    std::string line;
    char c = 0;
    // Stops at the newline rather than at end of file: the sleep inherits the pipe's write end, so
    // end of file would come only when it exits.
    while (::read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(output[0]);
    shell.value()->waitUntilExit();
    return line.empty() ? -1 : std::stoi(line);
}

// The watch's calls, and the queue they came on.
struct Seen {
    std::shared_ptr<Queue> queue = Queue::createSerial("exit-watch-tests");
    std::atomic<int> calls{0};
    std::promise<bool> called;
    std::function<void()> handler()
    {
        // Captures this, so a Seen must outlive the calls of its watch. fetch_add returns the
        // count before the call, so only the first call fulfils the promise; a second set_value
        // would throw. Later calls still raise the count, which lets the test notice them.
        return [this] {
            if (calls.fetch_add(1) == 0)
                called.set_value(Queue::current() == queue);
        };
    }
    // After the watch is done: nothing more is queued.
    void drain() { queue->sync([] { }); }
};

TEST(ProcessExitWatch, TheExitOfAProcessIsSeenOnceOnTheQueue)
{
    struct Row {
        const char* name;
        // Makes the process, returns its number and the step that ends it.
        std::function<std::pair<pid_t, std::function<void()>>()> make;
    };
    // Declared outside the rows because the first row's ending step runs after its make has
    // returned and still needs the child.
    std::shared_ptr<ChildProcess> child;
    const Row rows[] = {
        {"a child of ours", [&] {
             child = launchSleeper();
             return std::pair<pid_t, std::function<void()>>{child ? child->pid() : -1, [&] { child->terminate(); }};
         }},
        {"a process that is no child of ours", [] {
             const pid_t orphan = launchOrphanSleeper();
             return std::pair<pid_t, std::function<void()>>{orphan, [orphan] { ::kill(orphan, SIGTERM); }};
         }},
        {"a process already gone", [] {
             // The child is waited for before its pid is returned, so the watch is created on a
             // process that has already ended and the ending step has nothing to do.
             auto gone = ChildProcess::launch({.executable = "/bin/true"});
             const pid_t pid = gone ? gone.value()->pid() : -1;
             if (gone)
                 gone.value()->waitUntilExit();
             return std::pair<pid_t, std::function<void()>>{pid, [] { }};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [pid, end] = row.make();
        // Stops on the -1 of a failed launch before the ending step runs; kill with -1 would
        // signal every process the user may signal.
        ASSERT_GT(pid, 1);
        Seen seen;
        auto watch = ProcessExitWatch::create(pid, seen.queue, seen.handler());
        ASSERT_TRUE(watch) << watch.error().message;
        auto future = seen.called.get_future();
        end();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(future.get()) << "on the watch's queue";
        // The promise is fulfilled inside the handler, so the future can be ready while that call
        // is still running. Draining the serial queue waits for it, and the second drain, after
        // cancel, lets a late extra call show in the count.
        seen.drain();
        watch.value()->cancel();
        seen.drain();
        EXPECT_EQ(seen.calls.load(), 1);
    }
}

TEST(ProcessExitWatch, ACancelledWatchNeverCalls)
{
    auto child = launchSleeper();
    ASSERT_TRUE(child);
    Seen seen;
    auto watch = ProcessExitWatch::create(child->pid(), seen.queue, seen.handler());
    ASSERT_TRUE(watch) << watch.error().message;
    // Cancelled while the child still runs, so the exit that follows has no live watch to report
    // to.
    watch.value()->cancel();
    child->terminate();
    child->waitUntilExit();
    // The exit has been reaped; whatever readiness followed reaches a cancelled source.
    seen.drain();
    EXPECT_EQ(seen.calls.load(), 0);
}

TEST(ProcessExitWatch, ANumberThatNamesNoProcessIsRefused)
{
    // Neither number names a single process, so create must return an error instead of a watch
    // that would never call.
    for (pid_t pid : {0, -1}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(ProcessExitWatch::create(pid, Queue::createSerial("refused"), [] { }));
    }
}

} // namespace
