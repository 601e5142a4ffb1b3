// HostProcess: a real unit host serving the launcher's service name, as a client finds it without the daemon.
#pragma once

#include "VLAUServiceConstants.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace WrapperTestSupport {

class HostProcess {
public:
    // `program`: the host executable; it inherits this process's environment, its bootstrap folder included, and
    // the `extra` entries. With `errorLog`, its standard error goes to that file, for a test to read.
    explicit HostProcess(std::string program, const std::vector<std::string>& extra = {}, const std::string& errorLog = {})
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        environment.push_back("VLAU_LAUNCHER_SERVICE_NAME=" + std::string(FarunitHostLauncherCompatBundleID));
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!errorLog.empty())
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~HostProcess() { kill(); }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t pid() const { return m_pid; }
    // Whether the process ended by itself within `patience`; it is reaped then.
    bool waitForEnd(std::chrono::seconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            // A child's end is seen by polling its status; nothing here runs on the test's clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_pid <= 0;
    }

private:
    pid_t m_pid = -1;
};

// Serves the main queue in real time until `done` holds; false after `patience`.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds patience)
{
    using platform::dispatch::clock_control::realNow;
    const auto limit = realNow() + patience;
    while (!done()) {
        if (realNow() > limit)
            return false;
        platform::dispatch::RunLoop::main().runInMode(platform::dispatch::RunLoop::kDefaultMode,
            platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(5), true);
    }
    return true;
}

} // namespace WrapperTestSupport
