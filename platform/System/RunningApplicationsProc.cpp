// platform::system::RunningApplicationsProc: a /proc scan for the user's processes, polled on the main queue.
#include "platform/System/RunningApplicationsProc.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Timer.h"
#include "platform/System/ProcessInfo.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

// Builds the application list afresh from the process table on every call and adds the simulated
// ones. startMonitoring() arms a repeating main-queue timer whose handler calls poll(), which goes
// through applications() and posts only when the pids differ from the last poll. m_lock covers the
// simulated list, the last pids and the timer, and is released before the scan and before each
// post.
std::shared_ptr<RunningApplicationsProc> RunningApplicationsProc::create()
{
    return std::make_shared<RunningApplicationsProc>();
}

RunningApplicationsProc::~RunningApplicationsProc()
{
    if (m_timer)
        m_timer->cancel();
}

std::vector<RunningApplication> RunningApplicationsProc::applications() const
{
    std::vector<RunningApplication> simulated;
    {
        std::lock_guard lock(m_lock);
        // Copied so that the /proc reads below run without m_lock.
        simulated = m_simulated;
    }
    auto isSimulated = [&](pid_t pid) {
        return std::any_of(simulated.begin(), simulated.end(), [pid](const RunningApplication& a) { return a.pid == pid; });
    };

    std::vector<RunningApplication> list;
    auto info = ProcessInfo::shared();
    const uid_t user = getuid();
    // Owners first, from the directories alone: only the user's own processes are read further.
    for (const pid_t pid : info->processIdentifiers().value_or(std::vector<pid_t> {})) {
        // A real process with a simulated pid is left out here and the simulated entry is appended
        // at the end: real 10, 20, 30 with simulated 20 gives 10, 30, 20.
        if (isSimulated(pid))
            continue;
        struct stat status;
        std::string directory = "/proc/" + std::to_string(pid);
        // A process may exit between the listing and this call; it is then skipped like one of
        // another user.
        if (stat(directory.c_str(), &status) != 0 || status.st_uid != user)
            continue;
        auto path = info->executablePath(pid);
        auto name = path ? info->commandName(pid) : std::nullopt;
        if (!name)
            continue;
        RunningApplication application;
        application.pid = pid;
        application.executableURL = foundation::URL::fileURL(*path);
        application.localizedName = std::move(*name);
        list.push_back(std::move(application));
    }
    list.insert(list.end(), simulated.begin(), simulated.end());
    return list;
}

void RunningApplicationsProc::setSimulatedApplications(std::vector<RunningApplication> applications)
{
    {
        std::lock_guard lock(m_lock);
        m_simulated = std::move(applications);
    }
    postDidChange();
}

void RunningApplicationsProc::startMonitoring()
{
    std::lock_guard lock(m_lock);
    if (m_timer)
        return;
    m_timer = dispatch::Timer::create(dispatch::Queue::main());
    // This object owns the timer, so a strong pointer in the handler would form a cycle and the
    // destructor that cancels the timer would not run.
    m_timer->setHandler([weak = std::weak_ptr<RunningApplicationsProc>(
                             std::static_pointer_cast<RunningApplicationsProc>(shared_from_this()))] {
        if (auto self = weak.lock())
            self->poll();
    });
    m_timer->schedule(dispatch::MonotonicClock::now() + kPollInterval, kPollInterval);
}

void RunningApplicationsProc::poll()
{
    std::vector<pid_t> pids;
    for (const RunningApplication& application : applications())
        pids.push_back(application.pid);
    {
        std::lock_guard lock(m_lock);
        // Compares pids alone, in order. m_lastPIDs starts empty, so the first poll that finds any
        // application posts.
        if (pids == m_lastPIDs)
            return;
        m_lastPIDs = pids;
    }
    postDidChange();
}

} // namespace platform::system
