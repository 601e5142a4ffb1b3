// platform::system::RunningApplicationsList: a list under a lock.
#include "platform/System/RunningApplicationsList.h"

namespace platform::system {

// Keeps a caller-supplied vector under a lock and hands out copies; setApplications() notifies
// observers, while the initial list from create() is stored without a notification.
std::shared_ptr<RunningApplicationsList> RunningApplicationsList::create(std::vector<RunningApplication> applications)
{
    auto list = std::make_shared<RunningApplicationsList>();
    list->m_applications = std::move(applications);
    return list;
}

std::vector<RunningApplication> RunningApplicationsList::applications() const
{
    std::lock_guard lock(m_lock);
    return m_applications;
}

void RunningApplicationsList::setApplications(std::vector<RunningApplication> applications)
{
    {
        std::lock_guard lock(m_lock);
        m_applications = std::move(applications);
    }
    // Posted after the unlock, so m_lock is free when an observer reads applications() in
    // response.
    postDidChange();
}

} // namespace platform::system
