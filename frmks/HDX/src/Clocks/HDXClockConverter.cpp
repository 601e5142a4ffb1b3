// HDXClockConverter: maps each input block's sample time on one clock to its output sample time on another.
#include "HDXClockConverter.h"

#include "ZLDebug.h"

#include "platform/Foundation/Format.h"

#include <cmath>
#include <cstdlib>

// Places input blocks on the output clock's timeline by carrying predicted input and output
// positions from call to call, using the host-time mapping to start and check them. A conversion
// compares the block with the prediction, calls reset() on a break or excessive drift, and
// acquires again within the same call, so the caller still gets a time. The elastic form keeps the
// bare prediction and adds an offset chosen by elasticOffset(). Because of this carried state,
// blocks have to be passed in stream order.
std::shared_ptr<HDXClockConverter> HDXClockConverter::create(std::shared_ptr<HDXAudioClock> inputClock,
    std::shared_ptr<HDXAudioClock> outputClock, bool followSlewingClocks)
{
    return std::make_shared<HDXClockConverter>(PassKey(), std::move(inputClock), std::move(outputClock),
        followSlewingClocks);
}

HDXClockConverter::HDXClockConverter(PassKey, std::shared_ptr<HDXAudioClock> inputClock,
    std::shared_ptr<HDXAudioClock> outputClock, bool followSlewingClocks)
    : m_inputClock(std::move(inputClock))
    , m_outputClock(std::move(outputClock))
{
    reset();
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", this);
    if (!followSlewingClocks || m_inputClock == m_outputClock)
        return;
    const auto inputTimeline = m_inputClock->slewingTimeline();
    const auto outputTimeline = m_outputClock->slewingTimeline();
    if (!inputTimeline && !outputTimeline)
        return;
    m_elastic = true;
    // A timeline set on one side only counts as two different timelines. With a 48000 Hz output
    // the headroom is 480 frames on a shared timeline and 4800 across two.
    const bool sameTimeline = inputTimeline && inputTimeline == outputTimeline;
    m_elasticAcrossTimelines = !sameTimeline;
    m_elasticHeadroom = static_cast<uint32_t>(std::lround(m_outputClock->sampleRate() * (sameTimeline ? 0.01 : 0.1)));
}

HDXClockConverter::~HDXClockConverter()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", this);
}

std::string HDXClockConverter::description() const
{
    return platform::foundation::format("<%@: %p%s%@>", "HDXClockConverter", static_cast<const void*>(this),
        m_details.empty() ? "" : ", ", m_details);
}

void HDXClockConverter::reset()
{
    if (m_isTrackingAcquired)
        ZLLogf(ZLLogLevelDebug, "Tracking lost [%@]\n", this);
    m_predictedInputSampleTime = 0;
    m_predictedOutputSampleTime = 0;
    m_isTrackingAcquired = false;
    m_elasticOffset = 0;
    m_elasticExcess = 0;
    m_elasticSilentFrames = 0;
    m_elasticWasSilent = true;
}

int64_t HDXClockConverter::mapped(int64_t inputSampleTime) const
{
    return m_inputClock->convertSampleTimeToClock(inputSampleTime, *m_outputClock);
}

int64_t HDXClockConverter::convertInputSampleTime(int64_t inputSampleTime, uint32_t inputFrameCount,
    uint32_t outputFrameCount)
{
    const int64_t target = mapped(inputSampleTime);
    if (m_isTrackingAcquired) {
        if (inputSampleTime != m_predictedInputSampleTime) {
            reset();
        } else {
            const int64_t drift = m_predictedOutputSampleTime - target;
            // The limit itself is still accepted: at the default of 2, a drift of 2 frames is kept
            // and a drift of 3 restarts.
            if (std::llabs(drift) > int64_t(outputFrameDriftLimit())) {
                ZLLogf(ZLLogLevelWarning, "Output frame drift (%lld) exceeded limit (%u) [%@]\n",
                    static_cast<long long>(drift), outputFrameDriftLimit(), this);
                reset();
            }
        }
    }
    int64_t result;
    if (m_isTrackingAcquired) {
        // Tolerated drift is not corrected here, since moving to the target would leave a gap or
        // overlap between blocks.
        result = m_predictedOutputSampleTime;
    } else {
        ZLLogf(ZLLogLevelDebug, "Tracking acquired [%@]\n", this);
        m_isTrackingAcquired = true;
        result = target;
    }
    m_predictedInputSampleTime = inputSampleTime + inputFrameCount;
    m_predictedOutputSampleTime = result + outputFrameCount;
    return result;
}

int64_t HDXClockConverter::convertInputSampleTime(int64_t inputSampleTime, uint32_t inputFrameCount,
    uint32_t outputFrameCount, bool silent)
{
    if (!m_elastic)
        return convertInputSampleTime(inputSampleTime, inputFrameCount, outputFrameCount);
    const int64_t target = mapped(inputSampleTime);
    if (m_isTrackingAcquired) {
        const int64_t gap = inputSampleTime - m_predictedInputSampleTime;
        // A step backwards, or a gap of one second of input or more, restarts tracking; shorter
        // gaps are bridged below.
        if (gap < 0 || double(gap) >= m_inputClock->sampleRate()) {
            reset();
        } else {
            if (gap > 0) {
                // Skipped input: the prediction moves over the gap, which consumes elastic lead first.
                const int64_t skip = std::llround(m_outputClock->sampleRate() * double(gap) / m_inputClock->sampleRate());
                m_predictedOutputSampleTime += skip;
                m_predictedInputSampleTime = inputSampleTime;
                // The inner sum is the current lead over the mapped time. With a skip of 480, a
                // lead of 600 shrinks to 120, a lead of 300 shrinks to 0, and a negative lead is
                // left alone.
                m_elasticOffset -= std::max<int64_t>(0,
                    std::min<int64_t>(m_predictedOutputSampleTime - target + m_elasticOffset, skip));
            }
            const int64_t drift = m_predictedOutputSampleTime - target;
            if (std::llabs(drift) > int64_t(m_outputClock->sampleRate())) {
                ZLLogf(ZLLogLevelWarning, "Elastic output frame drift (%lld) exceeded one second [%@]\n",
                    static_cast<long long>(drift), this);
                reset();
            }
        }
    }
    int64_t base;
    bool acquiring;
    if (m_isTrackingAcquired) {
        base = m_predictedOutputSampleTime;
        acquiring = false;
    } else {
        ZLLogf(ZLLogLevelDebug, "Tracking acquired [%@]\n", this);
        // Must be set before the advance below, which moves the prediction by the frame count
        // without the elastic offset.
        m_predictedOutputSampleTime = target;
        m_isTrackingAcquired = true;
        base = target;
        acquiring = true;
    }
    m_predictedInputSampleTime = inputSampleTime + inputFrameCount;
    const int64_t offset = elasticOffset(base - target, outputFrameCount, silent, acquiring);
    m_predictedOutputSampleTime += outputFrameCount;
    return base + offset;
}

// Chooses position, the distance in output frames from the mapped time to the block. The caller
// adds position - drift to its base, which gives target + position. Leaving position at held
// returns the previous offset unchanged, so blocks stay adjacent.
int64_t HDXClockConverter::elasticOffset(int64_t drift, uint32_t frameCount, bool silent, bool acquiring)
{
    const auto headroom = int64_t(m_elasticHeadroom);
    const auto lead = int64_t(elasticReaderLead());
    const int64_t held = drift + m_elasticOffset;
    int64_t position;
    if (silent) {
        m_elasticSilentFrames += frameCount;
        // The position is held until the silence has covered the whole lead, then collapses.
        position = (acquiring || m_elasticSilentFrames >= held + lead || held < 0) ? 0 : held;
    } else {
        m_elasticSilentFrames = 0;
        // Headroom is restored only on the first sounding block after silence; raising it during
        // sound would open a gap in the output.
        position = acquiring ? headroom : m_elasticWasSilent ? std::max(held, headroom) : held;
    }
    // The threshold follows the reader lead: 8 frames for a lead of 0, -248 for a lead of 256.
    if (position < 8 - lead) {
        // A silent stream falls behind on every block: the line drops repeats of itself.
        ZLLogfWithOptions(ZLLogLevelWarning, ZLLogOptionSuppressRepeats,
            "Elastic output fell behind the reader (%lld frames), resyncing [%@]\n", static_cast<long long>(position), this);
        position = silent ? 0 : headroom;
    }
    m_elasticOffset = position - drift;
    m_elasticExcess = position - headroom;
    m_elasticWasSilent = silent;
    return position - drift;
}
