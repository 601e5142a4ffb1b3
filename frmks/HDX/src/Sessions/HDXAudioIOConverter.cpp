// HDXAudioIOConverter: runs a session at its own frame count and rate on a device that cycles at another.
#include "HDXAudioIOConverter.h"

#include "HDXCaptureIO.h"
#include "HDXClockConverter.h"
#include "HDXSampleOperations.h"
#include "HDXSessionRunnerLink.h"
#include "HDXUnstableClock.h"
#include "ZLDebug.h"
#include "ausampler.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// Separators go in only once the text is non-empty, so channels 1 and 2 give "1, 2" and an empty
// list gives an empty string.
std::string joined(const std::vector<uint32_t>& channels)
{
    std::string text;
    for (uint32_t channel : channels)
        text += (text.empty() ? "" : ", ") + std::to_string(channel);
    return text;
}

// The device descriptor of a 1-based channel, when this cycle carries it.
const HDXIOVec* deviceChannel(std::span<const HDXIOVec> device, uint32_t channel) noexcept
{
    // The test for channel 1 or above comes first because the index is channel - 1, which would
    // wrap for 0. A descriptor without samples counts as absent, so callers have just one null
    // case to handle.
    return channel >= 1 && channel <= device.size() && device[channel - 1].samples ? &device[channel - 1] : nullptr;
}

} // namespace

// Defined here because the header only forward-declares ausampler. unique_ptr skips the deleter
// when it holds null, which is the case whenever the rates are equal.
void HDXAudioIOConverter::SamplerDeleter::operator()(ausampler* sampler) const
{
    ausampler_destroy(sampler);
}

// PassKey is private, so code outside the class cannot name it and has to come through here, even
// though make_unique needs the constructor to be public.
std::unique_ptr<HDXAudioIOConverter> HDXAudioIOConverter::create(std::shared_ptr<HDXSessionRunnerLink> sessionRunner,
    const Nodes& nodes, Captures captures, std::array<uint32_t, 2> channelCount, uint32_t contextFrameCount,
    uint32_t convertedFrameCount, double contextSampleRate, double convertedSampleRate)
{
    auto converter = std::make_unique<HDXAudioIOConverter>(PassKey(), std::move(sessionRunner), nodes, std::move(captures),
        channelCount, contextFrameCount, convertedFrameCount, contextSampleRate, convertedSampleRate);
    ZLLogf(ZLLogLevelNotice, "Created [%@]\n", converter->description());
    return converter;
}

HDXAudioIOConverter::HDXAudioIOConverter(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, const Nodes& nodes,
    Captures captures, std::array<uint32_t, 2> channelCount, uint32_t contextFrameCount, uint32_t convertedFrameCount,
    double contextSampleRate, double convertedSampleRate)
    : m_sessionRunner(std::move(sessionRunner))
    , m_captures(std::move(captures))
    , m_contextChannelCount(channelCount)
    , m_contextFrameCount(contextFrameCount)
    , m_contextSampleRate(contextSampleRate)
    , m_convertedFrameCount(convertedFrameCount)
    , m_convertedSampleRate(convertedSampleRate)
{
    // These checks come before any use of the values: the runner is dereferenced for its clock
    // below, and updateChannelMap() divides by the context rate.
    platform::check(m_sessionRunner != nullptr, "a converter belongs to a session runner");
    platform::check(contextFrameCount > 0 && convertedFrameCount > 0, "a converter moves at least one frame per cycle");
    platform::check(contextSampleRate > 0 && convertedSampleRate > 0, "a converter runs at positive rates");
    for (size_t direction : {kInput, kOutput}) {
        for (const auto& node : nodes[direction]) {
            // Viability is tested only here. updateChannelMap() works on the kept list, so a node
            // that becomes viable later is not picked up by this converter.
            if (node->isViable())
                m_nodes[direction].push_back(node);
        }
    }
    m_contextClock = HDXUnstableClock::create(contextSampleRate);
    // The session clock is shared with the runner, not created here, so each adoptAbsoluteTime()
    // in a device cycle acts on the runner's own clock.
    m_convertedClock = m_sessionRunner->clock();
    platform::check(m_convertedClock != nullptr, "a converter follows the session clock");
    m_clockConverter = HDXClockConverter::create(m_contextClock, m_convertedClock);
    // Must precede the two setDetails() calls, because description() prints the usage maps that
    // are filled here.
    updateChannelMap();
    m_contextClock->setDetails(description());
    m_clockConverter->setDetails(description());
}

HDXAudioIOConverter::~HDXAudioIOConverter()
{
    ZLLogf(ZLLogLevelNotice, "Dealloc [%@]\n", description());
}

// Frame counts and rates appear only where the two sides differ. A direction that has nodes but
// uses no channels still prints, as "input []", since m_contains looks at nodes alone.
std::string HDXAudioIOConverter::description() const
{
    std::string directions;
    if (m_contains[kInput])
        directions = platform::foundation::format("input [%@]", joined(m_usageMap[kInput]));
    if (m_contains[kOutput])
        directions += platform::foundation::format("%soutput [%@]", m_contains[kInput] ? ", " : "", joined(m_usageMap[kOutput]));
    std::string frames;
    if (m_contextFrameCount != m_convertedFrameCount)
        frames = platform::foundation::format(", frameCount: %u -> %u", m_contextFrameCount, m_convertedFrameCount);
    std::string rates;
    if (m_contextSampleRate != m_convertedSampleRate) {
        rates = platform::foundation::format(", sampleRate: %gkHz -> %gkHz", m_contextSampleRate / 1000.0,
            m_convertedSampleRate / 1000.0);
    }
    return platform::foundation::format("<%@: %p, %@%@%@>", "HDXAudioIOConverter", static_cast<const void*>(this), directions,
        frames, rates);
}

void HDXAudioIOConverter::updateChannelMap()
{
    for (size_t direction : {kInput, kOutput}) {
        // The set sorts and removes duplicates, so a channel's position in the usage map becomes
        // its column in the interleaved FIFO. Nodes using [2, 1] and [2, 5] give [1, 2, 5], and
        // channel 5 lives in column 2.
        std::set<uint32_t> used;
        for (const auto& node : m_nodes[direction]) {
            if (node->usageMap())
                used.insert(node->usageMap()->begin(), node->usageMap()->end());
        }
        m_usageMap[direction].assign(used.begin(), used.end());
        m_usageChannelCount[direction] = uint32_t(used.size());
        m_contains[direction] = !m_nodes[direction].empty();
    }

    const bool resampling = m_contextSampleRate != m_convertedSampleRate;
    // Room for one device cycle in session frames, one session cycle and 16 spare frames. At equal
    // rates, 512 to 128 gives 512 + 128 + 16 = 656; from 44.1 to 48 kHz the first term is
    // ceil(557.28) = 558, giving 702. The real-time checks measure the fill against this limit.
    m_bufferFrameCountMax = resampling
        ? uint32_t(std::ceil(m_convertedSampleRate * m_contextFrameCount / m_contextSampleRate)) + m_convertedFrameCount + 16
        : m_contextFrameCount + m_convertedFrameCount + 16;
    for (size_t direction : {kInput, kOutput}) {
        const uint32_t channels = m_usageChannelCount[direction];
        // A null sampler is what makes the cycle code take the plain copy path, so it must be null
        // exactly when the rates match or the direction uses no channel. Replacing it also drops
        // the old sampler's state.
        m_samplers[direction].reset(resampling && channels > 0 ? ausampler_create(channels) : nullptr);
        m_buffers[direction].assign(channels > 0 ? size_t(m_bufferFrameCountMax) * channels : 0, 0.0f);
        m_bufferFrameSize[direction] = 4 * channels;
        // Sized by the device's channels, not the used ones: nodes are handed descriptors by
        // device channel number, while the FIFO is packed to the used channels.
        m_nodeDescriptors[direction].assign(m_contextChannelCount[direction], HDXIOVec{nullptr, 0, 0});
    }
    // Both directions share these two arrays. That works because convertInput() and
    // convertOutput() run one after the other in a cycle and each refills the entries it passes
    // on.
    const size_t widest = std::max(m_usageChannelCount[kInput], m_usageChannelCount[kOutput]);
    m_samplerFrom.assign(widest, ausampler_iovec{nullptr, 0});
    m_samplerTo.assign(widest, ausampler_iovec{nullptr, 0});

    // The buffers were just zeroed, so the half cycle counted below is silence: 64 frames in each
    // FIFO for a session cycle of 128.
    m_bufferFrameCount = {0, 0};
    // Duplex sessions start half a session cycle behind, in both FIFOs.
    if (isActive(kInput) && isActive(kOutput))
        m_bufferFrameCount = {m_convertedFrameCount / 2, m_convertedFrameCount / 2};
    // One device cycle in session frames plus one session cycle, truncated to whole frames: 512 to
    // 128 at equal rates gives 640. It is added to every sample time handed to nodes, captures and
    // the runner.
    m_sampleSyncOffset = int64_t(m_contextFrameCount * (m_convertedSampleRate / m_contextSampleRate) + m_convertedFrameCount);
}

float* HDXAudioIOConverter::slot(Direction direction, uint32_t frame, uint32_t index) noexcept
{
    // The index is the column in the usage map, not the device channel number. Widening the frame
    // first keeps the multiplication out of 32 bits.
    return m_buffers[direction].data() + size_t(frame) * m_usageChannelCount[direction] + index;
}

void HDXAudioIOConverter::notifyCycle(uint64_t sampleTime) noexcept
{
    // In a duplex session the input and output callbacks of one session cycle carry the same time,
    // so the second call stops here and the runner works once per cycle.
    if (sampleTime == m_lastSampleTime)
        return;
    m_lastSampleTime = sampleTime;
    m_sessionRunner->audioContextPerformIOCycleWithSampleTime(sampleTime);
}

void HDXAudioIOConverter::performIOWithAbsoluteTime(uint64_t hostTime, int64_t sampleTime,
    const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept
{
    // The device clock is updated first, since the time it returns is what the clock converter
    // turns into session time. With neither direction active, the clocks are still updated but no
    // session cycle runs.
    const int64_t contextTime = m_contextClock->updateAbsoluteTime(hostTime, sampleTime, m_contextFrameCount);
    int64_t time = 0;
    if (isActive(kInput)) {
        // The sampler is asked for its yield before it is fed, so that the capacity check can come
        // before the write.
        const uint32_t produced = m_samplers[kInput]
            ? ausampler_write_frames_out(m_samplers[kInput].get(), m_contextFrameCount, m_contextSampleRate, m_convertedSampleRate)
            : m_contextFrameCount;
        // Checked before anything is written: a FIFO that would overflow is a broken invariant, never a write past it.
        platform::check(m_bufferFrameCount[kInput] + uint64_t(produced) <= m_bufferFrameCountMax,
            "HDXAudioIOConverter performIOWithAbsoluteTime: _bufferFrameCount[SCOPE_INDEX_INPUT] <= _bufferFrameCountMax");
        convertInput(samples[kInput], produced);
        const int64_t converted = m_clockConverter->convertInputSampleTime(contextTime, m_contextFrameCount, produced);
        m_convertedClock->adoptAbsoluteTime(hostTime, converted);
        // The converted time belongs to the first new frame, so going back by the frames already
        // held gives the time of the FIFO's head: 10000 with 64 held gives 9936. This has to use
        // the count from before the new frames are added.
        time = converted - int64_t(m_bufferFrameCount[kInput]);
        m_bufferFrameCount[kInput] += produced;
    } else {
        const int64_t converted = m_clockConverter->convertInputSampleTime(contextTime, m_contextFrameCount, _outputFramesNeeded());
        m_convertedClock->adoptAbsoluteTime(hostTime, converted);
        // With a session cycle of 128 and 40 output frames still held, the next session cycle is
        // timed 88 frames before the converted time. The signed casts keep the difference from
        // wrapping.
        time = converted - (int64_t(m_convertedFrameCount) - int64_t(m_bufferFrameCount[kOutput]));
    }

    uint32_t taken = 0;
    if (isActive(kInput) && isActive(kOutput))
        taken = _performInputOutput(time);
    else if (isActive(kInput))
        _performInput(time);
    else if (isActive(kOutput))
        taken = _performOutput(time);

    if (isActive(kOutput)) {
        // The frames are read from the head of the FIFO, so they must reach the device before the
        // slide overwrites them.
        convertOutput(samples[kOutput], taken);
        _slideOutputBuffer(taken);
    }
}

// Appends behind the frames already held but leaves the count alone; the caller adds the produced
// frames once it has worked out the head's time.
void HDXAudioIOConverter::convertInput(std::span<const HDXIOVec> device, uint32_t produced) noexcept
{
    const auto& used = m_usageMap[kInput];
    const uint32_t fill = m_bufferFrameCount[kInput];
    const uint32_t stride = m_usageChannelCount[kInput];
    if (ausampler* sampler = m_samplers[kInput].get()) {
        for (size_t index = 0; index < used.size(); ++index) {
            const HDXIOVec* from = deviceChannel(device, used[index]);
            // Sampler strides are in bytes, hence the factor of 4 per float, while HDXIOVec
            // strides count samples. For an absent channel, stride 0 makes the sampler read the
            // one silent float for every frame.
            m_samplerFrom[index] = from ? ausampler_iovec{from->samples, int64_t(from->stride) * 4} : ausampler_iovec{&m_silence, 0};
            m_samplerTo[index] = ausampler_iovec{slot(kInput, fill, uint32_t(index)), int64_t(stride) * 4};
        }
        ausampler_write_iovec(sampler, m_samplerFrom.data(), m_samplerTo.data(), m_contextFrameCount, m_contextSampleRate,
            m_convertedSampleRate);
        return;
    }
    // Equal rates mean one frame out for each frame in. An absent channel has to be zeroed and not
    // skipped, because its slots may still hold frames from earlier cycles.
    for (size_t index = 0; index < used.size(); ++index) {
        float* to = slot(kInput, fill, uint32_t(index));
        if (const HDXIOVec* from = deviceChannel(device, used[index]))
            HDXCopySamples(from->samples, from->stride, to, stride, produced, 1.0f);
        else
            HDXZeroSamples(to, stride, produced);
    }
}

// Drains from the head without changing the count; _slideOutputBuffer() does that afterwards.
// Device channels outside the usage map are not touched here.
void HDXAudioIOConverter::convertOutput(std::span<const HDXIOVec> device, uint32_t taken) noexcept
{
    const auto& used = m_usageMap[kOutput];
    const uint32_t stride = m_usageChannelCount[kOutput];
    platform::check(taken <= m_bufferFrameCount[kOutput],
        "HDXAudioIOConverter performIOWithAbsoluteTime: bufferFramesConsumed <= _bufferFrameCount[SCOPE_INDEX_OUTPUT]");
    if (ausampler* sampler = m_samplers[kOutput].get()) {
        for (size_t index = 0; index < used.size(); ++index) {
            const HDXIOVec* to = deviceChannel(device, used[index]);
            m_samplerFrom[index] = ausampler_iovec{slot(kOutput, 0, uint32_t(index)), int64_t(stride) * 4};
            // The sampler handles all used channels together, so one the device does not carry
            // still needs a target: stride 0 sends each of its frames to the same spare float.
            m_samplerTo[index] = to ? ausampler_iovec{to->samples, int64_t(to->stride) * 4} : ausampler_iovec{&m_sink, 0};
        }
        // The frame count here is the device's, on the output side of the sampler, and the rates
        // are passed in the reverse order of convertInput().
        ausampler_read_iovec(sampler, m_samplerFrom.data(), m_samplerTo.data(), m_contextFrameCount, m_convertedSampleRate,
            m_contextSampleRate);
        return;
    }
    platform::check(taken == m_contextFrameCount, "HDXAudioIOConverter performIOWithAbsoluteTime: bufferFramesConsumed == _contextFrameCount");
    for (size_t index = 0; index < used.size(); ++index) {
        if (const HDXIOVec* to = deviceChannel(device, used[index]))
            HDXCopySamples(slot(kOutput, 0, uint32_t(index)), stride, to->samples, to->stride, taken, 1.0f);
    }
}

// Counted in session frames: what the output FIFO must hold to fill one device cycle. Without a
// sampler that is the device's own frame count.
uint32_t HDXAudioIOConverter::_outputFramesNeeded() const noexcept
{
    if (const ausampler* sampler = m_samplers[kOutput].get())
        return ausampler_read_frames_in(sampler, m_contextFrameCount, m_convertedSampleRate, m_contextSampleRate);
    return m_contextFrameCount;
}

uint32_t HDXAudioIOConverter::_performInput(int64_t& sampleTime) noexcept
{
    uint32_t consumed = 0;
    // Runs one session cycle for each whole one held. A 512-frame device cycle gives four cycles
    // of 128; with 128 to 512, three device cycles run none and the fourth runs one. Consumed
    // frames add up and are slid out once, at the end.
    while (_performInputCallBack(sampleTime, consumed))
        sampleTime += m_convertedFrameCount;
    _slideInputBuffer(consumed);
    return 0;
}

uint32_t HDXAudioIOConverter::_performOutput(int64_t& sampleTime) noexcept
{
    const uint32_t needed = _outputFramesNeeded();
    // Renders only until the device can be served, and the surplus waits for later. With 512-frame
    // session cycles and 128 needed, one render leaves 384 frames, enough for the next three
    // device cycles.
    while (m_bufferFrameCount[kOutput] < needed) {
        _performOutputCallBack(sampleTime);
        sampleTime += m_convertedFrameCount;
    }
    return needed;
}

uint32_t HDXAudioIOConverter::_performInputOutput(int64_t& sampleTime) noexcept
{
    const uint32_t needed = _outputFramesNeeded();
    // Output need alone sets the number of session cycles. With 512 to 128 at equal rates, both
    // FIFOs start at 64: input rises to 576, four cycles take the output from 64 to 576 and use
    // 512 input frames, and both end at 64 again.
    while (m_bufferFrameCount[kOutput] < needed) {
        if (m_bufferFrameCount[kInput] < m_convertedFrameCount)
            _offsetInputBuffer(m_convertedFrameCount - m_bufferFrameCount[kInput]);
        uint32_t consumed = 0;
        // The result can be ignored: the top-up above guarantees a whole session cycle, so this
        // call always runs. Input goes first so that the output nodes follow the runner's work for
        // the same sample time.
        _performInputCallBack(sampleTime, consumed);
        _slideInputBuffer(consumed);
        _performOutputCallBack(sampleTime);
        sampleTime += m_convertedFrameCount;
    }
    return needed;
}

bool HDXAudioIOConverter::_performInputCallBack(int64_t sampleTime, uint32_t& bufferFramesConsumed) noexcept
{
    platform::check(m_bufferFrameCount[kInput] >= bufferFramesConsumed,
        "HDXAudioIOConverter _performInputCallBack: _bufferFrameCount[SCOPE_INDEX_INPUT] >= (*bufferFramesConsumed)");
    // Less than a whole session cycle left means nothing runs, which ends the loop in
    // _performInput(). The check above keeps this unsigned subtraction from wrapping.
    if (m_bufferFrameCount[kInput] - bufferFramesConsumed < m_convertedFrameCount)
        return false;
    auto& descriptors = m_nodeDescriptors[kInput];
    // Cleared every time, so device channels no node uses reach the nodes as null descriptors. A
    // used channel beyond the device's count keeps its FIFO column but gets no descriptor.
    std::fill(descriptors.begin(), descriptors.end(), HDXIOVec{nullptr, 0, 0});
    const auto& used = m_usageMap[kInput];
    for (size_t index = 0; index < used.size(); ++index) {
        if (used[index] >= 1 && used[index] <= descriptors.size())
            descriptors[used[index] - 1] = HDXIOVec{slot(kInput, bufferFramesConsumed, uint32_t(index)), m_usageChannelCount[kInput], 0};
    }
    const uint64_t time = uint64_t(sampleTime + m_sampleSyncOffset);
    // Captures bracket the input nodes: all are prepared before the nodes run and all completed
    // before the runner is notified. An output-only session never gets here, so its captures are
    // not called.
    for (const auto& capture : m_captures)
        capture->prepareIOCycle(time);
    HDXDeviceNode::runIOCycle(m_nodes[kInput], time, descriptors);
    for (const auto& capture : m_captures)
        capture->completeIOCycle(time);
    notifyCycle(time);
    bufferFramesConsumed += m_convertedFrameCount;
    return true;
}

void HDXAudioIOConverter::_performOutputCallBack(int64_t sampleTime) noexcept
{
    platform::check(m_bufferFrameCount[kOutput] + uint64_t(m_convertedFrameCount) <= m_bufferFrameCountMax,
        "HDXAudioIOConverter _performOutputCallBack: _bufferFrameCount[SCOPE_INDEX_OUTPUT] <= _bufferFrameCountMax");
    auto& descriptors = m_nodeDescriptors[kOutput];
    std::fill(descriptors.begin(), descriptors.end(), HDXIOVec{nullptr, 0, 0});
    const auto& used = m_usageMap[kOutput];
    const uint32_t stride = m_usageChannelCount[kOutput];
    for (size_t index = 0; index < used.size(); ++index) {
        float* at = slot(kOutput, m_bufferFrameCount[kOutput], uint32_t(index));
        // The slots past the fill level can hold old frames, so they are cleared first and
        // whatever the nodes leave unwritten goes out as silence.
        HDXZeroSamples(at, stride, m_convertedFrameCount);
        if (used[index] >= 1 && used[index] <= descriptors.size())
            descriptors[used[index] - 1] = HDXIOVec{at, stride, 0};
    }
    const uint64_t time = uint64_t(sampleTime + m_sampleSyncOffset);
    // In a duplex session the runner's work has run between the input and the output nodes already.
    notifyCycle(time);
    HDXDeviceNode::runIOCycle(m_nodes[kOutput], time, descriptors);
    // Raised only after the nodes have run, since the slots above are placed at the old fill
    // level.
    m_bufferFrameCount[kOutput] += m_convertedFrameCount;
}

void HDXAudioIOConverter::_offsetInputBuffer(uint32_t frames) noexcept
{
    platform::check(m_bufferFrameCount[kInput] + uint64_t(frames) <= m_bufferFrameCountMax,
        "HDXAudioIOConverter _offsetInputBuffer: (_bufferFrameCount[SCOPE_INDEX_INPUT] + frames) <= _bufferFrameCountMax");
    const uint32_t channels = m_usageChannelCount[kInput];
    float* fifo = m_buffers[kInput].data();
    const uint32_t held = m_bufferFrameCount[kInput];
    // The held frames move up before the head is written, or they would be lost. With 64 held and
    // 64 to add, frames 0 to 63 move to 64 to 127, and the copy source below is frame 64. The
    // ranges can overlap, hence memmove.
    std::memmove(fifo + size_t(frames) * channels, fifo, size_t(held) * channels * sizeof(float));
    // The new head frames repeat the frame that was in the head slot, which
    // has moved up with the others. An empty FIFO has no such frame: its head
    // slot still holds audio the session already heard, so silence stands in.
    if (held == 0) {
        std::memset(fifo, 0, size_t(frames) * channels * sizeof(float));
    } else {
        const float* head = fifo + size_t(frames) * channels;
        for (uint32_t frame = 0; frame < frames; ++frame)
            std::memcpy(fifo + size_t(frame) * channels, head, channels * sizeof(float));
    }
    m_bufferFrameCount[kInput] += frames;
}

void HDXAudioIOConverter::_slideInputBuffer(uint32_t bufferFramesConsumed) noexcept
{
    if (bufferFramesConsumed == 0)
        return;
    platform::check(m_bufferFrameCount[kInput] >= bufferFramesConsumed,
        "HDXAudioIOConverter _slideInputBuffer: _bufferFrameCount[SCOPE_INDEX_INPUT] >= bufferFramesConsumed");
    const uint32_t channels = m_usageChannelCount[kInput];
    // Lowered first, so that the move below covers just the frames that remain.
    m_bufferFrameCount[kInput] -= bufferFramesConsumed;
    float* fifo = m_buffers[kInput].data();
    std::memmove(fifo, fifo + size_t(bufferFramesConsumed) * channels, size_t(m_bufferFrameCount[kInput]) * channels * sizeof(float));
}

void HDXAudioIOConverter::_slideOutputBuffer(uint32_t frames) noexcept
{
    const uint32_t channels = m_usageChannelCount[kOutput];
    // Cannot wrap, because convertOutput() has already checked the same count against the frames
    // held.
    m_bufferFrameCount[kOutput] -= frames;
    float* fifo = m_buffers[kOutput].data();
    std::memmove(fifo, fifo + size_t(frames) * channels, size_t(m_bufferFrameCount[kOutput]) * channels * sizeof(float));
}
