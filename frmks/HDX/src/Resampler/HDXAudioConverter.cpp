// HDXAudioConverter: resamples a stream of fixed-size float buffers from one audio clock to another.
#include "HDXAudioConverter.h"

#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cmath>

// Converts one input buffer at a time and hands the result, with its sample time on the output
// clock, to the caller's block. prepare() decides once whether a resampler is needed; without one,
// buffers pass through and only their times are converted. Otherwise convertInputBuffer() either
// advances the resampler over silence or runs samples through the scratch buffers into a recycled
// output buffer. The clock converter is told the frame counts of each converted buffer, and in
// elastic mode its excess steers the resampling ratio. Creation returns null when the resampler
// cannot be made.
std::shared_ptr<HDXAudioConverter> HDXAudioConverter::create(uint32_t channelCount, uint32_t inputFrameCount,
    std::shared_ptr<HDXAudioClock> inputClock, std::shared_ptr<HDXAudioClock> outputClock, bool driftCorrection,
    bool followSlewingClocks)
{
    auto converter = std::make_shared<HDXAudioConverter>(PassKey(), channelCount, inputFrameCount,
        std::move(inputClock), std::move(outputClock), driftCorrection, followSlewingClocks);
    if (!converter->prepare())
        return nullptr;
    return converter;
}

// Members are initialized in the order the class declares them, so the sample rates must be
// declared before the clock members that move from the parameters, and m_clockConverter after both
// clocks. Neither clock may be null.
HDXAudioConverter::HDXAudioConverter(PassKey, uint32_t channelCount, uint32_t inputFrameCount,
    std::shared_ptr<HDXAudioClock> inputClock, std::shared_ptr<HDXAudioClock> outputClock, bool driftCorrection,
    bool followSlewingClocks)
    : m_inputSampleRate(inputClock->sampleRate())
    , m_outputSampleRate(outputClock->sampleRate())
    , m_driftCorrection(driftCorrection)
    , m_channelCount(channelCount)
    , m_inputFrameCount(inputFrameCount)
    , m_outputFrameCountMAX(inputFrameCount)
    , m_inputClock(std::move(inputClock))
    , m_outputClock(std::move(outputClock))
    , m_clockConverter(HDXClockConverter::create(m_inputClock, m_outputClock, followSlewingClocks))
{
}

HDXAudioConverter::~HDXAudioConverter()
{
    vlesampler_destroy(m_sampler);
}

bool HDXAudioConverter::prepare()
{
    uint32_t flags;
    double headroom;
    // Elastic mode comes first because it needs an adjustable ratio even when both rates are equal
    // and the caller asked for no drift correction.
    if (m_clockConverter->elasticAcrossTimelines()) {
        m_driftCorrection = true;
        flags = VLESAMPLER_DRIFT;
        headroom = 1.5;
    } else if (m_inputSampleRate != m_outputSampleRate) {
        flags = m_driftCorrection ? VLESAMPLER_DRIFT : 0;
        headroom = m_driftCorrection ? 1.5 : 1.0;
    } else if (m_driftCorrection) {
        flags = VLESAMPLER_DRIFT;
        headroom = 1.5;
    } else {
        return true; // pass-through: no resampler, no scratch
    }
    // The most frames one input buffer may yield, rounded up. 512 frames from 44.1 to 48 kHz give
    // 557.3, so 558 without drift correction and 836 with the 1.5 headroom.
    m_outputFrameCountMAX = static_cast<uint32_t>(
        std::ceil(double(m_inputFrameCount) * m_outputSampleRate / m_inputSampleRate * headroom));
    m_sampler = vlesampler_create(flags, m_channelCount, nullptr, 0, m_inputSampleRate, m_outputSampleRate, 0);
    if (!m_sampler) {
        ZLLogf(ZLLogLevelError, "Check failed: _sampler != NULL  %s:%u  %u@%uch, %p:%gkHz -> %p:%gkHz\n",
            ZLLogPath(__FILE__), unsigned(__LINE__), m_inputFrameCount, m_channelCount,
            static_cast<const void*>(m_inputClock.get()), m_inputSampleRate / 1000.0,
            static_cast<const void*>(m_outputClock.get()), m_outputSampleRate / 1000.0);
        return false;
    }
    m_samples.assign(size_t(m_outputFrameCountMAX) * m_channelCount, 0.0f);
    m_input.assign(size_t(m_inputFrameCount) * m_channelCount, 0.0f);
    vlesampler_preroll(m_sampler);
    return true;
}

void HDXAudioConverter::setDetails(std::string details)
{
    // The clock converter gets the text first, because the next statement moves it away.
    m_clockConverter->setDetails(details);
    m_details = std::move(details);
}

std::string HDXAudioConverter::description() const
{
    std::string rates;
    if (m_inputSampleRate != m_outputSampleRate)
        rates = platform::foundation::format(", %uch, %u@%gkHz -> %gkHz", m_channelCount, m_inputFrameCount,
            m_inputSampleRate / 1000.0, m_outputSampleRate / 1000.0);
    return platform::foundation::format("<%@: %p%@%s%@>", "HDXAudioConverter", static_cast<const void*>(this), rates,
        m_details.empty() ? "" : ", ", m_details);
}

bool HDXAudioConverter::setDriftRatio(double ratio)
{
    // A pass-through converter has no resampler to adjust, so it reports false, as does one
    // without drift correction.
    if (!m_driftCorrection || !m_sampler)
        return false;
    return vlesampler_set_drift_ratio(m_sampler, ratio);
}

void HDXAudioConverter::steerElasticOffset(bool silent)
{
    const double excess = double(m_clockConverter->elasticExcess());
    double target = 1.0;
    // Above the headroom the output slows down (fewer frames per input frame);
    // below it, it speeds up, by at most 0.2 %.
    if (!silent && std::fabs(excess) > 0.005 * m_outputSampleRate)
        target = 1.0 - std::clamp(excess / (m_outputSampleRate * 10.0), -0.002, 0.002);
    // The ratio is remembered only once the resampler has accepted it, so a refused one is tried
    // again with the next buffer.
    if (target != m_driftRatio && vlesampler_set_drift_ratio(m_sampler, target))
        m_driftRatio = target;
}

std::shared_ptr<HDXAudioBuffer> HDXAudioConverter::outputBuffer(uint32_t frames, bool silence)
{
    // The ratio moves the output length by a frame or so either way, and silence has its own kind: a few cover both.
    constexpr size_t kKeptOutputs = 6;
    // A count of 1 means that only this list still holds the buffer. The loop binds by reference
    // because a copy would itself raise the count.
    for (const auto& kept : m_outputs) {
        // Audio is written into the storage, so it must be this buffer's alone.
        const bool free = kept.use_count() == 1 && kept->frameCount() == frames && kept->isOptimizedSilence() == silence
            && (silence || kept->isWritable());
        if (free) {
            // Times left from the buffer's previous use must not travel with the new audio.
            kept->removeObjectForKey(HDXAudioBuffer::kAbsoluteTimeKey);
            kept->removeObjectForKey(HDXAudioBuffer::kSampleTimeKey);
            return kept;
        }
    }
    auto made = silence
        ? HDXAudioBuffer::create(m_channelCount, frames, m_outputSampleRate, HDXAudioStorageInterleaved | HDXAudioStorageOptimizedSilence)
        : HDXAudioBuffer::create(m_channelCount, frames, m_outputSampleRate, true, false);
    if (m_outputs.size() < kKeptOutputs) {
        m_outputs.push_back(made);
        return made;
    }
    // With the list full, the new buffer takes the next slot nobody else holds. The index moves on
    // before the test, so busy slots are skipped and replacements rotate. If all slots are busy,
    // the new buffer is returned without being kept.
    for (size_t tried = 0; tried < m_outputs.size(); ++tried) {
        auto& slot = m_outputs[m_nextReplaced];
        m_nextReplaced = (m_nextReplaced + 1) % m_outputs.size();
        if (slot.use_count() == 1) {
            slot = made;
            break;
        }
    }
    return made;
}

void HDXAudioConverter::convertInputBuffer(const std::shared_ptr<HDXAudioBuffer>& inputBuffer, int64_t inputSampleTime,
    const OutputBlock& outputBlock)
{
    const uint32_t frames = inputBuffer->frameCount();
    if (frames != m_inputFrameCount) {
        const std::string message = platform::foundation::format(
            "Assertion failed: _inputFrameCount == [inputBuffer frameCount]  %s:%u  (%u vs %u)\n", ZLLogPath(__FILE__),
            unsigned(__LINE__), m_inputFrameCount, frames);
        ZLLog(ZLLogLevelError, message.c_str());
        ZLLogFlush();
        platform::fail(message);
    }
    const bool silent = inputBuffer->isOptimizedSilence();
    // Without a resampler the block receives the input buffer itself, not a copy, and the frame
    // count is the same on both sides.
    if (!m_sampler) {
        const int64_t t = m_clockConverter->convertInputSampleTime(inputSampleTime, frames, frames, silent);
        outputBlock(inputBuffer, t);
        return;
    }
    // The resampler reads channelCount() interleaved channels: any other shape
    // would read past the buffer.
    if (inputBuffer->channelCount() != m_channelCount) {
        const std::string message = platform::foundation::format(
            "Assertion failed: _channelCount == [inputBuffer channelCount]  %s:%u  (%u vs %u)\n", ZLLogPath(__FILE__),
            unsigned(__LINE__), m_channelCount, inputBuffer->channelCount());
        ZLLog(ZLLogLevelError, message.c_str());
        ZLLogFlush();
        platform::fail(message);
    }

    // Silence can skip the filter only when no earlier sound is left in it; otherwise the end of
    // that sound would be cut off.
    if (silent && !m_resamplerHasAudibleTail) {
        const int32_t made = vlesampler_advance_silence(m_sampler, int32_t(frames));
        // A negative result falls through to ordinary resampling. The clock converter has not been
        // called yet at that point, so it still sees this buffer just once.
        if (made >= 0) {
            const int64_t t = m_clockConverter->convertInputSampleTime(inputSampleTime, frames, uint32_t(made), true);
            auto output = outputBuffer(uint32_t(made), true);
            outputBlock(output, t);
            return;
        }
    }

    const float* source;
    // Silence that follows sound is fed in as zeros to push the remaining tail out of the
    // resampler.
    if (silent) {
        std::fill(m_input.begin(), m_input.end(), 0.0f);
        source = m_input.data();
    } else if (inputBuffer->isInterleaved()) {
        source = inputBuffer->interleavedSamples();
    } else {
        inputBuffer->copyToInterleavedFloats(m_input.data());
        source = m_input.data();
    }
    const uint32_t channels = m_channelCount;
    const float* inputs[VLESAMPLER_MAX_CHANNELS];
    float* outputs[VLESAMPLER_MAX_CHANNELS];
    // Each channel pointer starts at its own sample of the first frame, and the stride passed
    // below is the channel count: in stereo, channel 1 reads samples 1, 3, 5 and so on.
    for (uint32_t c = 0; c < channels; ++c) {
        inputs[c] = source + c;
        outputs[c] = m_samples.data() + c;
    }
    // The ratio is set before resampling so that it already applies to this buffer.
    if (m_clockConverter->elasticAcrossTimelines())
        steerElasticOffset(silent);
    int32_t consumed = int32_t(frames);
    // The limit keeps the scratch buffer from overflowing should a cascade's
    // rounding ever give a frame more; that frame comes with the next buffer.
    const int32_t made = vlesampler_resample(m_sampler, inputs, int32_t(channels), outputs, int32_t(channels), &consumed,
        int32_t(m_outputFrameCountMAX));
    // The silence flag is false even for silent input, because the output still carries the tail
    // as real samples. The time conversion has to wait until the resampler has reported how many
    // frames it made.
    const int64_t t = m_clockConverter->convertInputSampleTime(inputSampleTime, frames, uint32_t(made), false);
    auto output = outputBuffer(uint32_t(made), false);
    output->copyFromInterleavedFloats(m_samples.data());

    if (silent) {
        // Counts the tail down in output frames. With a padding of 700 and 557 frames per buffer,
        // the first silent buffer leaves 143 and the second ends the tail, so the third can take
        // the short path above.
        m_silentFramesUntilSteady -= made;
        if (m_silentFramesUntilSteady <= 0) {
            m_silentFramesUntilSteady = 0;
            m_resamplerHasAudibleTail = false;
        }
    } else {
        // Every audible buffer restarts the countdown at the resampler's full padding.
        m_silentFramesUntilSteady = vlesampler_padding(m_sampler);
        m_resamplerHasAudibleTail = m_silentFramesUntilSteady > 0;
    }
    outputBlock(output, t);
}
