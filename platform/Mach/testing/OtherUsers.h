// OtherUsers: a test's code run as users other than the one running the test, in child processes.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::mach::testing {

// Why this process cannot act as other users, or empty when it can. Only a
// process that may change its user (root, here) can show what one user can
// do to another's files; others skip such tests with this reason.
inline std::string whyNoOtherUsers()
{
    if (::geteuid() != 0)
        return "acting as a second user needs root (to change user in a child); running as user "
            + std::to_string(::geteuid());
    return {};
}

// Two user ids no account has and no other test process uses at the same
// time (they come from this process's id), so nothing is added to the
// password database and runs in parallel never share a folder.
struct ScratchUsers {
    uid_t a;
    uid_t b;
};
inline ScratchUsers scratchUsers()
{
    const uid_t base = 1'500'000'000u + uid_t(::getpid()) * 2u;
    return {base, base + 1};
}

// Runs `body` in a child process as `uid` (its group the same number, no
// other groups), after the environment changes: "NAME=value" sets, a bare
// "NAME" removes. `body` says what went wrong, or nothing; so does the
// result, which also tells a child that crashed, hung or could not change user.
// The child ends with _exit: nothing of the parent's runs there again.
inline std::string runAsUser(uid_t uid, const std::vector<std::string>& environment,
    const std::function<std::string()>& body, int limitMilliseconds = 20000)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::string("no pipe: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::string("cannot fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string problem;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            problem = std::string("cannot become user ") + std::to_string(uid) + ": " + std::strerror(errno);
        } else {
            for (const auto& change : environment) {
                if (auto equals = change.find('='); equals != std::string::npos)
                    ::setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
                else
                    ::unsetenv(change.c_str());
            }
            problem = body();
        }
        (void)!::write(pipeFds[1], problem.data(), problem.size());
        ::_exit(problem.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    int waited = 0;
    for (;;) {
        pollfd reader {pipeFds[0], POLLIN, 0};
        int ready = ::poll(&reader, 1, 100);
        if (ready > 0) {
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                said.append(buffer, size_t(n));
                continue;
            }
            if (n == 0 || errno != EINTR)
                break;
        } else if (ready == 0 && (waited += 100) >= limitMilliseconds) {
            ::kill(pid, SIGKILL);
            said += " (the child hung and was killed)";
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status) && said.empty())
        return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && said.empty())
        return "the child failed without a word";
    return said;
}

// This test binary's path, read before a child changes user (a process that
// did can no longer read its own /proc entries).
inline std::string thisTestBinary()
{
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// For a body whose code keeps process-wide state that the parent may have
// set already (logging picks its ring once): replaces the child by `binary`
// running its (normally disabled) tests matching `filter`. The child's exit
// status is theirs. Returns only when it could not start them.
inline std::string execTests(const std::string& binary, const std::string& filter)
{
    std::string filterArgument = "--gtest_filter=" + filter;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::string program = binary;
    char* argv[] = {program.data(), filterArgument.data(), alsoDisabled.data(), nullptr};
    ::execv(program.c_str(), argv);
    return "cannot start " + binary + ": " + std::strerror(errno);
}

} // namespace platform::mach::testing
