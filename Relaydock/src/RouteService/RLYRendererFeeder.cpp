// RLYRendererFeeder: sample buffers from chunks, the start-up handshake, feeding on demand, the watchdog and the trouble rules.
#include "RLYRendererFeeder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "RLYDebugLog.h"
#include "RLYValueText.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/SampleBuffer.h"
#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/Media/TimeBase.h"
#include "platform/Observation/NotificationCenter.h"

using platform::media::Time;

namespace {

// Wraps finished chunks as sample buffers, queues them and feeds them to the renderer whenever it
// asks for more. Chunks arrive from the timeline, wait in a bounded queue under its own lock, and
// leave on the renderer queue once a handshake has tied the host-time stamps to the synchronizer's
// time base. The other playback state is handled on the renderer queue. Observers, the watchdog
// and overflows all end in interrupt, stall or fail, which stop the feeding and ask for a resync
// or recovery. A reset clears a pending start, so beginPlaybackStart must follow resetRenderer.
constexpr const char* kRendererQueueLabel = "com.velmora.rlymirrordevice.renderer";
constexpr uint32_t kChannels = 2;
constexpr auto kWatchdogFirstTick = std::chrono::seconds(1);
constexpr auto kWatchdogInterval = std::chrono::milliseconds(100);
constexpr auto kStartupRetryDelay = std::chrono::milliseconds(10);
constexpr double kFeedLogInterval = 5;          // Seconds between feed lines at most.
constexpr double kFeedLogMinimumError = 0.010;  // Seconds off target before a feed line is worth it.

std::string seconds(const Time& time)
{
    return RLYValueText(time.seconds());
}

std::string status(const platform::Error& error)
{
    return "(" + std::to_string(error.code) + ")";
}

} // namespace

std::shared_ptr<RLYRendererFeeder> RLYRendererFeeder::create(RLYMirrorRenderSettings settings, Environment environment)
{
    // The timeline's sink and the observers need a weak pointer to the finished object, so they
    // are set up here and not in the constructor. The sink must be weak: the feeder owns the
    // timeline, and the timeline owns the sink.
    auto feeder = std::make_shared<RLYRendererFeeder>(PassKey(), std::move(settings), std::move(environment));
    std::weak_ptr<RLYRendererFeeder> weak = feeder;
    feeder->m_timeline = RLYMirrorTimeline::create(feeder->m_settings, feeder->m_environment.description,
        feeder->m_environment.graphQueue, [weak](const std::shared_ptr<HDXAudioBuffer>& chunk, const Time& time) {
            if (auto self = weak.lock())
                self->enqueueChunk(chunk, time);
        });
    // Runs synchronously, so the renderer, its observers and the watchdog exist before the caller
    // gets the feeder, and the references captured by the block stay valid.
    feeder->onRendererQueue([&] {
        feeder->m_renderer = feeder->m_environment.makeRenderer();
        feeder->m_environment.synchronizer->addRenderer(feeder->m_renderer);
        feeder->m_rendererGeneration.fetch_add(1);
        feeder->installRendererObservers();
        feeder->startWatchdog();
    });
    return feeder;
}

RLYRendererFeeder::RLYRendererFeeder(PassKey, RLYMirrorRenderSettings settings, Environment environment)
    : m_settings(std::move(settings))
    , m_environment(std::move(environment))
    , m_flags(m_environment.flags ? m_environment.flags : std::make_shared<RLYMirrorPlaybackFlags>())
    , m_rendererQueue(platform::dispatch::Queue::createSerial(kRendererQueueLabel))
{
    // A failure leaves the description null and the feeder alive; enqueueChunk then refuses each
    // chunk with an ERROR line.
    auto format = platform::media::AudioFormatDescription::create(
        platform::media::AudioFormatDescription::interleavedFloat(m_settings.renderSampleRate, kChannels));
    if (format)
        m_audioFormatDescription = format.value();
    else
        RLYDebugLog(ZLLogLevelError, "RLYMirrorDevice: Failed to create audio format description (" + std::to_string(format.error().code) + ")");
}

RLYRendererFeeder::~RLYRendererFeeder()
{
    if (m_rendererWatchdog)
        m_rendererWatchdog->cancel();
}

// Waiting on a serial queue from within that queue would deadlock, so work already there runs in
// place. From elsewhere the call blocks until everything queued earlier is done.
void RLYRendererFeeder::onRendererQueue(const std::function<void()>& work)
{
    if (m_rendererQueue->isCurrent())
        work();
    else
        m_rendererQueue->sync([&] { work(); });
}

// Monotonic, so a change of the wall clock cannot fake or hide a stall. Only differences between
// two readings matter.
uint64_t RLYRendererFeeder::uptimeNanoseconds() const
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
        platform::dispatch::MonotonicClock::now().time_since_epoch()).count());
}

RLYRendererFeeder::RendererPtr RLYRendererFeeder::renderer() const
{
    return m_renderer;
}

size_t RLYRendererFeeder::pendingSampleBufferCount() const
{
    std::lock_guard lock(m_pendingSampleBuffersLock);
    return m_pendingSampleBuffers.size();
}

std::vector<Time> RLYRendererFeeder::pendingPresentationTimes() const
{
    std::lock_guard lock(m_pendingSampleBuffersLock);
    std::vector<Time> times;
    for (const auto& buffer : m_pendingSampleBuffers)
        times.push_back(buffer->presentationTime());
    return times;
}

// Builds one chunk-sized audio sample buffer. Null `samples` means silence: nothing is copied into
// the block, as for optimised silent chunks and the priming buffer. Each failing step is logged
// here, so callers need only give up.
platform::Result<std::shared_ptr<platform::media::SampleBuffer>> RLYRendererFeeder::makeSampleBuffer(const float* samples,
    const Time& presentationTime) const
{
    using platform::media::BlockBuffer;
    // Bytes for all channels: 512 frames of 2 channels at 4 bytes make 4096, which the copy below
    // views as 1024 floats.
    const size_t length = size_t(m_settings.chunkSize) * kChannels * sizeof(float);
    auto block = BlockBuffer::createEmpty();
    if (!block) {
        RLYDebugLog(ZLLogLevelError, "Error creating empty CMBlockBuffer " + status(block.error()));
        return block.error();
    }
    auto memory = BlockBuffer::createWithMemoryBlock(length);
    if (!memory) {
        RLYDebugLog(ZLLogLevelError, "Error creating CMBlockBuffer with memory block " + status(memory.error()));
        return memory.error();
    }
    if (samples) {
        // A real copy is needed, because the timeline reuses the chunk's memory as soon as the
        // sink returns.
        auto replaced = memory.value()->replaceDataBytes(std::as_bytes(std::span(samples, length / sizeof(float))), 0);
        if (!replaced) {
            RLYDebugLog(ZLLogLevelError, "Error replacing data bytes of CMBlockBuffer " + status(replaced.error()));
            return replaced.error();
        }
    }
    auto appended = block.value()->appendBufferReference(memory.value(), 0, length);
    if (!appended) {
        RLYDebugLog(ZLLogLevelError, "Error appending buffer reference " + status(appended.error()));
        return appended.error();
    }
    auto sample = platform::media::SampleBuffer::createAudio(block.value(), m_audioFormatDescription,
        m_settings.chunkSize, presentationTime);
    if (!sample) {
        RLYDebugLog(ZLLogLevelError, "Error creating CMSampleBuffer " + status(sample.error()));
        return sample.error();
    }
    return sample.value();
}

// Entered on the graph queue through the timeline's sink. It only builds and queues the buffer;
// everything that touches the renderer is posted to the renderer queue.
void RLYRendererFeeder::enqueueChunk(const std::shared_ptr<HDXAudioBuffer>& chunk, const Time& presentationTime)
{
    // The block buffer holds exactly one chunk; a chunk of another shape would be read past its end or play short.
    if (chunk->frameCount() != m_settings.chunkSize || chunk->channelCount() != kChannels) {
        RLYDebugLog(ZLLogLevelError, "RLYMirrorDevice: refusing a chunk of " + std::to_string(chunk->frameCount())
                + " frames and " + std::to_string(chunk->channelCount()) + " channels; chunks are "
                + std::to_string(m_settings.chunkSize) + " frames of 2 channels");
        return;
    }
    if (!presentationTime.isNumeric()) {
        RLYDebugLog(ZLLogLevelError, "RLYMirrorDevice: refusing a chunk without a presentation time");
        return;
    }
    if (!m_audioFormatDescription) {
        RLYDebugLog(ZLLogLevelError, "RLYMirrorDevice: No audioFormatDescription available for enqueue");
        return;
    }
    auto sample = makeSampleBuffer(chunk->isOptimizedSilence() ? nullptr : chunk->interleavedSamples(), presentationTime);
    if (!sample)
        return;
    size_t dropped = 0;
    size_t retained = 0;
    {
        std::lock_guard lock(m_pendingSampleBuffersLock);
        m_pendingSampleBuffers.push_back(std::move(sample.value()));
        // The oldest go first, which bounds the delay when the renderer does not pull. With a
        // limit of 8 and 8 waiting, the ninth chunk pushes out one: dropped 1, retained 8.
        while (m_pendingSampleBuffers.size() > m_settings.maximumPendingSampleBufferCount) {
            m_pendingSampleBuffers.pop_front();
            ++dropped;
        }
        retained = m_pendingSampleBuffers.size();
    }
    std::weak_ptr<RLYRendererFeeder> weak = weak_from_this();
    if (dropped > 0) {
        // An overflow counts as a stall only after the renderer has taken a buffer; during
        // start-up chunks pile up while the handshake runs. The check is made on the renderer
        // queue, where that flag is kept.
        m_rendererQueue->async([weak, dropped, retained] {
            auto self = weak.lock();
            if (!self || !self->m_hasRendererConsumedBuffer)
                return;
            self->stall(self->m_renderer, "pending queue overflow; dropped=" + std::to_string(dropped)
                    + ", retained=" + std::to_string(retained));
        });
    }
    // Posted after the overflow block, so if that one stalls the renderer, the pending reset
    // already holds this call back.
    m_rendererQueue->async([weak] {
        if (auto self = weak.lock())
            self->startFeeding();
    });
}

// Called for each new chunk and by the start-up retry, so it must tolerate repetition: it does
// nothing while a request is running, a reset is awaited or nothing is queued.
void RLYRendererFeeder::startFeeding()
{
    if (m_rendererResetPending || m_tornDown.load() || pendingSampleBufferCount() == 0)
        return;
    RendererPtr renderer = m_renderer;
    if (renderer->status() == platform::media::RendererStatus::Failed) {
        fail(renderer, "failed renderer could not start media request");
        return;
    }
    // The count is checked a second time because the handshake may just have dropped every waiting
    // chunk as too late.
    if (m_isRequestingMediaData || !startupHandshakeAllowsFeeding(renderer) || pendingSampleBufferCount() == 0)
        return;
    m_isRequestingMediaData = true;
    // Starts the watchdog's measure at the request, so time spent idle before it is not counted as
    // a stall.
    m_lastRendererProgressUptime = uptimeNanoseconds();
    std::weak_ptr<RLYRendererFeeder> weak = weak_from_this();
    std::weak_ptr<Renderer> weakRenderer = renderer;
    // The renderer is captured weakly, since its own request block would otherwise keep it alive.
    renderer->requestMediaDataWhenReady(m_rendererQueue, [weak, weakRenderer] {
        auto self = weak.lock();
        auto renderer = weakRenderer.lock();
        if (self && renderer)
            self->feed(renderer);
    });
}

// Start-up in two stages, spread over as many calls as it takes. First a silent chunk is enqueued
// and the time base set running; then, once it runs, the offset from timeline stamps to time-base
// readings is measured and late chunks are dropped. False means not yet; with no start pending,
// the answer is true at once.
bool RLYRendererFeeder::startupHandshakeAllowsFeeding(const RendererPtr& renderer)
{
    if (m_flags->isTearingDown.load() || !isCurrent(renderer))
        return false;
    if (!m_rendererPlaybackStartPending)
        return true;
    auto& synchronizer = *m_environment.synchronizer;
    const auto timeBase = synchronizer.timeBase();
    // Nothing has been fed yet, so this gives the watchdog a moment from which to time a start-up
    // that never completes.
    if (!m_lastRendererProgressUptime)
        m_lastRendererProgressUptime = uptimeNanoseconds();

    if (!m_rendererStartupAnchor) {
        // The reset's rate 0 has not reached the time base yet: the priming must wait for it.
        if (timeBase->rate() != 0) {
            scheduleStartupRetry();
            return false;
        }
        Time oldest;
        {
            std::lock_guard lock(m_pendingSampleBuffersLock);
            // No retry is needed here: the next chunk to arrive calls startFeeding itself.
            if (m_pendingSampleBuffers.empty())
                return false;
            oldest = m_pendingSampleBuffers.front()->presentationTime();
        }
        // One sync latency ahead of the oldest chunk: stamp 10.0 s with a latency of 0.5 s gives
        // 9.5 s. A stamp of 0.2 s would give -0.3 s and is raised to zero.
        Time priming = oldest - Time::withSeconds(m_settings.syncLatency, Time::kNanosecondScale);
        priming = std::max(priming, Time::zero()).convertScale(Time::kNanosecondScale);
        auto primingBuffer = makeSampleBuffer(nullptr, priming);
        if (!primingBuffer) {
            fail(renderer, "could not create renderer priming buffer");
            return false;
        }
        // Timeline stamps are host times, so the oldest chunk's stamp serves as both. Setting the
        // anchor also keeps later retries from priming a second time.
        m_rendererStartupAnchor = StartupAnchor {oldest, oldest, priming + primingBuffer.value()->duration()};
        // Enqueued before the rate is set, so the time base starts at a moment for which the
        // renderer already has audio.
        renderer->enqueue(primingBuffer.value());
        m_rendererHasEnqueuedAudio = true;
        synchronizer.setRate(1, priming);
        RLYDebugLog(ZLLogLevelInfo, m_environment.description + " priming renderer before playback: pts=" + seconds(priming));
    }

    if (timeBase->rate() > 0 && m_rendererStartupAnchor) {
        // Asks what the time base will read at the oldest chunk's host time. If that is 9.95 s for
        // a stamp of 10.00 s, the offset is -0.05 s, and it is added to the stamp of each chunk
        // fed from then on.
        const Time converted = timeBase->timeAtHostTime(m_rendererStartupAnchor->hostTime);
        if (converted.isNumeric()) {
            m_rendererPresentationTimeOffset = converted - m_rendererStartupAnchor->timestamp;
            const Time now = timeBase->time();
            // Chunks that would play before the priming has ended or before the present are
            // useless. With offset -0.05 s and an earliest time of 9.97 s, stamps 10.00 and 10.01
            // map to 9.95 and 9.96 and are dropped; 10.02 maps to 9.97 and stays.
            const Time earliest = std::max(m_rendererStartupAnchor->primingEnd + m_rendererPresentationTimeOffset, now);
            size_t dropped = 0;
            {
                std::lock_guard lock(m_pendingSampleBuffersLock);
                while (!m_pendingSampleBuffers.empty()
                    && m_pendingSampleBuffers.front()->presentationTime() + m_rendererPresentationTimeOffset < earliest) {
                    m_pendingSampleBuffers.pop_front();
                    ++dropped;
                }
            }
            m_droppedLateChunks += dropped;
            m_firstChunkLead = converted - now;
            m_rendererPlaybackStartPending = false;
            RLYDebugLog(ZLLogLevelInfo, m_environment.description + " start playback after renderer priming: pts="
                    + seconds(converted) + ", hostTime=" + seconds(m_rendererStartupAnchor->hostTime) + ", offset="
                    + seconds(m_rendererPresentationTimeOffset) + "s, dropped=" + std::to_string(dropped));
            // The flag is cleared on the graph queue only if the renderer is still the same one,
            // so a late block cannot end the start-up of its replacement.
            const uint64_t generation = m_rendererGeneration.load();
            m_environment.graphQueue->dispatchAsync([weak = weak_from_this(), generation] {
                auto self = weak.lock();
                if (self && self->m_rendererGeneration.load() == generation)
                    self->m_flags->isStartingPlayback.store(false);
            });
            return true;
        }
    }
    // Reached while the time base stands still or cannot yet convert the anchor; both are looked
    // at again shortly.
    scheduleStartupRetry();
    return false;
}

void RLYRendererFeeder::scheduleStartupRetry()
{
    // At most one retry is outstanding, however many chunks arrive in the meantime.
    if (m_rendererStartupRetryScheduled)
        return;
    m_rendererStartupRetryScheduled = true;
    m_rendererQueue->after(kStartupRetryDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before startFeeding, which may need to schedule the next retry. The chain ends
        // when the start is no longer pending, for instance after a reset.
        self->m_rendererStartupRetryScheduled = false;
        if (self->m_flags->isTearingDown.load() || !self->m_rendererPlaybackStartPending)
            return;
        self->startFeeding();
    });
}

// Measures from the timeline's next, still unmade chunk, so it covers what waits here as well as
// what the renderer holds. Next stamp 12.00 s, offset -0.05 s and time base 11.85 s give 0.10 s.
double RLYRendererFeeder::bufferedLatency() const
{
    return m_timeline->bufferedLatency(m_rendererPresentationTimeOffset, m_environment.synchronizer->timeBase()->time());
}

void RLYRendererFeeder::feed(const RendererPtr& renderer)
{
    // A block requested from a renderer that has since been replaced, or one that awaits a reset,
    // must not take chunks from the queue.
    if (!isCurrent(renderer) || m_rendererResetPending)
        return;
    const double chunkDuration = m_settings.chunkDuration();
    const double target = m_settings.targetLatency();
    while (renderer->isReadyForMoreMediaData()) {
        const double buffered = bufferedLatency();
        // Logged once per dip and re-armed when the level recovers: with 10 ms chunks the limit is
        // 5 ms. NaN fails the comparison and so counts as not low.
        if (buffered < chunkDuration / 2) {
            if (!m_didLogLowBuffer) {
                m_didLogLowBuffer = true;
                RLYDebugLog(ZLLogLevelDebug, m_environment.description + " low buffer: buffered=" + RLYValueText(buffered)
                        + "s (<" + RLYValueText(chunkDuration / 2) + "s), pending=" + std::to_string(pendingSampleBufferCount())
                        + ", rate=" + RLYValueText(m_environment.synchronizer->rate()));
            }
        } else {
            m_didLogLowBuffer = false;
        }

        std::shared_ptr<platform::media::SampleBuffer> buffer;
        {
            std::lock_guard lock(m_pendingSampleBuffersLock);
            if (!m_pendingSampleBuffers.empty()) {
                buffer = std::move(m_pendingSampleBuffers.front());
                m_pendingSampleBuffers.pop_front();
            }
        }
        // An empty queue ends the request; otherwise a ready renderer would go on invoking the
        // block for nothing. Clearing both fields lets the next chunk start a new request and
        // keeps the watchdog from taking the idle time for a stall.
        if (!buffer) {
            renderer->stopRequestingMediaData();
            m_isRequestingMediaData = false;
            m_lastRendererProgressUptime.reset();
            return;
        }
        // Only the output time is moved onto the renderer's clock; the log line below still reads
        // the timeline stamp from the buffer.
        const Time output = buffer->presentationTime() + m_rendererPresentationTimeOffset;
        if (!buffer->setOutputPresentationTime(output)) {
            fail(renderer, "could not map sample to renderer playback clock");
            return;
        }

        // One measurement for each mapped chunk. Taking a chunk off the queue does not alter it,
        // since it rests on the timeline's end and not on the queue's length.
        m_timeline->recordDriftMeasurement(buffered, target);
        const Time now = m_environment.synchronizer->timeBase()->time();
        const double uptime = double(uptimeNanoseconds()) / 1e9;
        // At most one line in 5 s, and only when more than 10 ms off: 0.115 s against a target of
        // 0.100 s is logged, 0.105 s is not.
        if (std::fabs(buffered - target) > kFeedLogMinimumError && uptime - m_lastFeedLogTime >= kFeedLogInterval) {
            m_lastFeedLogTime = uptime;
            const double reported = m_environment.reportedLatency ? m_environment.reportedLatency() : std::nan("");
            RLYDebugLog(ZLLogLevelDebug, m_environment.description + " feed chunk: pts=" + seconds(buffer->presentationTime())
                    + ", now=" + seconds(now) + ", ahead=" + seconds(output - now) + "s, effectiveLatency="
                    + RLYValueText(buffered - chunkDuration) + "s, buffered=" + RLYValueText(buffered) + "s, firstLead="
                    + seconds(m_firstChunkLead) + "s, target=" + RLYValueText(target) + "s (syncLatency="
                    + RLYValueText(m_settings.syncLatency) + "s), rate=" + RLYValueText(m_environment.synchronizer->rate())
                    + ", reportedLatency=" + RLYValueText(reported) + "s");
        }

        renderer->enqueue(buffer);
        m_rendererHasEnqueuedAudio = true;
        m_lastRendererProgressUptime = uptimeNanoseconds();
        // From here on the watchdog applies the stall timeout instead of the start-up one, and an
        // overflow counts as a stall.
        m_hasRendererConsumedBuffer = true;
    }
}

void RLYRendererFeeder::startWatchdog()
{
    if (m_rendererWatchdog)
        m_rendererWatchdog->cancel();
    // The timer fires on the renderer queue, so a tick can read the playback state without a lock
    // and never overlaps a feed or a reset.
    m_rendererWatchdog = platform::dispatch::Timer::create(m_rendererQueue);
    m_rendererWatchdog->setHandler([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->watchdogTick();
    });
    m_rendererWatchdog->schedule(platform::dispatch::MonotonicClock::now() + kWatchdogFirstTick, kWatchdogInterval);
}

// Looks for a renderer that should be pulling but is not. Only a stretch with chunks waiting, a
// clock running or a start pending, and a known moment of last progress can count as a stall.
void RLYRendererFeeder::watchdogTick()
{
    if (m_rendererResetPending || m_tornDown.load())
        return;
    RendererPtr renderer = m_renderer;
    // Polled in addition to the status observer. If both see the same failure, the latch in fail
    // lets only the first through.
    if (renderer->status() == platform::media::RendererStatus::Failed) {
        fail(renderer, "watchdog observed failed renderer");
        return;
    }
    const size_t pending = pendingSampleBufferCount();
    const auto timeBase = m_environment.synchronizer->timeBase();
    if (pending == 0 || !(timeBase->rate() > 0 || m_rendererPlaybackStartPending))
        return;
    if (!(m_isRequestingMediaData || m_rendererPlaybackStartPending) || !m_lastRendererProgressUptime)
        return;
    const uint64_t now = uptimeNanoseconds();
    // The difference below is unsigned; a progress time later than now would wrap to an enormous
    // stall.
    if (*m_lastRendererProgressUptime > now)
        return;
    // Before the first buffer is taken the start-up timeout applies, after it the stall timeout.
    const double allowed = m_hasRendererConsumedBuffer ? m_settings.rendererStallTimeout : m_settings.rendererStartupTimeout;
    const double since = double(now - *m_lastRendererProgressUptime) / 1e9;
    if (since < allowed)
        return;
    double lateness = 0;
    {
        // Counted earlier under a separate lock, so the queue is checked again before its front is
        // read. A positive lateness means the oldest chunk should already have played.
        std::lock_guard lock(m_pendingSampleBuffersLock);
        if (!m_pendingSampleBuffers.empty())
            lateness = (timeBase->time() - (m_pendingSampleBuffers.front()->presentationTime() + m_rendererPresentationTimeOffset)).seconds();
    }
    stall(renderer, std::string(m_hasRendererConsumedBuffer ? "renderer pull stalled" : "renderer first pull stalled")
            + " for " + RLYValueText(since) + "s; pending=" + std::to_string(pending) + ", oldestLateness="
            + RLYValueText(lateness) + "s");
}

// Ties each observer to the present renderer through a weak pointer, so that a notice still queued
// when the renderer is replaced can be told apart from one about its successor.
void RLYRendererFeeder::installRendererObservers()
{
    std::weak_ptr<RLYRendererFeeder> weak = weak_from_this();
    std::weak_ptr<Renderer> weakRenderer = m_renderer;
    m_rendererStatusObserver = m_renderer->observe("status", platform::observation::Observable::New,
        [weak, weakRenderer, queue = m_rendererQueue](const platform::observation::Observable::Change& change) {
            const auto* value = change.newValue.get<platform::media::RendererStatus>();
            const bool failed = value && *value == platform::media::RendererStatus::Failed;
            // The value is read out of the change first and only the verdict travels to the
            // renderer queue, where the failure state is kept.
            queue->async([weak, weakRenderer, failed] {
                auto self = weak.lock();
                auto renderer = weakRenderer.lock();
                if (!self || !renderer)
                    return;
                if (failed)
                    self->fail(renderer, "renderer entered failed state");
                else if (self->isCurrent(renderer))
                    self->m_rendererFailureLogged = false;
            });
        });
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    const auto interruption = [weak, weakRenderer](std::string reason) {
        return [weak, weakRenderer, reason](const platform::observation::Notification&) {
            auto self = weak.lock();
            auto renderer = weakRenderer.lock();
            if (self && renderer)
                self->interrupt(renderer, reason);
        };
    };
    m_notificationObservers.push_back(center.addObserver(platform::media::kRendererWasFlushedAutomaticallyNotification,
        m_renderer.get(), m_rendererQueue, interruption("renderer automatic flush")));
    m_notificationObservers.push_back(center.addObserver(platform::media::kRendererOutputConfigurationDidChangeNotification,
        m_renderer.get(), m_rendererQueue, interruption("renderer output configuration changed")));
}

void RLYRendererFeeder::removeRendererObservers()
{
    m_rendererStatusObserver.reset();
    m_notificationObservers.clear();
}

// Stops feeding at once and leaves the restart to the graph queue. Until a reset clears the
// pending flag, startFeeding, feed, the watchdog and further interruptions all return early, so
// one disturbance is handled once.
void RLYRendererFeeder::interrupt(const RendererPtr& renderer, const std::string& reason)
{
    if (!isCurrent(renderer) || m_rendererResetPending)
        return;
    m_rendererResetPending = true;
    RLYDebugLog(ZLLogLevelInfo, m_environment.description + " handling " + reason);
    renderer->stopRequestingMediaData();
    m_isRequestingMediaData = false;
    m_lastRendererProgressUptime.reset();
    m_hasRendererConsumedBuffer = false;
    {
        std::lock_guard lock(m_pendingSampleBuffersLock);
        // The waiting chunks belong to the run that was just interrupted and are not to be played
        // after the resync.
        m_pendingSampleBuffers.clear();
    }
    renderer->flush();
    const uint64_t generation = m_rendererGeneration.load();
    m_environment.graphQueue->dispatchAsync([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        // Skipped if the renderer was replaced in the meantime, since the replacement has already
        // answered this interruption, or if teardown has begun.
        if (self && self->m_rendererGeneration.load() == generation && !self->m_flags->isTearingDown.load())
            self->m_flags->needsResync.store(true);
    });
}

void RLYRendererFeeder::stall(const RendererPtr& renderer, const std::string& reason)
{
    // interrupt makes the same check, but without it here an ignored stall would still ask for
    // recovery.
    if (!isCurrent(renderer) || m_rendererResetPending)
        return;
    interrupt(renderer, reason);
    delegateRecovery(reason);
}

// Unlike interrupt it neither flushes nor empties the queue. The logged flag is its latch: with
// the watchdog looking every 100 ms, one failure would otherwise ask for recovery again and again.
// A healthy status or a new renderer releases it.
void RLYRendererFeeder::fail(const RendererPtr& renderer, const std::string& reason)
{
    if (!isCurrent(renderer) || m_rendererFailureLogged)
        return;
    m_rendererFailureLogged = true;
    const auto error = renderer->error();
    RLYDebugLog(ZLLogLevelError, m_environment.description + " renderer failed: " + reason + ", error="
            + (error ? error->message : std::string("nil")));
    renderer->stopRequestingMediaData();
    m_isRequestingMediaData = false;
    m_lastRendererProgressUptime.reset();
    m_hasRendererConsumedBuffer = false;
    delegateRecovery(reason);
}

void RLYRendererFeeder::delegateRecovery(const std::string& reason)
{
    if (!m_environment.rendererNeedsRecovery)
        return;
    // The callback is copied into the block, so it can run on the main queue even if the feeder is
    // gone by then.
    platform::dispatch::Queue::main()->async([recover = m_environment.rendererNeedsRecovery, reason] { recover(reason); });
}

// Runs on the renderer queue within a reset. The old renderer's observers go first, then the
// renderer; raising the generation makes graph-queue blocks posted for the old one do nothing.
void RLYRendererFeeder::replaceRenderer(const std::string& reason)
{
    removeRendererObservers();
    m_environment.synchronizer->removeRenderer(m_renderer, Time::invalid(), nullptr);
    m_renderer = m_environment.makeRenderer();
    m_environment.synchronizer->addRenderer(m_renderer);
    m_rendererGeneration.fetch_add(1);
    // The new renderer starts with a blank record; with no audio enqueued yet, another reset right
    // after this one keeps it instead of replacing it again.
    m_rendererHasEnqueuedAudio = false;
    m_rendererResetPending = false;
    m_rendererFailureLogged = false;
    m_didLogLowBuffer = false;
    m_lastFeedLogTime = 0;
    installRendererObservers();
    RLYDebugLog(ZLLogLevelInfo, m_environment.description + " replaced flushed audio renderer: " + reason);
}

void RLYRendererFeeder::beginPlaybackStart()
{
    onRendererQueue([&] { m_rendererPlaybackStartPending = true; });
}

// Brings playback to a standstill from any state: the clock is stopped where it is, the request
// ended, the renderer flushed, and everything measured or queued forgotten. Returns only when all
// of it is done.
void RLYRendererFeeder::resetRenderer(const std::string& reason)
{
    onRendererQueue([&] {
        auto& synchronizer = *m_environment.synchronizer;
        // The next handshake primes only once the time base reports rate 0, so the stop has to be
        // asked for here.
        synchronizer.setRate(0, synchronizer.timeBase()->time());
        m_renderer->stopRequestingMediaData();
        m_isRequestingMediaData = false;
        m_rendererResetPending = false;
        m_rendererPlaybackStartPending = false;
        m_renderer->flush();
        m_lastRendererProgressUptime.reset();
        m_hasRendererConsumedBuffer = false;
        // A renderer that never received audio can be used again as it is; one that did is
        // exchanged, except during teardown, when no new one is wanted.
        if (m_rendererHasEnqueuedAudio && !m_flags->isTearingDown.load())
            replaceRenderer(reason);
        resetRenderTimeline(reason);
    });
}

void RLYRendererFeeder::resetRenderTimeline(const std::string& reason)
{
    m_timeline->resetRenderTimeline(reason);
    // Without the old offset and anchor, the next start primes again and measures its own offset.
    m_rendererPresentationTimeOffset = Time::zero();
    m_rendererStartupAnchor.reset();
    // Taken only after the timeline's reset has returned, so this lock is never held together with
    // the timeline's own.
    std::lock_guard lock(m_pendingSampleBuffersLock);
    m_pendingSampleBuffers.clear();
}

void RLYRendererFeeder::tearDown()
{
    // The exchange lets the first caller through and turns later or simultaneous calls into
    // no-ops.
    if (m_tornDown.exchange(true))
        return;
    // Raised before waiting for the renderer queue, so work already queued there, such as a
    // start-up retry, sees it and stops.
    m_flags->isTearingDown.store(true);
    onRendererQueue([&] {
        if (m_rendererWatchdog)
            m_rendererWatchdog->cancel();
        removeRendererObservers();
        m_renderer->stopRequestingMediaData();
        m_isRequestingMediaData = false;
    });
    // Emptied last, after the request has been ended, so no feed is still drawing from the queue.
    std::lock_guard lock(m_pendingSampleBuffersLock);
    m_pendingSampleBuffers.clear();
}
