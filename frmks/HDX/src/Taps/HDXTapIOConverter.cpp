// HDXTapIOConverter: the two queues, their resamplers and one daemon cycle.
#include "HDXTapIOConverter.h"

#include "HDXBuffer.h"
#include "ZLDebug.h"
#include "vlesampler.h"

#include "platform/Foundation/Format.h"

#include <cmath>
#include <cstring>

namespace {

// Lets a tap work in blocks of its own size and rate inside daemon cycles of another. Creation
// checks the formats, allocates two queues of equal capacity and makes a resampler for each
// direction only when the rates differ. A cycle then appends the daemon's block to the input
// queue, passes tap blocks through the callbacks until the output queue holds enough, and fills
// the daemon's buffer from the front of that queue. Both queues hold interleaved floats with the
// oldest frame first, so removing frames moves the rest down. The per-channel pointer tables are
// scratch space, overwritten at each use.
bool isRateUsable(double rate)
{
    return std::isfinite(rate) && rate > 0;
}

std::string kHzText(double rate)
{
    return platform::foundation::format("%gkHz", rate / 1000.0);
}

} // namespace

std::unique_ptr<HDXTapIOConverter> HDXTapIOConverter::create(uint32_t channelCount, HDXChannelMapPtr channelMap,
    uint32_t contextFrameCount, uint32_t convertedFrameCount, double contextSampleRate, double convertedSampleRate)
{
    // These tests come first because the context rate is a divisor below.
    if (channelCount == 0 || contextFrameCount == 0 || convertedFrameCount == 0 || !isRateUsable(contextSampleRate)
        || !isRateUsable(convertedSampleRate)) {
        ZLLogf(ZLLogLevelError, "Converter format not valid: %uch, %u@%g -> %u@%g\n", channelCount, contextFrameCount,
            contextSampleRate, convertedFrameCount, convertedSampleRate);
        return nullptr;
    }
    const bool resampled = contextSampleRate != convertedSampleRate;
    // One daemon block measured in tap frames, rounded up: 512 frames at 48000 Hz become 470.4 at
    // 44100 Hz, so 471.
    const double contextFrames = resampled
        ? std::ceil(convertedSampleRate * contextFrameCount / contextSampleRate)
        : double(contextFrameCount);
    // A tap block is added to the output queue only while it holds less than the cycle needs, so
    // the room is one cycle's frames plus one tap block, with 16 to spare. With 471 frames and a
    // tap block of 256 that makes 743.
    const double capacity = contextFrames + convertedFrameCount + 16;
    // The sums are made in double, so large counts cannot wrap around before they meet the limits;
    // the cast to uint32_t happens only after this test. At 1024 channels the sample limit allows
    // 32768 frames.
    if (capacity > double(kMaximumCapacity) || double(channelCount) * capacity > double(kMaximumQueueSamples)) {
        ZLLogf(ZLLogLevelError, "Converter queues too large: %uch, %u@%g -> %u@%g\n", channelCount, contextFrameCount,
            contextSampleRate, convertedFrameCount, convertedSampleRate);
        return nullptr;
    }
    auto converter = std::make_unique<HDXTapIOConverter>(PassKey {}, channelCount, std::move(channelMap),
        contextFrameCount, convertedFrameCount, contextSampleRate, convertedSampleRate, uint32_t(capacity));
    if (resampled) {
        // The input side converts from the daemon's rate to the tap's, and the output side
        // converts back.
        converter->m_resamplers[kInput]
            = vlesampler_create(0, channelCount, nullptr, 0, contextSampleRate, convertedSampleRate, 0);
        converter->m_resamplers[kOutput]
            = vlesampler_create(0, channelCount, nullptr, 0, convertedSampleRate, contextSampleRate, 0);
        // Returning here destroys the converter, and its destructor releases whichever of the two
        // resamplers was made.
        if (!converter->m_resamplers[kInput] || !converter->m_resamplers[kOutput]) {
            ZLLogf(ZLLogLevelError, "Converter resampler not available: %g -> %g\n", contextSampleRate,
                convertedSampleRate);
            return nullptr;
        }
        vlesampler_preroll(converter->m_resamplers[kInput]);
        vlesampler_preroll(converter->m_resamplers[kOutput]);
    }
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", converter->description());
    return converter;
}

HDXTapIOConverter::HDXTapIOConverter(PassKey, uint32_t channelCount, HDXChannelMapPtr channelMap,
    uint32_t contextFrameCount, uint32_t convertedFrameCount, double contextSampleRate, double convertedSampleRate,
    uint32_t capacity)
    : m_channelCount(channelCount)
    , m_channelMap(std::move(channelMap))
    , m_contextFrameCount(contextFrameCount)
    , m_convertedFrameCount(convertedFrameCount)
    , m_contextSampleRate(contextSampleRate)
    , m_convertedSampleRate(convertedSampleRate)
    , m_capacity(capacity)
    , m_runs(std::make_unique<HDXIOVec[]>(channelCount))
    , m_from(std::make_unique<const float*[]>(channelCount))
    , m_to(std::make_unique<float*[]>(channelCount))
{
    // make_unique zeroes the floats, so the half block each queue starts with is silence: 128
    // frames for a tap block of 256.
    for (Queue queue : {kInput, kOutput}) {
        m_storage[queue] = std::make_unique<float[]>(size_t(capacity) * channelCount);
        m_fill[queue] = convertedFrameCount / 2;
    }
}

HDXTapIOConverter::~HDXTapIOConverter()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    for (vlesampler* resampler : m_resamplers) {
        if (resampler)
            vlesampler_destroy(resampler);
    }
}

std::vector<HDXChannelMappingPtr> HDXTapIOConverter::channelMappings() const
{
    return m_channelMap ? m_channelMap->mappings() : std::vector<HDXChannelMappingPtr> {};
}

std::string HDXTapIOConverter::description() const
{
    std::string parts = "[" + (m_channelMap ? m_channelMap->description() : std::string()) + "]";
    if (m_contextFrameCount != m_convertedFrameCount)
        parts += platform::foundation::format(", frames: %u -> %u", m_contextFrameCount, m_convertedFrameCount);
    if (m_contextSampleRate != m_convertedSampleRate)
        parts += ", rate: " + kHzText(m_contextSampleRate) + " -> " + kHzText(m_convertedSampleRate);
    return platform::foundation::format("<%@: %p, %@>", "HDXTapIOConverter", static_cast<const void*>(this), parts);
}

// The returned table is the converter's own and is rewritten by the next call, so a callback must
// not keep the pointer. With two channels, frame 3 starts at float 6, and the second channel's run
// at float 7.
const HDXIOVec* HDXTapIOConverter::runsAt(Queue queue, uint32_t frame) const noexcept
{
    float* first = frameAt(queue, frame);
    for (uint32_t channel = 0; channel < m_channelCount; ++channel)
        m_runs[channel] = HDXIOVec {first + channel, m_channelCount, 0};
    return m_runs.get();
}

void HDXTapIOConverter::appendInput(const HDXBuffer& buffer) noexcept
{
    uint32_t& fill = m_fill[kInput];
    if (vlesampler* resampler = m_resamplers[kInput]) {
        float* to = frameAt(kInput, fill);
        for (uint32_t channel = 0; channel < m_channelCount; ++channel) {
            m_from[channel] = buffer.samples() + channel;
            m_to[channel] = to + channel;
        }
        int32_t consumed = int32_t(m_contextFrameCount);
        // The room left in the queue caps what may be written. The yield need not be the same each
        // cycle, since 470.4 frames cannot come out whole, so the fill grows by the returned
        // count, and a negative one adds nothing.
        int32_t produced = vlesampler_resample(resampler, m_from.get(), int32_t(m_channelCount), m_to.get(),
            int32_t(m_channelCount), &consumed, int32_t(m_capacity - fill));
        fill += uint32_t(std::max(produced, 0));
        return;
    }
    platform::check(fill + m_contextFrameCount <= m_capacity, "the tap converter's input queue has room for a cycle");
    std::memcpy(frameAt(kInput, fill), buffer.samples(), size_t(m_contextFrameCount) * m_channelCount * sizeof(float));
    fill += m_contextFrameCount;
}

void HDXTapIOConverter::padInputFront() noexcept
{
    uint32_t& fill = m_fill[kInput];
    if (fill >= m_convertedFrameCount)
        return;
    // With 200 frames held and a tap block of 256, the shortfall is 56: the frames move up to
    // 56..255, and 0..55 become copies of frame 56. Padding the front keeps the newest samples
    // next to those the following cycle appends.
    const uint32_t shortfall = m_convertedFrameCount - fill;
    const size_t frameFloats = m_channelCount;
    std::memmove(frameAt(kInput, shortfall), frameAt(kInput, 0), size_t(fill) * frameFloats * sizeof(float));
    // The head frame is repeated; an empty queue has none, so silence stands in.
    for (uint32_t frame = 0; frame < shortfall; ++frame) {
        if (fill)
            std::memcpy(frameAt(kInput, frame), frameAt(kInput, shortfall), frameFloats * sizeof(float));
        else
            std::memset(frameAt(kInput, frame), 0, frameFloats * sizeof(float));
    }
    fill = m_convertedFrameCount;
}

void HDXTapIOConverter::removeFront(Queue queue, uint32_t frames) noexcept
{
    uint32_t& fill = m_fill[queue];
    // Without this limit, a request for more than the queue holds would wrap the unsigned
    // subtraction below.
    frames = std::min(frames, fill);
    // Source and destination can overlap, which memmove allows and memcpy does not.
    std::memmove(frameAt(queue, 0), frameAt(queue, frames), size_t(fill - frames) * m_channelCount * sizeof(float));
    fill -= frames;
}

// Only reads the queue; performIO removes the frames afterwards, and has already made sure that at
// least `needed` are there.
void HDXTapIOConverter::takeOutput(HDXBuffer& buffer, uint32_t needed) noexcept
{
    if (vlesampler* resampler = m_resamplers[kOutput]) {
        float* from = frameAt(kOutput, 0);
        for (uint32_t channel = 0; channel < m_channelCount; ++channel) {
            m_from[channel] = from + channel;
            m_to[channel] = buffer.samples() + channel;
        }
        int32_t consumed = int32_t(needed);
        (void)vlesampler_resample(resampler, m_from.get(), int32_t(m_channelCount), m_to.get(),
            int32_t(m_channelCount), &consumed, int32_t(m_contextFrameCount));
        if (consumed != int32_t(needed))
            ZLLogf(ZLLogLevelError, "Check failed: bufferFramesConsumed == ioframes  %s:%u\n", "HDXTapIOConverter", 213);
        return;
    }
    platform::check(needed == m_contextFrameCount, "without resamplers a cycle takes one daemon block");
    std::memcpy(buffer.samples(), frameAt(kOutput, 0), size_t(m_contextFrameCount) * m_channelCount * sizeof(float));
}

void HDXTapIOConverter::performIO(
    int64_t* sampleTime, HDXBuffer& buffer, HDXTapIOCallback input, HDXTapIOCallback output) noexcept
{
    // The copies below go by the converter's own counts, not the buffer's, so a smaller buffer
    // would be overrun.
    platform::check(buffer.channelCount() == m_channelCount && buffer.frameCount() == m_contextFrameCount,
        "the tap converter runs on buffers of the daemon's format");
    appendInput(buffer);
    // The resampler is asked anew each cycle how many tap-rate frames it needs for one daemon
    // block, as the answer can change with its internal state.
    const uint32_t needed = m_resamplers[kOutput]
        ? uint32_t(std::max(vlesampler_input_samples(m_resamplers[kOutput], int32_t(m_contextFrameCount)), 0))
        : m_contextFrameCount;
    // With a daemon block of 512 and a tap block of 256, both queues start at 128. Appending
    // brings the input to 640; two rounds bring it down to 128 and the output up to 640, and
    // taking 512 leaves 128 in each again. With 256 and 512 instead, the first cycle runs no block
    // and the second runs one.
    while (m_fill[kOutput] < needed) {
        padInputFront();
        input(*sampleTime, runsAt(kInput, 0));
        // The input frames are gone before `output` runs, so that callback cannot go back to the
        // runs `input` was given.
        removeFront(kInput, m_convertedFrameCount);
        platform::check(m_fill[kOutput] + m_convertedFrameCount <= m_capacity,
            "the tap converter's output queue has room for a tap block");
        // The callback writes straight into queue storage, which is why the room is checked first.
        // Both callbacks of a block see the same sample time; it advances only afterwards.
        output(*sampleTime, runsAt(kOutput, m_fill[kOutput]));
        m_fill[kOutput] += m_convertedFrameCount;
        *sampleTime += m_convertedFrameCount;
    }
    takeOutput(buffer, needed);
    removeFront(kOutput, needed);
}
