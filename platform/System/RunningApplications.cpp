// platform::system::RunningApplications: the shared provider and its change notification.
#include "platform/System/RunningApplications.h"

#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplicationsProc.h"

#include <mutex>
#include <utility>

namespace platform::system {

namespace {

// Keeps one process-wide provider behind s_lock, made on first request unless setShared()
// installed one, and posts change notifications with the provider as their object. Monitoring
// starts after the lock is released, so another thread can receive the provider a moment before
// polling begins.
std::mutex s_lock;
std::shared_ptr<RunningApplications> s_shared;   // Guarded by s_lock.

} // namespace

std::shared_ptr<RunningApplications> RunningApplications::shared()
{
    std::shared_ptr<RunningApplicationsProc> created;
    {
        std::lock_guard lock(s_lock);
        if (s_shared)
            return s_shared;
        created = RunningApplicationsProc::create();
        s_shared = created;
    }
    created->startMonitoring();
    return created;
}

void RunningApplications::setShared(std::shared_ptr<RunningApplications> applications)
{
    // Declared before the lock so that it is destroyed after the unlock: the old provider's
    // destructor then runs without s_lock held.
    std::shared_ptr<RunningApplications> previous;
    std::lock_guard lock(s_lock);
    previous = std::exchange(s_shared, std::move(applications));
}

void RunningApplications::postDidChange()
{
    observation::NotificationCenter::defaultCenter().post(std::string(kDidChangeNotification), shared_from_this());
}

} // namespace platform::system
