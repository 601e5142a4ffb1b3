// RLYMirrorTimeline: seeding the render timeline, the elastic converter, cutting chunks and steering the ratio.
#include "RLYMirrorTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "HDXAudioBuffer.h"
#include "HDXAudioConverter.h"
#include "HDXDispatchQueue.h"
#include "HDXStableClock.h"
#include "HDXTimeBase.h"
#include "RLYDebugLog.h"
#include "ZLDebug.h"
#include "platform/Media/HostTime.h"

namespace {

// Samples are interleaved, so each offset or size in the mix queue is a frame count times this.
constexpr uint32_t kChannels = 2;

} // namespace

std::shared_ptr<RLYMirrorTimeline> RLYMirrorTimeline::create(RLYMirrorRenderSettings settings, std::string description,
    std::shared_ptr<HDXDispatchQueue> graphQueue, ChunkSink enqueueChunk)
{
    return std::make_shared<RLYMirrorTimeline>(PassKey(), std::move(settings), std::move(description),
        std::move(graphQueue), std::move(enqueueChunk));
}

RLYMirrorTimeline::RLYMirrorTimeline(PassKey, RLYMirrorRenderSettings settings, std::string description,
    std::shared_ptr<HDXDispatchQueue> graphQueue, ChunkSink enqueueChunk)
    : m_settings(std::move(settings))
    , m_description(std::move(description))
    , m_graphQueue(std::move(graphQueue))
    , m_enqueueChunk(std::move(enqueueChunk))
    , m_renderMixQueue(std::max<size_t>(m_settings.renderQueueSize, size_t(m_settings.chunkSize) * kChannels), 0.0f)
    , m_renderBuffer(HDXAudioBuffer::create(kChannels, m_settings.chunkSize, m_settings.renderSampleRate, true, true))
{
}

RLYMirrorTimeline::~RLYMirrorTimeline() = default;

// Stamps the first chunk once; later calls return early until resetRenderTimeline() makes the time
// invalid again. The lead is the rest of the chunk still to arrive after this input. With 512
// frames of input, chunks of 8192 at 44100 Hz and 2 s of latency, it is 7680 frames, so the chunk
// is due about 2.174 s after the input's host time.
void RLYMirrorTimeline::seedTimeline(const HDXAudioBuffer& input)
{
    std::lock_guard lock(m_renderTimelineLock);
    if (m_renderTimeline.nextPresentationTime.isNumeric())
        return;
    const auto hostTime = platform::media::timeFromHostTime(input.absoluteTime());
    // Both counts are widened to signed before subtracting, so an input longer than a chunk gives
    // a lead of 0 and not a wrapped unsigned number.
    const int64_t leadFrames = std::max<int64_t>(int64_t(m_settings.chunkSize) - int64_t(input.frameCount()), 0);
    const auto lead = platform::media::Time::make(leadFrames, m_settings.frameTimeScale());
    const auto latency = platform::media::Time::withSeconds(std::max(m_settings.syncLatency, 0.0),
        platform::media::Time::kNanosecondScale);
    m_renderTimeline.nextPresentationTime = hostTime + lead + latency;
}

// Keeps one converter, made for one input length; another length replaces it. The returned pointer
// stays owned by the member and is good only until the next replacement or reset.
HDXAudioConverter* RLYMirrorTimeline::converterFor(uint32_t frameCount)
{
    if (m_driftConverter && m_driftConverterFrameCount == frameCount)
        return m_driftConverter.get();
    m_driftConverter = HDXAudioConverter::create(kChannels, frameCount,
        HDXStableClock::create(m_settings.renderSampleRate), HDXStableClock::create(m_settings.renderSampleRate), true);
    // A failed creation records length 0, and the null converter makes the next call try again.
    m_driftConverterFrameCount = m_driftConverter ? frameCount : 0;
    if (m_driftConverter)
        m_driftConverter->clockConverter()->setOutputFrameDriftLimit(std::numeric_limits<uint32_t>::max());
    return m_driftConverter.get();
}

// Passes one input through the elastic converter, whose output reaches appendToChunk() through the
// callback and may complete chunks there.
void RLYMirrorTimeline::convert(const std::shared_ptr<HDXAudioBuffer>& input)
{
    // The converter stops the process on a shape it was not made for, and a
    // chunk has room for two channels only.
    if (input->channelCount() != kChannels || input->frameCount() == 0) {
        if (!m_loggedUnusableInput) {
            m_loggedUnusableInput = true;
            RLYDebugLog(ZLLogLevelError, m_description + " dropping graph input of " + std::to_string(input->channelCount())
                    + " channels and " + std::to_string(input->frameCount()) + " frames; chunks take 2 channels");
        }
        return;
    }
    HDXAudioConverter* converter = converterFor(input->frameCount());
    // Without a converter the audio still plays, only with no drift correction.
    if (!converter) {
        appendToChunk(input);
        return;
    }
    // Set before every conversion because converterFor() may just have made a new converter, which
    // has not been given the current ratio.
    converter->setDriftRatio(m_drift.driftRatio());
    // The stamp is the position of the input's first frame, so it is read before the advance:
    // inputs of 512 frames get 0, 512, 1024.
    const int64_t sampleTime = m_driftConverterInputSampleTime;
    m_driftConverterInputSampleTime += input->frameCount();
    converter->convertInputBuffer(input, sampleTime,
        [this](const std::shared_ptr<HDXAudioBuffer>& output, int64_t) { appendToChunk(output); });
}

// Fills the current chunk and carries what is left into the next. With chunks of 8192 and 8000
// frames already placed, a buffer of 512 puts in 192, finishes the chunk, then places 320 at the
// start of the new one.
void RLYMirrorTimeline::appendToChunk(const std::shared_ptr<HDXAudioBuffer>& buffer)
{
    if (buffer->channelCount() != kChannels) {
        if (!m_loggedUnusableInput) {
            m_loggedUnusableInput = true;
            RLYDebugLog(ZLLogLevelError, m_description + " dropping a buffer of " + std::to_string(buffer->channelCount())
                    + " channels; chunks take 2 channels");
        }
        return;
    }
    const uint32_t frames = buffer->frameCount();
    // The mix queue is zeroed after every chunk, so silence needs no copy.
    const float* samples = buffer->isOptimizedSilence() ? nullptr : buffer->interleavedSamples();
    uint32_t placed = 0;
    while (placed < frames) {
        const uint32_t count = std::min(frames - placed, m_settings.chunkSize - m_renderChunkSampleTime);
        if (samples)
            std::memcpy(m_renderMixQueue.data() + size_t(m_renderChunkSampleTime) * kChannels,
                samples + size_t(placed) * kChannels, size_t(count) * kChannels * sizeof(float));
        // The position advances for silence too, so the zeros already in the queue take up its
        // time.
        m_renderChunkSampleTime += count;
        placed += count;
        if (m_renderChunkSampleTime == m_settings.chunkSize)
            finishChunk();
    }
}

// Hands over the full chunk and opens an empty one. The first stamp comes from the seeded time, so
// seedTimeline() has to run before a chunk completes.
void RLYMirrorTimeline::finishChunk()
{
    // The copy must precede the zeroing below. One buffer serves every chunk, so its samples last
    // only until the next chunk is finished.
    m_renderBuffer->copyFromInterleavedFloats(m_renderMixQueue.data());
    std::fill_n(m_renderMixQueue.begin(), size_t(m_settings.chunkSize) * kChannels, 0.0f);
    m_renderChunkSampleTime = 0;
    platform::media::Time stamp;
    {
        std::lock_guard lock(m_renderTimelineLock);
        stamp = m_renderTimeline.nextPresentationTime;
        // Each stamp is the previous one plus a chunk's frames, not a fresh clock reading, so
        // chunks follow each other without gaps or overlaps.
        m_renderTimeline.nextPresentationTime = stamp
            + platform::media::Time::make(m_renderBuffer->frameCount(), m_settings.frameTimeScale());
    }
    // Called after the lock is released, so the sink can ask for nextPresentationTime() without
    // deadlock.
    m_enqueueChunk(m_renderBuffer, stamp);
}

void RLYMirrorTimeline::recordDriftMeasurement(double latency, double target)
{
    // bufferedLatency() gives NaN while no time is seeded; such a value must not reach the drift
    // steering.
    if (!std::isfinite(latency) || !std::isfinite(target))
        return;
    // Read here and not in the block, so a wait on the graph queue does not shift the
    // measurement's time. The weak reference lets the timeline go away while the block is pending.
    const uint64_t now = HDXTimeBase::absoluteTime();
    m_graphQueue->dispatchAsync([weak = weak_from_this(), now, latency, target] {
        if (auto self = weak.lock())
            self->driftStep(now, latency, target);
    });
}

void RLYMirrorTimeline::driftStep(uint64_t now, double latency, double target)
{
    auto correction = m_drift.step(now, latency, target);
    if (!correction)
        return;
    // Applies the new ratio at once to an existing converter; without one, convert() takes the
    // ratio from m_drift before its next conversion.
    if (m_driftConverter)
        m_driftConverter->setDriftRatio(correction->ratio);
    RLYDebugLog(ZLLogLevelInfo, m_description + " HDX drift correction: " + RLYDriftCorrection::describe(*correction));
}

// Returns to the unseeded state and discards a partly filled chunk. The lock covers the
// presentation time alone, so this must not overlap convert() or appendToChunk().
void RLYMirrorTimeline::resetRenderTimeline(const std::string& reason)
{
    if (!reason.empty())
        RLYDebugLog(ZLLogLevelDebug, m_description + " reset renderer timeline: " + reason);
    m_renderChunkSampleTime = 0;
    // Leftover samples would otherwise be heard, since appendToChunk() copies nothing for silence.
    std::fill(m_renderMixQueue.begin(), m_renderMixQueue.end(), 0.0f);
    m_driftConverter.reset();
    // Goes back to 0 together with the converter, so no converter sees its input time jump
    // backwards.
    m_driftConverterInputSampleTime = 0;
    m_drift.reset();
    m_driftConverterFrameCount = 0;
    m_loggedUnusableInput = false;
    std::lock_guard lock(m_renderTimelineLock);
    // This is what lets the next seedTimeline() call set a new start.
    m_renderTimeline.nextPresentationTime = platform::media::Time::invalid();
}

platform::media::Time RLYMirrorTimeline::nextPresentationTime() const
{
    std::lock_guard lock(m_renderTimelineLock);
    return m_renderTimeline.nextPresentationTime;
}

RLYRenderTimeline RLYMirrorTimeline::renderTimeline() const
{
    std::lock_guard lock(m_renderTimelineLock);
    return m_renderTimeline;
}

// Seconds from now until the next unfinished chunk is due: a stamp of 100.0 s, no offset and a now
// of 97.8 s give 2.2. The result is negative once that moment has passed.
double RLYMirrorTimeline::bufferedLatency(const platform::media::Time& offset, const platform::media::Time& now) const
{
    const platform::media::Time next = nextPresentationTime();
    if (!next.isNumeric() || !offset.isNumeric() || !now.isNumeric())
        return std::nan("");
    return (next + offset - now).seconds();
}
