// SampleBufferAudioRenderer: the request loop, the ring of enqueued buffers and the output's pull through it.
#include "platform/Media/SampleBufferAudioRenderer.h"

#include "platform/Media/MediaErrors.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/detail/Nanoseconds.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RealTimeRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::media {

// Carries enqueued buffers to the output's pull through a ring of slots. enqueue checks a buffer,
// fills a slot under m_mutex and publishes it by storing m_write; render, without the lock, turns
// host time into a frame position, copies what is due and stores m_read to give slots back. flush
// only leaves marks for the next render to act on. After a pull, afterRender tells the
// synchroniser and schedules serve, which runs the request block if more is wanted. Attaching,
// observers and callbacks run with m_mutex released, since the methods here take it again.
struct SampleBufferAudioRenderer::Entry {
    std::shared_ptr<SampleBuffer> buffer;   // keeps the data alive until the slot is reused
    // Borrowed from buffer, so render reads the data without touching a reference count.
    const BlockBuffer* data = nullptr;
    long double startFrame = 0;             // output presentation time, in frames at the rate
    int64_t frames = 0;
    // After two buffers of 1024 frames the third has 2048 here. render adds its offset in the
    // entry to get the consumed count.
    int64_t startCumulative = 0;            // frames written before this one
};

namespace {

constexpr long double kSufficientSeconds = 0.1L;
// Time base times are whole nanoseconds, about a fortieth of a frame at 44.1 kHz:
// positions closer than this to a frame edge are on it.
constexpr long double kFrameTolerance = 1e-3L;

} // namespace

// Shared ownership is required: scheduleServe uses weak_from_this, and outputAttached uses
// shared_from_this, which throws without an owner.
std::shared_ptr<SampleBufferAudioRenderer> SampleBufferAudioRenderer::create()
{
    return std::make_shared<SampleBufferAudioRenderer>(PassKey {});
}

SampleBufferAudioRenderer::SampleBufferAudioRenderer(PassKey) : m_entries(new Entry[kCapacity])
{
    setRegisteringClass("SampleBufferAudioRenderer");
    // setStatus announces changes of this key itself, around the assignment.
    registerKey("status", [this] { return observation::AnyValue(status()); }, nullptr, false);
}

SampleBufferAudioRenderer::~SampleBufferAudioRenderer()
{
    // The output holds us weakly; make sure no pull of ours starts once we are gone.
    std::shared_ptr<MediaOutput> output;
    {
        std::lock_guard lock(m_mutex);
        output = std::move(m_output);
    }
    if (output)
        output->detach(this);
}

RendererStatus SampleBufferAudioRenderer::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> SampleBufferAudioRenderer::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void SampleBufferAudioRenderer::setStatus(RendererStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_status == status)
            return;
    }
    // Sent without the lock, because an observer that reads status() takes m_mutex, which is not
    // recursive.
    willChangeValueForKey("status");
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    didChangeValueForKey("status");
}

void SampleBufferAudioRenderer::fail(Error error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_status == RendererStatus::Failed)
            return;
        // Stored before the status changes, so an observer told of Failed already finds error().
        // Only the first failure is kept.
        m_error = std::move(error);
    }
    setStatus(RendererStatus::Failed);
    notifyMedia();
}

int64_t SampleBufferAudioRenderer::queuedFramesLocked() const
{
    // A flush counts at once, before any pull has seen it: with 48000 frames written, 12000
    // consumed and then a flush, the larger count is 48000 and nothing is queued.
    int64_t consumed = std::max(m_consumedFrames.load(std::memory_order_acquire),
        m_flushedFrames.load(std::memory_order_relaxed));
    return std::max<int64_t>(m_writtenFrames - consumed, 0);
}

int64_t SampleBufferAudioRenderer::queuedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return queuedFramesLocked();
}

bool SampleBufferAudioRenderer::isReadyForMoreMediaData() const
{
    std::shared_ptr<MediaOutput> output;
    {
        std::lock_guard lock(m_mutex);
        if (m_status == RendererStatus::Failed)
            return false;
        // Only render advances m_read, so a ring that was full stays full after a flush until the
        // next pull.
        if (m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire) >= kCapacity)
            return false;
        // The rate is 0 until the first buffer, and then no time limit applies. At 48 kHz the
        // default limit of 1 s is 48000 frames.
        if (m_sampleRate != 0 && queuedFramesLocked() >= m_readyAheadLimit.seconds() * m_sampleRate)
            return false;
        // Before the first enqueue no output is attached; the one that would be used is asked,
        // without attaching it.
        output = m_output ? m_output : MediaOutputs::outputForUniqueID(m_outputID.value_or(""));
    }
    return !output || output->acceptsMedia();
}

bool SampleBufferAudioRenderer::hasSufficientMediaData() const
{
    std::lock_guard lock(m_mutex);
    if (m_status == RendererStatus::Failed)
        return true;
    return m_sampleRate > 0 && queuedFramesLocked() >= kSufficientSeconds * m_sampleRate;
}

Time SampleBufferAudioRenderer::readyAheadLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_readyAheadLimit;
}

void SampleBufferAudioRenderer::setReadyAheadLimit(const Time& limit)
{
    if (!limit.isNumeric())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_readyAheadLimit = limit;
    }
    // A higher limit may have made the renderer ready, and with no pull running nothing else would
    // call the block.
    scheduleServe();
}

void SampleBufferAudioRenderer::requestMediaDataWhenReady(std::shared_ptr<dispatch::Queue> queue,
    std::function<void()> block)
{
    if (!queue || !block)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The new generation makes a serve still queued for the old request return without running
        // anything.
        m_request = {std::move(queue), std::move(block), m_request.generation + 1};
        // That stale serve returns before it clears the flag, so it is cleared here; left set, it
        // would keep the new request from being scheduled.
        m_serveScheduled = false;
    }
    scheduleServe();
}

void SampleBufferAudioRenderer::stopRequestingMediaData()
{
    Request previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_request, Request {nullptr, nullptr, m_request.generation + 1});
        m_serveScheduled = false;
    }
    // The block (and what it holds) goes outside the lock.
}

bool SampleBufferAudioRenderer::isRequestingMediaData() const
{
    std::lock_guard lock(m_mutex);
    return m_request.block != nullptr;
}

void SampleBufferAudioRenderer::scheduleServe()
{
    std::shared_ptr<dispatch::Queue> queue;
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        if (!m_request.block || m_serveScheduled)
            return;
        // Pulls and flushes that come before the queued serve has run share that one call.
        m_serveScheduled = true;
        queue = m_request.queue;
        generation = m_request.generation;
    }
    // Holds the renderer weakly, so a waiting serve does not prolong its life.
    queue->async([weak = weak_from_this(), generation] {
        if (auto self = weak.lock())
            self->serve(generation);
    });
}

void SampleBufferAudioRenderer::serve(uint64_t generation)
{
    std::function<void()> block;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_request.generation)
            return;
        // Cleared before the block runs, so a pull during the block can queue another serve. The
        // block runs at most once per serve; if the renderer is not ready, the next afterRender
        // tries again.
        m_serveScheduled = false;
        block = m_request.block;
    }
    if (block && isReadyForMoreMediaData())
        block();
}

// Returns the output only when this call set it, which tells the caller to run outputAttached
// after unlocking. If the lookup finds none, m_output stays empty and the next enqueue looks
// again.
std::shared_ptr<MediaOutput> SampleBufferAudioRenderer::attachOutputLocked()
{
    if (!m_output) {
        m_output = MediaOutputs::outputForUniqueID(m_outputID.value_or(""));
        return m_output;
    }
    return nullptr;
}

void SampleBufferAudioRenderer::enqueue(const std::shared_ptr<SampleBuffer>& buffer)
{
    if (!buffer)
        return;
    const auto& format = buffer->formatDescription();
    std::optional<Error> refusal;
    std::shared_ptr<MediaOutput> attached;
    std::shared_ptr<SampleBuffer> released;   // the buffer of the reused slot, let go outside the lock
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_status == RendererStatus::Failed)
            return;
        auto start = detail::nanosecondsOf(buffer->outputPresentationTime());
        if (!format->isInterleavedFloat32() || format->channelCount() != 2)
            refusal = mediaError(kMediaErrorUnsupportedFormat, "the renderer plays 32-bit float interleaved stereo only");
        else if (m_sampleRate != 0 && format->sampleRate() != m_sampleRate)
            refusal = mediaError(kMediaErrorUnsupportedFormat, "the renderer plays one sample rate");
        else if (!start)
            refusal = mediaError(kMediaErrorInvalidParameter, "the buffer's output presentation time is not a number");
        else if (m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire) >= kCapacity)
            refusal = mediaError(kMediaErrorInvalidParameter, "too many buffers queued unplayed");
        // The full-ring check above guarantees that render is done with the slot at this index.
        // The acquire load of m_read pairs with render's release store, made after its last copy.
        if (!refusal) {
            m_sampleRate = format->sampleRate();
            m_renderRate.store(m_sampleRate, std::memory_order_relaxed);
            uint64_t index = m_write.load(std::memory_order_relaxed);
            // Indexes only grow and the remainder picks the slot: index 300 uses slot 44.
            Entry& entry = m_entries[index % kCapacity];
            released = std::move(entry.buffer);
            entry.buffer = buffer;
            entry.data = buffer->dataBuffer().get();
            // From the time itself, not its nanoseconds: a stamp at the sample rate's scale lands on a whole frame.
            const Time& stamp = buffer->outputPresentationTime();
            // For example, a stamp of 1024 at scale 48000 gives exactly frame 1024 at 48 kHz,
            // while going through whole nanoseconds would land slightly beside it.
            entry.startFrame = static_cast<long double>(stamp.value()) * m_sampleRate / stamp.scale();
            entry.frames = buffer->frameCount();
            entry.startCumulative = m_writtenFrames;
            m_writtenFrames += entry.frames;
            // The release store comes last: a render that sees the new index also sees the filled
            // entry and m_renderRate.
            m_write.store(index + 1, std::memory_order_release);
            first = m_status == RendererStatus::Unknown;
            attached = attachOutputLocked();
        }
    }
    // fail takes m_mutex itself, so it waits until the lock is gone. The refused buffer never
    // entered the ring.
    if (refusal) {
        fail(*refusal);
        return;
    }
    if (attached)
        outputAttached(attached);
    if (first)
        setStatus(RendererStatus::Rendering);
    notifyMedia();
}

void SampleBufferAudioRenderer::flush()
{
    {
        std::lock_guard lock(m_mutex);
        // Must precede m_flushTo: render loads that with acquire and then relies on this count
        // being at least as new.
        m_flushedFrames.store(m_writtenFrames, std::memory_order_relaxed);
        m_flushTo.store(m_write.load(std::memory_order_relaxed), std::memory_order_release);
    }
    notifyMedia();
    scheduleServe();
}

void SampleBufferAudioRenderer::notifyMedia()
{
    // Copied under the lock and called outside it, so the callback may ask the renderer for its
    // queue or status.
    std::function<void()> mediaChanged;
    {
        std::lock_guard lock(m_mutex);
        if (m_link)
            mediaChanged = m_link->mediaChanged;
    }
    if (mediaChanged)
        mediaChanged();
}

std::optional<std::string> SampleBufferAudioRenderer::audioOutputDeviceUniqueID() const
{
    std::lock_guard lock(m_mutex);
    return m_outputID;
}

void SampleBufferAudioRenderer::setAudioOutputDeviceUniqueID(std::optional<std::string> uniqueID)
{
    std::shared_ptr<MediaOutput> previous;
    std::shared_ptr<MediaOutput> next;
    {
        std::lock_guard lock(m_mutex);
        m_outputID = std::move(uniqueID);
        // Emptied first, so that attachOutputLocked looks up the new ID instead of keeping the old
        // output. If both are the same output, it is neither detached nor attached again.
        previous = std::move(m_output);
        next = attachOutputLocked();
    }
    if (previous && previous != next)
        previous->detach(this);
    if (next && next != previous)
        outputAttached(next);
}

void SampleBufferAudioRenderer::outputAttached(const std::shared_ptr<MediaOutput>& output)
{
    output->attach(shared_from_this());
    std::function<void(std::shared_ptr<const MediaClock>)> clockChanged;
    {
        std::lock_guard lock(m_mutex);
        if (m_link)
            clockChanged = m_link->outputClockChanged;
    }
    if (clockChanged)
        clockChanged(output->clock());
}

TimePitchAlgorithm SampleBufferAudioRenderer::audioTimePitchAlgorithm() const
{
    std::lock_guard lock(m_mutex);
    return m_timePitch;
}

void SampleBufferAudioRenderer::setAudioTimePitchAlgorithm(TimePitchAlgorithm algorithm)
{
    std::lock_guard lock(m_mutex);
    m_timePitch = algorithm;
}

std::shared_ptr<MediaOutput> SampleBufferAudioRenderer::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

void SampleBufferAudioRenderer::setSynchronizerLink(std::optional<SynchronizerLink> link)
{
    // Receives the old link so that its callbacks, and whatever they hold, are destroyed after the
    // lock is released.
    std::optional<SynchronizerLink> previous;
    {
        std::lock_guard lock(m_mutex);
        TimeBase* timeBase = nullptr;
        if (link && link->timeBase) {
            timeBase = link->timeBase.get();
            // Kept for our life: a pull may still read the previous one.
            if (std::find(m_timeBases.begin(), m_timeBases.end(), link->timeBase) == m_timeBases.end())
                m_timeBases.push_back(link->timeBase);
        }
        m_timeBase.store(timeBase, std::memory_order_release);
        previous = std::exchange(m_link, std::move(link));
    }
}

void SampleBufferAudioRenderer::render(std::span<float> interleaved, uint32_t channels, const Time& hostTime) noexcept
{
    system::RealTimeRegion region;
    // Silence first: the early returns, the gaps between buffers and a queue that runs out then
    // need no writing of their own.
    std::fill(interleaved.begin(), interleaved.end(), 0.0f);
    if (channels == 0)
        return;
    const int64_t frameCount = int64_t(interleaved.size() / channels);

    uint64_t read = m_read.load(std::memory_order_relaxed);
    uint64_t flushTo = m_flushTo.load(std::memory_order_acquire);
    if (flushTo != m_renderFlushSeen) {
        m_renderFlushSeen = flushTo;
        // A pull may load m_flushTo just before a flush and m_write after later enqueues, and so
        // already be past the mark. With read at 12 and the mark at 10, read must not go back.
        if (flushTo > read) {
            read = flushTo;
            m_headOffset = 0;
        }
        m_consumedFrames.store(std::max(m_consumedFrames.load(std::memory_order_relaxed),
                                   m_flushedFrames.load(std::memory_order_relaxed)),
            std::memory_order_release);
        m_continuous = false;
    }

    TimeBase* timeBase = m_timeBase.load(std::memory_order_acquire);
    uint64_t write = m_write.load(std::memory_order_acquire);
    if (!timeBase || timeBase->rate() == 0 || read == write) {
        // Stored even when nothing plays, so slots dropped by a flush become free while the time
        // base stands still.
        m_read.store(read, std::memory_order_release);
        m_continuous = false;
        return;
    }
    auto now = detail::nanosecondsOf(timeBase->timeAtHostTime(hostTime));
    if (!now) {
        m_read.store(read, std::memory_order_release);
        return;
    }
    const long double rate = m_renderRate.load(std::memory_order_relaxed);
    // At 1.5 s and 48 kHz this is frame 72000. An entry was found above, so the rate has been set.
    long double position = static_cast<long double>(*now) * rate / 1e9L;
    // Consecutive pulls continue exactly where the last one ended unless the
    // time base jumped by a frame or more.
    if (m_continuous && std::fabs(position - m_nextFrame) < 1.0L)
        position = m_nextFrame;

    int64_t filled = 0;
    int64_t consumed = m_consumedFrames.load(std::memory_order_relaxed);
    int64_t played = 0;
    int64_t late = 0;
    while (filled < frameCount && read != write) {
        const Entry& entry = m_entries[read % kCapacity];
        long double end = entry.startFrame + entry.frames;
        // With 600 of 1024 frames already played, the remaining 424 count as late.
        if (end <= position + kFrameTolerance) {
            // Its time has passed: whatever of it did not play is skipped.
            late += entry.frames - m_headOffset;
            consumed = entry.startCumulative + entry.frames;
            ++read;
            m_headOffset = 0;
            continue;
        }
        if (entry.startFrame > position + kFrameTolerance) {
            // Rounded up to whole output frames, less the tolerance. From position 90 to a start
            // at 100.0005 the gap is 10 frames; without the tolerance it would be 11.
            int64_t gap = std::min<int64_t>(frameCount - filled, int64_t(std::ceil(entry.startFrame - position - kFrameTolerance)));
            filled += gap;
            position += gap;
            continue;
        }
        // Rounding may give entry.frames when less than half a frame is left; count is then 0 and
        // the entry is finished below, so the loop still moves on.
        int64_t offset = std::clamp<int64_t>(std::llround(position - entry.startFrame), 0, entry.frames);
        // Frames stepped over inside an entry are late too. If one buffer ends at frame 1024 and
        // the next starts at 1000, the second begins at offset 24 and adds 24.
        if (offset > m_headOffset)
            late += offset - m_headOffset;
        int64_t count = std::min(entry.frames - offset, frameCount - filled);
        if (channels == 2) {
            // A frame is 8 bytes, two 4-byte floats, which enqueue's format check ensures; offset
            // 24 starts at byte 192.
            auto bytes = std::as_writable_bytes(interleaved.subspan(size_t(filled) * 2, size_t(count) * 2));
            (void)entry.data->copyDataBytes(size_t(offset) * 8, bytes);
        } else {
            // Other layouts go frame by frame: one channel gets the first sample of each pair, and
            // channels beyond the second keep their silence.
            float frame[2];
            for (int64_t i = 0; i < count; ++i) {
                if (!entry.data->copyDataBytes(size_t(offset + i) * 8, std::as_writable_bytes(std::span(frame))))
                    break;
                for (uint32_t c = 0; c < std::min<uint32_t>(channels, 2); ++c)
                    interleaved[size_t(filled + i) * channels + c] = frame[c];
            }
        }
        filled += count;
        position += count;
        played += count;
        m_headOffset = offset + count;
        consumed = entry.startCumulative + m_headOffset;
        if (m_headOffset >= entry.frames) {
            ++read;
            m_headOffset = 0;
        }
    }
    // Counts the silent rest of the pull as well: 512 frames from position 1000 make the next pull
    // expect 1512, however much was filled.
    m_nextFrame = position + (frameCount - filled);
    m_continuous = true;
    m_consumedFrames.store(consumed, std::memory_order_release);
    // Released only after the copying, since enqueue may then replace the buffers in the slots
    // before read.
    m_read.store(read, std::memory_order_release);
    m_playedFrames.fetch_add(played, std::memory_order_relaxed);
    m_lateFrames.fetch_add(late, std::memory_order_relaxed);
}

void SampleBufferAudioRenderer::afterRender()
{
    // Kept apart from render because both calls take m_mutex and scheduling puts work on a queue,
    // which the pull itself must not do.
    notifyMedia();
    scheduleServe();
}

void SampleBufferAudioRenderer::outputDidFail(const Error& error) { fail(error); }

void SampleBufferAudioRenderer::outputWasFlushedAutomatically()
{
    // Flushed before posting, so observers that enqueue again in response do not lose their new
    // buffers to this flush.
    flush();
    observation::NotificationCenter::defaultCenter().post(kRendererWasFlushedAutomaticallyNotification,
        shared_from_this());
}

void SampleBufferAudioRenderer::outputConfigurationDidChange()
{
    observation::NotificationCenter::defaultCenter().post(kRendererOutputConfigurationDidChangeNotification,
        shared_from_this());
}

} // namespace platform::media
