// TNMixQueue: a ring of interleaved float samples addressed by sample time, between a producer and a device's IO.
#include "TNMixQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace {

// A ring of more than a gigafloat (4 GiB, twice over) is a configuration
// nobody plays; it is refused rather than attempted.
constexpr uint64_t kMaxStorageFloats = uint64_t(1) << 30;

int64_t ringFloatsFor(uint32_t channels, uint32_t size)
{
    const uint64_t floats = uint64_t(channels) * uint64_t(size);
    return floats * 2 <= kMaxStorageFloats ? int64_t(floats) : 0;
}

inline void relax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// The ring while one side transfers samples. A read only ever tries once; a
// write tries a bounded number of times, since a reader that lost its thread
// mid-transfer must not hold the producer for as long as it is away; a reset,
// which must not be lost, keeps trying but lets other threads run between
// rounds of tries.
class TNMixQueue::Holder {
public:
    enum class Wait { Try, Bounded, Yielding };
    Holder(TNMixQueue& queue, Wait wait) noexcept : m_queue(queue)
    {
        m_held = take(wait == Wait::Try ? 1 : kWriteTries);
        while (!m_held && wait == Wait::Yielding) {
            std::this_thread::yield();
            m_held = take(kWriteTries);
        }
    }
    ~Holder()
    {
        if (m_held)
            m_queue.m_held.store(false, std::memory_order_release);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    explicit operator bool() const noexcept { return m_held; }

private:
    bool take(uint32_t tries) noexcept
    {
        for (uint32_t attempt = 0; attempt < tries; ++attempt) {
            if (!m_queue.m_held.load(std::memory_order_relaxed) && !m_queue.m_held.exchange(true, std::memory_order_acquire))
                return true;
            relax();
        }
        return false;
    }

    TNMixQueue& m_queue;
    bool m_held = false;
};

std::shared_ptr<TNMixQueue> TNMixQueue::create(uint32_t channels, double rate, uint32_t size)
{
    return std::make_shared<TNMixQueue>(PassKey(), channels, rate, size);
}

TNMixQueue::TNMixQueue(PassKey, uint32_t channels, double rate, uint32_t size)
    : m_queueSize(ringFloatsFor(channels, size) ? size : 0)
    , m_channels(ringFloatsFor(channels, size) ? channels : 0)
    , m_rate(rate)
    , m_ringFloats(ringFloatsFor(channels, size))
    , m_allocatedSize(m_ringFloats * 2)
    , m_samples(m_allocatedSize ? new float[size_t(m_allocatedSize)]() : nullptr)
{
}

TNMixQueue::~TNMixQueue() = default;

bool TNMixQueue::accepts(uint32_t channels, uint32_t frames, double rate) const noexcept
{
    return m_ringFloats && channels == m_channels && rate == m_rate && frames <= m_queueSize;
}

float* TNMixQueue::runAt(int64_t sampleTime) const noexcept
{
    return m_samples.get() + (sampleTime % int64_t(m_queueSize)) * int64_t(m_channels);
}

template<typename Transfer>
bool TNMixQueue::write(uint32_t channels, uint32_t frames, double rate, int64_t sampleTime, bool audible, Transfer&& transfer) noexcept
{
    if (!accepts(channels, frames, rate) || sampleTime < 0)
        return false;
    Holder holder(*this, Holder::Wait::Bounded);
    if (!holder) {
        m_droppedWrites.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_lastWriteSampleTime.store(sampleTime, std::memory_order_release);
    transfer(runAt(sampleTime));
    if (audible || sampleTime == 0)
        m_hasAudio.store(true, std::memory_order_release);
    return true;
}

bool TNMixQueue::copyIn(const HDXAudioBuffer& buffer, int64_t sampleTime) noexcept
{
    return write(buffer.channelCount(), buffer.frameCount(), buffer.sampleRate(), sampleTime, !buffer.isSilentStrict(false),
        [&](float* run) { buffer.copyToInterleavedFloats(run); });
}

bool TNMixQueue::mixIn(const HDXBuffer& buffer, int64_t sampleTime) noexcept
{
    return write(buffer.channelCount(), buffer.frameCount(), buffer.sampleRate(), sampleTime, !buffer.isSilenceStrict(false),
        [&](float* run) { buffer.mixToInterleavedFloats(run); });
}

bool TNMixQueue::read(HDXBuffer& buffer) noexcept
{
    if (!hasAudio() || buffer.frameCount() == 0 || !accepts(buffer.channelCount(), buffer.frameCount(), buffer.sampleRate()))
        return false;
    Holder holder(*this, Holder::Wait::Try);
    if (!holder || m_lastWriteSampleTime.load(std::memory_order_relaxed) < 0)
        return false;
    const int64_t readTime = std::max<int64_t>(m_lastReadSampleTime.load(std::memory_order_relaxed), 0);
    float* run = runAt(readTime);
    buffer.mixFromInterleavedFloats(run);
    std::memset(run, 0, buffer.sampleCount() * sizeof(float));
    m_lastReadSampleTime.store(readTime + buffer.frameCount(), std::memory_order_release);
    return true;
}

bool TNMixQueue::holdRingAsReader() noexcept
{
    return !m_held.exchange(true, std::memory_order_acquire);
}

void TNMixQueue::releaseRing() noexcept
{
    m_held.store(false, std::memory_order_release);
}

void TNMixQueue::reset() noexcept
{
    Holder holder(*this, Holder::Wait::Yielding);
    m_hasAudio.store(false, std::memory_order_release);
    m_lastReadSampleTime.store(-1, std::memory_order_release);
    m_lastWriteSampleTime.store(-1, std::memory_order_release);
    if (m_samples)
        std::memset(m_samples.get(), 0, size_t(m_allocatedSize) * sizeof(float));
}

int64_t TNMixQueue::readLatency() const noexcept
{
    const int64_t latency = getLastWriteSampleTime() - getLastReadSampleTime();
    return std::min<int64_t>(latency, m_queueSize);
}

double TNMixQueue::readLatencySeconds() const noexcept
{
    return double(readLatency()) / m_rate;
}

void TNMixQueue::nextWriteSampleTime(uint32_t frames, int64_t& sampleTime) const noexcept
{
    // A reader that has not read since the reset starts at 0 (read() does the
    // same), so a proposal far ahead of it is pulled back to 0, never to −1.
    const int64_t reader = std::max<int64_t>(getLastReadSampleTime(), 0);
    const int64_t proposed = std::max(sampleTime, reader);
    if (proposed <= 0)
        sampleTime = 0;
    else
        sampleTime = proposed - reader <= int64_t(frames) ? proposed : reader;
}
