// TNAudioTapActivityTracker: an audio thread's "audible buffer now" signals turned into main-queue activity state and a fading ring.
#pragma once

// setActive() is the audio side: a clock read and two atomic stores while
// the tracker is already active, and one dispatch to the main queue when it
// becomes active. Everything else (the published values, the callback, the
// registry) lives on the main queue, which re-evaluates once a second while
// audio keeps arriving and stops once `timeout` seconds passed without it.

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/Combine/Published.h"
#include "platform/Foundation/Value.h"

inline constexpr std::string_view TNAudioActivityDidUpdate = "TNAudioActivityDidUpdate";

class TNAudioTapActivityTracker : public std::enable_shared_from_this<TNAudioTapActivityTracker> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double defaultTimeout = 60.0;

    static std::shared_ptr<TNAudioTapActivityTracker> create(double timeout);
    TNAudioTapActivityTracker(PassKey, double timeout);
    TNAudioTapActivityTracker(const TNAudioTapActivityTracker&) = delete;
    TNAudioTapActivityTracker& operator=(const TNAudioTapActivityTracker&) = delete;

    // Main queue. The live tracker registered under `id`, or a new one (timeout 60 s) that replaces a released one.
    static std::shared_ptr<TNAudioTapActivityTracker> trackerForID(const platform::foundation::Value& id);

    // Audio thread: one audible buffer has just passed.
    void setActive() noexcept;
    // Any thread: forgets all activity; the next evaluation turns the tracker inactive.
    void reset();

    // Main queue.
    bool isActive() const { return m_isActive.get(); }
    platform::combine::Publisher<bool> isActivePublisher() const { return m_isActive.publisher(); }
    double timeSinceActive() const { return m_timeSinceActive.get(); }
    platform::combine::Publisher<double> timeSinceActivePublisher() const { return m_timeSinceActive.publisher(); }
    double recentActivityRingOpacity() const { return m_recentActivityRingOpacity.get(); }
    platform::combine::Publisher<double> recentActivityRingOpacityPublisher() const { return m_recentActivityRingOpacity.publisher(); }
    // Called on the main queue after each change of isActive(), with the value it has then.
    void setActivityChanged(std::function<void(bool)> callback) { m_activityChanged = std::move(callback); }

    // Any thread. The share of the timeout still left; negative once it has passed.
    double timeoutRemaining() const { return (m_timeout - m_timeSinceActive.get()) / m_timeout; }
    double timeout() const { return m_timeout; }

private:
    void evaluateActivity();
    void dispatchEvaluation();
    double ringOpacity(double elapsed) const;

    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    // Seconds on the monotonic clock; 0 after a reset and before the first signal.
    std::atomic<double> m_lastAudibleBuffer{0};
    // Set by the audio side when it signals, cleared by the main side once activity ended.
    std::atomic<bool> m_isActiveAudioThread{false};

    const double m_timeout;
    platform::combine::Published<double> m_timeSinceActive;
    platform::combine::Published<double> m_recentActivityRingOpacity{0};
    platform::combine::Published<bool> m_isActive{false};
    // Main queue only.
    std::function<void(bool)> m_activityChanged;
    bool m_reevaluationPending = false;
};
