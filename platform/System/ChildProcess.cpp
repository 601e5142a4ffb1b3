// platform::system::ChildProcess: a program started as a child of this process, its standard streams wired by the caller.
#include "platform/System/ChildProcess.h"

#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::system {

// Shared by the object and the reaper's source until the child has exited.
struct ChildProcess::State {
    int pidfd = -1;   // Closed when the state goes.
    std::shared_ptr<dispatch::Source> reaper;   // Guarded by monitor.
    mutable dispatch::Monitor monitor;
    std::optional<int> status;   // Guarded by monitor.
    // Held while the handler runs, so that clearing it waits for a call in
    // progress; recursive, so the handler may replace itself.
    std::recursive_mutex handlerMutex;
    ChildProcess::TerminationHandler terminationHandler;   // Guarded by handlerMutex.

    ~State()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

namespace {

Error posixError(const std::string& executable, int code)
{
    return Error{"NSPOSIXErrorDomain", code, "Couldn't launch " + executable + ": " + std::strerror(code)};
}

const std::shared_ptr<dispatch::Queue>& reaperQueue()
{
    static auto* queue = new std::shared_ptr<dispatch::Queue>(dispatch::Queue::createSerial("platform.system.child-reaper"));
    return *queue;
}

// The standard stream `target` of the child: `fd`, or /dev/null opened with `flags`.
void wire(posix_spawn_file_actions_t& actions, int fd, int target, int flags)
{
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    else
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
}

} // namespace

Result<std::shared_ptr<ChildProcess>> ChildProcess::launch(const Options& options)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    wire(actions, options.standardInput, STDIN_FILENO, O_RDONLY);
    wire(actions, options.standardOutput, STDOUT_FILENO, O_WRONLY);
    wire(actions, options.standardError, STDERR_FILENO, O_WRONLY);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Our handlers and blocked signals are no business of the child's.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<std::string> arguments{options.executable};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, options.executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return posixError(options.executable, spawned);

    auto state = std::make_shared<State>();
    state->terminationHandler = options.terminationHandler;
    state->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state->pidfd < 0) {
        // Without a process descriptor the child can be neither watched nor signalled safely.
        const int code = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        return posixError(options.executable, code);
    }
    // The process descriptor turns readable when the child exits; the source
    // holds the state until then, so the child is reaped even when nobody
    // keeps its object. A child that exits at once fires the source before
    // it is stored; the monitor holds its handler back until it is.
    auto stored = state->monitor.lock();
    state->reaper = dispatch::Source::createRead(state->pidfd, reaperQueue(), [state, pid] {
        // Reaped under the monitor, so that terminateGroup() never signals a group number the child gave up.
        auto lock = state->monitor.lock();
        int status = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) { }
        if (reaped == 0)
            return;
        if (reaped < 0)
            status = -1;   // Reaped by another waiter of this process.
        state->status = status;
        state->monitor.notifyAll();
        state->reaper->cancel();
        state->reaper.reset();
        lock.unlock();
        std::lock_guard handlerLock(state->handlerMutex);
        if (auto handler = std::move(state->terminationHandler))
            handler(status);
    });
    stored.unlock();
    return std::make_shared<ChildProcess>(pid, std::move(state));
}

ChildProcess::ChildProcess(pid_t pid, std::shared_ptr<State> state) : m_pid(pid), m_state(std::move(state)) { }

ChildProcess::~ChildProcess() = default;

bool ChildProcess::isRunning() const
{
    return !terminationStatus().has_value();
}

void ChildProcess::terminate() const
{
    sendSignal(SIGTERM);
}

void ChildProcess::terminateGroup() const
{
    auto lock = m_state->monitor.lock();
    if (!m_state->status)
        ::kill(-m_pid, SIGTERM);
}

void ChildProcess::sendSignal(int signal) const
{
    // The descriptor still names the child while it is a zombie, and never another process.
    ::syscall(SYS_pidfd_send_signal, m_state->pidfd, signal, nullptr, 0);
}

int ChildProcess::waitUntilExit() const
{
    auto lock = m_state->monitor.lock();
    m_state->monitor.wait(lock, [&] { return m_state->status.has_value(); }, "a child process's exit");
    return *m_state->status;
}

void ChildProcess::setTerminationHandler(TerminationHandler handler) const
{
    std::lock_guard handlerLock(m_state->handlerMutex);
    if (handler && terminationStatus())
        return;
    m_state->terminationHandler = std::move(handler);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (terminationStatus())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd exited{m_state->pidfd, POLLIN, 0};
        const int ready = ::poll(&exited, 1, int(std::max<int64_t>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::optional<int> ChildProcess::terminationStatus() const
{
    auto lock = m_state->monitor.lock();
    return m_state->status;
}

} // namespace platform::system
