// platform::system::ProcessExitWatch: a handler on a queue for the exit of any process of the system, a parent among them.
#include "platform/System/ProcessExitWatch.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::system {

struct ProcessExitWatch::State {
    std::mutex mutex;
    std::function<void()> handler;                 // Guarded by mutex; taken by the one call.
    std::shared_ptr<dispatch::Source> source;      // Guarded by mutex.
    int pidfd = -1;

    // Takes the handler, so that it runs once whichever way the exit is seen.
    std::function<void()> take()
    {
        std::lock_guard lock(mutex);
        if (source) {
            source->cancel();
            source.reset();
        }
        return std::exchange(handler, nullptr);
    }

    ~State()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

Result<std::shared_ptr<ProcessExitWatch>> ProcessExitWatch::create(pid_t pid, std::shared_ptr<dispatch::Queue> queue,
    std::function<void()> handler)
{
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    if (pid <= 0)
        return Error{"NSPOSIXErrorDomain", EINVAL, "No process has the number " + std::to_string(pid)};
    state->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state->pidfd < 0) {
        const int code = errno;
        if (code != ESRCH)
            return Error{"NSPOSIXErrorDomain", code, "Couldn't watch process " + std::to_string(pid) + ": " + std::strerror(code)};
        // Gone before it could be watched: as good as seen exiting.
        queue->async([state] {
            if (auto call = state->take())
                call();
        });
        return std::make_shared<ProcessExitWatch>(pid, std::move(state));
    }
    std::lock_guard lock(state->mutex);
    // The descriptor turns readable once the process has exited.
    state->source = dispatch::Source::createRead(state->pidfd, std::move(queue), [weak = std::weak_ptr<State>(state)] {
        auto held = weak.lock();
        if (!held)
            return;
        if (auto call = held->take())
            call();
    });
    return std::make_shared<ProcessExitWatch>(pid, std::move(state));
}

ProcessExitWatch::ProcessExitWatch(pid_t pid, std::shared_ptr<State> state) : m_pid(pid), m_state(std::move(state)) { }

ProcessExitWatch::~ProcessExitWatch()
{
    cancel();
}

void ProcessExitWatch::cancel()
{
    (void)m_state->take();
}

} // namespace platform::system
