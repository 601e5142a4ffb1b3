// TNTap: a device library tap whose start and stop can be armed for later, on one process-wide queue.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "HDXTap.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

// Arming a start cancels a pending stop and the reverse; the newest arming
// wins. A pending start holds the tap weakly (a released tap never starts),
// a pending stop strongly (the tap lives until it has stopped). Every armed
// start and stop of every tap runs on one serial queue,
// "com.velmora.tonara.tapmanagement", made on first use. The pending work is
// written by the manager's update queue and by that queue, so it is kept
// under the tap's own lock. Any thread.
class TNTap : public HDXTap {
public:
    static std::shared_ptr<TNTap> create(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue,
        std::shared_ptr<KSAudiodClient> client = nullptr);
    TNTap(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<KSAudiodClient> client);

    static const std::shared_ptr<platform::dispatch::Queue>& tapManagementQueue();

    void startAfter(double seconds);
    void stopAfter(double seconds);
    // Clear the pending work, then the base class's.
    void start() override;
    void stop() override;

    // When a pending start fires; none when no start is pending.
    std::optional<platform::dispatch::TimePoint> startDate() const;
    // A start is armed and not cancelled.
    bool isStartPending() const;
    bool isStopPending() const;

private:
    mutable std::mutex m_lock;
    std::optional<platform::dispatch::TimePoint> m_startDate;   // Guarded by m_lock.
    std::shared_ptr<platform::dispatch::WorkItem> m_startTask;  // Guarded by m_lock.
    std::shared_ptr<platform::dispatch::WorkItem> m_stopTask;   // Guarded by m_lock.
};
