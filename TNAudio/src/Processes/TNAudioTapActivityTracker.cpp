// TNAudioTapActivityTracker: evaluation, the ring's fade and the registry by identifier.
#include "TNAudioTapActivityTracker.h"

#include <limits>
#include <unordered_map>

#include "TNAudioDebugLog.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

using platform::dispatch::Queue;

namespace {

constexpr double kNever = std::numeric_limits<double>::max();

double nowSeconds() noexcept
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

} // namespace

std::shared_ptr<TNAudioTapActivityTracker> TNAudioTapActivityTracker::create(double timeout)
{
    return std::make_shared<TNAudioTapActivityTracker>(PassKey(), timeout);
}

TNAudioTapActivityTracker::TNAudioTapActivityTracker(PassKey, double timeout)
    : m_timeout(timeout)
    , m_timeSinceActive(kNever)
{
}

std::shared_ptr<TNAudioTapActivityTracker> TNAudioTapActivityTracker::trackerForID(const platform::foundation::Value& id)
{
    // Main queue only; boxes of released trackers stay until their identifier is asked for again.
    static auto* registry = new std::unordered_map<platform::foundation::Value, std::weak_ptr<TNAudioTapActivityTracker>>;
    if (auto found = registry->find(id); found != registry->end()) {
        if (auto tracker = found->second.lock())
            return tracker;
    }
    TNAudioDebugLog([&] { return "creating tracker for id:" + id.description(); });
    auto tracker = create(defaultTimeout);
    (*registry)[id] = tracker;
    return tracker;
}

void TNAudioTapActivityTracker::setActive() noexcept
{
    m_lastAudibleBuffer.store(nowSeconds(), std::memory_order_release);
    // Only the first signal of a run reaches the main queue; the ones after it cost two stores.
    if (!m_isActiveAudioThread.exchange(true, std::memory_order_acq_rel))
        dispatchEvaluation();
}

void TNAudioTapActivityTracker::reset()
{
    m_lastAudibleBuffer.store(0, std::memory_order_release);
    if (m_isActiveAudioThread.exchange(false, std::memory_order_acq_rel))
        dispatchEvaluation();
}

void TNAudioTapActivityTracker::dispatchEvaluation()
{
    Queue::main()->async([self = shared_from_this()] { self->evaluateActivity(); });
}

void TNAudioTapActivityTracker::evaluateActivity()
{
    double last = m_lastAudibleBuffer.load(std::memory_order_acquire);
    double elapsed = last == 0 ? kNever : nowSeconds() - last;
    m_timeSinceActive.set(elapsed);
    bool active = m_timeout >= elapsed;
    if (active != m_isActive.get()) {
        m_isActive.set(active);
        Queue::main()->async([weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->m_activityChanged)
                self->m_activityChanged(self->m_isActive.get());
        });
    }
    double opacity = ringOpacity(elapsed);
    if (opacity != m_recentActivityRingOpacity.get())
        m_recentActivityRingOpacity.set(opacity);
    if (!active && m_isActiveAudioThread.exchange(false, std::memory_order_acq_rel))
        dispatchEvaluation();
    // A signal that came while the inactive decision was being taken found the
    // audio flag still set and dispatched nothing; the evaluation dispatched
    // above then finds the tracker active with the flag clear. Re-arm the flag,
    // so the once-a-second evaluation goes on and a later silence is seen.
    if (active)
        m_isActiveAudioThread.store(true, std::memory_order_release);
    if (m_isActiveAudioThread.load(std::memory_order_acquire) && !m_reevaluationPending) {
        m_reevaluationPending = true;
        Queue::main()->after(std::chrono::seconds(1), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_reevaluationPending = false;
                self->evaluateActivity();
            }
        });
    }
}

double TNAudioTapActivityTracker::ringOpacity(double elapsed) const
{
    if (!m_isActive.get())
        return 0;
    if (elapsed < 0.8 * m_timeout)
        return 1.0;
    double c = 1 - (elapsed - 0.8 * m_timeout) / (0.2 * m_timeout);
    if (c <= 0)
        return 0;
    return std::max(c, 0.3);
}
