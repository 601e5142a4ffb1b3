/*
 * Keeps weak references to meters by address and carries levels from graph control to them. A
 * delivery or fade picks its addresses and becomes one piece of work for each, which runs at once
 * on the main thread or waits in the pending list for a single main-queue flush. The timer side
 * walks the same tables on the update queue for the highest frame rate and applies the result on
 * the main thread. A generation number, raised by each request, makes older computations give up.
 */
#include "TNMeterController.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "HDXTimeBase.h"
#include "TNGraphControlDebug.h"
#include "TNGraphController.h"
#include "TNMeteringWanted.h"
#include "TNModelSource.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Thread.h"
#include "platform/QuartzCore/Transaction.h"

using platform::dispatch::Queue;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;
using platform::dispatch::durationFromSeconds;

namespace {

std::string fpsText(double fps)
{
    // The log writes whole rates with one decimal: "30.0".
    std::string text = std::to_string(fps);
    // Six decimals come in: "30.000000" is cut to "30." and gets one zero back below, while
    // "29.970000" becomes "29.97".
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text += '0';
    return text;
}

} // namespace

TNMeterController& TNMeterController::shared()
{
    // Never destroyed: meters and queue blocks may reach it while the process exits.
    static auto* controller = new TNMeterController;
    return *controller;
}

TNMeterController::TNMeterController()
    : m_updateQueue(Queue::createSerial("TNMeterController.updateQueue"))
{
    // The query goes through shared(), so it must not be called until this constructor has
    // returned; before that, shared() would re-enter its own initialisation.
    TNSetMeteringWantedQuery([](const TNModelSource& source, const std::shared_ptr<HDXDevice>& device) {
        return TNMeterController::shared().isMeteringWanted(source, device);
    });
}

std::shared_ptr<TNMeter> TNMeterController::makeMeter(const TNMeterAddress& address)
{
    // Declared before the guard: should another thread drop the donor meanwhile, its
    // destructor unregisters only after the table is left alone.
    std::shared_ptr<TNMeter> donor;
    std::lock_guard guard(m_lock);
    std::shared_ptr<TNMeter> meter = TNMeter::create(address);
    // Creates an empty table for a new address. The new meter joins only after the search for a
    // donor, and with its rate still 0 it needs no timer update yet.
    std::vector<std::weak_ptr<TNMeter>>& table = m_metersByAddress[address];
    for (const std::weak_ptr<TNMeter>& weak : table) {
        if ((donor = weak.lock())) {
            meter->adoptLevelsFrom(*donor);
            break;
        }
    }
    table.push_back(meter);
    return meter;
}

std::vector<std::shared_ptr<TNMeter>> TNMeterController::metersAt(const TNMeterAddress& address)
{
    std::vector<std::shared_ptr<TNMeter>> meters;
    std::lock_guard guard(m_lock);
    auto found = m_metersByAddress.find(address);
    if (found == m_metersByAddress.end())
        return meters;
    for (const std::weak_ptr<TNMeter>& weak : found->second) {
        if (std::shared_ptr<TNMeter> meter = weak.lock())
            meters.push_back(std::move(meter));
    }
    return meters;
}

void TNMeterController::dispatchWork(const TNMeterAddress& address, const MeterWork& work)
{
    std::unique_lock guard(m_lock);
    if (platform::dispatch::isMainThread()) {
        std::vector<std::shared_ptr<TNMeter>> meters = metersAt(address);
        // The strong references keep the meters alive without the lock, which must be free while
        // the work sends to the meters' observers.
        guard.unlock();
        for (const std::shared_ptr<TNMeter>& meter : meters)
            work(*meter);
        return;
    }
    // Stored by address and resolved to meters only in flush(), so a meter registered in the
    // meantime still gets the work and one that has gone is skipped.
    m_pendingMeterWork.push_back({address, work});
    if (m_meterWorkBatchDepth == 0 && !m_meterWorkFlushScheduled) {
        m_meterWorkFlushScheduled = true;
        Queue::main()->async([this] { flush(); });
    }
}

void TNMeterController::deliverLevels(const WLLevelMeterSnapshot& levels, const TNMeterTargets& targets)
{
    std::unordered_set<TNMeterAddress> receivers = activeCandidates(targets.candidates);
    // With no candidate metering, the graph's own address gets the levels, whether or not a meter
    // there has a rate above 0.
    if (receivers.empty())
        receivers.insert(targets.graph);
    const MeterWork work = [origin = targets.graph, levels](TNMeter& meter) { meter.applyLevels(origin, levels); };
    // Candidates in their order, so that deliveries reach the views in a stable order.
    for (const TNMeterAddress& address : targets.candidates) {
        // Erasing makes an address listed twice receive the levels once. Active addresses all come
        // from the candidates, so the loop after this one can find only the graph's own address,
        // and only when it is not a candidate itself.
        if (receivers.erase(address))
            dispatchWork(address, work);
    }
    for (const TNMeterAddress& address : receivers)
        dispatchWork(address, work);
}

void TNMeterController::fadeLevels(const TNMeterTargets& targets)
{
    std::vector<TNMeterAddress> receivers;
    {
        // Addresses without a meter have no levels to fade; leaving them out spares
        // the main queue a hop for every graph that goes away unwatched.
        std::lock_guard guard(m_lock);
        auto add = [&](const TNMeterAddress& address) {
            // Rates are not looked at here, unlike in deliverLevels: a meter that no longer meters
            // may still hold levels from this origin. The search drops repeats, so no meter fades
            // twice for one call.
            if (m_metersByAddress.count(address) && std::find(receivers.begin(), receivers.end(), address) == receivers.end())
                receivers.push_back(address);
        };
        add(targets.graph);
        for (const TNMeterAddress& address : targets.candidates)
            add(address);
    }
    const MeterWork work = [origin = targets.graph](TNMeter& meter) { meter.fadeLevels(origin); };
    for (const TNMeterAddress& address : receivers)
        dispatchWork(address, work);
}

std::unordered_set<TNMeterAddress> TNMeterController::activeCandidates(const std::vector<TNMeterAddress>& addresses)
{
    std::unordered_set<TNMeterAddress> active;
    // Released after the guard, so that no meter's destructor prunes a table under the walk.
    std::vector<std::shared_ptr<TNMeter>> heldWhileIterating;
    std::lock_guard guard(m_lock);
    for (const TNMeterAddress& address : addresses) {
        auto found = m_metersByAddress.find(address);
        if (found == m_metersByAddress.end())
            continue;
        for (const std::weak_ptr<TNMeter>& weak : found->second) {
            std::shared_ptr<TNMeter> meter = weak.lock();
            if (!meter)
                continue;
            const bool metering = meter->fps() > 0;
            heldWhileIterating.push_back(std::move(meter));
            if (metering) {
                active.insert(address);
                break;
            }
        }
    }
    return active;
}

bool TNMeterController::isMeteringWanted(const std::vector<TNMeterAddress>& addresses)
{
    return !activeCandidates(addresses).empty();
}

bool TNMeterController::isMeteringWanted(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device)
{
    std::vector<TNMeterAddress> addresses {TNMeterAddress::forSource(source)};
    if (device)
        addresses.push_back(TNMeterAddress::levelMeter(source, *device));
    return isMeteringWanted(addresses);
}

void TNMeterController::beginDeliveryBatch()
{
    std::lock_guard guard(m_lock);
    ++m_meterWorkBatchDepth;
}

void TNMeterController::endDeliveryBatch()
{
    std::lock_guard guard(m_lock);
    // Batches nest: with two open, the first end brings the depth from 2 to 1 and sends nothing,
    // and the second brings it to 0 and schedules the flush. The call locks again, which the
    // recursive mutex allows.
    --m_meterWorkBatchDepth;
    flushPendingMeterWorkIfNeeded();
}

void TNMeterController::flushPendingMeterWorkIfNeeded()
{
    std::lock_guard guard(m_lock);
    if (m_meterWorkBatchDepth != 0 || m_meterWorkFlushScheduled || m_pendingMeterWork.empty())
        return;
    m_meterWorkFlushScheduled = true;
    Queue::main()->async([this] { flush(); });
}

void TNMeterController::flush()
{
    std::vector<PendingWork> pending;
    {
        std::lock_guard guard(m_lock);
        // Cleared under the same lock as the swap, so work added from here on schedules a flush of
        // its own instead of relying on this one.
        m_meterWorkFlushScheduled = false;
        pending.swap(m_pendingMeterWork);
    }
    platform::quartz::Transaction::begin();
    for (const PendingWork& entry : pending) {
        for (const std::shared_ptr<TNMeter>& meter : metersAt(entry.address))
            entry.work(*meter);
    }
    platform::quartz::Transaction::commit();
}

void TNMeterController::unregister(const TNMeterAddress& address)
{
    {
        std::lock_guard guard(m_lock);
        auto found = m_metersByAddress.find(address);
        // Called from a meter's destructor, when weak references to it have already expired, so
        // expiry is enough to find it. An emptied table stays in the map until the next timer
        // computation removes it.
        if (found != m_metersByAddress.end())
            std::erase_if(found->second, [](const std::weak_ptr<TNMeter>& weak) { return weak.expired(); });
    }
    // The meter that left may have been the one with the highest rate.
    scheduleMeterTimerUpdate();
}

void TNMeterController::scheduleMeterTimerUpdate()
{
    uint64_t generation;
    {
        std::lock_guard guard(m_lock);
        generation = ++m_meterTimerUpdateGeneration;
    }
    auto compute = [this, generation] { computeMeterTimer(generation); };
    // Runs in place when already on the queue. This happens when computeMeterTimer releases the
    // last reference to a meter: its destructor comes back here and raises the generation, and the
    // outer result is dropped if the main queue has not applied it yet.
    if (m_updateQueue->isCurrent())
        compute();
    else
        m_updateQueue->async(compute);
}

void TNMeterController::computeMeterTimer(uint64_t generation)
{
    TimerAction action;
    // A meter whose last owner lets go while the tables are walked would unregister and
    // prune them under the walk; the strong references held here end only after it.
    std::vector<std::shared_ptr<TNMeter>> heldWhileIterating;
    {
        std::lock_guard guard(m_lock);
        if (generation != m_meterTimerUpdateGeneration)
            return;
        // Also true for an empty table, so addresses emptied by unregister go here.
        std::erase_if(m_metersByAddress, [](const auto& entry) {
            for (const std::weak_ptr<TNMeter>& weak : entry.second) {
                if (!weak.expired())
                    return false;
            }
            return true;
        });
        for (const auto& [address, table] : m_metersByAddress) {
            for (const std::weak_ptr<TNMeter>& weak : table) {
                std::shared_ptr<TNMeter> meter = weak.lock();
                const double fps = meter ? meter->fps() : 0;
                // Meters at 30 and 60 fps give an interval of 1/60 s. With no rate above 0 the
                // action keeps its defaults, which turn the timer off.
                if (fps > action.fps)
                    action = TimerAction {true, 1 / fps, fps};
                if (meter)
                    heldWhileIterating.push_back(std::move(meter));
            }
        }
    }
    Queue::main()->async([this, generation, action] {
        {
            std::lock_guard guard(m_lock);
            // Checked a second time, because a newer request may have come in while this block
            // waited on the main queue.
            if (generation != m_meterTimerUpdateGeneration)
                return;
        }
        HDXTimeBase::withSignpost("updateMeterTimer", [&] { applyTimerAction(action); });
    });
}

void TNMeterController::applyTimerAction(const TimerAction& action)
{
    if (!action.enable) {
        if (!m_meterTimer)
            return;
        graphControlDebugLog([] { return "TNMeterManager meter timer disabled"; });
        m_meterTimer->invalidate();
        m_meterTimer = nullptr;
        TNGraphController::updateWithImmediately(false);
        return;
    }
    const auto interval = durationFromSeconds(action.rate);
    // A timer that already has this interval is kept, so its ticks go on undisturbed. Otherwise a
    // new one replaces it, with its first tick one interval from now.
    if (!m_meterTimer || m_meterTimer->interval() != interval) {
        graphControlDebugLog([&] { return "TNMeterManager meter timer enabled fps: " + fpsText(action.fps); });
        if (m_meterTimer)
            m_meterTimer->invalidate();
        m_meterTimer = RunLoopTimer::create(platform::dispatch::MonotonicClock::now() + interval, interval, [](RunLoopTimer&) {
            TNGraphController::requestStateUpdate(TNGraphController::StateUpdateRequest::meters);
        });
        // The common modes take in event tracking, so meters keep moving while a menu tracks; a
        // timer holds one mode here, and adding it again in event tracking alone would narrow it.
        RunLoop::main().addTimer(m_meterTimer, RunLoop::kCommonModes);
    }
    // Asked for even when the timer stays as it is, for instance when a 30 fps meter joins while a
    // 60 fps one sets the pace.
    TNGraphController::updateWithImmediately(false);
}

std::optional<double> TNMeterController::meterTimerInterval() const
{
    if (!m_meterTimer)
        return std::nullopt;
    return std::chrono::duration<double>(m_meterTimer->interval()).count();
}

void TNMeterController::resetForTesting()
{
    if (m_meterTimer)
        m_meterTimer->invalidate();
    m_meterTimer = nullptr;
    std::lock_guard guard(m_lock);
    m_metersByAddress.clear();
    m_pendingMeterWork.clear();
    // No batch may be open across this call: its end would take the depth to -1, and later batches
    // would then not end at 0.
    m_meterWorkBatchDepth = 0;
    m_meterWorkFlushScheduled = false;
    // Makes timer computations that are already queued give up, so none of them starts a timer
    // after the reset.
    ++m_meterTimerUpdateGeneration;
}
