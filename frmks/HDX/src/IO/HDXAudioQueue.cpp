// HDXAudioQueue: a ring of interleaved float frames addressed by absolute sample time.
#include "HDXAudioQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXSampleOperations.h"
#include "ZLDebug.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMinimumFrameCount = 48000;

uint32_t fourSecondsAt(double sampleRate)
{
    const double frames = std::floor(4 * sampleRate);
    // The comparison is negated so that a NaN rate, which compares false, also ends at the
    // minimum. A rate of 8000 gives 32000 frames and is raised to 48000, while a rate of 48000
    // gives 192000.
    if (!(frames > kMinimumFrameCount))
        return kMinimumFrameCount;
    // The upper clamp comes before the cast, because converting a double beyond the uint32_t range
    // is undefined.
    return frames >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(frames);
}

// time + count, held at the largest time instead of overflowing.
int64_t endOf(int64_t time, uint64_t count) noexcept
{
    // Unsigned subtraction stays right for negative times: for time -5 the room is the maximum
    // plus 5, where the signed form would overflow.
    const uint64_t room = uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(time);
    return count > room ? std::numeric_limits<int64_t>::max() : int64_t(uint64_t(time) + count);
}

// The distance from `from` to the later `to`, which may exceed the signed range.
uint64_t distance(int64_t from, int64_t to) noexcept
{
    return uint64_t(to) - uint64_t(from);
}

// A channel number of a mapping, 1 to `count`, as a 0-based index.
bool channelIndex(const HDXChannel& channel, uint32_t count, uint32_t& index) noexcept
{
    if (!channel.isNumber() || channel.number() < 1 || channel.number() > count)
        return false;
    index = uint32_t(channel.number() - 1);
    return true;
}

// Routes channel i to channel i for every channel both sides have, at unity.
auto plainRoutes(uint32_t fromCount, uint32_t toCount)
{
    return [count = std::min(fromCount, toCount)](auto&& route) {
        for (uint32_t channel = 0; channel < count; ++channel)
            route(channel, channel, 1.0f);
    };
}

// Routes every mapping whose channels exist on both sides, at its coefficient.
auto mappedRoutes(std::span<const HDXChannelMappingPtr> mappings, uint32_t fromCount, uint32_t toCount)
{
    // The closure holds only a view of the mappings, so it must run while the caller's array is
    // alive. read() and write() are done with it before they return.
    return [mappings, fromCount, toCount](auto&& route) {
        for (const auto& mapping : mappings) {
            uint32_t from = 0;
            uint32_t to = 0;
            if (mapping && channelIndex(mapping->source(), fromCount, from) && channelIndex(mapping->destination(), toCount, to))
                route(from, to, mapping->mixcoeff());
        }
    };
}

} // namespace

const HDXAudioQueue::EdgeLines HDXAudioQueue::kPlainEdgeLines{
    "[1] zeroFillTo: %u (of %u) [%@]\n", "[1] zeroFillFrom: %u (of %u) [%@]\n"};
const HDXAudioQueue::EdgeLines HDXAudioQueue::kMappedEdgeLines{
    "[2] zeroFillTo: %u (of %u) [%@]\n", "[2] zeroFillFrom: %u (of %u) [%@]\n"};

HDXAudioQueue::HDXAudioQueue(uint32_t channelCount, double sampleRate, std::weak_ptr<const HDXLogOwner> owner)
    : HDXAudioQueue(channelCount, fourSecondsAt(sampleRate), sampleRate, std::move(owner))
{
}

HDXAudioQueue::HDXAudioQueue(uint32_t channelCount, uint32_t frameCount, double sampleRate,
    std::weak_ptr<const HDXLogOwner> owner)
    : m_owner(std::move(owner))
    , m_channelCount(channelCount)
    , m_frameCount(frameCount)
    , m_sampleRate(sampleRate)
    , m_samples(size_t(channelCount) * frameCount, 0.0f)
{
    // ringPosition() takes a remainder by this count, so a ring of no frames would divide by zero.
    platform::check(frameCount > 0, "an audio queue holds at least one frame");
}

int64_t HDXAudioQueue::windowStart() const noexcept
{
    // The guard keeps the subtraction from overflowing when the prepared end is unset or within
    // one ring length of the smallest time.
    if (m_eraseTime > kTimeNotSet + int64_t(m_frameCount))
        return m_eraseTime - int64_t(m_frameCount);
    return kTimeNotSet;
}

int64_t HDXAudioQueue::windowEnd() const noexcept
{
    // Preparing moves only the erase time, so where a stretch was prepared but not written, the
    // written end closes the window. Before any samples arrive the written end is kTimeNotSet and
    // the window is empty.
    return std::min(m_eraseTime, m_writeTime);
}

uint32_t HDXAudioQueue::ringPosition(int64_t time) const noexcept
{
    const int64_t frames = m_frameCount;
    // The remainder keeps the sign of the time, so the ring length is added before the second
    // remainder. With 8 frames, time -3 gives -3 and then 5, and time 13 gives 5, then 13, then 5.
    return uint32_t(((time % frames) + frames) % frames);
}

template<typename Chunk>
void HDXAudioQueue::forEachChunk(int64_t time, uint64_t count, Chunk&& chunk) const noexcept
{
    // Two pieces for anything up to a ring length: up to the ring's end, then from its start.
    uint32_t position = ringPosition(time);
    // The position becomes 0 after the first piece, because that piece either finishes the count
    // or reaches the ring's end. With 8 frames, time 6 and count 5 give the chunks (6, 0, 2) and
    // (0, 2, 3).
    for (uint64_t done = 0; done < count; position = 0) {
        const uint32_t run = uint32_t(std::min<uint64_t>(count - done, m_frameCount - position));
        chunk(position, done, run);
        done += run;
    }
}

void HDXAudioQueue::logEdge(const char* format, uint32_t frames, uint32_t total) const noexcept
{
    auto owner = m_owner.lock();
    ZLLogf(ZLLogLevelWarning, format, frames, total, owner ? owner->description() : std::string());
}

void HDXAudioQueue::zero() noexcept
{
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
}

void HDXAudioQueue::zeroSampleTime(int64_t time, uint32_t frameCount) noexcept
{
    const int64_t end = endOf(time, frameCount);
    // Times already prepared may hold another writer's frames, so they must not be cleared again.
    if (m_eraseTime != kTimeNotSet && end <= m_eraseTime)
        return;
    // The constructor filled the ring with zeros, so the first call only has to set the time.
    if (m_eraseTime == kTimeNotSet) {
        m_eraseTime = end;
        return;
    }
    // Clearing starts at the old prepared end, not at the block's time, so the gap between two
    // blocks loses its stale frames too. With 8 frames and a prepared end of 10, a block of 4
    // frames at 12 clears 10 to 15, while one that ends at 30 clears only the last 8, which is the
    // whole ring.
    const uint64_t count = std::min<uint64_t>(m_frameCount, distance(m_eraseTime, end));
    forEachChunk(end - int64_t(count), count, [&](uint32_t position, uint64_t, uint32_t run) {
        std::fill_n(m_samples.begin() + ptrdiff_t(size_t(position) * m_channelCount), size_t(run) * m_channelCount, 0.0f);
    });
    m_eraseTime = end;
}

bool HDXAudioQueue::isSilentSampleTime(int64_t time, uint32_t frameCount) const noexcept
{
    // The window is half open, so a span that ends at its start or begins at its end is silent.
    // Only times are compared: zeros written inside the window do not count as silence.
    return frameCount == 0 || windowStart() >= endOf(time, frameCount) || time >= windowEnd();
}

template<typename Routes>
void HDXAudioQueue::write(int64_t time, uint32_t channelCount, uint32_t frameCount, const float* samples,
    Routes&& routes) noexcept
{
    // Preparing comes first, because mixing adds to what the ring holds and new positions must be
    // zero beforehand. It also runs for blocks without samples, which leave the written end where
    // it is.
    zeroSampleTime(time, frameCount);
    if (frameCount == 0 || channelCount == 0 || !samples)
        return;
    // Taking the larger time keeps a late block of a slower writer from pulling the written end
    // back.
    m_writeTime = std::max(m_writeTime, endOf(time, frameCount));
    routes([&](uint32_t from, uint32_t to, float gain) {
        forEachChunk(time, frameCount, [&](uint32_t position, uint64_t offset, uint32_t run) {
            HDXMixSamples(samples + offset * channelCount + from, channelCount,
                m_samples.data() + size_t(position) * m_channelCount + to, m_channelCount, run, gain);
        });
    });
}

// The span is cut twice, at the window's start and at its end, and only what is left between reads
// the ring. The routes may run three times in one read, so the callable has to give the same pairs
// each time.
template<typename Routes>
void HDXAudioQueue::read(int64_t time, uint32_t channelCount, uint32_t frameCount, float* samples, bool mix,
    Routes&& routes, const EdgeLines& lines) noexcept
{
    if (frameCount == 0 || channelCount == 0 || !samples)
        return;
    auto clear = [&](uint32_t first, uint32_t count) {
        if (mix)
            return;
        routes([&](uint32_t, uint32_t to, float) {
            HDXZeroSamples(samples + size_t(first) * channelCount + to, channelCount, count);
        });
    };

    const int64_t start = windowStart();
    if (time < start) {
        // For a window from 100 to 103 and a read of 10 frames at 96, head is 4, and the read goes
        // on at 100 with 6 frames.
        const uint32_t head = uint32_t(std::min<uint64_t>(distance(time, start), frameCount));
        logEdge(lines.zeroFillTo, head, frameCount);
        clear(0, head);
        if (head == frameCount)
            return;
        time += head;
        samples += size_t(head) * channelCount;
        frameCount -= head;
    }

    const int64_t end = windowEnd();
    const int64_t readEnd = endOf(time, frameCount);
    if (readEnd > end) {
        // The read of that example now ends at 106, so beyond and tail are 3 and the 3 frames
        // inside are taken from the ring.
        const uint64_t beyond = distance(end, readEnd);
        const uint32_t tail = end != kTimeNotSet && beyond < frameCount ? uint32_t(beyond) : frameCount;
        const uint32_t inside = frameCount - tail;
        if (inside != 0)
            logEdge(lines.zeroFillFrom, inside, frameCount);
        clear(inside, tail);
        if (inside == 0)
            return;
        frameCount = inside;
    }

    routes([&](uint32_t from, uint32_t to, float gain) {
        forEachChunk(time, frameCount, [&](uint32_t position, uint64_t offset, uint32_t run) {
            const float* ring = m_samples.data() + size_t(position) * m_channelCount + from;
            float* out = samples + offset * channelCount + to;
            if (mix)
                HDXMixSamples(ring, m_channelCount, out, channelCount, run, gain);
            else
                HDXCopySamples(ring, m_channelCount, out, channelCount, run, gain);
        });
    });
}

void HDXAudioQueue::writeSampleTime(int64_t time, uint32_t channelCount, uint32_t frameCount, const float* samples) noexcept
{
    write(time, channelCount, frameCount, samples, plainRoutes(channelCount, m_channelCount));
}

void HDXAudioQueue::writeSampleTime(int64_t time, HDXAudioBuffer& buffer) noexcept
{
    // A null pointer makes write() prepare the stretch and stop there, so silence costs no mixing.
    writeSampleTime(time, buffer.channelCount(), buffer.frameCount(),
        buffer.isOptimizedSilence() ? nullptr : buffer.interleavedSamples());
}

void HDXAudioQueue::writeSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, uint32_t channelCount,
    uint32_t frameCount, const float* samples) noexcept
{
    write(time, channelCount, frameCount, samples, mappedRoutes(mappings, channelCount, m_channelCount));
}

void HDXAudioQueue::writeSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, HDXAudioBuffer& buffer) noexcept
{
    writeSampleTime(time, mappings, buffer.channelCount(), buffer.frameCount(),
        buffer.isOptimizedSilence() ? nullptr : buffer.interleavedSamples());
}

void HDXAudioQueue::readSampleTime(int64_t time, uint32_t channelCount, uint32_t frameCount, float* samples, bool mix) noexcept
{
    read(time, channelCount, frameCount, samples, mix, plainRoutes(m_channelCount, channelCount), kPlainEdgeLines);
}

void HDXAudioQueue::readSampleTime(int64_t time, HDXAudioBuffer& buffer, bool mix) noexcept
{
    // The shared silence is read-only memory.
    if (buffer.isOptimizedSilence())
        buffer.setOptimizedSilence(false);
    readSampleTime(time, buffer.channelCount(), buffer.frameCount(), buffer.interleavedSamples(), mix);
}

void HDXAudioQueue::readSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, uint32_t channelCount,
    uint32_t frameCount, float* samples, bool mix) noexcept
{
    read(time, channelCount, frameCount, samples, mix, mappedRoutes(mappings, m_channelCount, channelCount), kMappedEdgeLines);
}

void HDXAudioQueue::readSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, HDXAudioBuffer& buffer,
    bool mix) noexcept
{
    // This has to precede interleavedSamples() below, because read() writes through the pointer it
    // returns.
    if (buffer.isOptimizedSilence())
        buffer.setOptimizedSilence(false);
    readSampleTime(time, mappings, buffer.channelCount(), buffer.frameCount(), buffer.interleavedSamples(), mix);
}
