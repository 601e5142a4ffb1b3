// platform::graphics::testing::XvfbServer: Xvfb spawned with -displayfd, its display number read from a pipe.
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs an Xvfb process for a test and learns its display number through a pipe. start() finds the
// program, spawns it with the pipe's write end as descriptor 3 and this process's environment,
// then reads until a newline arrives. On success the process belongs to the returned object, whose
// destructor stops it; if no usable number arrives, start() stops the process itself.
extern char** environ;

namespace platform::graphics::testing {
namespace {

Error serverError(std::string message)
{
    return Error{"platform.graphics.testing", 1, std::move(message)};
}

// posix_spawn() does not search PATH, so the full path is worked out here. The error_code overload
// keeps an unreadable folder from throwing, empty entries are skipped, and an empty result means
// not found.
std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::error_code error;
        const auto candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && std::filesystem::exists(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Waits until the process has exited, so no zombie is left behind; a signal that interrupts the
// wait only repeats it.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(int width, int height)
{
    const std::string program = findOnPath("Xvfb");
    if (program.empty())
        return serverError("Xvfb is not installed (no Xvfb on PATH), so no X11 display can be shown");
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return serverError(std::string("no pipe for Xvfb: ") + std::strerror(errno));

    // The write end must survive exec in the child only; it is passed by number.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int childFd = 3;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> arguments{program, "-displayfd", std::to_string(childFd), "-screen", "0", screen,
        "-nolisten", "tcp", "-noreset"};
    // These pointers refer into the strings of arguments, which must stay unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, an Xvfb that exited early would not give end of
    // file, and the read loop would sit out its whole timeout.
    close(pipeFds[1]);
    // posix_spawn() returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        close(pipeFds[0]);
        return serverError(std::string("cannot start Xvfb: ") + std::strerror(spawned));
    }

    // Xvfb writes its display number, then a newline, once it accepts connections.
    std::string number;
    constexpr int kStartTimeoutMs = 20000;
    // The number may arrive in pieces, so they are collected until a newline. The timeout applies
    // to each wait, not to the whole loop; a timeout, end of file or failed read ends it with what
    // has arrived.
    while (true) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t read = ready > 0 ? ::read(pipeFds[0], buffer, sizeof buffer) : 0;
        if (read <= 0)
            break;
        number.append(buffer, static_cast<size_t>(read));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(pipeFds[0]);
    if (const auto end = number.find('\n'); end != std::string::npos)
        number.resize(end);
    // The text "99" and a newline is by now "99" and becomes the display name ":99"; an empty or
    // non-numeric answer is refused.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stop(pid);
        return serverError("Xvfb did not report a display number");
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::~XvfbServer()
{
    stop(m_pid);
}

} // namespace platform::graphics::testing
