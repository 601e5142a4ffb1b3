// platform::system::RunningApplicationsList: a running-applications list that its owner sets, for tests and simulated worlds.
#pragma once

#include "platform/System/RunningApplications.h"

#include <mutex>

namespace platform::system {

// Any thread. Every setApplications() is a change, whether the list differs or not.
class RunningApplicationsList : public RunningApplications {
public:
    static std::shared_ptr<RunningApplicationsList> create(std::vector<RunningApplication> applications = {});

    std::vector<RunningApplication> applications() const override;
    void setApplications(std::vector<RunningApplication> applications);

private:
    mutable std::mutex m_lock;
    std::vector<RunningApplication> m_applications;   // Guarded by m_lock.
};

} // namespace platform::system
