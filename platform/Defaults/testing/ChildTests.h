// runChildTests: runs tests of this test binary in a second process, for behaviour shared between processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::defaults::testing {

// Runs the (normally disabled) tests matching `filter` in a child copy of this
// binary, with `variable` set to `directory` in its environment, and waits at
// most `limit` for it. Yields the child's exit status; -1 when it could not be
// started, -2 when it hung (it is killed), -3 when it ended by a signal.
inline int runChildTests(const std::string& filter, std::string_view variable, const std::filesystem::path& directory,
    std::chrono::seconds limit)
{
    std::string filterArgument = "--gtest_filter=" + filter;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), filterArgument.data(), alsoDisabled.data(), nullptr};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).starts_with(variable))
            continue;
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(variable) + "=" + directory.string());
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd waiter{pidfd, POLLIN, 0};
    bool ended = pidfd >= 0 && ::poll(&waiter, 1, int(std::chrono::milliseconds(limit).count())) == 1;
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pidfd >= 0)
        ::close(pidfd);
    if (!ended)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

} // namespace platform::defaults::testing
