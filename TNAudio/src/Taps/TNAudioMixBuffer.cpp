// TNAudioMixBuffer: the ring between a tap context and the dummy runner, and the mix that converts and adds.
#include "TNAudioMixBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "HDXBuffer.h"
#include "TNAudioDebugLog.h"
#include "ausampler.h"
#include "rbuffer.h"

namespace {

constexpr uint64_t kBytesPerSample = sizeof(float);

uint64_t ringSamples(uint32_t frames, uint32_t channels)
{
    return uint64_t(frames) * channels * TNAudioMixBuffer::kBuffersInRing;
}

} // namespace

std::shared_ptr<TNAudioMixBuffer> TNAudioMixBuffer::create(uint32_t frames, uint32_t channels, double rate)
{
    const bool fits = frames > 0 && channels > 0
        && ringSamples(frames, channels) * kBytesPerSample <= uint64_t(std::numeric_limits<int32_t>::max());
    if (!fits || !std::isfinite(rate) || rate <= 0) {
        TNAudioDebugLog([&] {
            return "TNAudioMixBuffer: cannot carry " + std::to_string(frames) + " frames of " + std::to_string(channels)
                + " channels at " + std::to_string(rate) + " Hz";
        });
        return nullptr;
    }
    return std::make_shared<TNAudioMixBuffer>(PassKey(), frames, channels, rate);
}

TNAudioMixBuffer::TNAudioMixBuffer(PassKey, uint32_t frames, uint32_t channels, double rate)
    : m_channels(channels)
    , m_rate(rate)
    , m_stagingSamples(size_t(ringSamples(frames, channels)))
    , m_resampled(new float[m_stagingSamples]())
    , m_readBuffer(new float[m_stagingSamples]())
    , m_sampler(ausampler_create(channels))
    , m_ringbuffer(rbuffer_create(int32_t(m_stagingSamples * kBytesPerSample), 0))
{
}

TNAudioMixBuffer::~TNAudioMixBuffer()
{
    m_resampled.reset();
    m_readBuffer.reset();
    ausampler_destroy(m_sampler);
    rbuffer_destroy(m_ringbuffer);
}

void TNAudioMixBuffer::write(const HDXBuffer& buffer) noexcept
{
    if (buffer.channelCount() != m_channels || buffer.sampleRate() != m_rate)
        return;
    const uint64_t bytes = uint64_t(buffer.sampleCount()) * kBytesPerSample;
    // The ring takes at most its free space, which never exceeds its size: a
    // larger buffer is cut there like any other that does not fit.
    const auto count = int32_t(std::min<uint64_t>(bytes, uint64_t(rbuffer_size(m_ringbuffer))));
    rbuffer_write(m_ringbuffer, buffer.samples(), count);
}

void TNAudioMixBuffer::mix(HDXBuffer& destination) noexcept
{
    // Read with another channel count, every frame would straddle two.
    if (destination.channelCount() != m_channels)
        return;
    const uint32_t outputFrames = destination.frameCount();
    const bool converts = m_rate != destination.sampleRate();
    const uint32_t inputFrames
        = converts ? ausampler_read_frames_in(m_sampler, outputFrames, m_rate, destination.sampleRate()) : outputFrames;
    const uint64_t outputSamples = uint64_t(outputFrames) * m_channels;
    const uint64_t inputSamples = uint64_t(inputFrames) * m_channels;
    if (outputSamples > m_stagingSamples || inputSamples > m_stagingSamples)
        return;
    const auto bytes = int32_t(inputSamples * kBytesPerSample);
    if (rbuffer_used_space(m_ringbuffer) < bytes)
        return;
    if (converts) {
        // A flush between the test above and this read makes it take nothing:
        // then this cycle adds nothing rather than stale samples.
        if (rbuffer_read(m_ringbuffer, m_readBuffer.get(), bytes) != bytes)
            return;
        ausampler_read_interleaved(m_sampler, m_readBuffer.get(), m_resampled.get(), outputFrames, m_rate,
            destination.sampleRate());
    } else if (rbuffer_read(m_ringbuffer, m_resampled.get(), bytes) != bytes) {
        return;
    }
    destination.mixFromInterleavedFloats(m_resampled.get());
}

void TNAudioMixBuffer::flush() noexcept
{
    rbuffer_flush(m_ringbuffer);
}

int32_t TNAudioMixBuffer::storedBytes() const noexcept
{
    return rbuffer_used_space(m_ringbuffer);
}

int32_t TNAudioMixBuffer::capacityBytes() const noexcept
{
    return rbuffer_size(m_ringbuffer);
}
