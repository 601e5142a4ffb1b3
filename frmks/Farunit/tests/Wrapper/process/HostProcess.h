// HostProcess: a real unit host as a child process, and the main queue served while a test waits for it.
#pragma once

#include "VLAUServiceConstants.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace WrapperTestSupport {

// Looks at `done` every 10 ms until it holds, or `patience` ran out (false). For what happens in another process or
// off the main queue: nothing here serves the main queue or runs on the test's clock.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class HostProcess {
public:
    // `program`: the host executable. It inherits this process's environment, its bootstrap folder included, and
    // serves the launcher's service name, as a client finds it without the daemon. An `extra` entry ("NAME=value")
    // takes the place of an inherited one of that name: a child reads the first of two, which would be the
    // inherited one. With `errorLog`, its standard error goes to that file, for a test to read.
    explicit HostProcess(std::string program, const std::vector<std::string>& extra = {}, const std::string& errorLog = {})
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        environment.push_back("VLAU_LAUNCHER_SERVICE_NAME=" + std::string(FarunitHostLauncherCompatBundleID));
        for (const std::string& entry : extra) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& inherited) { return inherited.starts_with(name); });
            environment.push_back(entry);
        }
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
    bool isRunning() const { return m_pid > 0 && ::kill(m_pid, 0) == 0; }
    // The wait status once the process ended by itself within `patience` (it is reaped then), else nothing.
    std::optional<int> waitForEnd(std::chrono::seconds patience)
    {
        std::optional<int> ended;
        (void)pollUntil([&] {
            int status = 0;
            if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                ended = status;
            }
            return m_pid <= 0;
        }, patience);
        return ended;
    }

    // Whether the host serves `name` within `patience`; false at once when it ended first. A client that looks
    // for a host it has just started finds nobody until then, and a client that finds nobody gives up.
    bool waitUntilServing(std::chrono::seconds patience, std::string_view name = FarunitHostLauncherCompatBundleID)
    {
        bool serving = false;
        (void)pollUntil([&] {
            platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
            serving = platform::mach::bootstrapLookUp(name, &port) == platform::mach::KERN_SUCCESS;
            if (serving)
                (void)platform::mach::deallocate(port);
            return serving || !isRunning();
        }, patience);
        return serving;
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
