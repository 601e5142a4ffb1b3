// HDXClockConverter: maps each input block's sample time on one clock to its output sample time on another.
#pragma once

#include "HDXAudioClock.h"

#include <atomic>
#include <memory>
#include <string>

// Keeps the output timeline continuous: once tracking is acquired, consecutive
// blocks get consecutive output sample times, and the host-time mapping of the
// two clocks only acquires tracking and checks the drift. The elastic form also
// keeps a variable offset between the writer and a reader of the output,
// collapsing it during silence and restoring a headroom when sound resumes.
//
// Not locked: one thread drives a converter. The drift limit and the reader
// lead may be set from another thread; they take effect at the next conversion.
class HDXClockConverter {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXClockConverter> create(std::shared_ptr<HDXAudioClock> inputClock,
        std::shared_ptr<HDXAudioClock> outputClock, bool followSlewingClocks = false);
    HDXClockConverter(PassKey, std::shared_ptr<HDXAudioClock> inputClock, std::shared_ptr<HDXAudioClock> outputClock,
        bool followSlewingClocks);
    ~HDXClockConverter();

    // The output sample time of the block of `inputFrameCount` frames at `inputSampleTime`
    // that becomes `outputFrameCount` output frames. Never fails: a broken input
    // timeline or excessive drift is logged and tracking restarts at the mapped time.
    int64_t convertInputSampleTime(int64_t inputSampleTime, uint32_t inputFrameCount, uint32_t outputFrameCount);
    // The same, elastic when the converter is; `silent` says the block is silence.
    int64_t convertInputSampleTime(int64_t inputSampleTime, uint32_t inputFrameCount, uint32_t outputFrameCount,
        bool silent);

    std::string details() const { return m_details; }
    void setDetails(std::string details) { m_details = std::move(details); }
    const std::shared_ptr<HDXAudioClock>& inputClock() const { return m_inputClock; }
    const std::shared_ptr<HDXAudioClock>& outputClock() const { return m_outputClock; }
    uint32_t outputFrameDriftLimit() const { return m_outputFrameDriftLimit.load(std::memory_order_relaxed); }
    void setOutputFrameDriftLimit(uint32_t limit) { m_outputFrameDriftLimit.store(limit, std::memory_order_relaxed); }
    bool elastic() const { return m_elastic; }
    uint32_t elasticHeadroom() const { return m_elasticHeadroom; }
    uint32_t elasticReaderLead() const { return m_elasticReaderLead.load(std::memory_order_relaxed); }
    void setElasticReaderLead(uint32_t lead) { m_elasticReaderLead.store(lead, std::memory_order_relaxed); }
    bool elasticAcrossTimelines() const { return m_elasticAcrossTimelines; }
    // The elastic position minus the headroom, after the last conversion.
    int64_t elasticExcess() const { return m_elasticExcess; }

    std::string description() const;

private:
    void reset();
    int64_t mapped(int64_t inputSampleTime) const;
    int64_t elasticOffset(int64_t drift, uint32_t frameCount, bool silent, bool acquiring);

    std::shared_ptr<HDXAudioClock> m_inputClock;
    std::shared_ptr<HDXAudioClock> m_outputClock;
    int64_t m_predictedInputSampleTime = 0;
    int64_t m_predictedOutputSampleTime = 0;
    bool m_isTrackingAcquired = false;
    bool m_elasticAcrossTimelines = false;
    int64_t m_elasticOffset = 0;
    int64_t m_elasticExcess = 0;
    int64_t m_elasticSilentFrames = 0;
    bool m_elasticWasSilent = true;
    bool m_elastic = false;
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> m_outputFrameDriftLimit{2};
    uint32_t m_elasticHeadroom = 0;
    std::atomic<uint32_t> m_elasticReaderLead{0};
    std::string m_details;
};
