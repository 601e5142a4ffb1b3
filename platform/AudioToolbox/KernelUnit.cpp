// KernelUnit: gains, channel splits, clicks on the host's beats, a tone, and the units that fail on purpose.
#include "platform/AudioToolbox/KernelUnit.h"

#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/UnitFaults.h"

#include <cmath>
#include <cstring>

namespace platform::audiotoolbox {

namespace {

using foundation::Dictionary;
using foundation::Value;

// In decibels and indexed by preset number: selectPreset() hands the entry to parameter 0, and
// process() turns it into a linear factor.
constexpr float kPresetGains[] = {0.0f, -6.0f, 6.0f};  // Unity, Quieter, Louder.

// One class serves all the kernel behaviours. The record's behaviour is fixed at construction, and
// each override branches on it; a behaviour without a case of its own in process() ends in the
// gain loop. The fault steps sit at the top of the methods, before any state changes.
class KernelUnit final : public UnitInstance {
public:
    explicit KernelUnit(const ComponentRecord& record) : UnitInstance(record), m_behaviour(record.behaviour) { }

protected:
    OSStatus prepare() override
    {
        if (m_behaviour == BuiltInBehaviour::Hangs)
            UnitFaults::hangIfArmed(UnitStep::Initialize);
        if (m_behaviour == BuiltInBehaviour::Crashes)
            UnitFaults::crashIfArmed(UnitStep::Initialize);
        // Exactly 4096 is refused; 2048 or 8192 initialises normally.
        if (m_behaviour == BuiltInBehaviour::RefusesMaximumFrames && maximumFrames() == 4096)
            return kAudioUnitErr_FailedInitialization;
        // Each initialisation starts the tone at phase zero and the render count at zero.
        m_phase = 0;
        m_renders = 0;
        return noErr;
    }

    OSStatus process(const float* const* input, float* const* output, UInt32 frames,
        const AudioTimeStamp& timeStamp) noexcept override
    {
        const UInt32 outputs = outputChannels();
        switch (m_behaviour) {
        case BuiltInBehaviour::Hangs:
            UnitFaults::hangIfArmed(UnitStep::Render);
            break;
        case BuiltInBehaviour::Crashes:
            // The count is passed before it is raised, so the first render after prepare() reports
            // 0.
            UnitFaults::crashIfArmed(UnitStep::Render, m_renders);
            break;
        default:
            break;
        }
        ++m_renders;
        switch (m_behaviour) {
        case BuiltInBehaviour::MonoToStereo:
            for (UInt32 c = 0; c < outputs; ++c)
                std::memcpy(output[c], input[0], frames * sizeof(float));
            return noErr;
        case BuiltInBehaviour::ClickInstrument:
            return click(output, outputs, frames, timeStamp);
        case BuiltInBehaviour::Generator: {
            // Radians per frame for a 440 Hz tone: at 44100 Hz about 0.0627, or roughly 100 frames
            // a cycle.
            const double step = 2 * M_PI * 440.0 / sampleRate();
            for (UInt32 f = 0; f < frames; ++f) {
                float sample = float(0.25 * std::sin(m_phase));
                // Wrapped to one turn, so the phase keeps its precision however long the tone
                // runs. It moves once per frame, outside the channel loop, so that channels share
                // one sample and the pitch does not depend on their number.
                m_phase = std::fmod(m_phase + step, 2 * M_PI);
                for (UInt32 c = 0; c < outputs; ++c)
                    output[c][f] = sample;
            }
            return noErr;
        }
        // Succeeds without touching a buffer.
        case BuiltInBehaviour::ZeroChannels:
            return noErr;
        // Hangs and Crashes come here too once their fault step returns, and then work as ordinary
        // gain units.
        default:
            break;
        }
        // A gain in dB where the unit has one, else the input as it is.
        float gain = 1.0f;
        // Decibels to a factor, 10^(dB/20): -6 gives about 0.5 and 6 about 2. The value is read
        // once per slice, so a change takes effect at a slice boundary.
        if (!record().parameters.empty() && record().parameters[0].unit == kAudioUnitParameterUnit_Decibels)
            gain = std::pow(10.0f, parameterValue(0) / 20.0f);
        const UInt32 inputs = inputChannels();
        for (UInt32 c = 0; c < outputs; ++c) {
            // Outputs beyond the last input repeat it: with one input and two outputs, both read
            // channel 0. Without input the output is silence. The test of inputs also keeps inputs
            // - 1 from wrapping below zero.
            const float* source = input && inputs ? input[std::min(c, inputs - 1)] : nullptr;
            for (UInt32 f = 0; f < frames; ++f)
                output[c][f] = source ? source[f] * gain : 0.0f;
        }
        return noErr;
    }

    void resetState() override
    {
        if (m_behaviour == BuiltInBehaviour::Hangs)
            UnitFaults::hangIfArmed(UnitStep::Reset);
        // With -1 as the last beat, a beat that has already clicked can click again after a reset,
        // and so can beat 0.
        m_phase = 0;
        m_lastBeat = -1;
    }

    Dictionary saveState() const override
    {
        if (m_behaviour == BuiltInBehaviour::Hangs)
            UnitFaults::hangIfArmed(UnitStep::ClassInfo);
        return {};
    }

    bool selectPreset(SInt32 number) override
    {
        // Numbers 0 to 2 are accepted, and only where there is a parameter 0 to receive the gain.
        if (record().parameters.empty() || number < 0 || size_t(number) >= std::size(kPresetGains))
            return false;
        setParameterValue(0, kPresetGains[number]);
        return true;
    }

    UInt32 inputPulls() const override { return m_behaviour == BuiltInBehaviour::PullsInHalves ? 2 : 1; }

    double latencySeconds() const override
    {
        if (m_behaviour == BuiltInBehaviour::Hangs)
            UnitFaults::hangIfArmed(UnitStep::Latency);
        return 0;
    }

    OSStatus extraProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
        UInt32* ioSize) override
    {
        // The order of the checks decides the error: property first, then scope, element and size
        // pointer. A null outData only asks for the size.
        if (id != kAudioUnitProperty_CocoaUI || m_behaviour != BuiltInBehaviour::CustomEditor)
            return kAudioUnitErr_InvalidProperty;
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (element != 0)
            return kAudioUnitErr_InvalidElement;
        if (!ioSize)
            return kAudio_ParamError;
        if (outData) {
            if (*ioSize < sizeof(AudioUnitCocoaViewInfo))
                return kAudio_ParamError;
            AudioUnitCocoaViewInfo info;
            info.mCocoaAUViewBundleLocation = coreaudio::makeObjectReference(Value(kBuiltInEditorBundle));
            info.mCocoaAUViewClass[0] = coreaudio::makeObjectReference(Value(kBuiltInEditorClass));
            // Copied bytewise, as outData carries no promise of alignment.
            std::memcpy(outData, &info, sizeof info);
        }
        *ioSize = sizeof(AudioUnitCocoaViewInfo);
        return noErr;
    }

private:
    // A one-sample click on every whole beat the host's beat callback reports within this slice.
    OSStatus click(float* const* output, UInt32 outputs, UInt32 frames, const AudioTimeStamp&) noexcept
    {
        // Silence comes first, so that the early returns below leave a clean buffer when the host
        // gives no beat.
        for (UInt32 c = 0; c < outputs; ++c)
            std::memset(output[c], 0, frames * sizeof(float));
        const HostCallbackInfo& host = hostCallbacks();
        if (!host.beatAndTempoProc)
            return noErr;
        Float64 beat = 0, tempo = 0;
        // Written as a negation so that a NaN tempo is turned away along with zero and negative
        // ones.
        if (host.beatAndTempoProc(host.hostUserData, &beat, &tempo) != noErr || !(tempo > 0))
            return noErr;
        // At 120 beats a minute and 48000 Hz this is 1/24000 of a beat.
        const double beatsPerFrame = tempo / 60.0 / sampleRate();
        for (UInt32 f = 0; f < frames; ++f) {
            double here = std::floor(beat + beatsPerFrame * f);
            // Two conditions: a whole beat other than the last one seen, and a frame less than one
            // step past it. Starting at beat 3.5, floor gives 3, which is new, but the fraction
            // 0.5 is too large, so the first click waits for beat 4.
            if (here != m_lastBeat && beat + beatsPerFrame * f - here < beatsPerFrame) {
                for (UInt32 c = 0; c < outputs; ++c)
                    output[c][f] = 1.0f;
            }
            // Stored on every frame, click or not, and kept between slices, so a beat at a slice's
            // edge does not click twice if the next slice starts within the same beat.
            m_lastBeat = here;
        }
        return noErr;
    }

    const BuiltInBehaviour m_behaviour;
    double m_phase = 0;       // Render thread only.
    double m_lastBeat = -1;   // Render thread only.
    uint32_t m_renders = 0;   // Render thread only.
};

} // namespace

std::unique_ptr<UnitInstance> makeKernelUnit(const ComponentRecord& record)
{
    // The creation faults run here, before the object exists; the later steps belong to its
    // methods.
    if (record.behaviour == BuiltInBehaviour::Hangs)
        UnitFaults::hangIfArmed(UnitStep::InstanceNew);
    if (record.behaviour == BuiltInBehaviour::Crashes)
        UnitFaults::crashIfArmed(UnitStep::InstanceNew);
    return std::make_unique<KernelUnit>(record);
}

} // namespace platform::audiotoolbox
