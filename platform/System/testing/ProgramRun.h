// runProgram: runs an executable as a user would, with its own input and environment, and keeps what it printed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::system::testing {

struct ProgramRun {
    std::vector<std::string> arguments;
    // "NAME=value" sets a variable, a bare "NAME" removes it; the rest is this process's environment.
    std::vector<std::string> environment;
    std::string input;
    // Where standard output goes instead of being kept (e.g. "/dev/full"); empty keeps it.
    std::string outputPath;
    // For a program that runs until told to stop: SIGTERM once its standard error shows this.
    std::string terminateOnceErrorsShow;
};

struct ProgramResult {
    // The exit status; -1 when it could not start, -2 when it hung (it is killed), 128 + n for signal n.
    int status = -1;
    std::string output;
    std::string errors;
};

inline std::vector<std::string> environmentFor(const std::vector<std::string>& changes)
{
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        bool changed = false;
        for (const std::string& change : changes)
            changed = changed || nameOf(*entry) == nameOf(change);
        if (!changed)
            environment.emplace_back(*entry);
    }
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos)
            environment.push_back(change);
    }
    return environment;
}

// The null-terminated array exec and spawn take, pointing into `strings` (which must outlive it).
inline std::vector<char*> pointersFor(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

inline ProgramResult runProgram(const std::string& program, const ProgramRun& run,
    std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    ProgramResult result;
    int input[2], output[2], errors[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return result;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]), close(input[1]);
        return result;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(input[0]), close(input[1]), close(output[0]), close(output[1]);
        return result;
    }
    std::vector<std::string> argv {program};
    argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> environment = environmentFor(run.environment);
    std::vector<char*> argvPointers = pointersFor(argv), envPointers = pointersFor(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (run.outputPath.empty())
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.outputPath.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // A program that outlives its reader is told so by a write error here, and
    // the program itself starts with the default SIGPIPE, as from a shell.
    signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const bool started
        = posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {input[0], output[1], errors[1]})
        close(fd);
    if (!started) {
        for (int fd : {input[1], output[0], errors[0]})
            close(fd);
        return result;
    }

    // Input is fed and both outputs drained together, so that a program filling one pipe never stalls.
    size_t written = 0;
    int inputFd = input[1];
    if (run.input.empty()) {
        close(inputFd);
        inputFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool hung = false;
    bool terminated = false;
    for (int open = 2; open > 0;) {
        if (!terminated && !run.terminateOnceErrorsShow.empty()
            && result.errors.find(run.terminateOnceErrorsShow) != std::string::npos)
            terminated = kill(pid, SIGTERM) == 0;
        pollfd fds[3] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 3, int(left.count())) <= 0) {
            hung = true;
            break;
        }
        for (int index = 0; index < 2; ++index) {
            if (fds[index].fd < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[index].fd, buffer, sizeof buffer);
            if (got > 0) {
                (index == 0 ? result.output : result.errors).append(buffer, size_t(got));
            } else {
                close(fds[index].fd);
                (index == 0 ? output[0] : errors[0]) = -1;
                --open;
            }
        }
        if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = write(inputFd, run.input.data() + written, run.input.size() - written);
            written += put > 0 ? size_t(put) : 0;
            if (put <= 0 || written == run.input.size()) {
                close(inputFd);
                inputFd = -1;
            }
        }
    }
    for (int fd : {inputFd, output[0], errors[0]}) {
        if (fd >= 0)
            close(fd);
    }
    if (hung)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (hung)
        result.status = -2;
    else if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    return result;
}

} // namespace platform::system::testing
