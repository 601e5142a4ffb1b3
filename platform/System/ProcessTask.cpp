// platform::system::ProcessTask: a child program held as a task object: launch path, arguments, running state, how it ended.
#include "platform/System/ProcessTask.h"

#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::system {

std::shared_ptr<ProcessTask> ProcessTask::create()
{
    return std::make_shared<ProcessTask>(PassKey{});
}

void ProcessTask::setLaunchPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_launchPath = std::move(path);
}

std::string ProcessTask::launchPath() const
{
    std::lock_guard lock(m_mutex);
    return m_launchPath;
}

void ProcessTask::setArguments(std::vector<std::string> arguments)
{
    std::lock_guard lock(m_mutex);
    m_arguments = std::move(arguments);
}

std::vector<std::string> ProcessTask::arguments() const
{
    std::lock_guard lock(m_mutex);
    return m_arguments;
}

ChildProcess::TerminationHandler ProcessTask::wrapped(TerminationHandler handler)
{
    if (!handler)
        return nullptr;
    // Weak: a handler that the child's state keeps must not keep the task.
    return [weak = weak_from_this(), handler = std::move(handler)](int) {
        if (auto task = weak.lock())
            handler(*task);
    };
}

Result<void> ProcessTask::launch()
{
    ChildProcess::Options options;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_child || m_launching)
            return Error{"NSPOSIXErrorDomain", EALREADY, "Couldn't launch " + m_launchPath + ": the task was launched already"};
        m_launching = true;
        options.executable = m_launchPath;
        options.arguments = m_arguments;
        options.terminationHandler = wrapped(m_pendingHandler);
        generation = m_handlerGeneration;
    }
    // A stream this process has closed would make the spawn fail if handed on.
    const auto inherited = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1; };
    options.standardInput = inherited(STDIN_FILENO);
    options.standardOutput = inherited(STDOUT_FILENO);
    options.standardError = inherited(STDERR_FILENO);
    auto launched = ChildProcess::launch(options);
    std::lock_guard lock(m_mutex);
    m_launching = false;
    if (!launched)
        return launched.error();
    m_child = std::move(launched.value());
    // A handler replaced while the spawn ran is the one that counts.
    if (m_handlerGeneration != generation)
        m_child->setTerminationHandler(wrapped(m_pendingHandler));
    m_pendingHandler = nullptr;
    return {};
}

std::shared_ptr<ChildProcess> ProcessTask::child() const
{
    std::lock_guard lock(m_mutex);
    return m_child;
}

bool ProcessTask::isLaunched() const
{
    return child() != nullptr;
}

bool ProcessTask::isRunning() const
{
    auto process = child();
    return process && process->isRunning();
}

pid_t ProcessTask::processIdentifier() const
{
    auto process = child();
    return process ? process->pid() : 0;
}

void ProcessTask::terminate() const
{
    sendSignal(SIGTERM);
}

void ProcessTask::sendSignal(int signal) const
{
    if (auto process = child())
        process->sendSignal(signal);
}

std::optional<int> ProcessTask::waitStatus() const
{
    auto process = child();
    return process ? process->terminationStatus() : std::nullopt;
}

std::optional<int> ProcessTask::terminationStatus() const
{
    const auto status = waitStatus();
    if (!status)
        return std::nullopt;
    return WIFSIGNALED(*status) ? WTERMSIG(*status) : WEXITSTATUS(*status);
}

std::optional<ProcessTask::TerminationReason> ProcessTask::terminationReason() const
{
    const auto status = waitStatus();
    if (!status)
        return std::nullopt;
    return WIFSIGNALED(*status) ? TerminationReason::uncaughtSignal : TerminationReason::exit;
}

void ProcessTask::setTerminationHandler(TerminationHandler handler)
{
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(m_mutex);
        if (!m_child) {
            m_pendingHandler = std::move(handler);
            ++m_handlerGeneration;
            return;
        }
        process = m_child;
    }
    process->setTerminationHandler(wrapped(std::move(handler)));
}

bool ProcessTask::waitForExit(std::chrono::milliseconds limit) const
{
    auto process = child();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!process || !process->waitForExit(limit))
        return false;
    // Ended, but its reaper may not have read the status yet.
    while (!process->terminationStatus()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace platform::system
