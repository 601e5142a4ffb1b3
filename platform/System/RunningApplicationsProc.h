// platform::system::RunningApplicationsProc: the user's processes from /proc as running applications, with simulated ones on top.
#pragma once

#include "platform/System/RunningApplications.h"

#include <mutex>

namespace platform::dispatch {
class Timer;
}

namespace platform::system {

// Linux has no workspace: every process of the current user with a readable
// executable counts as an application without a bundle, named by its command
// name. Simulated applications (the audio world's processes, which carry
// bundle identifiers) replace the real process of the same pid or join the
// list after the real ones. The list is read afresh on every call; changes
// are found by polling every kPollInterval on the main queue once
// startMonitoring() ran. Any thread.
class RunningApplicationsProc : public RunningApplications {
public:
    static constexpr std::chrono::seconds kPollInterval {2};

    static std::shared_ptr<RunningApplicationsProc> create();
    ~RunningApplicationsProc() override;

    std::vector<RunningApplication> applications() const override;
    void setSimulatedApplications(std::vector<RunningApplication> applications);

    void startMonitoring();

private:
    void poll();

    mutable std::mutex m_lock;
    std::vector<RunningApplication> m_simulated;       // Guarded by m_lock.
    std::vector<pid_t> m_lastPIDs;                     // Guarded by m_lock.
    std::shared_ptr<dispatch::Timer> m_timer;          // Guarded by m_lock.
};

} // namespace platform::system
