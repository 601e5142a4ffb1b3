// platform::system::ChildProcess: a program started as a child of this process, its standard streams wired by the caller.
#pragma once

// The child is started with posix_spawn and inherits this process's
// environment; each standard stream is a descriptor the caller names (it
// stays the caller's) or /dev/null. Descriptors of this process reach the
// child only as its standard streams, so every other descriptor must be
// close-on-exec (pipe2(O_CLOEXEC)). Every child is reaped when it exits,
// whether or not anyone still holds its object, so none lingers as a zombie;
// signals go through a process descriptor, never to a pid that was reused.
// Any thread.
//
//     auto child = ChildProcess::launch({.executable = "/bin/ps", .arguments = {"-ax"}, .standardOutput = pipe[1]});
//     ... read pipe[0] to its end ...
//     int status = child.value()->waitUntilExit();

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/Foundation/Result.h"

namespace platform::system {

class ChildProcess {
public:
    // Called once, on the reaper's queue, with the wait status when the child
    // has exited and been reaped, if a handler is set then.
    using TerminationHandler = std::function<void(int status)>;

    struct Options {
        std::string executable;
        std::vector<std::string> arguments;   // After the executable, which is argv[0].
        int standardInput = -1;               // -1: /dev/null.
        int standardOutput = -1;
        int standardError = -1;
        // The child leads a process group of its own, which its own children join.
        bool newProcessGroup = false;
        TerminationHandler terminationHandler;
    };

    // The error names the executable and the system's reason.
    static Result<std::shared_ptr<ChildProcess>> launch(const Options& options);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool isRunning() const;
    // SIGTERM; nothing once it has exited.
    void terminate() const;
    // SIGTERM to the process group the child leads (newProcessGroup), so that
    // what it started there ends with it; nothing once the child has been
    // reaped, when the group's number may no longer be its.
    void terminateGroup() const;
    void sendSignal(int signal) const;
    // Blocks until the child has exited; its wait status (as waitpid gives
    // it), or -1 when another waiter in this process reaped it first.
    int waitUntilExit() const;
    // Blocks in real time, at most `limit`, until the child has exited: an
    // exit is a real event, so the wait is not on the dispatch clock (a test's
    // virtual clock would end it at once). True once it has exited; it may
    // not be reaped yet.
    bool waitForExit(std::chrono::milliseconds limit) const;
    // The wait status once it has exited.
    std::optional<int> terminationStatus() const;

    // Replacing or clearing (nullptr) the termination handler waits for a
    // call in progress on another thread, so once it returns the old handler
    // never runs again. A child that has already exited never calls a
    // handler set afterwards; one given at launch hears even a child that
    // exits at once.
    void setTerminationHandler(TerminationHandler handler) const;

    struct State;
    ChildProcess(pid_t pid, std::shared_ptr<State> state);

private:
    const pid_t m_pid;
    const std::shared_ptr<State> m_state;
};

} // namespace platform::system
