/*
 * Turns changes in the workspace's list of running applications into launch and termination
 * notifications. Activation stores the set of running pids and observes the list; each change
 * notice then compares a fresh set with the stored one and feeds the differences to the event
 * handler, which posts them. The stored set and the observer share one lock, which is released
 * before anything is posted.
 */
#include "CPApplicationNotifications.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplications.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <set>

#include <signal.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::NotificationCenter;
using platform::system::RunningApplications;

extern "C" {
const char* const CPApplicationDidLaunchNotification = "CPApplicationDidLaunchNotification";
const char* const CPApplicationDidTerminateNotification = "CPApplicationDidTerminateNotification";
}

namespace {

constexpr uint32_t kEventApplicationLaunched = 5;
constexpr uint32_t kEventApplicationTerminated = 6;

// The platform has no application event target: launches and terminations are what changes in the
// workspace's list of running applications between two of its change notices.
struct EventSource {
    std::mutex lock;
    std::shared_ptr<NotificationCenter::Observer> observer;  // Guarded by lock: the installed handler.
    std::set<int32_t> running;                               // Guarded by lock.
};

// Allocated on first use and never freed, so a change notice that arrives while the process exits
// still finds valid state.
EventSource& source()
{
    static auto* state = new EventSource();
    return *state;
}

std::set<int32_t> runningPids()
{
    std::set<int32_t> pids;
    for (const auto& application : RunningApplications::shared()->applications())
        pids.insert(static_cast<int32_t>(application.pid));
    return pids;
}

// With {10, 20} stored and {20, 30} running now, 30 is reported as launched and 10 as terminated.
// std::set keeps both sides sorted, as set_difference requires.
void listChanged()
{
    std::set<int32_t> now = runningPids();
    std::vector<int32_t> launched;
    std::vector<int32_t> terminated;
    {
        // The lock covers only the comparison and the swap. An observer run from the posts below
        // may call CPApplicationNotificationsInstalled, which takes the same non-recursive mutex.
        auto& state = source();
        std::lock_guard lock(state.lock);
        std::set_difference(now.begin(), now.end(), state.running.begin(), state.running.end(),
            std::back_inserter(launched));
        std::set_difference(state.running.begin(), state.running.end(), now.begin(), now.end(),
            std::back_inserter(terminated));
        state.running = std::move(now);
    }
    for (int32_t pid : launched)
        CPApplicationHandleEvent({kEventApplicationLaunched, CPProcessSerialNumberForPid(pid)});
    // The pid no longer resolves, so the event carries none: two ended applications give two
    // identical notices.
    for (size_t i = 0; i < terminated.size(); ++i)
        CPApplicationHandleEvent({kEventApplicationTerminated, std::nullopt});
}

void install()
{
    auto& state = source();
    std::lock_guard lock(state.lock);
    if (state.observer)
        return;
    // The baseline is taken before the observer is added, so applications that already run raise
    // no launch notice.
    state.running = runningPids();
    state.observer = NotificationCenter::defaultCenter().addObserver(std::string(RunningApplications::kDidChangeNotification),
        nullptr, platform::dispatch::Queue::main(), [](const platform::observation::Notification&) { listChanged(); });
}

} // namespace

const std::shared_ptr<const std::string>& CPApplicationNotificationObject()
{
    static const auto* object = new std::shared_ptr<const std::string>(
        std::make_shared<const std::string>("CPApplicationNotificationObject"));
    return *object;
}

// Signal 0 only probes. EPERM still means that the process exists, under another user. Zero and
// negative pids are turned away first, because kill would address process groups with them.
std::optional<uint64_t> CPProcessSerialNumberForPid(int32_t pid)
{
    // A serial number is the pair (0, pid), high word first, while the process runs.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return std::nullopt;
    return static_cast<uint64_t>(static_cast<uint32_t>(pid));
}

std::optional<int32_t> CPPidForProcessSerialNumber(uint64_t serialNumber)
{
    // Without the range test, 2^32 + 5 would be cut down to pid 5 and name an unrelated process.
    if ((serialNumber >> 32) != 0 || serialNumber == 0 || serialNumber > INT32_MAX)
        return std::nullopt;
    const auto pid = static_cast<int32_t>(serialNumber);
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return std::nullopt;
    return pid;
}

bool CPApplicationNotificationsInstalled()
{
    auto& state = source();
    std::lock_guard lock(state.lock);
    return state.observer != nullptr;
}

int32_t CPApplicationHandleEvent(const CPApplicationEvent& event)
{
    // The cast only fits the type that post takes; the text is shared by the whole process and
    // must not be changed.
    auto object = std::const_pointer_cast<std::string>(CPApplicationNotificationObject());
    if (event.kind == kEventApplicationLaunched) {
        if (!event.processSerialNumber)
            return 0;
        // The process may have ended since the list was read; its launch then goes unannounced.
        auto pid = CPPidForProcessSerialNumber(*event.processSerialNumber);
        if (!pid)
            return 0;
        NotificationCenter::defaultCenter().post(CPApplicationDidLaunchNotification, object,
            Value(Dictionary {{"pid", Value(*pid)}}));
    } else if (event.kind == kEventApplicationTerminated) {
        NotificationCenter::defaultCenter().post(CPApplicationDidTerminateNotification, object);
    }
    return 0;
}

extern "C" int32_t CPApplicationNotificationsActivate(void)
{
    // Threads that call at the same time wait until the first call has finished installing.
    static std::once_flag once;
    std::call_once(once, install);
    return 0;
}
