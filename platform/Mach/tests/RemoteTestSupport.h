// RemoteTestSupport: private bootstrap directories and peer processes for tests that cross processes.
#pragma once

#include "platform/System/testing/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace RemoteTestSupport {

inline constexpr const char* kRoleVariable = "TONARA_TEST_PEER_ROLE";
inline constexpr const char* kNameVariable = "TONARA_TEST_PEER_NAME";
inline constexpr const char* kReadyVariable = "TONARA_TEST_PEER_READY_FD";
inline constexpr int kReadyFd = 100;

// A bootstrap directory of the test's own, so that parallel runs never meet.
// Peers started while it exists inherit it through the environment.
class Directory {
public:
    Directory()
    {
        // Directly in /tmp, not below TMPDIR: the sockets made in it must fit a socket address.
        char pattern[] = "/tmp/tnb-XXXXXX";
        m_path = mkdtemp(pattern);
        chmod(m_path.c_str(), 0700);
        if (const char* before = std::getenv("TONARA_BOOTSTRAP_DIR"))
            m_before = before;
        setenv("TONARA_BOOTSTRAP_DIR", m_path.c_str(), 1);
    }
    ~Directory()
    {
        // The process's own folder comes back (the test main gives each test process one), for the tests after this one.
        if (m_before)
            setenv("TONARA_BOOTSTRAP_DIR", m_before->c_str(), 1);
        else
            unsetenv("TONARA_BOOTSTRAP_DIR");
        // A peer or a queue thread that is still ending can bind or unlink a
        // socket here while the tree is removed: the removal then stops at a
        // folder that is not empty, or the folder outlives the entry that
        // stopped it. Look again, for up to two seconds, until the folder is gone.
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
            if (!std::filesystem::exists(m_path, error))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_before;
};

// One peer process, killed when the object goes if it still runs. The peer
// tells it is ready by writing a byte to kReadyFd (see signalReady()).
class Peer {
public:
    // Runs `role` of this test executable (see runRoleIfAsked()) with `name`.
    Peer(const std::string& role, const std::string& name)
        : Peer("/proc/self/exe", {"--gtest_filter=-*"},
            {std::string(kRoleVariable) + "=" + role, std::string(kNameVariable) + "=" + name})
    {
    }

    // Runs `program` with `arguments` and the test's environment plus `extraEnvironment`.
    Peer(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& extraEnvironment)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_ready = fds[0];
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        for (const std::string& extra : extraEnvironment)
            environment.push_back(extra);
        environment.push_back(std::string(kReadyVariable) + "=" + std::to_string(kReadyFd));
        std::vector<std::string> argv {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> argvPointers = platform::system::testing::pointersFor(argv);
        std::vector<char*> envPointers = platform::system::testing::pointersFor(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kReadyFd);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data())
            != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }

    ~Peer()
    {
        kill();
        if (m_ready >= 0)
            close(m_ready);
    }

    pid_t pid() const { return m_pid; }

    // True once the peer said it is ready; false when it ended or took longer than `patience`.
    bool ready(std::chrono::milliseconds patience = std::chrono::seconds(5))
    {
        if (m_pid <= 0 || m_ready < 0)
            return false;
        pollfd waiting {m_ready, POLLIN, 0};
        char byte;
        return poll(&waiting, 1, int(patience.count())) == 1 && read(m_ready, &byte, 1) == 1;
    }

    bool isRunning()
    {
        if (m_pid <= 0)
            return false;
        int status;
        return waitpid(m_pid, &status, WNOHANG) == 0;
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // The peer's exit status; -1 when it did not end within five seconds (it is then killed).
    int wait()
    {
        if (m_pid <= 0)
            return -1;
        int pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd waiting {pidfd, POLLIN, 0};
            (void)poll(&waiting, 1, 5000);
            close(pidfd);
        }
        int status;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) {
            kill();
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
};

using Role = int (*)(const std::string& name);
using Roles = std::map<std::string, Role>;

// Called from a static initialiser of a test file: in a peer started for one
// of `roles`, runs it and ends the process with its result.
inline int runRoleIfAsked(const Roles& roles)
{
    const char* role = getenv(kRoleVariable);
    if (!role)
        return 0;
    auto found = roles.find(role);
    if (found == roles.end())
        return 0;
    const char* name = getenv(kNameVariable);
    _exit(found->second(name ? name : ""));
}

// In a peer: tells the test it is ready.
inline void signalReady()
{
    const char* fd = getenv(kReadyVariable);
    if (!fd)
        return;
    char byte = 1;
    (void)!write(atoi(fd), &byte, 1);
}

} // namespace RemoteTestSupport
