// TNMeterController: the process's level meters by address: levels handed to them on the main thread in batches, and the meter timer.
#pragma once

// Graph control's state passes deliver levels on its update queue inside a
// batch; the meters see them once the batch ends, in one main-queue hop and
// one display transaction, in delivery order. A delivery made on the main
// thread is applied at once. The one meter timer on the main run loop runs at
// the highest frame rate a registered meter asks for, and each tick asks
// graph control for a meter state pass; the latest timer request wins.
//
// `lock` is recursive and guards the tables, the pending work, the batch
// depth, the flush flag and the timer generation; meter work runs without it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TNMeter.h"
#include "TNMeterTargets.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoopTimer.h"

class HDXDevice;
class TNModelSource;

class TNMeterController {
public:
    // Made on first use; lives for the whole process.
    static TNMeterController& shared();

    std::recursive_mutex& lock() { return m_lock; }

    // A new meter registered at `address`, starting with what a meter already
    // there shows. Main thread; callers hold lock() around it.
    std::shared_ptr<TNMeter> makeMeter(const TNMeterAddress& address);

    // Fresh levels of one graph's meter for the meters that should show them:
    // the metered candidates, else those at the graph's own address. Any thread.
    void deliverLevels(const WLLevelMeterSnapshot& levels, const TNMeterTargets& targets);
    // The graph stops reporting: its last levels decay at the graph's address
    // and every candidate. Any thread.
    void fadeLevels(const TNMeterTargets& targets);

    // Some meter at one of the addresses has fps above 0. Any thread.
    bool isMeteringWanted(const std::vector<TNMeterAddress>& addresses);
    // The same over the source's own address and its meter on `device`.
    bool isMeteringWanted(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
    // Those of the addresses with a meter at fps above 0.
    std::unordered_set<TNMeterAddress> activeCandidates(const std::vector<TNMeterAddress>& addresses);

    // Brackets one state update's passes on graph control's update queue: its
    // deliveries wait for the end of the outermost batch.
    void beginDeliveryBatch();
    void endDeliveryBatch();
    class DeliveryBatch {
    public:
        DeliveryBatch() { TNMeterController::shared().beginDeliveryBatch(); }
        ~DeliveryBatch() { TNMeterController::shared().endDeliveryBatch(); }
        DeliveryBatch(const DeliveryBatch&) = delete;
        DeliveryBatch& operator=(const DeliveryBatch&) = delete;
    };
    // With lock() held, at a batch's end.
    void flushPendingMeterWorkIfNeeded();

    // Recomputes the meter timer on its queue; asked when a meter's fps
    // changes and when a meter goes away. Any thread.
    void scheduleMeterTimerUpdate();
    // A registered meter going away leaves its table. Any thread.
    void unregister(const TNMeterAddress& address);

    // The timer's interval in seconds while it runs. Main thread.
    std::optional<double> meterTimerInterval() const;
    // The queue the timer computations run on ("TNMeterController.updateQueue").
    const std::shared_ptr<platform::dispatch::Queue>& updateQueue() const { return m_updateQueue; }
    // Stops the timer and forgets every table and pending delivery (tests). Main thread.
    void resetForTesting();

private:
    TNMeterController();
    using MeterWork = std::function<void(TNMeter&)>;
    struct PendingWork {
        TNMeterAddress address;
        MeterWork work;
    };
    struct TimerAction {
        bool enable = false;
        double rate = 0;
        double fps = 0;
    };
    void dispatchWork(const TNMeterAddress& address, const MeterWork& work);
    std::vector<std::shared_ptr<TNMeter>> metersAt(const TNMeterAddress& address);
    void flush();
    void computeMeterTimer(uint64_t generation);
    void applyTimerAction(const TimerAction& action);

    std::recursive_mutex m_lock;
    std::unordered_map<TNMeterAddress, std::vector<std::weak_ptr<TNMeter>>> m_metersByAddress;  // Guarded by m_lock.
    std::vector<PendingWork> m_pendingMeterWork;                                                // Guarded by m_lock.
    int m_meterWorkBatchDepth = 0;                                                              // Guarded by m_lock.
    bool m_meterWorkFlushScheduled = false;                                                     // Guarded by m_lock.
    uint64_t m_meterTimerUpdateGeneration = 0;                                                  // Guarded by m_lock.
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_meterTimer;                             // Main thread.
    const std::shared_ptr<platform::dispatch::Queue> m_updateQueue;
};
