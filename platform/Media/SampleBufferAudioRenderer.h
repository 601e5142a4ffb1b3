// SampleBufferAudioRenderer: plays enqueued audio sample buffers at their output presentation times on an output.
#pragma once

// A renderer is fed on demand: while it is ready for more media data
// (less than readyAheadLimit() of audio queued that has not played, on an
// output that pulls at all), the
// block given to requestMediaDataWhenReady runs on its queue, once when the
// request is made and again after each pull of the output while it stays
// ready, never twice at a time. The block enqueues until the renderer is
// no longer ready; stopRequestingMediaData ends the request.
//
// What plays when is the business of the render synchroniser the renderer
// is added to: while its time base runs (rate not 0) the output plays, at
// each time base time, the frames whose output presentation time it is
// (rates other than 0 play at 1); buffers whose time has passed are skipped
// and counted. Without a synchroniser, or at rate 0, it plays silence and
// consumes nothing.
//
// Status (key "status" of key-value observing, a RendererStatus in the
// AnyValue): unknown until the first enqueue, then rendering, or failed
// with error() when the output fails or an enqueue is refused; a failed
// renderer takes nothing more and is never ready. Observers hear a change
// on the thread that made it: the enqueuing one, or the output's. The output's automatic
// flush empties the renderer and posts
// kRendererWasFlushedAutomaticallyNotification; a change of the output's
// configuration posts kRendererOutputConfigurationDidChangeNotification;
// both on the default notification centre, with the renderer as the object,
// on the output's thread.
//
// Any thread. The output's pull (render) takes no lock and allocates
// nothing: buffers pass to it through a single-producer ring (enqueue and
// flush serialise on the renderer's lock; the ring's slots are released
// by the next enqueue that reuses them, never on the output's thread).

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Error.h"
#include "platform/Media/MediaOutput.h"
#include "platform/Media/SampleBuffer.h"
#include "platform/Media/TimeBase.h"
#include "platform/Observation/Observable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

inline constexpr const char* kRendererWasFlushedAutomaticallyNotification =
    "AVSampleBufferAudioRendererWasFlushedAutomaticallyNotification";
inline constexpr const char* kRendererOutputConfigurationDidChangeNotification =
    "AVSampleBufferAudioRendererOutputConfigurationDidChangeNotification";

enum class RendererStatus { Unknown, Rendering, Failed };

enum class TimePitchAlgorithm { Spectral, TimeDomain, Varispeed };

class SampleBufferAudioRenderer final : public observation::Observable,
                                        public MediaOutputSource,
                                        public std::enable_shared_from_this<SampleBufferAudioRenderer> {
public:
    static std::shared_ptr<SampleBufferAudioRenderer> create();
    ~SampleBufferAudioRenderer() override;

    RendererStatus status() const;
    // Why it failed; none unless failed.
    std::optional<Error> error() const;

    bool isReadyForMoreMediaData() const;
    void requestMediaDataWhenReady(std::shared_ptr<dispatch::Queue> queue, std::function<void()> block);
    void stopRequestingMediaData();
    bool isRequestingMediaData() const;

    // Takes the buffer at its output presentation time as it is now. A
    // buffer that is not 32-bit float interleaved stereo, or at another
    // sample rate than the first one, fails the renderer.
    void enqueue(const std::shared_ptr<SampleBuffer>& buffer);
    // Drops everything queued and not yet played; the next pull plays
    // nothing of it.
    void flush();

    // The output it plays to is the one of that ID, else the default one.
    std::optional<std::string> audioOutputDeviceUniqueID() const;
    void setAudioOutputDeviceUniqueID(std::optional<std::string> uniqueID);
    TimePitchAlgorithm audioTimePitchAlgorithm() const;
    void setAudioTimePitchAlgorithm(TimePitchAlgorithm algorithm);

    // Ready while less than this (1 s by default) is queued unplayed.
    Time readyAheadLimit() const;
    void setReadyAheadLimit(const Time& limit);
    // Frames queued and not yet played or flushed, at the buffers' rate.
    int64_t queuedFrameCount() const;
    // What the synchroniser waits for before a delayed rate change: at
    // least 0.1 s queued, or a renderer that failed.
    bool hasSufficientMediaData() const;
    // Counters of the output's pulls: frames played from buffers, and
    // frames skipped because their time had passed.
    int64_t playedFrameCount() const { return m_playedFrames.load(std::memory_order_relaxed); }
    int64_t skippedLateFrameCount() const { return m_lateFrames.load(std::memory_order_relaxed); }
    // The output it plays to now; none before one is set or first needed.
    std::shared_ptr<MediaOutput> output() const;

    // For the synchroniser: the time base that says what plays when (none:
    // silence), and what it hears of the renderer's media and output.
    struct SynchronizerLink {
        std::shared_ptr<TimeBase> timeBase;
        std::function<void()> mediaChanged;                                    // after each enqueue and flush
        std::function<void(std::shared_ptr<const MediaClock>)> outputClockChanged;
    };
    void setSynchronizerLink(std::optional<SynchronizerLink> link);

    // What the output calls (MediaOutputSource).
    void render(std::span<float> interleaved, uint32_t channels, const Time& hostTime) noexcept override;
    void afterRender() override;
    void outputDidFail(const Error& error) override;
    void outputWasFlushedAutomatically() override;
    void outputConfigurationDidChange() override;

    struct PassKey { };
    explicit SampleBufferAudioRenderer(PassKey);

private:
    struct Entry;
    struct Request {
        std::shared_ptr<dispatch::Queue> queue;
        std::function<void()> block;
        uint64_t generation = 0;
    };

    void fail(Error error);
    void setStatus(RendererStatus status);
    void scheduleServe();
    void serve(uint64_t generation);
    // Under m_mutex.
    int64_t queuedFramesLocked() const;
    std::shared_ptr<MediaOutput> attachOutputLocked();
    // Not under m_mutex: starts the output's pulls of us and tells the synchroniser of its clock.
    void outputAttached(const std::shared_ptr<MediaOutput>& output);
    void notifyMedia();

    static constexpr uint64_t kCapacity = 256;

    mutable std::mutex m_mutex;
    Request m_request;                                      // Guarded by m_mutex.
    bool m_serveScheduled = false;                          // Guarded by m_mutex.
    RendererStatus m_status = RendererStatus::Unknown;      // Guarded by m_mutex.
    std::optional<Error> m_error;                           // Guarded by m_mutex.
    std::optional<std::string> m_outputID;                  // Guarded by m_mutex.
    std::shared_ptr<MediaOutput> m_output;                  // Guarded by m_mutex.
    TimePitchAlgorithm m_timePitch = TimePitchAlgorithm::Spectral;   // Guarded by m_mutex.
    Time m_readyAheadLimit = Time::make(1, 1);              // Guarded by m_mutex.
    double m_sampleRate = 0;                                // Guarded by m_mutex; set by the first buffer.
    std::optional<SynchronizerLink> m_link;                 // Guarded by m_mutex.
    std::vector<std::shared_ptr<TimeBase>> m_timeBases;     // every one linked; guarded by m_mutex
    int64_t m_writtenFrames = 0;                            // Guarded by m_mutex.

    // The ring between enqueue (the producer, under m_mutex) and render (the output's thread).
    std::unique_ptr<Entry[]> m_entries;
    std::atomic<uint64_t> m_write{0};       // entries published
    std::atomic<uint64_t> m_flushTo{0};     // entries before it are dropped
    std::atomic<int64_t> m_flushedFrames{0};   // frames written before the last flush
    std::atomic<uint64_t> m_read{0};        // entries done with by the output
    std::atomic<int64_t> m_consumedFrames{0};   // frames of entries played, skipped or flushed, by the output's count
    std::atomic<TimeBase*> m_timeBase{nullptr};
    std::atomic<double> m_renderRate{0};    // the buffers' sample rate, once the first came

    // The output's thread only.
    uint64_t m_renderFlushSeen = 0;
    int64_t m_headOffset = 0;
    bool m_continuous = false;
    long double m_nextFrame = 0;

    std::atomic<int64_t> m_playedFrames{0};
    std::atomic<int64_t> m_lateFrames{0};
};

} // namespace platform::media
