// HDXAudioConverter: resamples a stream of fixed-size float buffers from one audio clock to another.
#pragma once

#include "HDXAudioBuffer.h"
#include "HDXAudioClock.h"
#include "HDXClockConverter.h"
#include "vlesampler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Changes the sample rate when the clocks' rates differ, corrects drift between
// equal nominal rates when asked to (a ratio applied by the resampler's
// variable-ratio stage), and stamps every output buffer with its sample time on
// the output clock through its own clock converter. Silent input skips the
// resampler whenever the resampler holds no audible tail. No latency is
// reported: the resampler starts prerolled with silence, so its delay shows only
// in the audio.
//
// One thread drives a converter (the render path), setDriftRatio() included.
// The scratch memory is sized once, for the worst ratio. The buffer handed to
// the output block is the converter's own: a later conversion reuses it once
// nobody else holds it (its time attributes cleared), so that in steady state
// a conversion allocates nothing; a caller that keeps the audio keeps the
// buffer's reference or copies it.
class HDXAudioConverter {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using OutputBlock = std::function<void(const std::shared_ptr<HDXAudioBuffer>& buffer, int64_t sampleTime)>;

    // Null (and an ERROR line) when no resampler can be made for the two rates.
    static std::shared_ptr<HDXAudioConverter> create(uint32_t channelCount, uint32_t inputFrameCount,
        std::shared_ptr<HDXAudioClock> inputClock, std::shared_ptr<HDXAudioClock> outputClock,
        bool driftCorrection = false, bool followSlewingClocks = false);
    HDXAudioConverter(PassKey, uint32_t channelCount, uint32_t inputFrameCount, std::shared_ptr<HDXAudioClock> inputClock,
        std::shared_ptr<HDXAudioClock> outputClock, bool driftCorrection, bool followSlewingClocks);
    ~HDXAudioConverter();
    HDXAudioConverter(const HDXAudioConverter&) = delete;
    HDXAudioConverter& operator=(const HDXAudioConverter&) = delete;

    // Converts one buffer of exactly inputFrameCount() frames and channelCount()
    // channels at `inputSampleTime` on the input clock, and calls `outputBlock`
    // once, synchronously, with the result and its output sample time. Any other
    // shape is a programming fault: logged, and the process stops.
    void convertInputBuffer(const std::shared_ptr<HDXAudioBuffer>& inputBuffer, int64_t inputSampleTime,
        const OutputBlock& outputBlock);

    // False without drift correction or resampler; otherwise whether the
    // resampler took the ratio (output / input, 0.5 to 1.5).
    bool setDriftRatio(double ratio);

    uint32_t channelCount() const { return m_channelCount; }
    uint32_t inputFrameCount() const { return m_inputFrameCount; }
    uint32_t outputFrameCountMAX() const { return m_outputFrameCountMAX; }
    const std::shared_ptr<HDXAudioClock>& inputClock() const { return m_inputClock; }
    const std::shared_ptr<HDXAudioClock>& outputClock() const { return m_outputClock; }
    const std::shared_ptr<HDXClockConverter>& clockConverter() const { return m_clockConverter; }
    std::string details() const { return m_details; }
    void setDetails(std::string details);
    // The ratio the elastic steering applied last; 1 until it steers.
    double driftRatio() const { return m_driftRatio; }
    bool driftCorrection() const { return m_driftCorrection; }

    std::string description() const;

private:
    bool prepare();
    void steerElasticOffset(bool silent);
    // A buffer of `frames` interleaved frames (optimized silence when `silence`): one kept from before when free.
    std::shared_ptr<HDXAudioBuffer> outputBuffer(uint32_t frames, bool silence);

    double m_inputSampleRate;
    double m_outputSampleRate;
    bool m_driftCorrection;
    std::vector<float> m_samples; // output scratch, outputFrameCountMAX × channels, interleaved
    std::vector<float> m_input;   // input scratch for buffers that are not plain interleaved samples
    std::vector<std::shared_ptr<HDXAudioBuffer>> m_outputs;   // handed out before; free when only this holds one
    size_t m_nextReplaced = 0;
    vlesampler* m_sampler = nullptr;
    int32_t m_silentFramesUntilSteady = 0;
    bool m_resamplerHasAudibleTail = false;
    double m_driftRatio = 1.0;
    uint32_t m_channelCount;
    uint32_t m_inputFrameCount;
    uint32_t m_outputFrameCountMAX;
    std::string m_details;
    std::shared_ptr<HDXAudioClock> m_inputClock;
    std::shared_ptr<HDXAudioClock> m_outputClock;
    std::shared_ptr<HDXClockConverter> m_clockConverter;
};
