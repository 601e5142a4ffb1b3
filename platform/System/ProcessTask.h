// platform::system::ProcessTask: a child program held as a task object: launch path, arguments, running state, how it ended.
#pragma once

// A thin object over ChildProcess for code that sets a child up field by
// field before launching it, replaces its termination handler while it runs
// and reads how it ended. The child inherits this process's environment,
// working folder and standard streams (a stream this process has closed
// reaches it as /dev/null). One launch per object. Any thread.
//
//     auto task = ProcessTask::create();
//     task->setLaunchPath(path);
//     task->setArguments({argument});
//     task->setTerminationHandler([](ProcessTask& ended) { ... ended.terminationStatus() ... });
//     if (auto launched = task->launch(); !launched) ...

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/Foundation/Result.h"
#include "platform/System/ChildProcess.h"

namespace platform::system {

class ProcessTask : public std::enable_shared_from_this<ProcessTask> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    enum class TerminationReason { exit, uncaughtSignal };
    // Called once, on a thread of the process-launching facility, when the
    // child has ended, if a handler is set then.
    using TerminationHandler = std::function<void(ProcessTask& task)>;

    static std::shared_ptr<ProcessTask> create();
    explicit ProcessTask(PassKey) { }
    ProcessTask(const ProcessTask&) = delete;
    ProcessTask& operator=(const ProcessTask&) = delete;

    void setLaunchPath(std::string path);
    std::string launchPath() const;
    void setArguments(std::vector<std::string> arguments);
    std::vector<std::string> arguments() const;

    // The error names the executable and the system's reason; a task
    // launches once, and a second launch is an error too.
    [[nodiscard]] Result<void> launch();

    bool isLaunched() const;
    // Launched and not yet ended.
    bool isRunning() const;
    // 0 before the launch.
    pid_t processIdentifier() const;
    // SIGTERM; nothing before the launch or once it has ended.
    void terminate() const;
    void sendSignal(int signal) const;

    // Once it has ended: the exit status for an exit, the signal's number
    // for a death by signal (tell them apart by terminationReason()).
    std::optional<int> terminationStatus() const;
    std::optional<TerminationReason> terminationReason() const;

    // Replacing or clearing (nullptr) waits for a call in progress on another
    // thread, so the old handler never runs again once this returns; a
    // handler set after the end is never called.
    void setTerminationHandler(TerminationHandler handler);

    // Blocks in real time, at most `limit`, until the child has ended and
    // its status can be read.
    bool waitForExit(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<ChildProcess> child() const;
    // As waitpid gives it, once it has ended.
    std::optional<int> waitStatus() const;
    ChildProcess::TerminationHandler wrapped(TerminationHandler handler);

    mutable std::mutex m_mutex;
    std::string m_launchPath;                 // Guarded by m_mutex.
    std::vector<std::string> m_arguments;     // Guarded by m_mutex.
    TerminationHandler m_pendingHandler;      // Before the launch; guarded by m_mutex.
    uint64_t m_handlerGeneration = 0;         // Counts the changes of m_pendingHandler; guarded by m_mutex.
    bool m_launching = false;                 // Guarded by m_mutex.
    std::shared_ptr<ChildProcess> m_child;    // Guarded by m_mutex.
};

} // namespace platform::system
