// ChildProcessTests: children started with their streams wired, their exit statuses, signals, groups, and launches that fail.
#include "platform/System/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using platform::system::ChildProcess;

namespace {

// Everything `fd` delivers until its end.
std::string readAll(int fd)
{
    // The end comes once every copy of the pipe's write end is closed, so a caller must close its
    // own copy first or wait here for good. A read error also ends the loop, and the text so far
    // is returned.
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(count));
    return text;
}

TEST(ChildProcess, StreamsExitStatusesAndGroups)
{
    int output[2];
    int input[2];
    // Close-on-exec keeps these descriptors out of the programs started, so no stray copy of a
    // write end holds a pipe open.
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    // The shell waits for a line, then prints it with the process group that ps reports for the
    // shell itself; tr strips the padding. The exit status 3 is one that no ordinary success or
    // failure gives by chance.
    auto child = ChildProcess::launch({.executable = "/bin/sh",
        .arguments = {"-c", "read line; echo \"got $line from $(ps -o pgid= -p $$ | tr -d ' ')\"; echo oops >&2; exit 3"},
        .standardInput = input[0],
        .standardOutput = output[1],
        .newProcessGroup = true});
    ::close(input[0]);
    ::close(output[1]);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_EQ(::write(input[1], "hello\n", 6), 6);
    ::close(input[1]);
    // This returns only because the test closed its copy of output[1] above; the child's copy goes
    // when it exits.
    const std::string text = readAll(output[0]);
    ::close(output[0]);
    // A group leader's group number equals its pid, so child 4321 must print "got hello from
    // 4321". The "oops" sent to standard error must not show up in the pipe.
    EXPECT_EQ(text, "got hello from " + std::to_string(child.value()->pid()) + "\n")
        << "standard error goes to /dev/null when not wired, and the child leads its own group";
    // This is the raw status as wait reports it, not the exit code, hence the macros: on Linux,
    // exit code 3 arrives as 768.
    const int status = child.value()->waitUntilExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(child.value()->isRunning());
    EXPECT_EQ(child.value()->terminationStatus(), status);
    child.value()->terminate();   // Exited: nothing happens, and no other process is reached.
}

TEST(ChildProcess, AChildThatExitsAtOnceIsReaped)
{
    // Its exit may be seen before the launch has stored what watches for it.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        // One run could miss the race by luck, so the launch is repeated with a program that ends
        // as soon as it starts.
        auto child = ChildProcess::launch({.executable = "/bin/true"});
        ASSERT_TRUE(child) << child.error().message;
        const int status = child.value()->waitUntilExit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(child.value()->isRunning());
    }
}

TEST(ChildProcess, TerminateEndsAChildThatRunsOn)
{
    // The sleep far outlasts the test, so only the signal can be what ends it.
    auto child = ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"600"}});
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_TRUE(child.value()->isRunning());
    child.value()->terminate();
    const int status = child.value()->waitUntilExit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(ChildProcess, TerminatingTheGroupEndsWhatTheChildStartedInIt)
{
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    // The shell puts a sleep in the background, prints its pid and waits. Without job control the
    // sleep stays in the shell's group, so the group has two members to end.
    auto child = ChildProcess::launch({.executable = "/bin/sh",
        .arguments = {"-c", "sleep 600 & echo $!; wait"},
        .standardOutput = output[1],
        .newProcessGroup = true});
    ::close(output[1]);
    ASSERT_TRUE(child) << child.error().message;
    std::string line;
    char c = 0;
    // Reads up to the newline, not to the end of the pipe: the sleep inherits the write end and
    // would hold it open for its whole 600 seconds.
    while (::read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(output[0]);
    const pid_t sleeper = std::stoi(line);
    // The sleep is the shell's child, so this process cannot wait for it. A pidfd becomes readable
    // when its process ends and never comes to mean another one, even if the number is used again.
    // It is opened before the signal, while the sleep still runs.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0));
    ASSERT_GE(pidfd, 0);

    child.value()->terminateGroup();
    const int status = child.value()->waitUntilExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    pollfd waiter{pidfd, POLLIN, 0};
    // One ready descriptor means the sleep has ended; a result of 0 would mean that 20 seconds
    // passed without that.
    EXPECT_EQ(::poll(&waiter, 1, 20000), 1) << "the shell's child ended with it";
    ::close(pidfd);
    child.value()->terminateGroup();   // Reaped: the group's number is no longer the child's, and nothing is sent.
}

TEST(ChildProcess, AProgramThatCannotRunIsAnErrorNamingIt)
{
    // A failed exec comes back as an error of the launch itself, not as a child that starts and
    // then exits with a failure status.
    auto child = ChildProcess::launch({.executable = "/nonexistent/tool"});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().code, ENOENT);
    EXPECT_NE(child.error().message.find("/nonexistent/tool"), std::string::npos) << child.error().message;
}

} // namespace

namespace {

TEST(ChildProcess, TheTerminationHandlerHearsTheExitOnceUnlessClearedOrSetTooLate)
{
    // The two switches say when the handler is cleared or set; the last field says whether it must
    // be called.
    struct Row {
        const char* name;
        bool clearBeforeExit;
        bool setAfterExit;
        bool called;
    };
    const Row rows[] = {
        {"set while running", false, false, true},
        {"cleared before the exit", true, false, false},
        {"set once it has exited", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // It runs until its input ends, so the handler is set or cleared while it surely runs.
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        auto launched = ChildProcess::launch({.executable = "/bin/sh", .arguments = {"-c", "read line; exit 7"}, .standardInput = input[0]});
        ::close(input[0]);
        ASSERT_TRUE(launched) << launched.error().message;
        auto child = launched.value();
        // A promise can be fulfilled only once and throws the second time. The counter lets the
        // first call through and still records any further ones for the check at the end.
        std::promise<int> heard;
        std::atomic<int> calls{0};
        auto handler = [&](int status) {
            if (calls.fetch_add(1) == 0)
                heard.set_value(status);
        };
        if (!row.setAfterExit)
            child->setTerminationHandler(handler);
        if (row.clearBeforeExit)
            child->setTerminationHandler(nullptr);
        ::close(input[1]);
        const int status = child->waitUntilExit();
        // The exit has already been waited for here, so this handler comes too late and must stay
        // silent.
        if (row.setAfterExit)
            child->setTerminationHandler(handler);
        // Waited on only in the row that expects a call; in the others the promise is never
        // fulfilled.
        auto future = heard.get_future();
        if (row.called) {
            // Waits for the report, since nothing here assumes that the handler has run by the
            // time waitUntilExit returns.
            ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            const int reported = future.get();
            EXPECT_EQ(reported, status);
            EXPECT_TRUE(WIFEXITED(reported) && WEXITSTATUS(reported) == 7);
        }
        // Clearing waits for a call in progress, so once it returns the count is final.
        child->setTerminationHandler(nullptr);
        EXPECT_EQ(calls.load(), row.called ? 1 : 0);
    }
}

} // namespace

namespace {

TEST(ChildProcess, AHandlerGivenAtLaunchHearsAChildThatExitsAtOnce)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        // Declared before the child, so the promise the handler refers to is destroyed after it.
        std::promise<int> heard;
        // The handler goes in with the launch because the child may be gone before a later
        // setTerminationHandler, and a handler set after the exit is not called.
        auto child = ChildProcess::launch({.executable = "/bin/sh", .arguments = {"-c", "exit 5"},
            .terminationHandler = [&](int status) { heard.set_value(status); }});
        ASSERT_TRUE(child) << child.error().message;
        auto future = heard.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const int status = future.get();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
        EXPECT_TRUE(child.value()->waitForExit(std::chrono::seconds(20)));
    }
}

TEST(ChildProcess, WaitingForTheExitGivesUpAtItsLimit)
{
    auto child = ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"600"}});
    ASSERT_TRUE(child) << child.error().message;
    // Giving up only returns false and leaves the child running, so the same call can succeed once
    // the child has been terminated.
    EXPECT_FALSE(child.value()->waitForExit(std::chrono::milliseconds(20)));
    child.value()->terminate();
    EXPECT_TRUE(child.value()->waitForExit(std::chrono::seconds(20)));
    // Waiting again after the exit has been seen must return rather than block.
    child.value()->waitUntilExit();
}

} // namespace
