// ApplicationDriver: the application's program run as a process of its own, steered a command line at a time; and
// the stand-ins of a simulated application's processes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/System/ChildProcess.h"

namespace endtoend {

// What starts `options` so that the program gets `signal` when the thread that started it ends, however it ends
// (a killed test or demo leaves none of its programs running): setpriv (util-linux) sets the parent-death signal
// and becomes the program. Where there is no setpriv, the program as it is.
inline platform::system::ChildProcess::Options endingWithStarter(platform::system::ChildProcess::Options options, int signal = SIGTERM)
{
    constexpr const char* kSetpriv = "/usr/bin/setpriv";
    if (::access(kSetpriv, X_OK) != 0)
        return options;
    std::vector<std::string> arguments {"--pdeathsig", signal == SIGKILL ? "KILL" : "TERM", "--", options.executable};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    options.executable = kSetpriv;
    options.arguments = std::move(arguments);
    return options;
}

// What starts a program: ChildProcess::launch, or a starter that keeps count of what it started.
using ProgramLauncher = std::function<platform::Result<std::shared_ptr<platform::system::ChildProcess>>(
    const platform::system::ChildProcess::Options&)>;

inline platform::Result<std::shared_ptr<platform::system::ChildProcess>> launchProgram(const platform::system::ChildProcess::Options& options)
{
    return platform::system::ChildProcess::launch(options);
}

} // namespace endtoend

class ApplicationDriver {
public:
    // Starts the program (it inherits this process's environment) and waits for its "ready".
    explicit ApplicationDriver(const std::string& program, std::vector<std::string> arguments = {},
        const endtoend::ProgramLauncher& launch = endtoend::launchProgram)
    {
        // A program that ended early closes the pipe: the write fails rather than ending the test.
        ::signal(SIGPIPE, SIG_IGN);
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]), close(input[1]);
            return;
        }
        auto launched = launch(endtoend::endingWithStarter(
            {.executable = program, .arguments = std::move(arguments), .standardInput = input[0], .standardOutput = output[1],
                .standardError = STDERR_FILENO}));
        close(input[0]);
        close(output[1]);
        m_commands = input[1];
        m_answers = output[0];
        if (!launched) {
            m_failure = launched.error().message;
            return;
        }
        m_process = launched.value();
        m_ready = readLine(std::chrono::seconds(30)) == "ready";
    }
    ~ApplicationDriver()
    {
        if (m_process && m_process->isRunning()) {
            m_process->terminate();
            (void)m_process->waitForExit(std::chrono::seconds(10));
        }
        if (m_commands >= 0)
            close(m_commands);
        if (m_answers >= 0)
            close(m_answers);
    }
    ApplicationDriver(const ApplicationDriver&) = delete;
    ApplicationDriver& operator=(const ApplicationDriver&) = delete;

    bool ready() const { return m_ready; }
    const std::string& failure() const { return m_failure; }
    pid_t pid() const { return m_process ? m_process->pid() : -1; }
    const std::shared_ptr<platform::system::ChildProcess>& process() const { return m_process; }

    // The answer to one command: its lines up to and with the one that starts "ok" or "error" (without the last
    // line end); "" when none came within `patience`.
    std::string ask(const std::string& command, std::chrono::milliseconds patience = std::chrono::seconds(20))
    {
        const std::string line = command + "\n";
        if (m_commands < 0 || write(m_commands, line.data(), line.size()) != ssize_t(line.size()))
            return "";
        std::string answer;
        for (;;) {
            const std::string next = readLine(patience);
            if (next.empty() && !m_open)
                return answer;
            answer += answer.empty() ? next : "\n" + next;
            if (next.rfind("ok", 0) == 0 || next.rfind("error", 0) == 0)
                return answer;
        }
    }
    // "quit", then the exit status once it ended (-1 when it did not within `patience`).
    int quit(std::chrono::milliseconds patience = std::chrono::seconds(20))
    {
        if (ask("quit") != "ok" || !m_process || !m_process->waitForExit(patience))
            return -1;
        const int status = m_process->waitUntilExit();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string readLine(std::chrono::milliseconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!m_open || m_answers < 0 || left.count() <= 0)
                return "";
            pollfd waiting {m_answers, POLLIN, 0};
            if (poll(&waiting, 1, int(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t got = read(m_answers, chunk, sizeof chunk);
            if (got <= 0)
                m_open = false;
            else
                m_buffer.append(chunk, size_t(got));
        }
    }

    std::shared_ptr<platform::system::ChildProcess> m_process;
    int m_commands = -1;
    int m_answers = -1;
    std::string m_buffer;
    bool m_open = true;
    bool m_ready = false;
    std::string m_failure;
};

namespace endtoend {

// A process that only waits, to stand for one of the simulated application's own: the system knows a sound's
// owner by its process, so the processes the world names must be there. It leads a process group of its own, as
// an application started from the desktop does; in its starter's group its sound would be charged to the
// group's leader. It waits until it is ended, at the latest when its starter's thread ends.
class StandInProcess {
public:
    explicit StandInProcess(const ProgramLauncher& launch = launchProgram)
    {
        auto launched = launch(
            endingWithStarter({.executable = "/bin/sleep", .arguments = {"infinity"}, .newProcessGroup = true}, SIGKILL));
        if (launched)
            m_process = launched.value();
    }
    ~StandInProcess()
    {
        if (m_process) {
            m_process->terminate();
            (void)m_process->waitUntilExit();
        }
    }
    pid_t pid() const { return m_process ? m_process->pid() : 0; }
    const std::shared_ptr<platform::system::ChildProcess>& process() const { return m_process; }

private:
    std::shared_ptr<platform::system::ChildProcess> m_process;
};

} // namespace endtoend
