// PrivateSystem: runs tests of this binary as the first process of a private process and mount namespace, with the log tool stand-in at /usr/bin/log.
#pragma once

// The log tool the readers run, "/usr/bin/log", has no Linux counterpart. A
// test that needs it runs as a disabled test of this binary in namespaces of
// its own (as root, which CI is): its /proc shows only its own processes, it
// is the init process that orphans are handed to (parent 1), and /usr/bin is
// the real one with the stand-in (TONARA_LOG_TOOL) laid over it, read-only,
// seen by nothing outside. When it exits, the kernel ends every process left
// in its namespace.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace logwatch_test {

// Set in the environment of the tests run in a private system.
inline constexpr const char* kPrivateSystemVariable = "TONARA_PRIVATE_SYSTEM";

inline bool inPrivateSystem()
{
    return ::getenv(kPrivateSystemVariable) != nullptr && ::getpid() == 1;
}

// True once `pid` has exited (or is no more), at most `limit` from now.
inline bool exitsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return true;
    pollfd waiter{pidfd, POLLIN, 0};
    const bool ended = ::poll(&waiter, 1, int(limit.count())) == 1;
    ::close(pidfd);
    return ended;
}

enum : int { kNoPrivateSystem = 77, kHung = -2, kKilled = -3 };

// Runs the tests matching `filter` (disabled ones included) in a private
// system; their exit status (128 + the signal that ended them),
// kNoPrivateSystem when the namespaces cannot be made (not root), kHung
// after `limit`.
inline int runInPrivateSystem(const std::string& filter, std::chrono::seconds limit)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tnlog-bin.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return -1;
    const std::filesystem::path layer = pattern;
    std::filesystem::create_symlink(TONARA_LOG_TOOL, layer / "log");

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterArgument = "--gtest_filter=" + filter;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filterArgument.data(), alsoDisabled.data(), nullptr};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(kPrivateSystemVariable) + "=1");
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string overlay = "lowerdir=" + layer.string() + ":/usr/bin";

    // Between fork and exec only system calls: this process has threads.
    const pid_t outer = ::fork();
    if (outer == 0) {
        if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoPrivateSystem);
        const pid_t init = ::fork();
        if (init == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0
                || ::mount("overlay", "/usr/bin", "overlay", MS_RDONLY, overlay.c_str()) != 0)
                ::_exit(kNoPrivateSystem);
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(126);
        }
        int status = 0;
        while (::waitpid(init, &status, 0) < 0 && errno == EINTR) { }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    int result = -1;
    if (outer > 0) {
        const bool ended = exitsWithin(outer, limit);
        if (!ended)
            ::kill(outer, SIGKILL);
        int status = 0;
        while (::waitpid(outer, &status, 0) < 0 && errno == EINTR) { }
        if (!ended)
            result = kHung;
        else
            result = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    }
    std::error_code ignored;
    std::filesystem::remove_all(layer, ignored);
    return result;
}

} // namespace logwatch_test

// TEST(suite, name) runs the body that follows in a private system, where it
// is the disabled test `suite##InPrivateSystem.DISABLED_##name`, and expects it to pass.
#define LOGWATCH_TEST_IN_PRIVATE_SYSTEM(suite, name)                                                         \
    TEST(suite, name)                                                                                        \
    {                                                                                                        \
        const int status =                                                                                   \
            logwatch_test::runInPrivateSystem(#suite "InPrivateSystem.DISABLED_" #name, std::chrono::seconds(120)); \
        if (status == logwatch_test::kNoPrivateSystem)                                                       \
            GTEST_SKIP() << "private process and mount namespaces need root";                                \
        EXPECT_EQ(status, 0) << "the test in the private system failed (its output is above)";             \
    }                                                                                                        \
    TEST(suite##InPrivateSystem, DISABLED_##name)
