// SampleBufferRenderSynchronizer: one time base for the renderers added to it, its rate and the delayed start.
#pragma once

// The renderers added play by the synchroniser's time base, which follows
// the clock of the output the (last added) renderer plays to, from the
// first moment that clock can read. rate() is the
// rate last asked for; the time base's own rate is what runs. With
// delaysRateChangeUntilHasSufficientMediaData, a start (a rate other than 0
// while the time base stands) waits until every renderer has enough media
// queued (SampleBufferAudioRenderer::hasSufficientMediaData); the time base
// then reads the asked time at that moment, or at the host time asked if
// that is later. Every change of the time base's rate posts
// kSynchronizerRateDidChangeNotification on the default notification centre,
// with the synchroniser as the object, on the thread that made it run.
//
// Any thread.

#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Media/TimeBase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::media {

inline constexpr const char* kSynchronizerRateDidChangeNotification =
    "AVSampleBufferRenderSynchronizerRateDidChangeNotification";

class SampleBufferRenderSynchronizer : public std::enable_shared_from_this<SampleBufferRenderSynchronizer> {
public:
    static std::shared_ptr<SampleBufferRenderSynchronizer> create();
    ~SampleBufferRenderSynchronizer();

    std::vector<std::shared_ptr<SampleBufferAudioRenderer>> renderers() const;
    void addRenderer(const std::shared_ptr<SampleBufferAudioRenderer>& renderer);
    // At once (flushing it) for an invalid time, at rate 0 or for a time
    // already reached; else when the time base reaches `time`. The completion
    // runs on a global queue afterwards, with false when the renderer was not
    // added here or was removed meanwhile.
    void removeRenderer(const std::shared_ptr<SampleBufferAudioRenderer>& renderer, const Time& time,
        std::function<void(bool didRemove)> completion = {});

    // Lock-free: a real-time thread reads it each cycle.
    double rate() const { return m_rate.load(std::memory_order_acquire); }
    const std::shared_ptr<TimeBase>& timeBase() const { return m_timeBase; }
    Time currentTime() const { return m_timeBase->time(); }
    // The time base reads `time` now (or at the delayed start) and runs at `rate`.
    void setRate(double rate, const Time& time);
    // … reads `time` at `hostTime`.
    void setRate(double rate, const Time& time, const Time& hostTime);

    bool delaysRateChangeUntilHasSufficientMediaData() const;
    void setDelaysRateChangeUntilHasSufficientMediaData(bool delays);
    // A start waiting for media.
    bool hasPendingRateChange() const;

    struct PassKey { };
    explicit SampleBufferRenderSynchronizer(PassKey);

private:
    struct RateChange {
        double rate = 0;
        Time time;
        Time hostTime;   // invalid: whenever it happens
    };

    // Starts a waiting change when every renderer has enough media, and
    // takes up an output clock that could not read before.
    void mediaChanged();
    void followClock(std::shared_ptr<const MediaClock> clock);
    void adoptWantedClock();
    // Not under m_mutex.
    void apply(const RateChange& change);
    bool detach(const std::shared_ptr<SampleBufferAudioRenderer>& renderer);

    const std::shared_ptr<TimeBase> m_timeBase = std::make_shared<TimeBase>();
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SampleBufferAudioRenderer>> m_renderers;   // Guarded by m_mutex.
    std::atomic<double> m_rate {0};                                        // Written under m_mutex.
    bool m_delaysRateChange = false;                                       // Guarded by m_mutex.
    std::optional<RateChange> m_pending;                                   // Guarded by m_mutex.
    std::shared_ptr<const MediaClock> m_wantedClock;   // not yet readable when it came; guarded by m_mutex
    std::mutex m_applyMutex;   // keeps time base changes and their notices in one order
};

} // namespace platform::media
