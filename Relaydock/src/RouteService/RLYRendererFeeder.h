// RLYRendererFeeder: the mirror device's renderer side: the pending queue, the priming handshake, feeding, the watchdog and renderer trouble.
#pragma once

// Finished chunks of the render timeline become sample buffers in a bounded
// pending queue. Playback starts with one chunk of silence (the priming
// buffer) placed one sync latency before the first chunk, and the
// synchroniser's rate set to 1 at its time; once the time base runs, the
// offset between the chunks' host-time stamps and the time base is fixed
// and the renderer is fed on demand. A watchdog sees renderers that fail or
// stop pulling. An automatic flush or a changed output configuration is
// repaired here (flush, and a resync that replaces the renderer at the next
// graph input); failures and stalls go to the owner, which ends the process
// so that the parent starts a new one.
//
// Everything runs on the renderer queue except enqueueChunk() (the graph
// queue, under pendingSampleBuffersLock) and the timeline's own work. The
// flags both queues read are atomics. Every callback holds the feeder, and
// the renderer it was made for, weakly, and acts only while that renderer
// is still the current one.
//
//     auto feeder = RLYRendererFeeder::create(settings, environment);
//     // graph queue, per input while starting or playing:
//     feeder->timeline()->seedTimeline(*input);
//     feeder->timeline()->convert(input);

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RLYMirrorRenderSettings.h"
#include "RLYMirrorTimeline.h"
#include "platform/Foundation/Result.h"
#include "platform/Media/Time.h"

class HDXAudioBuffer;
class HDXDispatchQueue;

namespace platform::dispatch {
class Queue;
class Timer;
}
namespace platform::media {
class AudioFormatDescription;
class SampleBuffer;
class SampleBufferAudioRenderer;
class SampleBufferRenderSynchronizer;
}
namespace platform::observation {
class NotificationCenter;
}

// What the renderer side shares with the graph side, read and written on both queues.
struct RLYMirrorPlaybackFlags {
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> isTearingDown {false};
    std::atomic<bool> isStartingPlayback {false};
    std::atomic<bool> needsResync {false};
};

class RLYRendererFeeder : public std::enable_shared_from_this<RLYRendererFeeder> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Renderer = platform::media::SampleBufferAudioRenderer;
    using RendererPtr = std::shared_ptr<Renderer>;

    struct Environment {
        std::string description;   // Begins the log lines that name the device.
        std::shared_ptr<HDXDispatchQueue> graphQueue;
        std::shared_ptr<platform::media::SampleBufferRenderSynchronizer> synchronizer;
        std::shared_ptr<RLYMirrorPlaybackFlags> flags;
        // A new renderer, configured (output device, time-pitch algorithm). Renderer queue or construction.
        std::function<RendererPtr()> makeRenderer;
        // Main queue: the renderer failed or stalled and only a new process can help.
        std::function<void(std::string reason)> rendererNeedsRecovery;
        // The route's reported latency, for the feed log line.
        std::function<double()> reportedLatency;
    };

    // Makes the first renderer, adds it to the synchroniser, installs its
    // observers and starts the watchdog. Without a format description
    // (logged) chunks are dropped with an ERROR line.
    static std::shared_ptr<RLYRendererFeeder> create(RLYMirrorRenderSettings settings, Environment environment);
    RLYRendererFeeder(PassKey, RLYMirrorRenderSettings settings, Environment environment);
    ~RLYRendererFeeder();
    RLYRendererFeeder(const RLYRendererFeeder&) = delete;
    RLYRendererFeeder& operator=(const RLYRendererFeeder&) = delete;

    // The render timeline whose chunks come here.
    const std::shared_ptr<RLYMirrorTimeline>& timeline() const { return m_timeline; }
    const std::shared_ptr<platform::dispatch::Queue>& rendererQueue() const { return m_rendererQueue; }
    const RLYMirrorRenderSettings& settings() const { return m_settings; }
    const std::shared_ptr<RLYMirrorPlaybackFlags>& flags() const { return m_flags; }

    // Graph queue. A chunk of chunkSize frames becomes a sample buffer in the
    // pending queue; anything else is refused with an ERROR line. Past the
    // limit the oldest go, which counts as a stall once the renderer has
    // taken a buffer.
    void enqueueChunk(const std::shared_ptr<HDXAudioBuffer>& chunk, const platform::media::Time& presentationTime);

    // Renderer queue.
    void startFeeding();
    void replaceRenderer(const std::string& reason);
    void installRendererObservers();
    void removeRendererObservers();
    void startWatchdog();

    // From the graph queue (synchronously; inline on the renderer queue): a
    // playback start is under way; the handshake runs before feeding.
    void beginPlaybackStart();
    // From the graph queue (synchronously; inline on the renderer queue):
    // the renderer side of a reset: rate 0, flushed, replaced when it had
    // audio, and the timeline reset with `reason`.
    void resetRenderer(const std::string& reason);
    // Within a reset (renderer queue): the timeline and what places it on the
    // renderer's time base (offset, anchor) forgotten, the pending queue emptied.
    void resetRenderTimeline(const std::string& reason);
    // Any thread, once: the watchdog and observers end, the pending queue empties.
    void tearDown();

    // Renderer queue, for the owner and tests.
    RendererPtr renderer() const;
    platform::media::Time rendererPresentationTimeOffset() const { return m_rendererPresentationTimeOffset; }
    bool isRequestingMediaData() const { return m_isRequestingMediaData; }
    bool rendererResetPending() const { return m_rendererResetPending; }
    bool rendererPlaybackStartPending() const { return m_rendererPlaybackStartPending; }
    bool hasRendererConsumedBuffer() const { return m_hasRendererConsumedBuffer; }
    bool rendererHasEnqueuedAudio() const { return m_rendererHasEnqueuedAudio; }
    // Chunks dropped as late when playback started, since construction.
    uint64_t droppedLateChunkCount() const { return m_droppedLateChunks; }
    // Any thread.
    size_t pendingSampleBufferCount() const;
    std::vector<platform::media::Time> pendingPresentationTimes() const;

private:
    struct StartupAnchor {
        platform::media::Time timestamp;   // The first chunk's time stamp,
        platform::media::Time hostTime;    // the same time read as a host time,
        platform::media::Time primingEnd;  // and where the priming buffer ends.
    };

    // Renderer queue unless said otherwise.
    bool isCurrent(const RendererPtr& renderer) const { return renderer && renderer == m_renderer; }
    bool startupHandshakeAllowsFeeding(const RendererPtr& renderer);
    void scheduleStartupRetry();
    void feed(const RendererPtr& renderer);
    void watchdogTick();
    void interrupt(const RendererPtr& renderer, const std::string& reason);
    void stall(const RendererPtr& renderer, const std::string& reason);
    void fail(const RendererPtr& renderer, const std::string& reason);
    void delegateRecovery(const std::string& reason);
    // Runs `work` on the renderer queue: inline when already there, else synchronously.
    void onRendererQueue(const std::function<void()>& work);
    // Any thread. A sample buffer of chunkSize frames holding `samples` (silence when null), or the status of the step that failed.
    platform::Result<std::shared_ptr<platform::media::SampleBuffer>> makeSampleBuffer(const float* samples,
        const platform::media::Time& presentationTime) const;
    double bufferedLatency() const;
    uint64_t uptimeNanoseconds() const;

    const RLYMirrorRenderSettings m_settings;
    const Environment m_environment;
    const std::shared_ptr<RLYMirrorPlaybackFlags> m_flags;
    const std::shared_ptr<platform::dispatch::Queue> m_rendererQueue;
    std::shared_ptr<const platform::media::AudioFormatDescription> m_audioFormatDescription;
    std::shared_ptr<RLYMirrorTimeline> m_timeline;

    // Renderer queue.
    RendererPtr m_renderer;
    // Changes with each new renderer, so the graph queue can tell whether a renderer is still current.
    std::atomic<uint64_t> m_rendererGeneration {0};
    bool m_rendererHasEnqueuedAudio = false;
    std::vector<std::shared_ptr<void>> m_notificationObservers;
    std::shared_ptr<void> m_rendererStatusObserver;
    std::shared_ptr<platform::dispatch::Timer> m_rendererWatchdog;
    bool m_rendererFailureLogged = false;
    bool m_isRequestingMediaData = false;
    bool m_rendererResetPending = false;
    bool m_rendererPlaybackStartPending = false;
    platform::media::Time m_rendererPresentationTimeOffset = platform::media::Time::zero();
    std::optional<StartupAnchor> m_rendererStartupAnchor;
    bool m_rendererStartupRetryScheduled = false;
    std::optional<uint64_t> m_lastRendererProgressUptime;
    bool m_hasRendererConsumedBuffer = false;
    bool m_didLogLowBuffer = false;
    double m_lastFeedLogTime = 0;
    platform::media::Time m_firstChunkLead = platform::media::Time::invalid();
    uint64_t m_droppedLateChunks = 0;
    std::atomic<bool> m_tornDown {false};

    mutable std::mutex m_pendingSampleBuffersLock;
    std::deque<std::shared_ptr<platform::media::SampleBuffer>> m_pendingSampleBuffers;   // Guarded by m_pendingSampleBuffersLock.
};
